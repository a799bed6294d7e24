#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

/// What a second start hands to the running instance: its full argument list, the program path
/// included, and its working directory.
struct SecondStart {
    std::vector<std::string> args;
    std::string cwd;

    bool operator==(const SecondStart &) const = default;
};

/// The largest hand-off message, header included. A start's own arguments are far smaller; the
/// cap keeps a local peer from making the running instance buffer without end.
inline constexpr std::size_t kHandoffMaxBytes = 64 * 1024;

/// "QBH1", the payload's length as 4 bytes big-endian, then the working directory and each
/// argument, each ended by a NUL (no argument can hold one). None when it would exceed the cap.
std::optional<std::string> encodeHandoff(const SecondStart &start);

struct HandoffParse {
    enum class Status { Complete, Partial, Invalid };
    Status status = Status::Partial;
    SecondStart start; ///< Complete only
};

/// Reads a whole message from what a connection has delivered so far: Partial while more may
/// come, Invalid as soon as the bytes cannot begin or be a message (bytes past its end included).
HandoffParse parseHandoff(std::string_view bytes);

/// The message for `start`, shortened when it would exceed the cap: first to the program path, the
/// file that the list names and "--hidden" when it is there (all that the running instance reads
/// from the list), then to "--hidden" alone or nothing. A path that long could not be opened.
std::string handoffMessage(const SecondStart &start);

} // namespace qb
