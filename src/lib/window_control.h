#pragma once

#include "lib/event_hub.h"
#include "lib/result.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>

class QCloseEvent;
class QTimer;

namespace qb {

namespace platform {
class Desktop;
}

class Tray;

/// Whether start at logon is on; false on any failure.
bool autostart_enabled(const platform::Desktop &desktop);

/// The main window's showing, hiding and closing, the close-to-tray rule, the tray and the quit
/// handshake with the page. Every way out (the window's close, the tray's quit, a signal from
/// the session) asks the page to quit, since only the page knows what would be lost; the page
/// saves and calls `close_app`, or stops and calls `cancel_quit`. Lives on the GUI thread.
class WindowControl : public QObject {
    Q_OBJECT
public:
    /// How long the page has, after "tray-quit", to save and call `close_app` or `cancel_quit`.
    static constexpr std::chrono::milliseconds kQuitFallback{5000};

    WindowControl(EmitEvent emitEvent, platform::Desktop *desktop, std::chrono::milliseconds quitFallback = kQuitFallback,
                  QObject *parent = nullptr);
    ~WindowControl() override;

    /// The window labelled "main"; its close requests pass through the close-to-tray rule.
    void setMainWindow(QWidget *window);
    /// None before it is set, and once its close has gone through.
    QWidget *mainWindow() const { return m_main; }
    void setTrayIcon(const QIcon &icon);
    Tray &tray() { return *m_tray; }

    /// What the tray's "clipboard" item runs: the same capture as the global shortcut. Until the
    /// capture exists the item does nothing.
    void setCaptureClipboardNow(std::function<void()> capture) { m_captureClipboardNow = std::move(capture); }
    /// What a quit runs first: the capture prompt window goes, so the process does not wait for it.
    void setCloseCaptureToast(std::function<void()> close) { m_closeCaptureToast = std::move(close); }

    /// Shows the main window, restores it from minimised and focuses it; without one, nothing.
    void show_main_window();
    /// Refused while no tray icon is shown: nothing could bring the window back.
    Result<> hide_main_window();
    /// Quits: sets QUIT_REQUESTED, removes the tray icon, closes the main window.
    Result<> close_app();
    Result<> setup_tray();

    /// Asks the page to quit ("tray-quit") and closes the main window itself when the page does
    /// not answer within the fallback; a page that cannot be told is closed at once. A request
    /// while one is under way adds nothing.
    void request_quit();
    /// The page stopped its quit (something would be lost): the fallback stands down and the
    /// window comes to the front, so the user sees why.
    void cancel_quit();
    /// SIGTERM, SIGINT or SIGHUP: the first asks the page to quit; a second quits at once.
    void on_termination_signal();
    /// Whether the page has been asked to quit and has neither quit nor stopped yet.
    bool quitPending() const;

    /// Tests stand in for a tray host with this; by default, whether the tray icon is shown.
    void setTrayProbe(std::function<bool()> trayShown) { m_trayShown = std::move(trayShown); }

    void on_tray_menu_event(const QString &id);
    void on_tray_icon_event(QSystemTrayIcon::ActivationReason reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The close-to-tray rule; true when the close may go on.
    bool on_main_window_event(QCloseEvent *event);
    bool trayShown() const;
    void quit_now();
    void requestMainClose();
    void quitIfNoWindowLeft();

    EmitEvent m_emit;
    platform::Desktop *m_desktop; ///< outlives this
    std::chrono::milliseconds m_quitFallback;
    Tray *m_tray;                 ///< child
    QTimer *m_fallback;           ///< child; runs while the page has been asked to quit
    QPointer<QWidget> m_main;
    std::function<void()> m_captureClipboardNow;
    std::function<bool()> m_trayShown;
    int m_signals = 0;            ///< termination signals received
    std::function<void()> m_closeCaptureToast;
};

} // namespace qb
