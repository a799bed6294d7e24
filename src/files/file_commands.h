#pragma once

#include "lib/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qb {
class CommandTable;
class Tickets;
}

namespace qb::files {

/// The largest file read_file_bytes answers. The whole file sits in memory at once (and its
/// base64 text, 4/3 of it, when the page asks for that form).
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t(320) << 20;
std::uint64_t maxReadBytes();

/// The whole regular file's bytes. FIFOs, sockets and devices are refused without waiting on
/// them; a folder fails with the EISDIR text, a file above `maxBytes` with fileTooLargeText. The
/// checks are made on the path and again on the opened descriptor, so a path swapped for a FIFO
/// or a file grown past the limit meanwhile is refused too.
Result<std::string> readRegularFile(const std::string &path, std::uint64_t maxBytes = maxReadBytes());

/// readRegularFile's bytes as padded base64 text.
Result<std::string> readFileBytes(const std::string &path, std::uint64_t maxBytes = maxReadBytes());

/// The checks of readRegularFile on the path alone, without opening it: what a ticket for
/// reading the file later is refused with now.
Result<> checkReadablePath(const std::string &path, std::uint64_t maxBytes = maxReadBytes());

/// Decodes `base64` strictly, then replaces `path` through writeFileAtomic; nothing is touched
/// when decoding fails.
Result<> writeFileBytes(const std::string &path, std::string_view base64);

/// Whether the path's metadata can be read, links followed. Never fails.
bool fileExists(const std::string &path);

/// read_file_bytes {path, ticket?}, write_file_bytes {path, data}, file_exists {path} and
/// list_dir {path}. With `ticket` true, read_file_bytes answers {url}: a one-time address of
/// `tickets` from which the page takes the file's bytes as they are, read off the GUI thread.
/// `data` is base64 text, or the bytes themselves when the page hands them over as bytes.
void registerFileCommands(CommandTable &table, Tickets *tickets = nullptr);

} // namespace qb::files
