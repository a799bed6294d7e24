/*
 * Declares the Linux desktop, which works out the program's path and leaves the autostart entry
 * itself to XdgAutostart.
 */
#pragma once

#include "platform/desktop.h"
#include "platform/linux/xdg_autostart.h"

#include <optional>
#include <string>

namespace qb::platform {

struct LinuxDesktopOptions {
    /// Empty: $HOME, else the user database.
    std::string home;
    std::string systemAutostartDir = "/etc/xdg/autostart";
    /// Unset: the running executable, from /proc/self/exe.
    std::optional<std::string> executable;
};

class LinuxDesktop final : public Desktop {
public:
    explicit LinuxDesktop(LinuxDesktopOptions options = {});

    Result<std::string> executablePath() const override;
    // Fails, rather than answering false, when the executable's path cannot be read.
    Result<bool> autostartEnabled() const override;
    Result<> setAutostartEnabled(bool enabled) override;

private:
    // When set, /proc/self/exe is never read.
    std::optional<std::string> m_executable;
    XdgAutostart m_autostart;
};

} // namespace qb::platform
