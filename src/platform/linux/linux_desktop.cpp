#include "platform/linux/linux_desktop.h"

#include "platform/os_error.h"
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace qb::platform {

namespace {

std::string homeOr(const std::string &home) { return home.empty() ? homeDir().toStdString() : home; }

Result<std::string> runningExecutable()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return fail(lastOsErrorText());
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(n));
            // A binary replaced while it runs (a rebuild, an upgrade) reads as "PATH (deleted)";
            // the new file at PATH is the one to start next time.
            constexpr std::string_view kDeleted = " (deleted)";
            struct stat st {};
            if (path.ends_with(kDeleted)) {
                const std::string replaced = path.substr(0, path.size() - kDeleted.size());
                if (::stat(replaced.c_str(), &st) == 0)
                    path = replaced;
            }
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

LinuxDesktop::LinuxDesktop(LinuxDesktopOptions options)
    : m_executable(std::move(options.executable)),
      m_autostart(homeOr(options.home) + "/.config/autostart", std::move(options.systemAutostartDir))
{
}

Result<std::string> LinuxDesktop::executablePath() const
{
    if (m_executable)
        return *m_executable;
    return runningExecutable();
}

Result<bool> LinuxDesktop::autostartEnabled() const
{
    // The registration belongs to this executable: without its path there is none to ask about.
    if (auto program = executablePath(); !program)
        return fail(program.error());
    return m_autostart.enabled();
}

Result<> LinuxDesktop::setAutostartEnabled(bool enabled)
{
    auto program = executablePath();
    if (!program)
        return fail(program.error());
    return enabled ? m_autostart.enable(program.value()) : m_autostart.disable();
}

std::unique_ptr<Desktop> makeDesktop() { return std::make_unique<LinuxDesktop>(); }

} // namespace qb::platform
