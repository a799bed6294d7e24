#pragma once

#include "lib/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::mcp {

/// $HOME/.config/Quillbook/mcp.json (HOME, else the user database); none when neither names a
/// home folder. XDG_CONFIG_HOME is not read: MCP clients start the bridge with a stripped
/// environment, and the bridge must find the file the application wrote.
std::optional<std::string> mcp_config_path();

/// What the relay publishes about a successful start.
struct DiscoveryRecord {
    long pid = 0;
    std::uint16_t port = 0;
    std::string token;
    std::uint64_t updatedAt = 0; ///< Unix milliseconds
};

/// The file's content: compact JSON, keys sorted, no line break at the end.
std::string discoveryJson(const DiscoveryRecord &record);

/// Replaces the file at `path` in one rename: its folder is created (missing parents too) with
/// mode 0700 and narrowed to 0700 when it is ours and wider; the file is 0600 from its first byte,
/// since it holds the token. Fails with the system's text.
Result<> writeDiscoveryFile(const std::string &path, const DiscoveryRecord &record);

/// The reader's view of the discovery file.
struct Endpoint {
    std::uint16_t port = 0;
    std::string token;
    /// The process that published it; none when the file names none that can be one.
    std::optional<long> pid;
};

/// Parses the discovery file's text. Only port and token are required. The failure text never quotes the input, which holds the
/// token: the reader's error goes to standard error.
Result<Endpoint> parseEndpoint(std::string_view text);

} // namespace qb::mcp
