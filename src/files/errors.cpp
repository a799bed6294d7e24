#include "files/errors.h"

#include <cerrno>

namespace qb::files {

std::string notRegularFileText() { return "Not a regular file (os error " + std::to_string(EINVAL) + ")"; }

std::string fileTooLargeText(std::uint64_t size, std::uint64_t limit)
{
    return "File too large: " + std::to_string(size) + " bytes, the limit is " + std::to_string(limit) +
           " bytes (os error " + std::to_string(EFBIG) + ")";
}

} // namespace qb::files
