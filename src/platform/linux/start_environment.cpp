#include "platform/start_environment.h"

#include <mutex>
#include <optional>

extern char **environ;

namespace qb::platform {

namespace {

std::mutex g_lock;
std::optional<std::vector<std::string>> g_recorded;

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> out;
    for (char **e = environ; e && *e; ++e)
        out.emplace_back(*e);
    return out;
}

} // namespace

void recordStartEnvironment()
{
    std::lock_guard lock(g_lock);
    if (!g_recorded)
        g_recorded = currentEnvironment();
}

std::vector<std::string> startEnvironment()
{
    std::lock_guard lock(g_lock);
    return g_recorded ? *g_recorded : currentEnvironment();
}

} // namespace qb::platform
