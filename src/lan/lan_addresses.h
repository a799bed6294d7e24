#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb::lan {

/// Probe targets: common home routers first, a public resolver last. Only the local address the
/// system would route from matters; no packet is sent.
inline constexpr std::string_view LAN_PROBE_ADDRESSES[] = {
    "192.168.1.1:80", "192.168.0.1:80", "10.0.0.1:80", "172.16.0.1:80", "192.168.31.1:80", "1.1.1.1:80",
};

/// The machine's private IPv4 addresses in dotted form, each once, in the order the probes found
/// them: for each target a UDP socket is connected (which sends nothing) and its local address
/// read. Failures and addresses that are not private are skipped.
std::vector<std::string> lan_local_addresses(std::span<const std::string_view> targets = LAN_PROBE_ADDRESSES);

} // namespace qb::lan
