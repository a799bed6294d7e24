#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::platform {

// The installed applications as the desktop knows them: XDG desktop entries in the
// application folders, the counterpart of a registry's uninstall keys.

/// The keys of a desktop entry's [Desktop Entry] group that finding and starting a program
/// needs. String values have their escapes (\s, \n, \t, \r, \\) undone.
struct DesktopEntry {
    std::string type;
    std::string name;
    /// Every Name[locale] value, in the file's order.
    std::vector<std::string> localizedNames;
    std::optional<std::string> exec;
    std::optional<std::string> tryExec;
    /// The working folder to start the program in.
    std::optional<std::string> path;
    std::optional<std::string> startupWmClass;
    bool hidden = false;
};

/// Parses the bytes of a desktop entry file. None when they are not one: not UTF-8, a line that
/// is neither a comment, a group header nor a key, a key before the first group, or a first
/// group other than [Desktop Entry].
std::optional<DesktopEntry> parseDesktopEntry(std::string_view bytes);
/// The same into `out`, whose storage is reused; false when the bytes are no entry.
bool parseDesktopEntry(std::string_view bytes, DesktopEntry &out);

/// Splits an Exec value (escapes already undone) into the program and its arguments by the
/// desktop-entry rules: white space separates words; double quotes group, with \", \`, \$ and
/// \\ inside them standing for the character; field codes (%f, %U, %i, ...) are dropped, an
/// argument made only of field codes with them; %% is a "%". No shell is involved, so ";", "$(",
/// "|" and backquotes are plain characters. None for an unclosed quote, an unknown field code or
/// a value without a program.
std::optional<std::vector<std::string>> splitExec(std::string_view exec);

/// The full path of `program`: itself when it holds a "/", else the first match in the folders
/// of `searchPath` (a PATH value). It must name an executable regular file (symbolic links are
/// followed); none otherwise.
std::optional<std::string> findProgram(const std::string &program, std::string_view searchPath);

/// A desktop entry as found in one of the application folders.
struct DesktopEntryFile {
    /// The desktop-file ID: the path below the folder with "/" replaced by "-".
    std::string id;
    std::string path;
    DesktopEntry entry;
};

struct DesktopEntryLimits {
    /// Larger files are skipped.
    std::size_t maxFileBytes = 64 * 1024;
    /// Entries of one folder (its subfolders included) past this many, in name order, are skipped.
    std::size_t maxPerFolder = 4000;
};

/// Calls `visit` with each entry of `folders`, searched in order; an ID found in an earlier
/// folder shadows the same ID in later ones, whatever the earlier file holds. Within a folder
/// entries come in the byte order of their paths. Unreadable folders and files, and files that
/// are no entry, are passed over without a message. The record passed is valid during the call.
void forEachDesktopEntry(const std::vector<std::string> &folders, const DesktopEntryLimits &limits,
                         const std::function<void(const DesktopEntryFile &)> &visit);

/// Where programs install their entries, the user's folders first: in $HOME/.local/share and
/// the user's Flatpak exports, then the machine's folders, its Flatpak and Snap exports.
std::vector<std::string> applicationFolders(const std::string &home);

} // namespace qb::platform
