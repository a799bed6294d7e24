#include "share/share_targets.h"

#include "share/chat_apps.h"

#include <unistd.h>

#include <cstdlib>

namespace qb::share {

namespace {

std::string_view baseName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// What a desktop entry offers as a target, when it is a chat application that can start.
std::optional<DetectedTarget> fromEntry(const platform::DesktopEntryFile &file, const ShareSources &sources)
{
    const platform::DesktopEntry &e = file.entry;
    if (e.type != "Application" || e.hidden || !e.exec)
        return std::nullopt;
    auto argv = platform::splitExec(*e.exec);
    if (!argv)
        return std::nullopt;
    std::vector<std::string_view> names;
    names.reserve(e.localizedNames.size() + 3);
    names.push_back(e.name);
    for (const std::string &localized : e.localizedNames)
        names.push_back(localized);
    if (e.startupWmClass)
        names.push_back(*e.startupWmClass);
    names.push_back(baseName(argv->front()));
    const auto row = matchChatApp(names);
    if (!row)
        return std::nullopt;
    // The entry belongs to this row now, found program or not.
    if (e.tryExec && !platform::findProgram(*e.tryExec, sources.searchPath))
        return std::nullopt;
    auto program = platform::findProgram(argv->front(), sources.searchPath);
    if (!program)
        return std::nullopt;
    DetectedTarget t;
    t.target = {file.path, std::string(CHAT_APPS[*row].label)};
    t.launch.program = std::move(*program);
    t.launch.args.assign(argv->begin() + 1, argv->end());
    if (e.path && !e.path->empty())
        t.launch.workingDir = e.path;
    if (e.startupWmClass && !e.startupWmClass->empty())
        t.launch.windowClass = e.startupWmClass;
    return t;
}

} // namespace

ShareSources defaultShareSources(const std::string &home)
{
    ShareSources sources;
    sources.entryFolders = platform::applicationFolders(home);
    if (const char *path = std::getenv("PATH"))
        sources.searchPath = path;
    else {
        // What execvp would search without a PATH.
        const size_t n = ::confstr(_CS_PATH, nullptr, 0);
        std::string fallback(n, '\0');
        if (n > 0 && ::confstr(_CS_PATH, fallback.data(), n) == n)
            sources.searchPath = fallback.c_str();
    }
    return sources;
}

bool add_share_target(std::vector<DetectedTarget> &list, DetectedTarget candidate)
{
    for (const DetectedTarget &t : list)
        if (t.target.id == candidate.target.id || t.target.label == candidate.target.label)
            return false;
    list.push_back(std::move(candidate));
    return true;
}

std::vector<DetectedTarget> detect_share_targets(const ShareSources &sources)
{
    std::vector<DetectedTarget> found;
    platform::forEachDesktopEntry(sources.entryFolders, sources.limits, [&](const platform::DesktopEntryFile &file) {
        if (auto t = fromEntry(file, sources))
            add_share_target(found, std::move(*t));
    });
    for (const ChatApp &app : CHAT_APPS)
        for (std::string_view name : app.programs)
            if (auto program = platform::findProgram(std::string(name), sources.searchPath)) {
                DetectedTarget t;
                t.target = {*program, std::string(app.label)};
                t.launch.program = *program;
                add_share_target(found, std::move(t));
            }
    return found;
}

ordered_json shareTargetsJson(const std::vector<DetectedTarget> &targets)
{
    ordered_json out = ordered_json::array();
    for (const DetectedTarget &t : targets)
        out.push_back(ordered_json{{"id", t.target.id}, {"label", t.target.label}});
    return out;
}

} // namespace qb::share
