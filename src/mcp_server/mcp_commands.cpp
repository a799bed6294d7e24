/*
 * Connects the command table to the relay state. The handlers share one McpState through the
 * shared_ptr they capture, check their arguments before touching it, and turn its results into
 * replies.
 */
#include "mcp_server/mcp_commands.h"

#include "lib/command_table.h"
#include "lib/event_hub.h"
#include "mcp_server/relay.h"
#include "relay/hub_binding.h"
#include "relay/respond_command.h"

namespace qb::mcp {

void registerMcpCommands(CommandTable &table, std::shared_ptr<McpState> state)
{
    table.add("start_mcp_server", [state](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        const auto port = r.u16("port");
        const auto token = r.text("token");
        if (!r.ok())
            return c.reply.fail(r.error());
        const auto started = state->start_mcp_server(*port, *token);
        // Failing to start is not a failed command: the caller gets an ok reply holding null and
        // has to check for it.
        c.reply.ok(started ? started->toJson() : json(nullptr));
    });
    table.add("stop_mcp_server", [state](const CommandCall &c) {
        state->stop_mcp_server();
        c.reply.ok();
    });
    relay::addRespondCommand(table, "mcp_respond", [state](const std::string &id, relay::PageAnswer payload) {
        return state->mcp_respond(id, std::move(payload));
    });
}

} // namespace qb::mcp

namespace qb {

void registerMcpCommands(CommandTable &table, EventHub &hub)
{
    // makeHubRelay supplies the state, built around the hub that its events go to.
    mcp::registerMcpCommands(table, relay::makeHubRelay<mcp::McpState>(hub));
}

} // namespace qb
