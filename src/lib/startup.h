#pragma once

#include "lib/result.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qb {

/// A file named on a command line, as the page gets it: its path, or the refusal of a path
/// whose bytes are not UTF-8 (take_startup_file answers it as {"refused": text}, and the page
/// reports it instead of opening another file).
using StartupFile = Result<std::string>;

/// The file the page opens last in its start-up: set at start and by a second start, taken once.
class StartupFileSlot {
public:
    static StartupFileSlot &instance();

    void set(std::optional<StartupFile> file);
    /// The stored file (possibly the empty path) and empties the slot.
    std::optional<StartupFile> take();

private:
    std::mutex m_mutex;
    std::optional<StartupFile> m_file;
};

/// The first argument after the program path that is empty or does not begin with "-".
std::optional<std::string> decideStartupFile(const std::vector<std::string> &args);

/// decideStartupFile, refused when its bytes are not UTF-8.
std::optional<StartupFile> startupFileOf(const std::vector<std::string> &args);

/// True when any argument, the program path included, is exactly "--hidden".
bool decideHidden(const std::vector<std::string> &args);

} // namespace qb
