/*
 * Keeps the command bodies in a hash map under their full names, where the dispatcher looks up the
 * body for a call.
 */
#include "lib/command_table.h"

#include <algorithm>

namespace qb {

void CommandTable::add(std::string name, Body body, Runs runs)
{
    // Adding a name again replaces its body and run mode.
    m_entries[std::move(name)] = Entry{std::move(body), runs};
}

const CommandTable::Entry *CommandTable::find(std::string_view name) const
{
    auto it = m_entries.find(std::string(name));
    return it == m_entries.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const
{
    std::vector<std::string> out;
    out.reserve(m_entries.size());
    for (const auto &[name, entry] : m_entries)
        out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace qb
