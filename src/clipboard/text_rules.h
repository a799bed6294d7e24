#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qb::clipboard {

/// Decodes UTF-8; ill-formed bytes become U+FFFD.
std::u32string decodeUtf8(std::string_view bytes);
std::string encodeUtf8(std::u32string_view text);
/// Ill-formed UTF-8 sequences become U+FFFD; well-formed text comes back unchanged.
std::string sanitizeUtf8(std::string_view bytes);
/// The same, taking over `bytes` when they are well-formed.
std::string sanitizeUtf8(std::string &&bytes);
/// ICCCM STRING (Latin-1) as UTF-8.
std::string latin1ToUtf8(std::string_view bytes);
/// UTF-16 after a byte-order mark, else UTF-8; ill-formed parts become U+FFFD.
std::string decodeHtmlBytes(std::string_view bytes);

/// Without Unicode whitespace at both ends.
std::string_view trimUnicode(std::string_view text);
/// True when `text` is empty or only Unicode whitespace; stops at the first other character.
bool isBlank(std::string_view text);
/// Without Unicode whitespace at the start.
std::string_view trimUnicodeStart(std::string_view text);
/// Every Unicode whitespace character removed.
std::string stripWhitespace(std::string_view text);
std::size_t codePointCount(std::string_view text);

/// Lines split at LF with a CR before it dropped; no empty last line after a final LF.
std::vector<std::string_view> splitLines(std::string_view text);

} // namespace qb::clipboard
