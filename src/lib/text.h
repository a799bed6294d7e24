#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qb::text {

/// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points past
/// U+10FFFF).
bool isValidUtf8(std::string_view bytes);

/// Like isValidUtf8, but a sequence cut off by the end of `bytes` counts as valid: the rest of it
/// may still be on its way.
bool isValidUtf8Prefix(std::string_view bytes);

/// `bytes` as UTF-8 with every maximal invalid subsequence replaced by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

/// `bytes` as one line of text that names them exactly: valid UTF-8 characters stay, and every
/// byte of an invalid sequence, every control character and the backslash become "\xNN"
/// (two upper-case hexadecimal digits). For messages that must show bytes as they are.
std::string escapeBytes(std::string_view bytes);

/// Whether `c` has Unicode's White_Space property.
bool isWhiteSpace(char32_t c);

/// White space is Unicode's White_Space property, as clients written in other languages trim it.
/// The input must be valid UTF-8.
std::string_view trimWhitespace(std::string_view text);
std::string_view trimEndWhitespace(std::string_view text);
std::vector<std::string_view> splitWhitespace(std::string_view text);

std::string asciiLower(std::string_view text);

} // namespace qb::text
