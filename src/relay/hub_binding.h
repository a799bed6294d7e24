#pragma once

#include "relay/relay_core.h"

#include <functional>

namespace qb {
class EventHub;
} // namespace qb

namespace qb::relay {

/// Emits through the application's hub to every window.
EventEmitter hubEmitter(EventHub &hub);

/// Runs `shutdown` when the hub is destroyed, so that no connection thread emits into a hub that
/// is gone at quit. `destroyed` comes while the hub's QObject part still stands, which is all
/// that emitting from another thread touches.
void shutdownWithHub(EventHub &hub, std::function<void()> shutdown);

} // namespace qb::relay
