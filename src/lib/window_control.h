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

namespace qb {

namespace platform {
class Desktop;
}

class Tray;

/// Whether start at logon is on; false on any failure.
bool autostart_enabled(const platform::Desktop &desktop);

/// The main window's showing, hiding and closing, the close-to-tray rule, the tray and the quit
/// handshake between the tray and the page. Lives on the GUI thread.
class WindowControl : public QObject {
    Q_OBJECT
public:
    /// How long the page has, after "tray-quit", to save and call `close_app`.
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
    Result<> hide_main_window();
    /// Quits: sets QUIT_REQUESTED, removes the tray icon, closes the main window.
    Result<> close_app();
    Result<> setup_tray();

    void on_tray_menu_event(const QString &id);
    void on_tray_icon_event(QSystemTrayIcon::ActivationReason reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The close-to-tray rule; true when the close may go on.
    bool on_main_window_event(QCloseEvent *event);
    void quit_handshake();
    void requestMainClose();
    void quitIfNoWindowLeft();

    EmitEvent m_emit;
    platform::Desktop *m_desktop; ///< outlives this
    std::chrono::milliseconds m_quitFallback;
    Tray *m_tray;                 ///< child
    QPointer<QWidget> m_main;
    std::function<void()> m_captureClipboardNow;
    std::function<void()> m_closeCaptureToast;
};

} // namespace qb
