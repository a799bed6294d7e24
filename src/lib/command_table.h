#pragma once

#include "lib/command.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace qb {

/// Wire name to body. Names are matched as exact byte strings: no prefix, case or fuzzy match.
class CommandTable {
public:
    /// How a body runs: inside the dispatcher's call (answers before it returns), or as a task
    /// that answers later while other calls are served.
    enum class Runs { Call, Task };
    using Body = std::function<void(const CommandCall &)>;

    struct Entry {
        Body body;
        Runs runs = Runs::Call;
    };

    void add(std::string name, Body body, Runs runs = Runs::Call);
    const Entry *find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    std::vector<std::string> names() const;

private:
    std::unordered_map<std::string, Entry> m_entries;
};

} // namespace qb
