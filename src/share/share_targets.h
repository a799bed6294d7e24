#pragma once

#include "lib/json.h"
#include "platform/desktop_entries.h"

#include <optional>
#include <string>
#include <vector>

namespace qb::share {

/// One detected chat application as the page sees it.
struct ShareTarget {
    /// Where it was found: the desktop entry's path, or the program's path for one found on PATH.
    std::string id;
    /// The label of its CHAT_APPS row.
    std::string label;

    bool operator==(const ShareTarget &) const = default;
};

/// How a target is found running and started.
struct LaunchPlan {
    /// The program's full path.
    std::string program;
    std::vector<std::string> args;
    /// The entry's Path; unset: ours.
    std::optional<std::string> workingDir;
    /// The entry's StartupWMClass: how windows of a program started through a wrapper are known.
    std::optional<std::string> windowClass;

    bool operator==(const LaunchPlan &) const = default;
};

struct DetectedTarget {
    ShareTarget target;
    LaunchPlan launch;
};

/// Where `detect_share_targets` looks.
struct ShareSources {
    /// Application folders, searched in this order (platform::applicationFolders).
    std::vector<std::string> entryFolders;
    /// The PATH value that relative programs and the programs of CHAT_APPS are searched in.
    std::string searchPath;
    platform::DesktopEntryLimits limits;
};

/// The folders of the user `home` and this process's PATH (the system's default without one).
ShareSources defaultShareSources(const std::string &home);

/// Appends `candidate` unless the list holds a target with the same id or the same label.
/// Ids are compared exactly: paths differing in letter case are different files here.
bool add_share_target(std::vector<DetectedTarget> &list, DetectedTarget candidate);

/// The installed chat applications, at most one per label, in the order they were found:
/// desktop entries first (matched on Name, each Name[locale], StartupWMClass and the name of
/// Exec's program), then the CHAT_APPS programs on PATH. Never fails: whatever cannot be read
/// or resolved drops out.
std::vector<DetectedTarget> detect_share_targets(const ShareSources &sources);

/// The records as the page receives them: [{"id", "label"}, ...].
ordered_json shareTargetsJson(const std::vector<DetectedTarget> &targets);

} // namespace qb::share
