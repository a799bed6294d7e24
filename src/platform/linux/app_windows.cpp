#include "platform/app_windows.h"

#include "platform/linux/xcb_connection.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <unordered_set>

namespace qb::platform {

namespace {

/// EWMH's source indication for a request on the user's behalf from a pager or task bar, which
/// window managers honour without their focus-stealing checks.
constexpr std::uint32_t kSourcePager = 2;

std::string realPathOf(const std::string &path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

} // namespace

std::vector<long> processesRunning(const std::string &realPath)
{
    std::vector<long> out;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return out;
    // A program replaced while it runs (an update) still counts: its link reads "PATH (deleted)".
    const std::string replaced = realPath + " (deleted)";
    std::string link(PATH_MAX, '\0');
    while (const dirent *d = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(d->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        const std::string exe = std::string("/proc/") + d->d_name + "/exe";
        const ssize_t n = ::readlink(exe.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size())
            continue;
        const std::string_view target(link.data(), static_cast<size_t>(n));
        if (target == realPath || target == replaced)
            out.push_back(pid);
    }
    ::closedir(proc);
    return out;
}

RaiseOutcome raiseProgramWindow(const std::string &program, const std::optional<std::string> &windowClass)
{
    auto opened = XcbConnection::open();
    if (!opened)
        return RaiseOutcome::CannotRaise;
    XcbConnection &x = *opened.value();
    if (!x.wmSupports("_NET_ACTIVE_WINDOW"))
        return RaiseOutcome::CannotRaise;

    const std::vector<long> running = processesRunning(realPathOf(program));
    const std::unordered_set<long> pids(running.begin(), running.end());
    // Minimised windows are unmapped but stay in the window manager's lists.
    std::vector<xcb_window_t> windows = x.windowList(x.root(), "_NET_CLIENT_LIST_STACKING");
    if (windows.empty())
        windows = x.windowList(x.root(), "_NET_CLIENT_LIST");
    const bool byClass = windowClass && !windowClass->empty();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const xcb_window_t w = *it;
        if (!x.title(w))
            continue;
        bool match = false;
        if (!pids.empty()) {
            // The X server's view of the client first: a sandboxed program writes the pid it
            // has inside its sandbox into _NET_WM_PID.
            const auto client = x.windowPid(w);
            const auto declared = x.cardinal(w, "_NET_WM_PID");
            match = (client && pids.count(*client)) || (declared && pids.count(static_cast<long>(*declared)));
        }
        if (!match && byClass) {
            const auto cls = x.wmClass(w);
            match = cls && (cls->first == *windowClass || cls->second == *windowClass);
        }
        if (!match)
            continue;
        x.sendRootMessage(w, "_NET_ACTIVE_WINDOW", {kSourcePager, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0});
        // A round trip: the request has reached the server before the connection closes.
        std::free(xcb_get_input_focus_reply(x.raw(), xcb_get_input_focus(x.raw()), nullptr));
        return RaiseOutcome::Raised;
    }
    return RaiseOutcome::NoWindow;
}

} // namespace qb::platform
