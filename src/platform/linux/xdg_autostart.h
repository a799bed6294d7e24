#pragma once

#include "lib/result.h"

#include <string>

namespace qb::platform {

/// `arg` as one quoted argument of a desktop entry's Exec key, string escapes applied: a reader
/// that undoes the string escapes and then the quoting gets `arg` back unchanged.
std::string quoteExecArgument(const std::string &arg);

/// Start at logon through XDG autostart entries. The user's entry overrides a machine-wide one of
/// the same file name, and an entry with Hidden=true means "switched off".
class XdgAutostart {
public:
    /// `userDir` is $HOME/.config/autostart, `systemDir` the machine's autostart folder.
    XdgAutostart(std::string userDir, std::string systemDir);

    Result<bool> enabled() const;
    /// Writes the user's entry running `program` with "--hidden".
    Result<> enable(const std::string &program);
    /// Removes the user's entry, or, when the machine's entry would start the program, replaces
    /// it with a Hidden=true entry: the machine's folder is never written.
    Result<> disable();

    const std::string &userEntryPath() const { return m_userEntry; }
    const std::string &systemEntryPath() const { return m_systemEntry; }

private:
    Result<> writeUserEntry(const std::string &content);

    std::string m_userDir;
    std::string m_userEntry;
    std::string m_systemEntry;
};

} // namespace qb::platform
