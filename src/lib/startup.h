#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qb {

/// The file the page opens last in its start-up: set at start and by a second start, taken once.
class StartupFileSlot {
public:
    static StartupFileSlot &instance();

    void set(std::optional<std::string> path);
    /// The stored path (possibly the empty text) and empties the slot.
    std::optional<std::string> take();

private:
    std::mutex m_mutex;
    std::optional<std::string> m_path;
};

/// The first argument after the program path that is empty or does not begin with "-".
std::optional<std::string> decideStartupFile(const std::vector<std::string> &args);

/// True when any argument, the program path included, is exactly "--hidden".
bool decideHidden(const std::vector<std::string> &args);

} // namespace qb
