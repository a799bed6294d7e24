/*
 * Builds a tray icon and its menu, and passes their clicks on to two handlers. The menu is built
 * once and outlives the icon, so setup after remove puts a new icon on the same menu. The
 * start-at-logon mark is held as a flag as well as on the menu item, so it can be set before the
 * menu exists.
 */
#include "lib/tray.h"

#include <QAction>
#include <QMenu>

namespace qb {

Tray::Tray(MenuHandler onMenu, IconHandler onIcon, QObject *parent)
    : QObject(parent), m_onMenu(std::move(onMenu)), m_onIcon(std::move(onIcon))
{
}

Tray::~Tray()
{
    // The icon refers to the menu; it goes first.
    remove();
}

void Tray::buildMenu()
{
    m_menu = std::make_unique<QMenu>();
    const auto add = [this](const char *id, const QString &text) {
        QAction *action = m_menu->addAction(text);
        action->setObjectName(QString::fromLatin1(id));
        const QString name = action->objectName();
        connect(action, &QAction::triggered, this, [this, name] {
            if (m_onMenu)
                m_onMenu(name);
        });
        return action;
    };
    add("show", QStringLiteral("显示 Quillbook"));
    // The shortcut belongs to the global key grab; in the menu it is only part of the text.
    add("clipboard", QStringLiteral("从剪贴板新建 (Ctrl+Alt+M)"));
    m_menu->addSeparator();
    m_autostart = add("autostart", QStringLiteral("开机启动（最小化到托盘）"));
    m_autostart->setCheckable(true);
    m_menu->addSeparator();
    add("quit", QStringLiteral("退出"));
}

Result<> Tray::setup(bool autostartChecked)
{
    if (m_icon)
        return {};
    // After a failed setup or a removal the menu is still there; building it again would replace
    // it and its actions.
    if (!m_menu)
        buildMenu();
    setAutostartChecked(autostartChecked);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return fail("no system tray is available");
    m_icon = new QSystemTrayIcon(m_image, this);
    m_icon->setObjectName(QStringLiteral("main"));
    m_icon->setToolTip(QStringLiteral("Quillbook \u00B7 Ctrl+Alt+M"));
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (m_onIcon)
            m_onIcon(reason);
    });
    m_icon->show();
    return {};
}

void Tray::remove()
{
    if (!m_icon)
        return;
    m_icon->hide();
    delete m_icon;
    // Lets setup create an icon again, and makes a repeated remove, such as the destructor's, do
    // nothing.
    m_icon = nullptr;
}

void Tray::setAutostartChecked(bool checked)
{
    m_autostartChecked = checked;
    // setChecked emits toggled but not triggered, so the menu handler does not run.
    if (m_autostart)
        m_autostart->setChecked(checked);
}

} // namespace qb
