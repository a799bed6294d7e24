#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>

class QWebEnginePage;

namespace qb {

class Dispatcher;
class Tickets;

/// The page's end of the command bridge, one per window, published on the window's web channel
/// as "shell". JSON crosses as text so that argument checks see exact JSON types.
///
/// Large contents do not cross inside that JSON, where every level of escaping and parsing costs
/// time on both sides. Large answers and event payloads go to the page as one-time addresses of
/// `tickets`, which it fetches as they are; large arguments stay in the page until the bridge
/// takes them, as text or bytes, just before the call is dispatched. Calls are dispatched in the
/// order they arrived either way.
class Bridge : public QObject {
    Q_OBJECT
public:
    /// Answers and payloads from this size on cross as tickets; below it the channel is quicker.
    static constexpr qsizetype kTicketMinBytes = 32 * 1024;

    /// Without `tickets` every answer and event crosses the channel.
    Bridge(QString windowLabel, QWebEnginePage *page, Dispatcher *dispatcher, Tickets *tickets = nullptr,
           QObject *parent = nullptr);
    ~Bridge() override;

    const QString &windowLabel() const { return m_label; }

    /// Called by the page: one command call, answered by `reply` or `replyTicket` with the same
    /// call id.
    Q_INVOKABLE void invoke(const QString &callId, const QString &name, const QString &argsJson);
    /// The same for a call whose large arguments the page holds back: the bridge takes them from
    /// the page's shell object under the call id and adds them to the arguments, text as strings
    /// and byte arrays as bytes.
    Q_INVOKABLE void invokeAttached(const QString &callId, const QString &name, const QString &argsJson);

    /// Delivers an event when the page listens for it.
    void sendEvent(const QString &name, const QByteArray &payloadJson);

    /// Listener bookkeeping for "plugin:event|listen" and "|unlisten".
    int listen(const QString &event);
    void unlisten(const QString &event, int id);

signals:
    void reply(const QString &callId, bool ok, const QString &text);
    /// A successful answer too large for the channel: its JSON text is at `url`.
    void replyTicket(const QString &callId, const QString &url);
    void event(const QString &name, const QString &payload);
    /// An event whose payload is too large for the channel: its JSON text is at `url`.
    void eventTicket(const QString &name, const QString &url);

private:
    struct Incoming;
    std::shared_ptr<Incoming> prepare(const QString &callId, const QString &name, const QString &argsJson) const;
    void drain();
    void dispatch(Incoming &call);
    void answer(const QString &callId, bool ok, const std::string &text);

    QString m_label;                        ///< from the window, never from the page
    QPointer<QWebEnginePage> m_page;        ///< the page whose calls are taken
    Dispatcher *m_dispatcher;               ///< owned by the shell, outlives every bridge
    Tickets *m_tickets;                     ///< owned by the shell, outlives every bridge; may be null
    QHash<QString, QSet<int>> m_listeners;  ///< event name -> listener ids
    int m_nextListener = 1;
    std::deque<std::shared_ptr<Incoming>> m_incoming; ///< calls in order of arrival, not yet dispatched
};

} // namespace qb
