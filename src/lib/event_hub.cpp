/*
 * Sends named events as JSON text to the live bridges, at once when called on the hub's own thread
 * and through its event queue from another.
 */
#include "lib/event_hub.h"

#include "lib/bridge.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace qb {

namespace {
// Atomic because emitJson reads it from other threads, where it does not touch m_bridges.
std::atomic<int> g_bridgeCount{0};
}

EventHub::EventHub(QObject *parent) : QObject(parent) {}

void EventHub::addBridge(Bridge *bridge)
{
    m_bridges.emplace_back(bridge);
    ++g_bridgeCount;
    connect(bridge, &QObject::destroyed, this, [] { --g_bridgeCount; });
}

bool EventHub::emitEvent(const std::string &name, const json &payload)
{
    // Invalid UTF-8 becomes the replacement character; the default handler would throw.
    return emitJson(name, payload.dump(-1, ' ', false, json::error_handler_t::replace));
}

bool EventHub::emitRecord(const std::string &name, const ordered_json &payload)
{
    return emitJson(name, payload.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

bool EventHub::emitJson(const std::string &name, const std::string &payload)
{
    const QString eventName = QString::fromStdString(name);
    // UTF-8 as made: a bridge turns it into text for the channel, or hands a large one over as it is.
    const QByteArray text = QByteArray::fromStdString(payload);
    if (QThread::currentThread() == thread()) {
        deliver(eventName, text);
        // Dead entries are removed after delivery, which skips nulls itself.
        std::erase_if(m_bridges, [](const QPointer<Bridge> &b) { return b.isNull(); });
        return !m_bridges.empty();
    }
    if (g_bridgeCount.load() <= 0)
        return false;
    // True means only that the event was queued; the bridges may be gone when it is delivered.
    QMetaObject::invokeMethod(this, [this, eventName, text] { deliver(eventName, text); }, Qt::QueuedConnection);
    return true;
}

void EventHub::deliver(const QString &name, const QByteArray &payload)
{
    for (const auto &bridge : m_bridges)
        if (bridge)
            bridge->sendEvent(name, payload);
}

} // namespace qb
