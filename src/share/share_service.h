#pragma once

#include "lib/command_table.h"
#include "lib/result.h"
#include "share/share_targets.h"

#include <functional>
#include <string>
#include <vector>

namespace qb::share {

/// "focused" when a window of the running program came to the front, else "launched" once the
/// program was started detached (the entry's working folder and our start environment); the
/// start's error text otherwise. `target.id` must still name a file that is not a folder.
Result<std::string> focus_or_launch(const DetectedTarget &target);

/// The sharing commands. Keeps the last `share_targets` answer: `share_to` starts nothing else,
/// so a page script cannot make it run an arbitrary program.
class ShareService {
public:
    using Sources = std::function<ShareSources()>;
    /// Unset `sources`: the user's folders and PATH, read at each call.
    explicit ShareService(Sources sources = {});

    void registerCommands(CommandTable &table);

    /// Detects afresh and remembers the answer.
    const std::vector<DetectedTarget> &share_targets();
    Result<std::string> share_to(const std::string &targetId);

private:
    Sources m_sources;
    std::vector<DetectedTarget> m_last;
};

} // namespace qb::share
