#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QWebEnginePage;

namespace qb {

class Dispatcher;

/// The page's end of the command bridge, one per window, published on the window's web channel
/// as "shell". JSON crosses as text so that argument checks see exact JSON types.
class Bridge : public QObject {
    Q_OBJECT
public:
    Bridge(QString windowLabel, QWebEnginePage *page, Dispatcher *dispatcher, QObject *parent = nullptr);

    const QString &windowLabel() const { return m_label; }

    /// Called by the page: one command call, answered by `reply` with the same call id.
    Q_INVOKABLE void invoke(const QString &callId, const QString &name, const QString &argsJson);

    /// Delivers an event when the page listens for it.
    void sendEvent(const QString &name, const QString &payloadJson);

    /// Listener bookkeeping for "plugin:event|listen" and "|unlisten".
    int listen(const QString &event);
    void unlisten(const QString &event, int id);

signals:
    void reply(const QString &callId, bool ok, const QString &text);
    void event(const QString &name, const QString &payload);

private:
    QString m_label;                      ///< from the window, never from the page
    QPointer<QWebEnginePage> m_page;      ///< the page whose calls are taken
    Dispatcher *m_dispatcher;             ///< owned by the shell, outlives every bridge
    QHash<QString, QSet<int>> m_listeners; ///< event name -> listener ids
    int m_nextListener = 1;
};

} // namespace qb
