#pragma once

#include <QString>

namespace qb::platform {

// Every per-user location is derived from HOME (else the user database) at the XDG default
// places, never from XDG_* variables: MCP clients start the program with a stripped environment
// and every start must find the same files.

QString homeDir();
/// $HOME/.local/share/Quillbook
QString dataDir();
/// $HOME/.config/Quillbook
QString configDir();
/// $HOME/.cache/Quillbook
QString cacheDir();

} // namespace qb::platform
