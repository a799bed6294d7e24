#include "files/base64.h"

#include <array>
#include <cstdint>

namespace qb::files {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeTable()
{
    std::array<std::uint8_t, 256> table{};
    for (auto &v : table)
        v = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr auto kDecode = makeDecodeTable();

inline std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

Failure invalidSymbol(std::size_t offset, std::uint8_t byte)
{
    return fail("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".");
}

} // namespace

std::string base64Encode(std::string_view bytes)
{
    const std::size_t n = bytes.size();
    std::string out((n + 2) / 3 * 4, '\0');
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    char *o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const std::uint32_t v = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
    }
    if (n - i == 1) {
        const std::uint32_t v = std::uint32_t(in[i]) << 16;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kPad;
        o[3] = kPad;
    } else if (n - i == 2) {
        const std::uint32_t v = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kPad;
    }
    return out;
}

// The checks run in the order that makes each refusal name the same byte and offset as the
// page's other decoders do: a stray trailing byte first, then every complete quad but the last
// in order, then the last (possibly padded) quad.
Result<std::string> base64Decode(std::string_view text)
{
    const std::size_t len = text.size();
    const std::size_t rem = len % 4;

    // A trailing line break or blank makes the length wrong; naming the byte is more helpful.
    if (rem == 1) {
        const std::uint8_t last = byteAt(text, len - 1);
        if (last != kPad && kDecode[last] == kInvalid)
            return invalidSymbol(len - 1, last);
    }

    std::size_t body = len - rem;
    if (rem == 0 && body >= 4)
        body -= 4; // the last full quad may carry padding

    std::string out;
    out.resize(body / 4 * 3 + 3);
    char *o = out.data();
    for (std::size_t i = 0; i < body; i += 4, o += 3) {
        const std::uint8_t a = kDecode[byteAt(text, i)], b = kDecode[byteAt(text, i + 1)],
                           c = kDecode[byteAt(text, i + 2)], d = kDecode[byteAt(text, i + 3)];
        if ((a | b | c | d) & 0x80) {
            for (std::size_t k = i;; ++k)
                if (kDecode[byteAt(text, k)] == kInvalid)
                    return invalidSymbol(k, byteAt(text, k));
        }
        const std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | d;
        o[0] = static_cast<char>(v >> 16);
        o[1] = static_cast<char>(v >> 8);
        o[2] = static_cast<char>(v);
    }

    // The last 0 to 4 characters.
    std::uint8_t morsels[4] = {0, 0, 0, 0};
    std::size_t count = 0, pads = 0, firstPad = 0;
    std::uint8_t lastSymbol = 0;
    for (std::size_t k = 0; body + k < len; ++k) {
        const std::size_t at = body + k;
        const std::uint8_t ch = byteAt(text, at);
        if (ch == kPad) {
            if (k < 2)
                return invalidSymbol(at, ch);
            if (pads++ == 0)
                firstPad = at;
            continue;
        }
        if (pads > 0)
            return invalidSymbol(firstPad, kPad);
        if (kDecode[ch] == kInvalid)
            return invalidSymbol(at, ch);
        lastSymbol = ch;
        morsels[count++] = kDecode[ch];
    }
    if (len > 0 && count < 2)
        return fail("Invalid input length: " + std::to_string(body + count));
    if ((count + pads) % 4 != 0)
        return fail("Invalid padding");

    const std::size_t tailBytes = count * 6 / 8;
    const std::uint32_t v = (std::uint32_t(morsels[0]) << 18) | (std::uint32_t(morsels[1]) << 12) |
                            (std::uint32_t(morsels[2]) << 6) | morsels[3];
    const std::uint32_t unused = (1u << (24 - tailBytes * 8)) - 1;
    if (count > 0 && (v & unused) != 0)
        return fail("Invalid last symbol " + std::to_string(lastSymbol) + ", offset " +
                    std::to_string(body + count - 1) + ".");
    for (std::size_t k = 0; k < tailBytes; ++k)
        o[k] = static_cast<char>(v >> (16 - 8 * k));
    out.resize(static_cast<std::size_t>(o - out.data()) + tailBytes);
    return out;
}

} // namespace qb::files
