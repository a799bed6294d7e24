#include "platform/socket_owner.h"

#include <fstream>
#include <sstream>

namespace qb::platform {

std::optional<uid_t> listenerOwnerFromTable(const std::string &table, std::uint16_t port)
{
    // Lines read "sl local rem st tx:rx tr:when retrnsmt uid ...", addresses as hex
    // "0100007F:B853" (address in the kernel's byte order, port big-endian); state 0A is LISTEN.
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line); // header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned long uid = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
            continue;
        if (state != "0A" || local.size() != 13 || local.compare(8, 5, wanted) != 0)
            continue;
        const std::string address = local.substr(0, 8);
        if (address == "0100007F" || address == "00000000")
            return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

std::optional<uid_t> loopbackListenerOwner(std::uint16_t port)
{
    std::ifstream file("/proc/net/tcp");
    if (!file)
        return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return listenerOwnerFromTable(text.str(), port);
}

} // namespace qb::platform
