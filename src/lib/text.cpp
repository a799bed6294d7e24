/*
 * Validates, repairs, escapes, trims and splits UTF-8 text. Most of it rests on stepAt, which
 * reads one character or one invalid run at an index and reports how many bytes that took. Callers
 * advance by this length, which is at least 1 even for invalid input, so their loops end. No state
 * is kept between calls, and the views that trimming and splitting return point into the caller's
 * buffer, which must outlive them.
 */
#include "lib/text.h"

#include <cstdint>
#include <cstring>

namespace qb::text {

namespace {

struct Step {
    std::size_t length = 0; ///< bytes taken: a whole character, or the maximal invalid subpart
    bool valid = false;
    bool truncated = false; ///< a well-begun sequence cut off by the end of the input
    char32_t codePoint = 0;
};

/// One character at `i`, with the bounds of each continuation byte as Unicode's table of
/// well-formed sequences gives them (this is what rules out overlongs and surrogates).
Step stepAt(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80)
        return {1, true, false, lead};
    std::size_t need = 0;
    // Bounds for the next continuation byte. Only the second byte of a sequence can have tighter
    // ones: E0 80 would begin an overlong form, ED A0 a surrogate, F4 90 a code point past
    // U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0;
        else if (lead == 0xED)
            hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F;
    } else {
        // A stray continuation byte, C0, C1, or F5 and above: no character begins with these, so
        // one byte is taken alone.
        return {1, false, false, 0};
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= s.size())
            return {k, false, true, 0};
        const std::uint8_t b = byte(i + k);
        // The offending byte is not counted, since it may begin the next character: E2 41 gives
        // length 1, and the caller then reads 41 as "A".
        if (b < lo || b > hi)
            return {k, false, false, 0};
        // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return {k, true, false, cp};
}

/// Length of the character that ends at `end` (exclusive), in valid UTF-8.
std::size_t lastCharLength(std::string_view s, std::size_t end)
{
    // Needs end > 0, or the subtraction wraps. The walk back stops at four bytes, the longest a
    // character can be.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80 && end - start < 4)
        --start;
    return end - start;
}

} // namespace

bool isWhiteSpace(char32_t c)
{
    // U+200B, the zero-width space, is not in the set, so trimming keeps it.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isValidUtf8(std::string_view bytes)
{
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        // ASCII, the bulk of most text, eight bytes at a time.
        std::uint64_t word;
        // The bound is tested before memcpy reads, and memcpy allows any alignment. The mask picks
        // the top bit of each byte, so byte order does not matter.
        while (i + 8 <= n && (std::memcpy(&word, bytes.data() + i, 8), (word & 0x8080808080808080ull) == 0))
            i += 8;
        if (i == n)
            break;
        // Either fewer than eight bytes remain or one of the next eight is not ASCII; single steps
        // lead up to it.
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Step st = stepAt(bytes, i);
        if (!st.valid)
            return false;
        i += st.length;
    }
    return true;
}

bool isValidUtf8Prefix(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const Step st = stepAt(bytes, i);
        // A sequence can only be truncated at the end of the input, so nothing after it is
        // skipped: E2 82 gives true, E2 41 false.
        if (!st.valid)
            return st.truncated;
        i += st.length;
    }
    return true;
}

std::string decodeUtf8Lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        // One replacement for each invalid run, not for each byte: E2 82 41 becomes U+FFFD and
        // "A".
        const Step st = stepAt(bytes, i);
        if (st.valid)
            out.append(bytes.substr(i, st.length));
        else
            out.append("\xEF\xBF\xBD");
        i += st.length;
    }
    return out;
}

std::string escapeBytes(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    const auto escape = [&out](std::uint8_t b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    };
    for (std::size_t i = 0; i < bytes.size();) {
        const Step st = stepAt(bytes, i);
        // The backslash is escaped too, as \x5C; otherwise a literal "\x41" in the input would
        // look like an escaped byte.
        const char32_t c = st.codePoint;
        // C0 and C1 controls could break the line or steer a terminal.
        if (!st.valid || c < 0x20 || c == 0x7F || c == '\\' || (c >= 0x80 && c < 0xA0)) {
            // Escapes bytes, not code points: U+0085, stored as C2 85, becomes "\xC2\x85".
            for (std::size_t k = 0; k < st.length; ++k)
                escape(static_cast<std::uint8_t>(bytes[i + k]));
        } else {
            out.append(bytes.substr(i, st.length));
        }
        i += st.length;
    }
    return out;
}

std::string_view trimEndWhitespace(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t len = lastCharLength(text, end);
        const Step st = stepAt(text, end - len);
        // The forward step must cover exactly the bytes walked back over; if they disagree,
        // trimming ends there.
        if (!st.valid || st.length != len || !isWhiteSpace(st.codePoint))
            break;
        end -= len;
    }
    return text.substr(0, end);
}

std::string_view trimWhitespace(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const Step st = stepAt(text, start);
        if (!st.valid || !isWhiteSpace(st.codePoint))
            break;
        start += st.length;
    }
    // With nothing but white space, start equals the size, for which substr gives an empty view
    // rather than throwing.
    return trimEndWhitespace(text.substr(start));
}

std::vector<std::string_view> splitWhitespace(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t wordStart = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        const Step st = stepAt(text, i);
        // Invalid bytes count as part of a word.
        const bool space = st.valid && isWhiteSpace(st.codePoint);
        // In a run of spaces only the first closes a word, so "a  b" gives two words and no empty
        // one.
        if (space && wordStart != std::string_view::npos) {
            words.push_back(text.substr(wordStart, i - wordStart));
            wordStart = std::string_view::npos;
        } else if (!space && wordStart == std::string_view::npos) {
            wordStart = i;
        }
        i += st.length;
    }
    if (wordStart != std::string_view::npos)
        words.push_back(text.substr(wordStart));
    return words;
}

std::string asciiLower(std::string_view text)
{
    // Bytes of multi-byte characters are 0x80 or above, so they pass through unchanged, whatever
    // the locale.
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace qb::text
