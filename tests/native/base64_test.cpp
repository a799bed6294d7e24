/*
 * Pins down the strict base64 decoder and its encoder. Tables fix the exact error text for
 * malformed input and the standard encodings, while loops cover every symbol position, every last
 * symbol and many lengths. Random input comes from a seeded generator, and the encoder supplies
 * the well-formed texts that the offset and round-trip tests feed to the decoder.
 */
#include "files/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace {

using qb::files::base64Decode;
using qb::files::base64Encode;
using namespace std::string_literals;

// The same `n` and `seed` give the same bytes on every run, because the standard fixes the output
// of mt19937, so a failure can be repeated.
std::string randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (auto &c : out)
        c = static_cast<char>(rng() & 0xFF);
    return out;
}

TEST(Base64Decode, StrictRefusalsAndAccepts)
{
    // Many rows settle which error wins when a text has several. "*UJD\n" reports the line break
    // at offset 4 although offset 0 is bad too; "*UJDR" reports the bad byte, not the length of 5;
    // "QR=" reports the missing pad, not the stray bits of 'R'. A pad where a symbol or the end of
    // the text is due counts as bad symbol 61.
    const struct Case {
        const char *name;
        std::string text;
        // An empty string here still means success with no bytes; only nullopt selects the error
        // branch below.
        std::optional<std::string> bytes; // nullopt: must fail with `error`
        const char *error;
    } kCases[] = {
        {"empty", "", "", nullptr},
        {"one byte, two pads", "QQ==", "A", nullptr},
        {"two bytes, one pad", "QUI=", "AB", nullptr},
        {"three bytes", "QUJD", "ABC", nullptr},
        {"zero bytes decode", "AAAAAA==", std::string(4, '\0'), nullptr},
        {"high bytes", "+uwgVQA=", "\xFA\xEC\x20\x55\x00"s, nullptr},
        {"pads missing", "QQ", std::nullopt, "Invalid padding"},
        {"one pad missing", "QQ=", std::nullopt, "Invalid padding"},
        {"unpadded two bytes", "QUI", std::nullopt, "Invalid padding"},
        {"unpadded after full quads", "QUJDQQ", std::nullopt, "Invalid padding"},
        {"one symbol", "Q", std::nullopt, "Invalid input length: 1"},
        {"one symbol after a quad", "QUJDR", std::nullopt, "Invalid input length: 5"},
        {"trailing line break", "QUJD\n", std::nullopt, "Invalid symbol 10, offset 4."},
        {"trailing line break beats an earlier bad byte", "*UJD\n", std::nullopt, "Invalid symbol 10, offset 4."},
        {"bad byte beats a bad length", "*UJDR", std::nullopt, "Invalid symbol 42, offset 0."},
        {"line break in the last quad", "QUJDRA\n", std::nullopt, "Invalid symbol 10, offset 6."},
        {"bad symbol in a quad", "QU*D", std::nullopt, "Invalid symbol 42, offset 2."},
        {"blank in the body", "QUJD QQ=", std::nullopt, "Invalid symbol 32, offset 4."},
        {"url-safe alphabet", "-_8=", std::nullopt, "Invalid symbol 45, offset 0."},
        {"non-ascii byte", "\xC3\xA9QQ", std::nullopt, "Invalid symbol 195, offset 0."},
        {"pad first", "=QQ=", std::nullopt, "Invalid symbol 61, offset 0."},
        {"only pads", "====", std::nullopt, "Invalid symbol 61, offset 0."},
        {"three pads", "Q===", std::nullopt, "Invalid symbol 61, offset 1."},
        {"symbol after pad", "QQ=A", std::nullopt, "Invalid symbol 61, offset 2."},
        {"padded quad in the middle", "QQ==QQ==", std::nullopt, "Invalid symbol 61, offset 2."},
        {"surplus pad", "QQ===", std::nullopt, "Invalid symbol 61, offset 2."},
        {"surplus pad after a full quad", "QUJD=", std::nullopt, "Invalid symbol 61, offset 4."},
        {"stray bits, one byte", "QR==", std::nullopt, "Invalid last symbol 82, offset 1."},
        {"stray bits, two bytes", "QUJ=", std::nullopt, "Invalid last symbol 74, offset 2."},
        {"stray bits after full quads", "QUJDQUJDQR==", std::nullopt, "Invalid last symbol 82, offset 9."},
        {"padding checked before stray bits", "QR=", std::nullopt, "Invalid padding"},
        {"far offset", std::string(1000, 'A') + "!AAA", std::nullopt, "Invalid symbol 33, offset 1000."},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto decoded = base64Decode(c.text);
        if (c.bytes) {
            ASSERT_TRUE(decoded.ok()) << decoded.error();
            EXPECT_EQ(decoded.value(), *c.bytes);
        } else {
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.error(), c.error);
        }
    }
}

// Every position of a long text, so each decoding path (long runs, the last quads) reports
// the offset it saw.
TEST(Base64Decode, BadSymbolOffsetAtEveryPosition)
{
    // 150 bytes are 50 full groups of three, hence 50 * 4 = 200 symbols. A pad among them would
    // change which error a replaced symbol gives.
    const std::string good = base64Encode(randomBytes(150, 7)); // 200 symbols, no padding
    ASSERT_EQ(good.find('='), std::string::npos);
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string text = good;
        text[i] = '.';
        const auto decoded = base64Decode(text);
        ASSERT_FALSE(decoded.ok()) << i;
        EXPECT_EQ(decoded.error(), "Invalid symbol 46, offset " + std::to_string(i) + ".");
    }
}

// Of the 64 possible last symbols of a padded one-byte text only those with the four unused
// bits clear are accepted, and of a two-byte text those with the two unused bits clear.
TEST(Base64Decode, OnlyCanonicalLastSymbols)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int v = 0; v < 64; ++v) {
        // The first byte takes six bits from 'Q' and the top two of `v`, leaving four unused. v =
        // 16 ('Q', 010000) leaves them clear and passes; v = 17 ('R', 010001) sets one and fails.
        // With two bytes the last symbol leaves only two bits unused, so 16 values pass instead of
        // 4.
        const std::string one = std::string("Q") + alphabet[v] + "==";
        const std::string two = std::string("QU") + alphabet[v] + "=";
        SCOPED_TRACE(one + " " + two);
        EXPECT_EQ(base64Decode(one).ok(), (v & 15) == 0);
        EXPECT_EQ(base64Decode(two).ok(), (v & 3) == 0);
        if (v & 15) {
            EXPECT_EQ(base64Decode(one).error(),
                      "Invalid last symbol " + std::to_string(int(alphabet[v])) + ", offset 1.");
        }
    }
}

TEST(Base64Encode, StandardVectors)
{
    const struct Case {
        // The `s` suffix on the rows with escapes keeps a final zero byte, which a conversion from
        // a plain C string would cut off.
        std::string bytes;
        const char *text;
    } kCases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFA\xEC\x20\x55\x00"s, "+uwgVQA="},
        {"\xFF\xFF\xFF"s, "////"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64Encode(c.bytes), c.text);
    }
}

TEST(Base64Encode, RoundTripsEveryLengthAndLargeBuffers)
{
    for (std::size_t n = 0; n < 70; ++n) {
        const std::string bytes = randomBytes(n, static_cast<unsigned>(n));
        const std::string text = base64Encode(bytes);
        // Each started group of three bytes gives four symbols: n = 0 gives 0, n = 1 and n = 3
        // give 4, n = 4 gives 8.
        EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
        const auto back = base64Decode(text);
        ASSERT_TRUE(back.ok()) << n << ": " << back.error();
        EXPECT_EQ(back.value(), bytes) << n;
    }
    // 12 MiB is divisible by three, so the three sizes end in no pad, two pads and one pad.
    for (const std::size_t n : {std::size_t(12) << 20, (std::size_t(12) << 20) + 1, (std::size_t(12) << 20) + 2}) {
        const std::string bytes = randomBytes(n, 99);
        const auto back = base64Decode(base64Encode(bytes));
        ASSERT_TRUE(back.ok()) << back.error();
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of random bytes.
        EXPECT_TRUE(back.value() == bytes) << n;
    }
}

} // namespace
