#include "mcp_server/mcp_commands.h"

#include "lib/command_table.h"
#include "lib/event_hub.h"
#include "mcp_server/relay.h"
#include "relay/hub_binding.h"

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
        c.reply.ok(started ? started->toJson() : json(nullptr));
    });
    table.add("stop_mcp_server", [state](const CommandCall &c) {
        state->stop_mcp_server();
        c.reply.ok();
    });
    table.add("mcp_respond", [state](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        const auto id = r.text("id");
        const auto payload = r.textOrNull("payload");
        if (!r.ok())
            return c.reply.fail(r.error());
        if (auto delivered = state->mcp_respond(*id, *payload); !delivered)
            return c.reply.fail(delivered.error());
        c.reply.ok();
    });
}

} // namespace qb::mcp

namespace qb {

void registerMcpCommands(CommandTable &table, EventHub &hub)
{
    auto state = std::make_shared<mcp::McpState>(relay::hubEmitter(hub));
    relay::shutdownWithHub(hub, [state] { state->shutdown(); });
    mcp::registerMcpCommands(table, std::move(state));
}

} // namespace qb
