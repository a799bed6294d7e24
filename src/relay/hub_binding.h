#pragma once

#include "relay/relay_core.h"

#include <functional>
#include <memory>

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

/// A relay of type `State` whose events go to every window through `hub`, shut down with it.
template <class State> std::shared_ptr<State> makeHubRelay(EventHub &hub)
{
    auto state = std::make_shared<State>(hubEmitter(hub));
    shutdownWithHub(hub, [state] { state->shutdown(); });
    return state;
}

} // namespace qb::relay
