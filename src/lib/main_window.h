#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QWebEngineView;
class QWebEnginePage;

namespace qb {

struct WindowConfig;

/// The local files of a drop: the paths as text, and the refusals of those whose bytes are not
/// UTF-8 (a drop names files by URL, which keeps such bytes percent-encoded).
struct DroppedFiles {
    QStringList paths;
    QStringList refused;

    bool isEmpty() const { return paths.isEmpty() && refused.isEmpty(); }
};

/// The `file:` URLs of a drop, sorted into paths and refusals in their order; others are ignored.
DroppedFiles droppedFiles(const QList<QUrl> &urls);

/// The main window: one web view filling a plain top-level widget.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(const WindowConfig &config, QWebEnginePage *page, QWidget *parent = nullptr);

    QWebEngineView *view() const { return m_view; }
    const QString &label() const { return m_label; }

    /// Delivers a drop of URLs to the view as the system would (test seam).
    bool simulateFileDrop(const QList<QUrl> &urls);

signals:
    /// Local files dropped on the window; the web view never sees the drop.
    void filesDropped(const DroppedFiles &files, const QPoint &position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchChild(QObject *child);

    QWebEngineView *m_view; ///< owned through the widget tree
    QString m_label;
    bool m_fileDrop;
};

} // namespace qb
