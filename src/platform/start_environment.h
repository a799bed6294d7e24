#pragma once

#include <string>
#include <vector>

namespace qb::platform {

/// Remembers the environment the process was started with, before it sets anything for itself
/// (the web engine's sandbox switch as root, a forced Qt platform). Call once, first thing.
void recordStartEnvironment();

/// That environment as NAME=value entries: what programs started on the user's behalf get.
/// The current environment when nothing was recorded.
std::vector<std::string> startEnvironment();

} // namespace qb::platform
