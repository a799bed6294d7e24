/*
 * Converts clipboard bytes to well-formed UTF-8 and offers whitespace, counting and line helpers
 * on top. The UTF-8 walks share nextCodePoint, which moves the index forward by at least one byte
 * even on bad input, so their loops end. Its callers must check that the index is inside the text
 * before each call. Functions that return string_view point into the caller's buffer, which has to
 * outlive the result.
 */
#include "clipboard/text_rules.h"

#include "lib/text.h"

namespace qb::clipboard {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

/// One code point from `s` at `i`; advances `i`. Ill-formed input gives U+FFFD for one byte.
char32_t nextCodePoint(std::string_view s, std::size_t &i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    // The smallest value that needs this length. It exposes overlong forms: C0 80 would decode to
    // 0, which is below 0x80.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // A sequence cut off by the end is given up one byte at a time, so a final E2 82 yields two
    // U+FFFD.
    if (i + len > s.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is consumed, so the byte that broke the sequence is read afresh: C3
        // 41 gives U+FFFD and then "A".
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, values past the end of Unicode and UTF-16 surrogates are refused even though
    // their bytes have the right shape.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += len;
    return cp;
}

// Picks the shortest form by value, for example 0xE9 becomes C3 A9. The value itself is not
// checked here; decodeHtmlBytes replaces lone surrogates before calling.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::u32string decodeUtf8(std::string_view bytes)
{
    std::u32string out;
    // Enough for any input, as each code point uses up at least one byte.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();)
        out += nextCodePoint(bytes, i);
    return out;
}

std::string encodeUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text)
        appendUtf8(out, c);
    return out;
}

std::string sanitizeUtf8(std::string_view bytes)
{
    // Nearly all text is well-formed: one quick check spares the walk by code points.
    if (text::isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(bytes, i);
        // nextCodePoint returns U+FFFD both for a bad byte and for a real U+FFFD in the input.
        // Only the real one takes three bytes, so it is copied like other text.
        if (cp == kReplacement && !(i - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD"))
            appendUtf8(out, kReplacement);
        else
            out.append(bytes.substr(start, i - start));
    }
    return out;
}

std::string sanitizeUtf8(std::string &&bytes)
{
    if (text::isValidUtf8(bytes))
        return std::move(bytes);
    return sanitizeUtf8(std::string_view(bytes));
}

std::string latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // Latin-1 values equal their code points. The loop variable must be unsigned, or bytes from
    // 0x80 up would turn negative where char is signed and convert to huge values.
    for (unsigned char c : bytes)
        appendUtf8(out, c);
    return out;
}

std::string decodeHtmlBytes(std::string_view bytes)
{
    const bool le = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
    const bool be = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF;
    if (!le && !be)
        return sanitizeUtf8(bytes);
    std::string out;
    out.reserve(bytes.size());
    // Reads two bytes, so callers make sure that `i + 1` is in range.
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return le ? (a | (b << 8)) : ((a << 8) | b);
    };
    std::size_t i = 2;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        // A high surrogate needs a whole second unit after it. D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                // Together with the loop's step this passes both units of the pair.
                i += 2;
                continue;
            }
        }
        // An unpaired surrogate is replaced alone; the unit after it is decoded on the next turn.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    if (i < bytes.size())
        appendUtf8(out, kReplacement); // an odd byte at the end
    return out;
}

std::string_view trimUnicodeStart(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        // A separate index keeps `i` in front of the first character that is not whitespace.
        std::size_t next = i;
        if (!text::isWhiteSpace(nextCodePoint(text, next)))
            break;
        i = next;
    }
    return text.substr(i);
}

std::string_view trimUnicode(std::string_view text)
{
    text = trimUnicodeStart(text);
    // Walk forward remembering where the last non-space ended: UTF-8 is not easily read backwards.
    std::size_t end = 0;
    // `end` moves only past non-space characters, so inner spaces survive and trailing ones are
    // cut. Text of whitespace alone leaves it at 0 and gives an empty view.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = nextCodePoint(text, i);
        if (!text::isWhiteSpace(cp))
            end = i;
    }
    return text.substr(0, end);
}

bool isBlank(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();)
        if (!text::isWhiteSpace(nextCodePoint(text, i)))
            return false;
    return true;
}

std::string stripWhitespace(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        if (!text::isWhiteSpace(nextCodePoint(text, i)))
            out.append(text.substr(start, i - start));
    }
    return out;
}

std::size_t codePointCount(std::string_view text)
{
    // An ill-formed byte counts as one, matching the U+FFFD it would become.
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n)
        nextCodePoint(text, i);
    return n;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // "a\r\n\nb\n" gives "a", "" and "b": blank lines inside are kept, and the loop stops once
    // `start` reaches the end. Empty text gives no lines.
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos)
            break;
        start = lf + 1;
    }
    return lines;
}

} // namespace qb::clipboard
