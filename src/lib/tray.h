#pragma once

#include "lib/result.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace qb {

/// The tray icon "main" and its menu. The menu opens on a right click only; a chosen entry
/// reaches the menu handler with its id ("show", "clipboard", "autostart", "quit").
class Tray : public QObject {
    Q_OBJECT
public:
    using MenuHandler = std::function<void(const QString &id)>;
    using IconHandler = std::function<void(QSystemTrayIcon::ActivationReason)>;

    Tray(MenuHandler onMenu, IconHandler onIcon, QObject *parent = nullptr);
    ~Tray() override;

    void setIcon(const QIcon &icon) { m_image = icon; }

    /// Builds the menu, its start-at-logon mark set to `autostartChecked`, and the icon; once.
    /// Fails where the desktop has no tray, keeping the menu.
    Result<> setup(bool autostartChecked);
    /// Hides and releases the icon.
    void remove();

    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu *menu() const { return m_menu.get(); }

    void setAutostartChecked(bool checked);
    /// The mark as last set here; the menu flips the item itself when it is chosen.
    bool autostartChecked() const { return m_autostartChecked; }

private:
    void buildMenu();

    MenuHandler m_onMenu;
    IconHandler m_onIcon;
    QIcon m_image;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_autostart = nullptr;  ///< owned by the menu
    QSystemTrayIcon *m_icon = nullptr; ///< child; none until set up, and after removal
    bool m_autostartChecked = false;
};

} // namespace qb
