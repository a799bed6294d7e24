#include "lib/window_control.h"

#include "lib/app_flags.h"
#include "lib/tray.h"
#include "platform/desktop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

namespace qb {

namespace {

constexpr char kNoMainWindow[] = "main window not found";
constexpr char kNoTray[] = "no tray icon: a hidden window could not be brought back";

} // namespace

bool autostart_enabled(const platform::Desktop &desktop)
{
    auto enabled = desktop.autostartEnabled();
    return enabled && enabled.value();
}

WindowControl::WindowControl(EmitEvent emitEvent, platform::Desktop *desktop, std::chrono::milliseconds quitFallback,
                             QObject *parent)
    : QObject(parent),
      m_emit(std::move(emitEvent)),
      m_desktop(desktop),
      m_quitFallback(quitFallback),
      m_tray(new Tray([this](const QString &id) { on_tray_menu_event(id); },
                      [this](QSystemTrayIcon::ActivationReason reason) { on_tray_icon_event(reason); }, this)),
      m_fallback(new QTimer(this))
{
    m_fallback->setSingleShot(true);
    connect(m_fallback, &QTimer::timeout, this, [this] {
        if (QUIT_REQUESTED.exchange(true))
            return;
        if (m_closeCaptureToast)
            m_closeCaptureToast();
        requestMainClose();
    });
}

WindowControl::~WindowControl()
{
    if (m_main)
        m_main->removeEventFilter(this);
}

void WindowControl::setMainWindow(QWidget *window)
{
    if (m_main)
        m_main->removeEventFilter(this);
    m_main = window;
    if (m_main)
        m_main->installEventFilter(this);
}

void WindowControl::setTrayIcon(const QIcon &icon) { m_tray->setIcon(icon); }

void WindowControl::show_main_window()
{
    if (!m_main)
        return;
    m_main->show();
    m_main->setWindowState((m_main->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_main->raise();
    m_main->activateWindow();
}

Result<> WindowControl::hide_main_window()
{
    if (!m_main)
        return fail(kNoMainWindow);
    if (!trayShown())
        return fail(kNoTray);
    m_main->hide();
    return {};
}

Result<> WindowControl::close_app()
{
    QUIT_REQUESTED.store(true);
    m_tray->remove();
    if (m_closeCaptureToast)
        m_closeCaptureToast();
    if (!m_main)
        return fail(kNoMainWindow);
    m_main->close();
    return {};
}

Result<> WindowControl::setup_tray() { return m_tray->setup(autostart_enabled(*m_desktop)); }

void WindowControl::on_tray_menu_event(const QString &id)
{
    if (id == QLatin1String("show")) {
        show_main_window();
    } else if (id == QLatin1String("clipboard")) {
        if (m_captureClipboardNow)
            m_captureClipboardNow();
    } else if (id == QLatin1String("autostart")) {
        const bool next = !autostart_enabled(*m_desktop);
        // A failure is not reported; the mark goes back to what it showed before the click.
        m_tray->setAutostartChecked(m_desktop->setAutostartEnabled(next) ? next : m_tray->autostartChecked());
    } else if (id == QLatin1String("quit")) {
        request_quit();
    }
}

void WindowControl::on_tray_icon_event(QSystemTrayIcon::ActivationReason reason)
{
    // Trigger is the left button's click; the menu has the right button to itself.
    if (reason == QSystemTrayIcon::Trigger)
        show_main_window();
}

void WindowControl::request_quit()
{
    if (QUIT_REQUESTED.load() || quitPending())
        return;
    if (!m_emit || !m_emit("tray-quit", nullptr)) {
        QUIT_REQUESTED.store(true);
        requestMainClose();
        return;
    }
    m_fallback->start(m_quitFallback);
}

void WindowControl::cancel_quit()
{
    m_fallback->stop();
    show_main_window();
}

void WindowControl::on_termination_signal()
{
    // Whoever sends a second signal means it; the page has had its chance.
    if (++m_signals > 1)
        quit_now();
    else
        request_quit();
}

bool WindowControl::quitPending() const { return m_fallback->isActive(); }

void WindowControl::quit_now()
{
    m_fallback->stop();
    QUIT_REQUESTED.store(true);
    m_tray->remove();
    if (m_closeCaptureToast)
        m_closeCaptureToast();
    requestMainClose();
    // Other windows (or none at all) must not keep the process.
    QCoreApplication::exit(0);
}

bool WindowControl::trayShown() const { return m_trayShown ? m_trayShown() : m_tray->icon() != nullptr; }

void WindowControl::requestMainClose()
{
    if (m_main)
        m_main->close();
}

bool WindowControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_main && event->type() == QEvent::Close)
        return !on_main_window_event(static_cast<QCloseEvent *>(event));
    return QObject::eventFilter(watched, event);
}

bool WindowControl::on_main_window_event(QCloseEvent *event)
{
    if (QUIT_REQUESTED.load()) {
        m_tray->remove();
        m_fallback->stop();
        QWidget *window = m_main;
        const bool hidden = !window->isVisible();
        const bool quitOnClose = window->testAttribute(Qt::WA_QuitOnClose);
        m_main = nullptr; // gone, as far as the commands and the tray are concerned
        window->removeEventFilter(this);
        // Qt ends the event loop when the last visible window closes; a window that close-to-tray
        // (or a hidden start) has hidden closes without that, so the check is made here.
        if (hidden && quitOnClose)
            QTimer::singleShot(0, this, &WindowControl::quitIfNoWindowLeft);
        return true;
    }
    event->ignore();
    // Hidden without a tray icon, the window could not be brought back: that close quits too.
    if (CLOSE_TO_TRAY.load() && trayShown())
        m_main->hide();
    else
        request_quit();
    return false;
}

void WindowControl::quitIfNoWindowLeft()
{
    if (!QGuiApplication::quitOnLastWindowClosed())
        return;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->parentWidget() && w->testAttribute(Qt::WA_QuitOnClose))
            return;
    QCoreApplication::exit(0);
}

} // namespace qb
