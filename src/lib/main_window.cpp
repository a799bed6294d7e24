#include "lib/main_window.h"

#include "files/path_text.h"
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

DroppedFiles localFiles(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    return droppedFiles(mime->urls());
}

} // namespace

DroppedFiles droppedFiles(const QList<QUrl> &urls)
{
    DroppedFiles out;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        // toLocalFile() would turn bytes that are not UTF-8 into U+FFFD, the name of another
        // file; the encoded path still holds them.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        auto text = files::pathText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (text)
            out.paths << url.toLocalFile();
        else
            out.refused << QString::fromStdString(text.error());
    }
    return out;
}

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
        if (!localFiles(drag->mimeData()).isEmpty()) {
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
        const DroppedFiles files = localFiles(drop->mimeData());
        if (!files.isEmpty()) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            emit filesDropped(files, drop->position().toPoint());
            return true; // the web view must not open the file itself
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool MainWindow::simulateFileDrop(const QList<QUrl> &urls)
{
    QWidget *target = m_view->focusProxy() ? m_view->focusProxy() : m_view;
    QMimeData mime;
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
