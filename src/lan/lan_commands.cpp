#include "lan/lan_commands.h"

#include "lan/lan_addresses.h"
#include "lan/lan_relay.h"
#include "lib/command_table.h"
#include "relay/hub_binding.h"
#include "relay/respond_command.h"

namespace qb::lan {

void registerLanCommands(CommandTable &table, std::shared_ptr<LanState> state)
{
    table.add("start_lan_inbox", [state](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        const auto port = r.u16("port");
        const auto token = r.text("token");
        if (!r.ok())
            return c.reply.fail(r.error());
        auto started = state->start_lan_inbox(*port, *token);
        if (!started)
            return c.reply.fail(started.error());
        c.reply.ok(started.value().toJson());
    });
    table.add("stop_lan_inbox", [state](const CommandCall &c) {
        state->stop_lan_inbox();
        c.reply.ok();
    });
    relay::addRespondCommand(table, "lan_respond", [state](const std::string &id, relay::PageAnswer payload) {
        return state->lan_respond(id, std::move(payload));
    });
    table.add("lan_addresses", [](const CommandCall &c) {
        json list = json::array();
        for (const auto &address : lan_local_addresses())
            list.push_back(address);
        c.reply.ok(list);
    });
}

} // namespace qb::lan

namespace qb {

void registerLanCommands(CommandTable &table, EventHub &hub)
{
    lan::registerLanCommands(table, relay::makeHubRelay<lan::LanState>(hub));
}

} // namespace qb
