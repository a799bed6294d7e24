#include "lan/lan_addresses.h"

#include "lan/lan_relay.h"

#include <algorithm>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qb::lan {

namespace {

std::optional<sockaddr_in> parseTarget(std::string_view target)
{
    const auto colon = target.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string host(target.substr(0, colon));
    const std::string port(target.substr(colon + 1));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
        return std::nullopt;
    try {
        addr.sin_port = htons(static_cast<std::uint16_t>(std::stoul(port)));
    } catch (...) {
        return std::nullopt;
    }
    return addr;
}

/// The local address the system picks for `target`, host order.
std::optional<std::uint32_t> localAddressFor(const sockaddr_in &target)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::uint32_t> local;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&any), sizeof any) == 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr *>(&target), sizeof target) == 0) {
        sockaddr_in own{};
        socklen_t len = sizeof own;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&own), &len) == 0 && own.sin_family == AF_INET)
            local = ntohl(own.sin_addr.s_addr);
    }
    ::close(fd);
    return local;
}

} // namespace

std::vector<std::string> lan_local_addresses(std::span<const std::string_view> targets)
{
    std::vector<std::string> found;
    for (const std::string_view target : targets) {
        const auto addr = parseTarget(target);
        if (!addr)
            continue;
        const auto local = localAddressFor(*addr);
        if (!local || !isPrivateIpv4(*local))
            continue;
        in_addr raw{htonl(*local)};
        char text[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &raw, text, sizeof text))
            continue;
        if (std::find(found.begin(), found.end(), text) == found.end())
            found.emplace_back(text);
    }
    return found;
}

} // namespace qb::lan
