#pragma once

#include "clipboard/capture.h"
#include "clipboard/capture_toast.h"
#include "clipboard/watch_rules.h"
#include "clipboard/watcher.h"
#include "lib/command_table.h"
#include "platform/clipboard.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class QWebEngineProfile;

namespace qb {
class AssetStore;
class EventHub;
class WindowControl;
} // namespace qb

namespace qb::clipboard {

/// Clipboard capture on the native side: the snapshot commands, the global shortcut, the
/// watcher and the prompt window. Lives on the GUI thread; the clipboard itself is read on the
/// platform clipboard's own thread, so no command waits on another program.
class ClipboardService : public QObject {
    Q_OBJECT
public:
    ClipboardService(std::unique_ptr<platform::Clipboard> clipboard, EventHub &events, WindowControl &windows,
                     const AssetStore *assets, QObject *parent = nullptr);
    ~ClipboardService() override;

    void registerCommands(CommandTable &table);
    void setProfile(QWebEngineProfile *profile) { m_toasts.setProfile(profile); }
    /// Keeps the main window's visibility and minimised state where the watcher can read them.
    void setMainWindow(QWidget *main);

    /// Grabs Ctrl+Alt+M; a failure is written to standard error and the start goes on.
    void registerShortcut();
    /// Starts the watch thread where the clipboard can be watched; fails when the thread cannot
    /// be created.
    Result<> spawn_clipboard_watcher(ClipboardWatcher::Timing timing = {});

    /// Takes a snapshot; a capture shows the main window and goes to the page as
    /// "clipboard-capture", anything else as "clipboard-capture-error".
    void capture_clipboard_now();
    void capture_shortcut_handler(bool pressed);

    CaptureToastHost &toasts() { return m_toasts; }
    platform::Clipboard &clipboard() { return *m_clipboard; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Runs a snapshot on the clipboard's thread and `done` with it on the GUI thread.
    void snapshotThen(std::function<void(const SnapshotOutcome &)> done);
    /// The main window is shown, not minimised and in front; `done` runs on the GUI thread.
    void mainIsActive(std::function<void(bool)> done);
    void onWatched(const SnapshotOutcome &outcome);
    void emitOutcome(const SnapshotOutcome &outcome);
    void updateMainState();

    std::unique_ptr<platform::Clipboard> m_clipboard;
    EventHub &m_events;
    WindowControl &m_windows;
    CaptureToastHost m_toasts;
    std::unique_ptr<ClipboardWatcher> m_watcher;
    QPointer<QWidget> m_main;
    /// Kept by the GUI thread for the watcher's thread.
    std::atomic<bool> m_mainVisible{false};
    std::atomic<bool> m_mainMinimised{false};
    const std::string m_ownAppId;
};

} // namespace qb::clipboard
