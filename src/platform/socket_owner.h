#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

namespace qb::platform {

/// The user that owns the TCP socket listening on 127.0.0.1:`port`, or nothing when none is
/// listening there. Lets a client check who it is about to hand a token to.
std::optional<uid_t> loopbackListenerOwner(std::uint16_t port);

/// The same, read from the text of a /proc/net/tcp table (for tests).
std::optional<uid_t> listenerOwnerFromTable(const std::string &table, std::uint16_t port);

} // namespace qb::platform
