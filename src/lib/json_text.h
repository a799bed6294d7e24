#pragma once

#include <string>
#include <string_view>

namespace qb {

/// Appends `text` as a JSON string, exactly as `json::dump` writes it with replacement of
/// ill-formed UTF-8: for records that carry megabytes of text, where building a JSON tree
/// and dumping it copies and walks the text several times.
void appendJsonString(std::string &out, std::string_view text);

} // namespace qb
