#include "relay/respond_command.h"

#include "lib/command_table.h"

namespace qb::relay {

void addRespondCommand(CommandTable &table, std::string name,
                       std::function<Result<>(const std::string &id, PageAnswer payload)> respond)
{
    table.add(std::move(name), [respond = std::move(respond)](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        const auto id = r.text("id");
        const auto payload = r.textOrNull("payload");
        if (!r.ok())
            return c.reply.fail(r.error());
        if (auto delivered = respond(*id, *payload); !delivered)
            return c.reply.fail(delivered.error());
        c.reply.ok();
    });
}

} // namespace qb::relay
