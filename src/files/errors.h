#pragma once

#include <cstdint>
#include <string>

namespace qb::files {

/// A path that is a FIFO, socket or device: reading one could wait forever or never end, and
/// replacing one with a regular file is not what a save means.
std::string notRegularFileText();

/// A file above the read limit; names both sizes in bytes so the user sees by how much.
std::string fileTooLargeText(std::uint64_t size, std::uint64_t limit);

} // namespace qb::files
