#pragma once

#include "lib/json.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

namespace qb {

class Bridge;

/// How a component sends an event without knowing the hub (tests record instead); false when no
/// window could take it.
using EmitEvent = std::function<bool(const std::string &name, const json &payload)>;

/// Sends named events to every window's page. Safe to call from any thread: events from other
/// threads are queued to the GUI thread, since bridges are QObjects of that thread.
class EventHub : public QObject {
    Q_OBJECT
public:
    explicit EventHub(QObject *parent = nullptr);

    void addBridge(Bridge *bridge);

    /// False when no window exists to take the event.
    bool emitEvent(const std::string &name, const json &payload = nullptr);
    /// The same for a record whose keys keep their declaration order.
    bool emitRecord(const std::string &name, const ordered_json &payload);
    /// The same for a payload already written as JSON text.
    bool emitJson(const std::string &name, const std::string &payloadJson);

private:
    void deliver(const QString &name, const QByteArray &payload);

    std::vector<QPointer<Bridge>> m_bridges; ///< GUI thread only
};

} // namespace qb
