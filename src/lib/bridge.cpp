#include "lib/bridge.h"

#include "lib/dispatcher.h"
#include "lib/origin.h"
#include "lib/tickets.h"

#include <QThread>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <optional>

namespace qb {

namespace {

/// The page's call ids are counters; anything else could not be written into a script safely.
bool isCallId(const QString &callId)
{
    return !callId.isEmpty() && callId.size() <= 20 &&
           std::all_of(callId.begin(), callId.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

/// Adds the arguments the page held back: strings stay strings, byte arrays become bytes.
void attach(json &args, const QVariant &held)
{
    if (!args.is_object())
        return;
    const QVariantMap values = held.toMap();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const std::string key = it.key().toStdString();
        if (it.value().typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = it.value().toByteArray();
            args[key] = json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        } else if (it.value().typeId() == QMetaType::QString) {
            args[key] = it.value().toString().toStdString();
        }
    }
}

} // namespace

struct Bridge::Incoming {
    QString callId;
    std::string name;
    json args;
    std::optional<std::string> refusal; ///< answered instead of dispatching
    bool ready = true;                  ///< false while held-back arguments are on their way
};

Bridge::Bridge(QString windowLabel, QWebEnginePage *page, Dispatcher *dispatcher, Tickets *tickets, QObject *parent)
    : QObject(parent), m_label(std::move(windowLabel)), m_page(page), m_dispatcher(dispatcher), m_tickets(tickets)
{
    // A new document starts with no listeners and no calls; stale ones belong to nobody.
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        m_listeners.clear();
        m_incoming.clear();
    });
}

Bridge::~Bridge() = default;

std::shared_ptr<Bridge::Incoming> Bridge::prepare(const QString &callId, const QString &name,
                                                  const QString &argsJson) const
{
    auto call = std::make_shared<Incoming>();
    call->callId = callId;
    call->name = name.toStdString();
    // Any page could carry the channel transport after a navigation; only our own pages may call.
    if (!m_page || !isAppOrigin(m_page->url())) {
        call->refusal = "Command " + call->name + " refused: the calling page is not of the program's origin";
        return call;
    }
    try {
        call->args = argsJson.isEmpty() ? json::object() : json::parse(argsJson.toStdString());
    } catch (const json::exception &e) {
        call->refusal = "invalid args for command `" + call->name + "`: " + e.what();
    }
    return call;
}

void Bridge::invoke(const QString &callId, const QString &name, const QString &argsJson)
{
    m_incoming.push_back(prepare(callId, name, argsJson));
    drain();
}

void Bridge::invokeAttached(const QString &callId, const QString &name, const QString &argsJson)
{
    auto call = prepare(callId, name, argsJson);
    m_incoming.push_back(call);
    if (!call->refusal && !isCallId(callId))
        call->refusal = "Command " + call->name + " refused: invalid call id";
    if (!call->refusal) {
        // The page's shell object hands the held-back values over once; their conversion carries
        // text and bytes as they are, with no JSON in between.
        call->ready = false;
        const QString script = QStringLiteral("window.__QB_SHELL__.core.take(\"%1\")").arg(callId);
        m_page->runJavaScript(script, QWebEngineScript::MainWorld, [self = QPointer<Bridge>(this), call](const QVariant &held) {
            attach(call->args, held);
            call->ready = true;
            if (self)
                self->drain();
        });
    }
    drain();
}

void Bridge::drain()
{
    while (!m_incoming.empty() && m_incoming.front()->ready) {
        const auto call = m_incoming.front();
        m_incoming.pop_front();
        dispatch(*call);
    }
}

void Bridge::dispatch(Incoming &call)
{
    auto sink = [self = QPointer<Bridge>(this), callId = call.callId](bool ok, const std::string &text) {
        if (self)
            self->answer(callId, ok, text);
    };
    Reply reply(sink);
    if (call.refusal) {
        reply.fail(*call.refusal);
        return;
    }
    m_dispatcher->dispatch(
        CommandCall{std::move(call.name), std::move(call.args), CallContext{m_label, appOrigin(), m_page, this}, reply});
}

void Bridge::answer(const QString &callId, bool ok, const std::string &text)
{
    if (QThread::currentThread() != thread()) {
        // Tickets and the channel belong to the GUI thread.
        QMetaObject::invokeMethod(this, [this, callId, ok, text] { answer(callId, ok, text); }, Qt::QueuedConnection);
        return;
    }
    if (ok && m_tickets && static_cast<qsizetype>(text.size()) >= kTicketMinBytes) {
        const QUrl url = m_tickets->issue(Tickets::Json{QByteArray::fromStdString(text)});
        emit replyTicket(callId, url.toString(QUrl::FullyEncoded));
        return;
    }
    emit reply(callId, ok, QString::fromStdString(text));
}

void Bridge::sendEvent(const QString &name, const QByteArray &payloadJson)
{
    auto it = m_listeners.constFind(name);
    if (it == m_listeners.constEnd() || it->isEmpty())
        return;
    if (m_tickets && payloadJson.size() >= kTicketMinBytes) {
        const QUrl url = m_tickets->issue(Tickets::Json{payloadJson});
        emit eventTicket(name, url.toString(QUrl::FullyEncoded));
        return;
    }
    emit event(name, QString::fromUtf8(payloadJson));
}

int Bridge::listen(const QString &eventName)
{
    const int id = m_nextListener++;
    m_listeners[eventName].insert(id);
    return id;
}

void Bridge::unlisten(const QString &eventName, int id)
{
    auto it = m_listeners.find(eventName);
    if (it != m_listeners.end())
        it->remove(id);
}

} // namespace qb
