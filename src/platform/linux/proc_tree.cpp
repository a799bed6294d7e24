/*
 * Reads /proc to relate processes to this one and to name their programs. inOwnProcessTree()
 * climbs from a process through parentProcess() until it meets this process, while processStem()
 * resolves the executable link and passes the path to fileStem().
 */
#include "platform/clipboard.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace qb::platform {

std::optional<long> parentProcess(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in)
        return std::nullopt;
    std::stringstream all;
    all << in.rdbuf();
    const std::string stat = all.str();
    // The command name in parentheses may itself hold spaces and ')'; the fields go on after the
    // last one.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // For "42 (a) b) S 7 1" the rest is " S 7 1": state S, parent 7.
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    if (!(rest >> state >> parent))
        return std::nullopt;
    return parent;
}

bool inOwnProcessTree(long pid, int maxSteps)
{
    const long self = static_cast<long>(::getpid());
    if (pid <= 0)
        return false;
    if (pid == self)
        return true;
    long current = pid;
    // Each step climbs one parent, so a maxSteps of 1 recognises only direct children.
    for (int step = 0; step < maxSteps; ++step) {
        auto parent = parentProcess(current);
        // A process that has gone, or the top of the tree, ends the climb as not ours.
        if (!parent || *parent == 0 || *parent == current)
            return false;
        if (*parent == self)
            return true;
        current = *parent;
    }
    return false;
}

std::optional<std::string> fileStem(const std::string &path)
{
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return std::nullopt;
    const auto dot = name.rfind('.');
    // Only the last extension goes: "a.tar.gz" gives "a.tar", while ".profile" stays whole.
    if (dot == std::string::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

std::optional<std::string> processStem(long pid)
{
    if (pid <= 0)
        return std::nullopt;
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    // readlink cuts long paths silently, so a full buffer is treated as a failure.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
        return std::nullopt;
    std::string path(buffer.data(), static_cast<size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    // Linux adds this suffix once the running binary is removed or replaced; without the cut it
    // would end up in the stem.
    if (path.ends_with(kDeleted))
        path.resize(path.size() - kDeleted.size());
    return fileStem(path);
}

} // namespace qb::platform
