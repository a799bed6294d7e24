#pragma once

#include "lib/json.h"
#include "lib/result.h"

#include <string>
#include <string_view>

namespace qb::files {

/// The entries of one folder as `DirEntry` records {name, path, isDir, hasChildren}, keys in
/// that order: names beginning with "." left out, folders first, then by the names' full
/// Unicode lower-case forms compared as UTF-8 bytes; names equal that way keep the system's
/// order. `isDir` follows links (a broken link is a non-folder); `hasChildren` is whether a
/// sub-folder's listing yields a first entry of any name (or an error). Names that are not
/// UTF-8 are left out: no text names them. Fails with the first listing error's text.
Result<ordered_json> listDir(const std::string &path);

/// `bytes` as UTF-8, each maximal invalid subsequence replaced by one U+FFFD.
std::string utf8Lossy(std::string_view bytes);

} // namespace qb::files
