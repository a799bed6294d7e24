#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qb::platform {

/// What `raiseProgramWindow` did.
enum class RaiseOutcome {
    Raised,     ///< a window of the program was asked to come to the front
    NoWindow,   ///< the program shows no titled window (not running, or only in a tray)
    CannotRaise ///< no X display, or a window manager that takes no activation requests
};

/// Brings the topmost titled window of a running program to the front, restoring it when
/// minimised: a window whose process runs `program` (compared by its real path, exactly), or
/// whose WM_CLASS names `windowClass` (for programs started through Flatpak, Snap or a script).
RaiseOutcome raiseProgramWindow(const std::string &program, const std::optional<std::string> &windowClass);

/// The processes whose executable is `realPath`, as far as this user may see them.
std::vector<long> processesRunning(const std::string &realPath);

} // namespace qb::platform
