#include "lib/main_window.h"

#include "lib/app_context.h"

#include <QApplication>
#include <QChildEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace qb {

namespace {

QStringList localPaths(const QMimeData *mime)
{
    QStringList out;
    if (!mime || !mime->hasUrls())
        return out;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            out << url.toLocalFile();
    return out;
}

} // namespace

MainWindow::MainWindow(const WindowConfig &config, QWebEnginePage *page, QWidget *parent)
    : QWidget(parent), m_view(new QWebEngineView(this)), m_label(config.label), m_fileDrop(config.fileDrop)
{
    setWindowTitle(config.title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The engine's own menu offers Back, Reload and View source, and a reload throws away every
    // open document; the page draws its own context menus.
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setPage(page);
    // The window's title is the page's: the active document and its modified mark.
    const QString fallbackTitle = config.title;
    connect(page, &QWebEnginePage::titleChanged, this, [this, fallbackTitle](const QString &title) {
        setWindowTitle(title.isEmpty() ? fallbackTitle : title);
    });
    resize(config.innerSize.toSize());
    setMinimumSize(config.minInnerSize.toSize());
    // The view's input widget is created lazily; watch the children as they arrive.
    m_view->installEventFilter(this);
    for (QObject *child : m_view->children())
        watchChild(child);
}

void MainWindow::watchChild(QObject *child)
{
    if (child->isWidgetType())
        child->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == m_view)
            watchChild(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        // The engine turns these buttons into history navigation; the page has no history.
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::BackButton || button == Qt::ForwardButton)
            return true;
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        if (!m_fileDrop)
            break;
        auto *drag = static_cast<QDropEvent *>(event);
        if (!localPaths(drag->mimeData()).isEmpty()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        if (!m_fileDrop)
            break;
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = localPaths(drop->mimeData());
        if (!paths.isEmpty()) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            emit filesDropped(paths, drop->position().toPoint());
            return true; // the web view must not open the file itself
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool MainWindow::simulateFileDrop(const QStringList &paths)
{
    QWidget *target = m_view->focusProxy() ? m_view->focusProxy() : m_view;
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace qb
