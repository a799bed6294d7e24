#pragma once

#include "lib/result.h"

#include <string>
#include <string_view>

namespace qb::files {

/// The refusal of a path whose bytes are not UTF-8, naming it with those bytes escaped:
/// "File name is not valid UTF-8: /d/caf\xE9.txt (os error 84)".
std::string undecodablePathText(std::string_view bytes);

/// A path from outside the page (the command line, a second start, a drop) as the page's text:
/// the bytes unchanged when they are UTF-8, else the refusal. Any text made from other bytes
/// would name another file: "caf\xE9.txt" read with U+FFFD is the file "caf\uFFFD.txt".
Result<std::string> pathText(std::string_view bytes);

/// A path that a file dialog answered. The dialog shows a name that is not UTF-8 with U+FFFD,
/// so its answer can stand for such a file although it names another one (or none). Refused
/// when a part of the path with U+FFFD matches such an entry of its folder; else unchanged.
Result<std::string> checkDialogPath(const std::string &path);

} // namespace qb::files
