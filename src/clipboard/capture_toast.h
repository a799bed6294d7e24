#pragma once

#include "lib/command_table.h"
#include "lib/dispatcher.h"
#include "lib/permissions.h"
#include "lib/result.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

class QWebEngineProfile;
class QWebEngineView;

namespace qb {
class AssetStore;
class EventHub;
namespace platform {
class Clipboard;
}
} // namespace qb

namespace qb::clipboard {

/// Where the prompt's top-left corner goes, in physical pixels: centred at the top of the
/// monitor, 24 logical pixels below its edge.
QPoint toastPosition(const QRect &monitorPhysical, double scale, const QSize &outerPhysical);
/// A physical point on a monitor as Qt's logical coordinates (which keep each monitor's origin).
QPoint physicalToLogical(const QPoint &physical, const QRect &monitorPhysical, double scale);

/// The capture prompt window: a strip at the top of the screen that never takes the focus.
class CaptureToast : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{340, 38};

    CaptureToast(QWebEngineProfile *profile, Dispatcher *dispatcher, bool translucent);

    QWebEngineView *view() const { return m_view; }
    bool translucent() const { return m_translucent; }

signals:
    /// The window manager has mapped the window.
    void mapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWebEngineView *m_view; ///< child
    bool m_translucent;
    bool m_mapped = false;
};

/// Shows, replaces and destroys the one prompt window, labelled "capture-toast". Its page may
/// call only the three commands of the prompt; they are given to `setCommands`.
class CaptureToastHost : public QObject {
    Q_OBJECT
public:
    CaptureToastHost(const AssetStore *assets, EventHub *events, platform::Clipboard *clipboard, QObject *parent = nullptr);

    void setProfile(QWebEngineProfile *profile) { m_profile = profile; }
    /// The window whose monitor the prompt goes on.
    void setMainWindow(QWidget *main) { m_main = main; }
    CommandTable &commands() { return m_commands; }

    /// Replaces any prompt by a fresh one; fails when no window could be made.
    Result<> show_capture_toast_window();
    /// Destroys the prompt window if there is one.
    void close_capture_toast_window();
    CaptureToast *window() const { return m_toast; }

private:
    Result<CaptureToast *> build_capture_toast(bool transparent);
    void place(CaptureToast *toast);

    const AssetStore *m_assets;
    EventHub *m_events;
    platform::Clipboard *m_clipboard;
    QWebEngineProfile *m_profile = nullptr;
    QPointer<QWidget> m_main;
    PermissionTable m_noPermissions;
    CommandTable m_commands;
    CommandTable m_noFramework;
    Dispatcher m_dispatcher;
    QPointer<CaptureToast> m_toast;
};

} // namespace qb::clipboard
