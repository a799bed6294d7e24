#pragma once

#include <string>

namespace qb::platform {

/// The system's message for an errno value followed by " (os error N)", the form every native
/// file-system failure takes on its way to the page.
std::string osErrorText(int errnoValue);

/// osErrorText of the current errno.
std::string lastOsErrorText();

} // namespace qb::platform
