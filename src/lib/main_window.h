#pragma once

#include <QWidget>

class QWebEngineView;
class QWebEnginePage;

namespace qb {

struct WindowConfig;

/// The main window: one web view filling a plain top-level widget.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(const WindowConfig &config, QWebEnginePage *page, QWidget *parent = nullptr);

    QWebEngineView *view() const { return m_view; }
    const QString &label() const { return m_label; }

    /// Delivers a drop of local files to the view as the system would (test seam).
    bool simulateFileDrop(const QStringList &paths);

signals:
    /// Local files dropped on the window; the web view never sees the drop.
    void filesDropped(const QStringList &paths, const QPoint &position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchChild(QObject *child);

    QWebEngineView *m_view; ///< owned through the widget tree
    QString m_label;
    bool m_fileDrop;
};

} // namespace qb
