#pragma once

#include <memory>

namespace qb {
class CommandTable;
class EventHub;
} // namespace qb

namespace qb::lan {

class LanState;

/// Adds start_lan_inbox, stop_lan_inbox, lan_respond and lan_addresses, bound to `state`; the
/// table's bodies keep it alive.
void registerLanCommands(CommandTable &table, std::shared_ptr<LanState> state);

} // namespace qb::lan

namespace qb {

/// The LAN relay of the running application: its events go to every window through `hub`. The
/// relay is shut down when the hub is destroyed, so no connection thread reaches a hub that is gone.
void registerLanCommands(CommandTable &table, EventHub &hub);

} // namespace qb
