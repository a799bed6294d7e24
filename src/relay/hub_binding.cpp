#include "relay/hub_binding.h"

#include "lib/event_hub.h"

namespace qb::relay {

EventEmitter hubEmitter(EventHub &hub)
{
    return [&hub](const std::string &name, const json &payload) { return hub.emitEvent(name, payload); };
}

void shutdownWithHub(EventHub &hub, std::function<void()> shutdown)
{
    QObject::connect(&hub, &QObject::destroyed, [shutdown = std::move(shutdown)] { shutdown(); });
}

} // namespace qb::relay
