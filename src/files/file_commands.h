#pragma once

#include "lib/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qb {
class CommandTable;
}

namespace qb::files {

/// The largest file read_file_bytes answers. The whole file and its base64 text (4/3 of it)
/// sit in memory at once and the text crosses the page bridge in one message.
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t(320) << 20;
std::uint64_t maxReadBytes();

/// The whole regular file as padded base64 text. FIFOs, sockets and devices are refused
/// without waiting on them; a folder fails with the EISDIR text, a file above `maxBytes`
/// with fileTooLargeText.
Result<std::string> readFileBytes(const std::string &path, std::uint64_t maxBytes = maxReadBytes());

/// Decodes `base64` strictly, then replaces `path` through writeFileAtomic; nothing is touched
/// when decoding fails.
Result<> writeFileBytes(const std::string &path, std::string_view base64);

/// Whether the path's metadata can be read, links followed. Never fails.
bool fileExists(const std::string &path);

/// read_file_bytes {path}, write_file_bytes {path, data}, file_exists {path} and
/// list_dir {path}.
void registerFileCommands(CommandTable &table);

} // namespace qb::files
