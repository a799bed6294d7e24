#include "clipboard/clipboard_service.h"

#include "clipboard/snapshot.h"
#include "lib/event_hub.h"
#include "lib/window_control.h"

#include <QEvent>
#include <QWidget>

#include <iostream>

namespace qb::clipboard {

ClipboardService::ClipboardService(std::unique_ptr<platform::Clipboard> clipboard, EventHub &events, WindowControl &windows,
                                   const AssetStore *assets, QObject *parent)
    : QObject(parent),
      m_clipboard(std::move(clipboard)),
      m_events(events),
      m_windows(windows),
      m_toasts(assets, &events, m_clipboard.get(), this),
      m_ownAppId(own_app_id())
{
    m_windows.setCaptureClipboardNow([this] { capture_clipboard_now(); });
    m_windows.setCloseCaptureToast([this] { m_toasts.close_capture_toast_window(); });
}

ClipboardService::~ClipboardService()
{
    // The threads first: their callbacks refer to this object.
    m_watcher.reset();
    m_clipboard.reset();
    m_windows.setCaptureClipboardNow(nullptr);
    m_windows.setCloseCaptureToast(nullptr);
}

void ClipboardService::setMainWindow(QWidget *main)
{
    if (m_main)
        m_main->removeEventFilter(this);
    m_main = main;
    m_toasts.setMainWindow(main);
    if (m_main)
        m_main->installEventFilter(this);
    updateMainState();
}

bool ClipboardService::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_main) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::Close:
            updateMainState();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ClipboardService::updateMainState()
{
    m_mainVisible = m_main && m_main->isVisible();
    m_mainMinimised = m_main && m_main->isMinimized();
}

void ClipboardService::snapshotThen(std::function<void(const SnapshotOutcome &)> done)
{
    QPointer<ClipboardService> self(this);
    m_clipboard->post([self, done = std::move(done)](platform::ClipboardSource &source) {
        SnapshotOutcome outcome = snapshot_clipboard(source);
        // Moved, not copied: a capture can hold megabytes.
        if (self)
            QMetaObject::invokeMethod(self, [done, outcome = std::move(outcome)] { done(outcome); }, Qt::QueuedConnection);
    });
}

void ClipboardService::mainIsActive(std::function<void(bool)> done)
{
    updateMainState();
    if (!m_mainVisible || m_mainMinimised)
        return done(false);
    QPointer<ClipboardService> self(this);
    m_clipboard->foregroundIsOwn([self, done = std::move(done)](bool own) {
        if (self)
            QMetaObject::invokeMethod(self, [done, own] { done(own); }, Qt::QueuedConnection);
    });
}

void ClipboardService::emitOutcome(const SnapshotOutcome &outcome)
{
    if (outcome.capture)
        m_events.emitJson("clipboard-capture", recordJson(*outcome.capture));
    else
        m_events.emitEvent("clipboard-capture-error", outcome.failure ? *outcome.failure : std::string(kNoText));
}

void ClipboardService::capture_clipboard_now()
{
    snapshotThen([this](const SnapshotOutcome &outcome) {
        if (outcome.capture)
            m_windows.show_main_window();
        emitOutcome(outcome);
    });
}

void ClipboardService::capture_shortcut_handler(bool pressed)
{
    if (pressed)
        capture_clipboard_now();
}

void ClipboardService::registerShortcut()
{
    QPointer<ClipboardService> self(this);
    m_clipboard->grabCaptureShortcut(
        [self] {
            if (self)
                QMetaObject::invokeMethod(self, [self] { self->capture_shortcut_handler(true); }, Qt::QueuedConnection);
        },
        [](Result<> grabbed) {
            if (!grabbed)
                std::cerr << "[clipboard] 注册 Ctrl+Alt+M 失败: " << grabbed.error() << std::endl;
        });
}

Result<> ClipboardService::spawn_clipboard_watcher(ClipboardWatcher::Timing timing)
{
    // Without notices of changes (no X display) there is nothing to watch.
    if (!m_clipboard->watchable() || m_watcher)
        return {};
    m_watcher = std::make_unique<ClipboardWatcher>(
        *m_clipboard, [this](const SnapshotOutcome &outcome) { onWatched(outcome); }, timing);
    return m_watcher->start();
}

void ClipboardService::onWatched(const SnapshotOutcome &outcome)
{
    // On the watcher's thread.
    if (outcome.failure) {
        std::cerr << "[clipboard] watch capture failed: " << *outcome.failure << std::endl;
        return;
    }
    if (!outcome.capture)
        return;
    const ClipboardCapture &capture = *outcome.capture;
    WatchRules rules;
    rules.ownAppId = m_ownAppId;
    rules.minChars = CLIPBOARD_MIN_CHARS.load();
    rules.mainActive = [this] {
        if (!m_mainVisible.load() || m_mainMinimised.load())
            return false;
        auto own = m_watcher->ask<bool>([this](std::function<void(bool)> done) { m_clipboard->foregroundIsOwn(std::move(done)); });
        return own.value_or(false);
    };
    const WatchDecision decision = evaluate_watched_capture(capture, rules);
    if (decision == WatchDecision::Drop)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, record = recordJson(capture), decision] {
            if (decision == WatchDecision::PromptThenEvent) {
                if (auto shown = m_toasts.show_capture_toast_window(); !shown)
                    std::cerr << "[clipboard] 轻提示窗失败: " << shown.error() << std::endl;
            }
            m_events.emitJson("clipboard-watch", record);
        },
        Qt::QueuedConnection);
}

void ClipboardService::registerCommands(CommandTable &table)
{
    table.add("read_clipboard", [this](const CommandCall &c) {
        // A deferred reply: the owner may take up to its time-out to answer.
        Reply reply = c.reply;
        snapshotThen([reply](const SnapshotOutcome &outcome) {
            if (outcome.failure)
                reply.fail(*outcome.failure);
            else if (outcome.capture)
                reply.okJson(recordJson(*outcome.capture));
            else
                reply.ok(nullptr);
        });
    });
    table.add("set_clipboard_watch", [](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto enabled = r.boolean("enabled");
        if (!r.ok())
            return c.reply.fail(r.error());
        set_clipboard_watch(*enabled);
        c.reply.ok();
    });
    table.add("set_clipboard_min_chars", [](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto chars = r.u64("chars");
        if (!r.ok())
            return c.reply.fail(r.error());
        CLIPBOARD_MIN_CHARS.store(*chars);
        c.reply.ok();
    });
    table.add("main_is_active", [this](const CommandCall &c) {
        Reply reply = c.reply;
        mainIsActive([reply](bool active) { reply.ok(active); });
    });
    table.add("show_capture_toast", [this](const CommandCall &c) {
        auto shown = m_toasts.show_capture_toast_window();
        if (!shown)
            return c.reply.fail(shown.error());
        c.reply.ok();
    });

    // The prompt window's own three commands; its page may call nothing else.
    const auto open = [this](const CommandCall &c) {
        m_toasts.close_capture_toast_window();
        Reply reply = c.reply;
        // Snapshot first, then show and emit in one step: the window gaining the focus would
        // otherwise offer the waiting capture in the page as well.
        snapshotThen([this, reply](const SnapshotOutcome &outcome) {
            m_windows.show_main_window();
            emitOutcome(outcome);
            reply.ok();
        });
    };
    const auto dismiss = [this](const CommandCall &c) {
        m_toasts.close_capture_toast_window();
        m_events.emitEvent("capture-toast-dismiss", nullptr);
        c.reply.ok();
    };
    const auto close = [this](const CommandCall &c) {
        m_toasts.close_capture_toast_window();
        c.reply.ok();
    };
    for (CommandTable *t : {&table, &m_toasts.commands()}) {
        t->add("capture_toast_open", open);
        t->add("capture_toast_dismiss", dismiss);
        t->add("capture_toast_close", close);
    }
}

} // namespace qb::clipboard
