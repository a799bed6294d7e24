/*
 * Picks the file to open out of a command line and keeps one such file in a process-wide slot,
 * behind a mutex, until it is taken. The functions that read arguments do not touch the slot.
 */
#include "lib/startup.h"

#include "files/path_text.h"

#include <algorithm>
#include <utility>

namespace qb {

StartupFileSlot &StartupFileSlot::instance()
{
    static StartupFileSlot slot;
    return slot;
}

void StartupFileSlot::set(std::optional<StartupFile> file)
{
    std::lock_guard lock(m_mutex);
    m_file = std::move(file);
}

std::optional<StartupFile> StartupFileSlot::take()
{
    std::lock_guard lock(m_mutex);
    // A plain move would leave the optional engaged, and a second take would return a hollow file.
    return std::exchange(m_file, std::nullopt);
}

std::optional<std::string> decideStartupFile(const std::vector<std::string> &args)
{
    // Index 0 is the program path, so {"qb", "--hidden", "a.md"} gives "a.md".
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].empty() || args[i][0] != '-')
            return args[i];
    return std::nullopt;
}

std::optional<StartupFile> startupFileOf(const std::vector<std::string> &args)
{
    if (auto file = decideStartupFile(args))
        return files::pathText(*file);
    return std::nullopt;
}

bool decideHidden(const std::vector<std::string> &args)
{
    return std::find(args.begin(), args.end(), "--hidden") != args.end();
}

} // namespace qb
