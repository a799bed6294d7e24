#include "clipboard/capture_toast.h"

#include "lib/asset_store.h"
#include "lib/bridge.h"
#include "lib/event_hub.h"
#include "lib/origin.h"
#include "nav/nav_guard.h"
#include "platform/clipboard.h"

#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWindow>

#include <cmath>
#include <iostream>
#include <limits>

namespace qb::clipboard {

namespace {

constexpr char kPage[] = "capture-toast.html";
constexpr int kTopOffset = 24;

int saturate(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(std::trunc(v));
}

} // namespace

QPoint toastPosition(const QRect &monitor, double scale, const QSize &outer)
{
    const int x = monitor.left() + std::max(0, (monitor.width() - outer.width()) / 2);
    const int y = monitor.top() + std::max(0, saturate(kTopOffset * scale));
    return {x, y};
}

QPoint physicalToLogical(const QPoint &physical, const QRect &monitor, double scale)
{
    if (!(scale > 0))
        scale = 1;
    const QPoint offset = physical - monitor.topLeft();
    return monitor.topLeft() + QPoint(saturate(offset.x() / scale), saturate(offset.y() / scale));
}

CaptureToast::CaptureToast(QWebEngineProfile *profile, Dispatcher *dispatcher, bool translucent)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint),
      m_view(new QWebEngineView(this)),
      m_translucent(translucent)
{
    setObjectName(QStringLiteral("capture-toast"));
    setWindowTitle(QStringLiteral("Quillbook"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The prompt never keeps the application alive: a quit does not wait for its countdown.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kSize);
    if (translucent)
        setAttribute(Qt::WA_TranslucentBackground);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);

    auto *page = new QWebEnginePage(profile, m_view);
    nav::installNavigationGuard(page);
    if (translucent)
        page->setBackgroundColor(Qt::transparent);
    auto *channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("shell"), new Bridge(QStringLiteral("capture-toast"), page, dispatcher, nullptr, page));
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    m_view->setPage(page);
    page->load(appUrl(QString::fromLatin1(kPage)));
}

bool CaptureToast::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && !m_mapped && windowHandle()->isExposed()) {
        m_mapped = true;
        emit mapped();
    }
    return QWidget::eventFilter(watched, event);
}

CaptureToastHost::CaptureToastHost(const AssetStore *assets, EventHub *events, platform::Clipboard *clipboard, QObject *parent)
    : QObject(parent),
      m_assets(assets),
      m_events(events),
      m_clipboard(clipboard),
      m_dispatcher(&m_noPermissions, &m_commands, &m_noFramework)
{
}

Result<CaptureToast *> CaptureToastHost::build_capture_toast(bool transparent)
{
    if (!m_profile)
        return fail("the web profile is not ready");
    // Without its own page the scheme would answer with the main page.
    if (!m_assets || !m_assets->contains(QStringLiteral("/") + QLatin1String(kPage)))
        return fail(std::string("the stored front end has no /") + kPage);
    auto *toast = new CaptureToast(m_profile, &m_dispatcher, transparent);
    if (!toast->winId()) {
        delete toast;
        return fail("the window system refused the window");
    }
    return toast;
}

Result<> CaptureToastHost::show_capture_toast_window()
{
    close_capture_toast_window();
    // Translucency needs a compositor; without one the corners would be black.
    auto built = build_capture_toast(m_clipboard && m_clipboard->compositorRunning());
    if (!built) {
        const std::string first = built.error();
        close_capture_toast_window();
        built = build_capture_toast(false);
        if (!built) {
            const std::string second = built.error();
            std::cerr << "[clipboard] 轻提示窗失败: 透明=" << first << "; 不透明=" << second << std::endl;
            if (m_events)
                m_events->emitEvent("clipboard-toast-error", "透明窗失败：" + first + "；不透明窗失败：" + second);
            return fail(second);
        }
    }
    CaptureToast *toast = built.value();
    m_toast = toast;
    place(toast);
    if (QWindow *handle = toast->windowHandle())
        handle->installEventFilter(toast);
    connect(toast, &CaptureToast::mapped, this, [this, toast] {
        // Qt::Tool keeps a window out of neither the taskbar nor the pager.
        if (m_clipboard)
            m_clipboard->skipTaskbar(static_cast<std::uint64_t>(toast->winId()));
    });
    toast->show();
    return {};
}

void CaptureToastHost::place(CaptureToast *toast)
{
    QScreen *screen = m_main ? m_main->screen() : nullptr;
    if (!screen)
        screen = toast->screen();
    if (!screen)
        return;
    const double scale = screen->devicePixelRatio();
    const QRect logical = screen->geometry();
    const QRect monitor(logical.topLeft(), logical.size() * scale);
    const QSize outer = toast->frameGeometry().size() * scale;
    if (outer.isEmpty())
        return;
    toast->move(physicalToLogical(toastPosition(monitor, scale, outer), monitor, scale));
}

void CaptureToastHost::close_capture_toast_window()
{
    if (!m_toast)
        return;
    CaptureToast *toast = m_toast;
    m_toast = nullptr;
    toast->hide();
    // Its page may be the caller of this very command.
    toast->deleteLater();
}

} // namespace qb::clipboard
