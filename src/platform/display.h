#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qb::platform {

/// Reads one environment variable; none when it is not set.
using GetEnv = std::function<std::optional<std::string>(const char *name)>;

/// Whether the environment names somewhere to show windows: DISPLAY, WAYLAND_DISPLAY, or a Qt
/// platform chosen by QT_QPA_PLATFORM ("offscreen" counts). Empty values name nothing. Without
/// one, Qt cannot start its GUI and aborts the process.
bool environmentNamesDisplay(const GetEnv &getenv);

/// The same test on this process's environment.
bool environmentNamesDisplay();

} // namespace qb::platform
