#pragma once

#include "lib/result.h"

#include <cstdint>
#include <vector>

#include <sys/types.h>

namespace qb::platform {

/// A TCP socket listening where a connection to 127.0.0.1 at its port lands.
struct LoopbackListener {
    uid_t uid = 0;
    std::uint64_t inode = 0; ///< as a process's descriptor names it: "socket:[inode]"
};

/// The sockets listening on `port` that take connections to 127.0.0.1: bound to 127.0.0.1 or to
/// every IPv4 address, or to every IPv6 address without IPV6_V6ONLY, on no device or the loopback
/// one. Lets a client check whom it is about to hand a token to. The kernel's socket diagnostics
/// are asked for that port in LISTEN only, so the cost does not grow with the machine's
/// connections. Fails with the system's text.
Result<std::vector<LoopbackListener>> loopbackListeners(std::uint16_t port);

/// Whether process `pid` holds the socket `inode` among its descriptors; false when they cannot be
/// read (another user's process, or none by that number).
bool processHoldsSocket(pid_t pid, std::uint64_t inode);

} // namespace qb::platform
