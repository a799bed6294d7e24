#include "lib/bridge.h"

#include "lib/dispatcher.h"
#include "lib/origin.h"

#include <QWebEnginePage>

namespace qb {

Bridge::Bridge(QString windowLabel, QWebEnginePage *page, Dispatcher *dispatcher, QObject *parent)
    : QObject(parent), m_label(std::move(windowLabel)), m_page(page), m_dispatcher(dispatcher)
{
    // A new document starts with no listeners; stale ones would receive events meant for nobody.
    connect(page, &QWebEnginePage::loadStarted, this, [this] { m_listeners.clear(); });
}

void Bridge::invoke(const QString &callId, const QString &name, const QString &argsJson)
{
    const std::string command = name.toStdString();
    auto sink = [self = QPointer<Bridge>(this), callId](bool ok, const std::string &text) {
        if (self)
            emit self->reply(callId, ok, QString::fromStdString(text));
    };
    Reply answer(sink);

    // Any page could carry the channel transport after a navigation; only our own pages may call.
    if (!m_page || !isAppOrigin(m_page->url())) {
        answer.fail("Command " + command + " refused: the calling page is not of the program's origin");
        return;
    }

    json args;
    try {
        args = argsJson.isEmpty() ? json::object() : json::parse(argsJson.toStdString());
    } catch (const json::exception &e) {
        answer.fail("invalid args for command `" + command + "`: " + e.what());
        return;
    }
    m_dispatcher->dispatch(CommandCall{command, std::move(args), CallContext{m_label, appOrigin(), m_page, this}, answer});
}

void Bridge::sendEvent(const QString &name, const QString &payloadJson)
{
    auto it = m_listeners.constFind(name);
    if (it != m_listeners.constEnd() && !it->isEmpty())
        emit event(name, payloadJson);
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
