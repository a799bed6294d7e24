#pragma once

#include <memory>

namespace qb {
class CommandTable;
class EventHub;
} // namespace qb

namespace qb::mcp {

class McpState;

/// Adds start_mcp_server, stop_mcp_server and mcp_respond, bound to `state`; the table's bodies
/// keep it alive.
void registerMcpCommands(CommandTable &table, std::shared_ptr<McpState> state);

} // namespace qb::mcp

namespace qb {

/// The relay of the running application: its events go to every window through `hub`. The relay
/// is shut down when the hub is destroyed, so no connection thread reaches a hub that is gone.
void registerMcpCommands(CommandTable &table, EventHub &hub);

} // namespace qb
