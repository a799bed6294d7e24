#include "lib/startup.h"

#include <algorithm>
#include <utility>

namespace qb {

StartupFileSlot &StartupFileSlot::instance()
{
    static StartupFileSlot slot;
    return slot;
}

void StartupFileSlot::set(std::optional<std::string> path)
{
    std::lock_guard lock(m_mutex);
    m_path = std::move(path);
}

std::optional<std::string> StartupFileSlot::take()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_path, std::nullopt);
}

std::optional<std::string> decideStartupFile(const std::vector<std::string> &args)
{
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].empty() || args[i][0] != '-')
            return args[i];
    return std::nullopt;
}

bool decideHidden(const std::vector<std::string> &args)
{
    return std::find(args.begin(), args.end(), "--hidden") != args.end();
}

} // namespace qb
