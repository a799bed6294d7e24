#include "lib/shell.h"

#include "clipboard/capture_toast.h"
#include "clipboard/clipboard_service.h"
#include "files/file_commands.h"
#include "lib/bridge.h"
#include "lib/main_window.h"
#include "lib/origin.h"
#include "lib/scheme_handler.h"
#include "lib/single_instance.h"
#include "lib/stall_probe.h"
#include "lib/startup.h"
#include "lib/tray.h"
#include "lib/window_commands.h"
#include "lib/window_control.h"
#include "lan/lan_commands.h"
#include "mcp_server/mcp_commands.h"
#include "nav/nav_guard.h"
#include "nav/open_external.h"
#include "platform/paths.h"
#include "print/page_print.h"
#include "print/print_commands.h"
#include "print/print_jobs.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <QDir>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdlib>
#include <iostream>

namespace qb {

namespace {

// Test runs wait for the quit fallback in short steps; every other run has the full time.
std::chrono::milliseconds quitFallback()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QUILLBOOK_TEST_QUIT_FALLBACK_MS", &ok);
    if (qEnvironmentVariableIsSet("QUILLBOOK_TEST_HOOKS") && ok && ms > 0)
        return std::chrono::milliseconds(ms);
    return WindowControl::kQuitFallback;
}

// Test runs may make tickets expire within their patience; every other run has the full time.
std::chrono::milliseconds ticketLifetime()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QUILLBOOK_TEST_TICKET_MS", &ok);
    if (qEnvironmentVariableIsSet("QUILLBOOK_TEST_HOOKS") && ok && ms > 0)
        return std::chrono::milliseconds(ms);
    return Tickets::kLifetime;
}

} // namespace

Shell::Shell(AppContext context, bool hidden, QObject *parent)
    : QObject(parent),
      m_context(std::move(context)),
      m_hidden(hidden),
      m_dispatcher(&m_context.permissions, &m_commands, &m_framework),
      m_tickets(ticketLifetime()),
      m_desktop(platform::makeDesktop()),
      m_colorScheme(platform::makeColorSchemeWatch()),
      m_windows(new WindowControl(emitter(), m_desktop.get(), quitFallback(), this)),
      m_printJobs(new print::PrintJobs(this)),
      m_clipboard(new clipboard::ClipboardService(platform::makeClipboard(), m_events, *m_windows, &m_context.assets, this))
{
    registerFrameworkCommands();
    registerAppCommands();
    watchColorScheme();
    if (qEnvironmentVariableIsSet("QUILLBOOK_TEST_HOOKS"))
        registerTestCommands();
}

Shell::~Shell()
{
    // Before the members it refers to (the event hub, the window control) are gone.
    delete m_clipboard;
    delete m_main;
}

Result<> Shell::start()
{
    // A named profile is persistent: local storage and IndexedDB outlive the process.
    m_profile = new QWebEngineProfile(QStringLiteral("Quillbook"), this);
    const QString storage = platform::dataDir() + QStringLiteral("/webengine");
    const QString cache = platform::cacheDir() + QStringLiteral("/webengine");
    if (!QDir().mkpath(storage) || !QDir().mkpath(cache))
        return fail("cannot create the web profile folders under " + platform::homeDir().toStdString());
    m_profile->setPersistentStoragePath(storage);
    m_profile->setCachePath(cache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);

    m_clipboard->setProfile(m_profile);
    m_scheme = new SchemeHandler(&m_context.assets, &m_tickets, this);
    m_profile->installUrlSchemeHandler(kAppScheme, m_scheme);

    QWebEngineScript api;
    api.setName(QStringLiteral("quillbook-shell-api"));
    api.setSourceCode(m_context.globalApiScript);
    api.setInjectionPoint(QWebEngineScript::DocumentCreation);
    api.setWorldId(QWebEngineScript::MainWorld);
    api.setRunsOnSubFrames(false);
    m_profile->scripts()->insert(api);

    for (const WindowConfig &config : m_context.windows) {
        if (config.label != QLatin1String("main"))
            continue;
        auto *page = new QWebEnginePage(m_profile);
        // The main window never leaves the program's origin; links go out through open_external.
        nav::installNavigationGuard(page);
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
        // Cut, Copy and Paste of the page's own menus go through navigator.clipboard: writing
        // needs the first, reading needs both (else "Read permission denied").
        page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
        page->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
        auto *channel = new QWebChannel(page);
        auto *bridge = new Bridge(config.label, page, &m_dispatcher, &m_tickets, page);
        channel->registerObject(QStringLiteral("shell"), bridge);
        page->setWebChannel(channel, QWebEngineScript::MainWorld);
        m_events.addBridge(bridge);

        m_main = new MainWindow(config, page);
        page->setParent(m_main->view());
        if (!m_context.iconPath.isEmpty()) {
            m_main->setWindowIcon(QIcon(m_context.iconPath));
            m_windows->setTrayIcon(QIcon(m_context.iconPath));
        }
        m_windows->setMainWindow(m_main);
        m_clipboard->setMainWindow(m_main);
        m_dialogs.setParentWidget(m_main);
        print::installPagePrinting(m_main->view(), m_dialogs);
        connect(m_main, &MainWindow::filesDropped, this, [this](const DroppedFiles &files, const QPoint &pos) {
            json paths = json::array();
            for (const QString &p : files.paths)
                paths.push_back(p.toStdString());
            json payload = {{"paths", paths}, {"position", {{"x", pos.x()}, {"y", pos.y()}}}};
            if (!files.refused.isEmpty()) {
                json refused = json::array();
                for (const QString &text : files.refused)
                    refused.push_back(text.toStdString());
                payload["refused"] = refused;
            }
            m_events.emitEvent("drag-drop", payload);
        });
        page->load(appUrl(config.page));
    }
    if (!m_main)
        return fail("the configuration has no main window");
    return {};
}

void Shell::setup_app()
{
    m_clipboard->registerShortcut();
    // Without a tray (stock GNOME, Xvfb) the application runs on; closing the window then quits
    // through the page instead of hiding it, and a hidden start comes back through a second start.
    if (auto tray = m_windows->setup_tray(); !tray)
        std::cerr << "[tray] 创建托盘失败: " << tray.error() << std::endl;
    if (auto watching = m_clipboard->spawn_clipboard_watcher(); !watching) {
        std::cerr << "[clipboard] " << watching.error() << std::endl;
        std::_Exit(101);
    }
    if (!m_hidden)
        show_main_window();
}

void Shell::show_main_window() { m_windows->show_main_window(); }

void Shell::on_second_instance(const SecondStart &start)
{
    qb::on_second_instance(start, emitter(), [this] { show_main_window(); });
}

EmitEvent Shell::emitter()
{
    return [this](const std::string &name, const json &payload) { return m_events.emitEvent(name, payload); };
}

void Shell::registerFrameworkCommands()
{
    m_framework.add("plugin:event|listen", [](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto event = r.text("event");
        if (!r.ok())
            return c.reply.fail(r.error());
        if (!c.context.bridge)
            return c.reply.fail("the calling window is gone");
        c.reply.ok(c.context.bridge->listen(QString::fromStdString(*event)));
    });
    m_framework.add("plugin:event|unlisten", [](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto event = r.text("event");
        auto id = r.u32("id");
        if (!r.ok())
            return c.reply.fail(r.error());
        if (c.context.bridge)
            c.context.bridge->unlisten(QString::fromStdString(*event), static_cast<int>(*id));
        c.reply.ok();
    });
    m_framework.add("plugin:app|version", [this](const CommandCall &c) { c.reply.ok(m_context.version.toStdString()); });
    m_framework.add("plugin:app|name", [this](const CommandCall &c) { c.reply.ok(m_context.productName.toStdString()); });
    m_dialogs.registerCommands(m_framework);
}

void Shell::registerAppCommands()
{
    files::registerFileCommands(m_commands, &m_tickets);
    registerMcpCommands(m_commands, m_events);
    registerLanCommands(m_commands, m_events);
    nav::registerNavCommands(m_commands);
    registerWindowCommands(m_commands, *m_windows, *m_desktop);
    registerLanguageCommands(m_commands, m_language);
    m_clipboard->registerCommands(m_commands);
    m_share.registerCommands(m_commands);
    print::PrintServices printing{&m_dialogs, m_printJobs, {}, {}};
    // Test runs may shorten the wait for the page's PDF, to see a print that runs out of time.
    if (qEnvironmentVariableIsSet("QUILLBOOK_TEST_HOOKS")) {
        bool ok = false;
        const int base = qEnvironmentVariableIntValue("QUILLBOOK_TEST_PDF_WAIT_MS", &ok);
        if (ok && base >= 0) {
            printing.budget.base = std::chrono::milliseconds(base);
            printing.budget.perSheet = std::chrono::milliseconds(0);
        }
    }
    print::registerPrintCommands(m_commands, printing);
    m_commands.add("take_startup_file", [](const CommandCall &c) {
        auto file = StartupFileSlot::instance().take();
        if (!file)
            return c.reply.ok(nullptr);
        if (!file->ok())
            return c.reply.ok(json{{"refused", file->error()}});
        c.reply.ok(file->value());
    });
}

namespace {

const char *schemeName(platform::ColorScheme scheme) { return scheme == platform::ColorScheme::Dark ? "dark" : "light"; }

} // namespace

void Shell::watchColorScheme()
{
    // The page asks once (color_scheme) and listens for changes; the reader never makes either wait.
    m_commands.add("color_scheme", [this](const CommandCall &c) { c.reply.ok(schemeName(m_colorScheme->current())); });
    connect(m_colorScheme.get(), &platform::ColorSchemeWatch::changed, this,
            [this](platform::ColorScheme scheme) { m_events.emitEvent("color-scheme-changed", schemeName(scheme)); });
    m_colorScheme->start();
}

void Shell::registerTestCommands()
{
    // Only test runs switch these on: they drive the real dialogs and drops in-process, as a
    // user's hand would.
    m_commands.add("test_dialog_state", [this](const CommandCall &c) { c.reply.ok(m_dialogs.describeOpenDialog()); });
    m_commands.add("test_dialog_answer", [this](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto path = r.textOrNull("path");
        DialogAnswer answer;
        // The name filter to choose first, as the user's pick in the list would.
        if (c.args.contains("filter"))
            answer.filter = r.text("filter");
        // The print dialog's printer, pages ("all", "2-3", "1,3") and copies.
        if (c.args.contains("printer"))
            answer.printer = r.text("printer");
        if (c.args.contains("pages"))
            answer.pages = r.text("pages");
        if (c.args.contains("copies"))
            answer.copies = r.u32("copies");
        if (!r.ok())
            return c.reply.fail(r.error());
        answer.path = *path;
        auto done = m_dialogs.answerOpenDialog(answer);
        if (!done)
            return c.reply.fail(done.error());
        c.reply.ok();
    });
    // `paths` are local paths; `uris` are dropped as encoded, so a name that is not UTF-8 can
    // arrive percent-encoded as a file manager sends it.
    // The web view's renderer process, which a test may end to see a print fail at once.
    m_commands.add("test_renderer_pid", [this](const CommandCall &c) {
        c.reply.ok(m_main ? json(m_main->view()->page()->renderProcessPid()) : json(nullptr));
    });
    m_commands.add("test_drop", [this](const CommandCall &c) {
        QList<QUrl> urls;
        for (const char *key : {"paths", "uris"}) {
            auto it = c.args.find(key);
            if (it == c.args.end() || !it->is_array())
                continue;
            for (const auto &p : *it)
                if (p.is_string())
                    urls << (key == std::string_view("paths")
                                 ? QUrl::fromLocalFile(QString::fromStdString(p.get<std::string>()))
                                 : QUrl::fromEncoded(QByteArray::fromStdString(p.get<std::string>())));
        }
        c.reply.ok(m_main && m_main->simulateFileDrop(urls));
    });
    m_commands.add("test_window_state", [this](const CommandCall &c) {
        if (!m_main)
            return c.reply.ok(nullptr);
        c.reply.ok(json{{"visible", m_main->isVisible()},
                        {"width", m_main->width()},
                        {"height", m_main->height()},
                        {"minWidth", m_main->minimumWidth()},
                        {"minHeight", m_main->minimumHeight()},
                        {"maxWidth", m_main->maximumWidth()},
                        {"title", m_main->windowTitle().toStdString()}});
    });
    m_commands.add("test_tray_state", [this](const CommandCall &c) {
        Tray &tray = m_windows->tray();
        json items = json::array();
        if (QMenu *menu = tray.menu())
            for (QAction *a : menu->actions())
                items.push_back(a->isSeparator() ? json{{"separator", true}}
                                                 : json{{"id", a->objectName().toStdString()},
                                                        {"text", a->text().toStdString()},
                                                        {"checkable", a->isCheckable()},
                                                        {"checked", a->isChecked()},
                                                        {"enabled", a->isEnabled()}});
        QSystemTrayIcon *icon = tray.icon();
        c.reply.ok(json{{"icon", icon != nullptr},
                        {"visible", icon && icon->isVisible()},
                        {"tooltip", icon ? icon->toolTip().toStdString() : std::string()},
                        {"hasImage", icon && !icon->icon().isNull()},
                        {"menuAttached", icon && icon->contextMenu() == tray.menu()},
                        {"items", items}});
    });
    // Chooses a tray menu entry as the user's click would, the menu's own check flip included.
    m_commands.add("test_tray_choose", [this](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto id = r.text("id");
        if (!r.ok())
            return c.reply.fail(r.error());
        QMenu *menu = m_windows->tray().menu();
        QAction *action = menu ? menu->findChild<QAction *>(QString::fromStdString(*id)) : nullptr;
        if (!action)
            return c.reply.fail("no tray menu entry " + *id);
        action->trigger();
        c.reply.ok();
    });
    // Hides the window as close-to-tray does, also where no tray icon could bring it back.
    m_commands.add("test_hide_window", [this](const CommandCall &c) {
        if (m_main)
            m_main->hide();
        c.reply.ok();
    });
    // A resize as the user's drag of the window's edge would make; the minimum size still holds.
    m_commands.add("test_resize_window", [this](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto width = r.u32("width");
        auto height = r.u32("height");
        if (!r.ok())
            return c.reply.fail(r.error());
        if (m_main)
            m_main->resize(static_cast<int>(*width), static_cast<int>(*height));
        c.reply.ok();
    });
    // Native pop-up menus on screen (the web engine's own context menu would be one).
    m_commands.add("test_popup_state", [](const CommandCall &c) {
        json menus = json::array();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *menu = qobject_cast<QMenu *>(w);
            if (!menu || !menu->isVisible())
                continue;
            json items = json::array();
            for (QAction *a : menu->actions())
                if (!a->isSeparator())
                    items.push_back(a->text().toStdString());
            menus.push_back(items);
        }
        c.reply.ok(json{{"menus", menus}});
    });
    m_commands.add("test_capture_toast_state", [this](const CommandCall &c) {
        clipboard::CaptureToast *toast = m_clipboard->toasts().window();
        if (!toast)
            return c.reply.ok(nullptr);
        c.reply.ok(json{{"visible", toast->isVisible()},
                        {"translucent", toast->translucent()},
                        {"x", toast->x()},
                        {"y", toast->y()},
                        {"width", toast->width()},
                        {"height", toast->height()},
                        {"window", static_cast<std::uint64_t>(toast->winId())},
                        {"url", toast->view()->url().toString().toStdString()}});
    });
    // How long the GUI thread went without running its timers since the last reset.
    m_commands.add("test_gui_stall", [this](const CommandCall &c) {
        if (!m_stallProbe)
            m_stallProbe = new StallProbe(this);
        const bool reset = c.args.is_object() && c.args.value("reset", false);
        const json answer{{"longestMs", m_stallProbe->longestStallMs()}, {"ticks", m_stallProbe->ticks()}};
        if (reset)
            m_stallProbe->reset();
        c.reply.ok(answer);
    });
    // The window manager's close button.
    m_commands.add("test_close_window", [this](const CommandCall &c) {
        QMetaObject::invokeMethod(this, [this] { if (m_main) m_main->close(); }, Qt::QueuedConnection);
        c.reply.ok();
    });
}

} // namespace qb
