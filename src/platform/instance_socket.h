#pragma once

#include "lib/result.h"
#include "platform/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::platform {

/// Where the running instance of one user and one HOME listens, and its lock.
struct InstanceAddress {
    std::string folder;
    std::string socketPath;
    std::string lockPath;
};

/// Derived from the uid and HOME alone, never from other environment variables: a start with a
/// stripped environment (an MCP client's) must find the same instance. The folder is
/// `runUserRoot`/<uid> when that is the user's private folder, else $HOME/.cache/Quillbook/instance
/// (created 0700); the names carry a short hash of HOME, so separate homes are separate instances.
Result<InstanceAddress> instanceAddress(const std::string &home, const std::string &runUserRoot = "/run/user");

/// What the running instance holds: the lock, for the life of the process, and the listening
/// socket. Both are closed on exec, so no child process keeps the instance alive.
struct InstanceClaim {
    UniqueFd lock;
    UniqueFd listener;
};

/// Takes the instance lock without waiting and, holding it, binds the socket (a socket file left
/// by a killed instance is replaced). None when another process holds the lock.
Result<std::optional<InstanceClaim>> claimInstance(const InstanceAddress &address);

/// Whether a process holds the instance lock, tested without taking it for longer than the test.
Result<bool> instanceLockHeld(const InstanceAddress &address);

/// Connects to the running instance; none while nobody listens there (not yet, or no longer).
Result<std::optional<UniqueFd>> connectInstance(const std::string &socketPath);

/// How the running instance answered a hand-off.
enum class HandOffAnswer {
    Confirmed, ///< it took the message
    /// It closed the connection without confirming, or the message could not be written whole:
    /// it has not acted on it, so sending it again is safe.
    NotTaken,
    /// The message went out whole and no answer came in time: the instance may still act on it.
    NoAnswer,
};

/// Sends one message on a connection from `connectInstance` and waits up to `confirmWithin` for
/// the running instance's one-byte confirmation.
HandOffAnswer sendToInstance(UniqueFd connection, std::string_view message, std::chrono::milliseconds confirmWithin);

/// The byte the running instance answers a well-formed message with.
inline constexpr char kInstanceConfirmation = '\x06';

/// True when the peer of a connected local socket runs as this process's user.
bool peerIsThisUser(std::intptr_t socketDescriptor);

} // namespace qb::platform
