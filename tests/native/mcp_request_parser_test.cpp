/*
 * Exercises the request-head parser and the text helpers through tables of inputs and expected
 * results. outcomeCode folds a HeadOutcome into one integer, so that partial, dropped, rejected
 * and complete heads compare with a single EXPECT_EQ. outcomeCases feeds two tests: one parses
 * each input in one go, the other hands it to a RequestHeadParser in pieces and demands the same
 * description. Later tests cover what follows parsing, from checkRequestHead on a finished head to
 * the loopback rules for host and origin, and end with UTF-8 decoding, trimming and splitting.
 */
#include "mcp_server/request_parser.h"
#include "lib/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using qb::mcp::HeadOutcome;
using qb::mcp::Limits;
namespace parse = qb::mcp::parse;

// The two bytes after the blank line are the body announced by Content-Length, so the end of the
// head and the end of the buffer differ.
constexpr char kGood[] = "POST /mcp/tok HTTP/1.1\r\nHost: 127.0.0.1:47123\r\nContent-Length: 2\r\n\r\n{}";
// sizeof gives 71: 70 characters and the closing NUL. Less the NUL and the two body bytes this
// leaves 68; a body of another length needs the 2 changed here as well.
constexpr std::size_t kGoodHeadBytes = sizeof(kGood) - 1 - 2;

/// -2 partial, -1 closed unanswered, otherwise the HTTP status (0: complete).
int outcomeCode(const HeadOutcome &outcome)
{
    if (std::holds_alternative<parse::Partial>(outcome))
        return -2;
    // Status 0 in an Invalid stands for a connection dropped without a reply. It is turned into -1
    // because 0 is already the code for a complete head.
    if (const auto *invalid = std::get_if<parse::Invalid>(&outcome))
        return invalid->status == 0 ? -1 : invalid->status;
    return 0;
}

TEST(McpRequestParser, EveryTruncatedPrefixOfAGoodHeadIsPartial)
{
    const std::string good = kGood;
    // Runs from the empty prefix up to 67 bytes, one short of the head. That last prefix ends in
    // CR, so a blank line without its LF must not yet end the head.
    for (std::size_t n = 0; n < kGoodHeadBytes; ++n) {
        SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
        EXPECT_EQ(outcomeCode(qb::mcp::parseRequestHead(std::string_view(good).substr(0, n), false)), -2);
    }
    // This buffer includes the body, yet consumed has to stop at 68 of the 70 bytes.
    const auto whole = qb::mcp::parseRequestHead(good, false);
    ASSERT_TRUE(std::holds_alternative<parse::Complete>(whole));
    const auto &complete = std::get<parse::Complete>(whole);
    EXPECT_EQ(complete.consumed, kGoodHeadBytes);
    EXPECT_EQ(complete.head.method, "POST");
    EXPECT_EQ(complete.head.path, "/mcp/tok");
    EXPECT_EQ(complete.head.host, "127.0.0.1:47123");
    EXPECT_EQ(complete.head.contentLength, std::optional<std::uint64_t>(2));
}

struct OutcomeCase {
    const char *name;
    // A std::string and not a C string, because some inputs carry a NUL in the middle.
    std::string bytes;
    // True when no more bytes can follow. It changes the answer for the same bytes: empty input is
    // -2 without it and 400 with it.
    bool atEnd;
    int expected; // -2 partial, -1 closed unanswered, 0 complete, else status
};

// Builds a new vector on each call, so one test can append cases of its own without changing what
// the other sees.
std::vector<OutcomeCase> outcomeCases()
{
    // These 65534 bytes follow the 8 bytes of "P /", its line end and "X: ", which makes 65542,
    // past the limit with no line end in sight. The largest accepted head is counted the same way:
    // 5 for the request line, 3 for "X: ", 65524 letters and 4 for the line ends, 65536 in all.
    const std::string longLine(65536 - 2, 'a');
    // Inputs with a NUL pass their length to std::string, since a plain literal would end at the
    // NUL; changing such a text means counting again. Control characters other than tab give 400,
    // but bytes that are not UTF-8 give -1, and that wins over 431 when the bad byte stands within
    // the limit. A character cut off beyond the limit still gives 431. A length with a plus sign
    // is accepted, while a minus sign, letters or an empty value share 413 with a length that is
    // too large.
    return {
        {"nothing yet", "", false, -2},
        {"closed before sending", "", true, 400},
        {"request line then close: no headers", "POST /mcp/t HTTP/1.1\r\n", true, 0},
        {"request line without LF then close", "POST /mcp/t HTTP/1.1", true, 0},
        {"header without LF then close", "POST / HTTP/1.1\r\nHost: x", true, 0},
        {"bare LF line ends", "POST / HTTP/1.1\nHost: x\n\n", false, 0},
        {"blank line with spaces ends the head", "POST / HTTP/1.1\r\n  \t\r\n", false, 0},
        {"line without colon is skipped", "POST / HTTP/1.1\r\nnonsense\r\n\r\n", false, 0},
        {"NUL in method", std::string("PO\0T / HTTP/1.1\r\n\r\n", 19), false, 400},
        {"NUL in path", std::string("POST /m\0p/ HTTP/1.1\r\n\r\n", 23), false, 400},
        {"NUL in header name", std::string("POST / HTTP/1.1\r\nHo\0t: a\r\n\r\n", 28), false, 400},
        {"NUL in header value", std::string("POST / HTTP/1.1\r\nHost: a\0b\r\n\r\n", 30), false, 400},
        {"lone CR inside a header", "POST / HTTP/1.1\r\nHost: a\rX-Evil: b\r\n\r\n", false, 400},
        {"CTL in header value", "POST / HTTP/1.1\r\nHost: a\x01\r\n\r\n", false, 400},
        {"DEL in path", "POST /\x7f HTTP/1.1\r\n\r\n", false, 400},
        {"tab in header value is allowed", "POST / HTTP/1.1\r\nHost:\tlocalhost\r\n\r\n", false, 0},
        {"invalid UTF-8 in request line", "POST /\xff HTTP/1.1\r\n\r\n", false, -1},
        {"invalid UTF-8 in header", "POST / HTTP/1.1\r\nX: \xc3\x28\r\n\r\n", false, -1},
        {"UTF-8 in header value", "POST / HTTP/1.1\r\nX: caf\xc3\xa9\r\n\r\n", false, 0},
        {"overlong encoding", "POST /\xc0\xaf HTTP/1.1\r\n\r\n", false, -1},
        {"Content-Length at the limit", "POST / HTTP/1.1\r\nContent-Length: 8388608\r\n\r\n", false, 0},
        {"Content-Length one above", "POST / HTTP/1.1\r\nContent-Length: 8388609\r\n\r\n", false, 413},
        {"Content-Length with plus", "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n", false, 0},
        {"Content-Length negative", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", false, 413},
        {"Content-Length letters", "POST / HTTP/1.1\r\nContent-Length: ten\r\n\r\n", false, 413},
        {"Content-Length empty", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", false, 413},
        {"Content-Length hex", "POST / HTTP/1.1\r\nContent-Length: 0x10\r\n\r\n", false, 413},
        {"Content-Length overflowing 64 bits", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", false,
         413},
        // The bad length answers before the rest is seen, even when the rest is not yet there.
        {"bad Content-Length before the head is whole", "POST / HTTP/1.1\r\nContent-Length: x\r\nHost: a", false, 413},
        {"request line of 65536 bytes, then close", "P " + std::string(65536 - 4, 'a') + "\r\n", true, 0},
        {"request line of 65537 bytes", "P " + std::string(65536 - 3, 'a') + "\r\n", true, 431},
        {"head of exactly 65536 bytes", "P /\r\nX: " + std::string(65536 - 5 - 5 - 2, 'a') + "\r\n\r\n", false, 0},
        {"head of 65537 bytes", "P /\r\nX: " + std::string(65536 - 5 - 5 - 1, 'a') + "\r\n\r\n", false, 431},
        {"endless line stops at the limit", "P /\r\nX: " + longLine, false, 431},
        {"endless line of invalid UTF-8", "P /\r\nX: \xff" + longLine, false, -1},
        {"endless line cut inside a character", "P /\r\nX: " + longLine + "\xe4\xb8", false, 431},
    };
}

TEST(McpRequestParser, Outcomes)
{
    for (const auto &c : outcomeCases()) {
        SCOPED_TRACE(c.name);
        // No Limits are passed, so the defaults apply. The table pins them from both sides, at
        // 65536 bytes of head and a Content-Length of 8388608.
        EXPECT_EQ(outcomeCode(qb::mcp::parseRequestHead(c.bytes, c.atEnd)), c.expected);
    }
}

/// The outcome as a comparable text: its code and, for a whole head, where the body begins and
/// what was remembered.
std::string describe(const HeadOutcome &outcome)
{
    std::string text = std::to_string(outcomeCode(outcome));
    if (const auto *complete = std::get_if<parse::Complete>(&outcome)) {
        const auto &h = complete->head;
        // An absent length prints as "-", which keeps it distinct from a length of 0.
        text += " at " + std::to_string(complete->consumed) + " " + h.method + "|" + h.path + "|" + h.host + "|" +
                h.origin + "|" + (h.contentLength ? std::to_string(*h.contentLength) : "-");
    }
    return text;
}

/// Feeds `bytes` in pieces of `step` bytes, as a socket may deliver them, then marks the end when
/// `atEnd`; the first outcome that is not Partial, or Partial.
HeadOutcome feedInPieces(qb::mcp::RequestHeadParser &parser, std::string_view bytes, std::size_t step, bool atEnd)
{
    // feed gets the buffer from its first byte each time, not just the new piece: 10 bytes with a
    // step of 4 arrive as 4, 8 and then 10. The loop stops short of the full size, so only the
    // last call carries atEnd, and empty input goes straight to that call.
    for (std::size_t n = step; n < bytes.size(); n += step) {
        HeadOutcome outcome = parser.feed(bytes.substr(0, n), false);
        if (!std::holds_alternative<parse::Partial>(outcome))
            return outcome;
    }
    return parser.feed(bytes, atEnd);
}

TEST(McpRequestParser, ReadingInPiecesAgreesWithReadingAtOnce)
{
    auto cases = outcomeCases();
    cases.push_back({"several headers", kGood, false, 0});
    cases.push_back({"headers remembered",
                     "POST /mcp/x HTTP/1.1\r\nhost: a\r\nOrigin: http://localhost\r\nHOST: b\r\nContent-Length: 7\r\n\r\n",
                     false, 0});
    // A step of 1 splits each CRLF and each multi-byte character, 3 and 4 move the cuts to other
    // places, and 8192 takes the short cases whole and cuts just those near the head limit.
    for (const std::size_t step : {1, 3, 4, 8192}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(step));
            // The parser keeps its position and outcome between feeds, so each case needs a new
            // one.
            qb::mcp::RequestHeadParser parser;
            const HeadOutcome pieces = feedInPieces(parser, c.bytes, step, c.atEnd);
            EXPECT_EQ(describe(pieces), describe(qb::mcp::parseRequestHead(c.bytes, c.atEnd)));
            // A settled outcome stays settled.
            if (!std::holds_alternative<parse::Partial>(pieces)) {
                // The end flag is true here even for cases that ran without it; a settled parser
                // must not let that change its answer.
                EXPECT_EQ(describe(parser.feed(c.bytes, true)), describe(pieces));
            }
        }
    }
}

TEST(McpRequestParser, ATrickledHeadCostsWorkInProportionToItsSize)
{
    // One connection that sends its head four bytes at a time: thousands of short header lines,
    // or one long line. Reading the buffer again after every piece costs the square of its size.
    std::string manyLines = "POST /mcp/tok HTTP/1.1\r\n";
    // 24 bytes of request line, 65000 bytes of headers and the blank line make 65026, just within
    // the head limit.
    for (int i = 0; i < 13000; ++i)
        manyLines += "a:b\r\n";
    manyLines += "\r\n";
    const std::string longLine = "POST /mcp/tok HTTP/1.1\r\nX-Long: " + std::string(65000, 'v') + "\r\n\r\n";
    const struct Case {
        const char *name;
        const std::string &head;
    } kCases[] = {{"13,000 header lines", manyLines}, {"one long header line", longLine}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // A larger head would be answered with 431, and the cost of a complete read would not be
        // measured.
        ASSERT_LE(c.head.size(), Limits{}.maxHeadBytes);
        qb::mcp::RequestHeadParser parser;
        const HeadOutcome outcome = feedInPieces(parser, c.head, 4, false);
        ASSERT_EQ(outcomeCode(outcome), 0);
        EXPECT_EQ(std::get<parse::Complete>(outcome).consumed, c.head.size());
        // For 65026 bytes the bound is 195078. Reading the whole buffer again at each of the 16257
        // feeds would come to about 528 million, so the factor 3 allows a few looks at each byte
        // but no repeated scan.
        EXPECT_LE(parser.bytesExamined(), 3 * c.head.size());
    }
}

TEST(McpRequestParser, HeadersLastOccurrenceWinsAndNamesIgnoreCase)
{
    // Host, Origin and Content-Length each come twice, in different letter case and with different
    // values. Keeping the first one would give a, o1 or 5.
    const std::string bytes = "POST  /mcp/x   HTTP/1.1\r\nHOST: a\r\nhost:  localhost \r\nOrigin: o1\r\n"
                              "ORIGIN:\thttp://127.0.0.1\r\ncontent-LENGTH: 5\r\nContent-Length: 7\r\n\r\nbody";
    const auto outcome = qb::mcp::parseRequestHead(bytes, false);
    ASSERT_TRUE(std::holds_alternative<parse::Complete>(outcome));
    const auto &c = std::get<parse::Complete>(outcome);
    EXPECT_EQ(c.head.method, "POST");
    EXPECT_EQ(c.head.path, "/mcp/x");
    EXPECT_EQ(c.head.host, "localhost");
    EXPECT_EQ(c.head.origin, "http://127.0.0.1");
    EXPECT_EQ(c.head.contentLength, std::optional<std::uint64_t>(7));
    EXPECT_EQ(bytes.substr(c.consumed), "body");
}

TEST(McpRequestParser, LimitsComeFromTheCaller)
{
    // The first number bounds the head, the second the Content-Length. The first request has 39
    // bytes, and its byte 32 falls before the length value, so 431 comes ahead of 413. The second
    // has 27 bytes, so only its length of 11 is over.
    const Limits small{32, 10};
    EXPECT_EQ(outcomeCode(qb::mcp::parseRequestHead("POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n", false, small)),
              431);
    EXPECT_EQ(outcomeCode(qb::mcp::parseRequestHead("P /\r\nContent-Length: 11\r\n\r\n", false, small)), 413);
    EXPECT_EQ(outcomeCode(qb::mcp::parseRequestHead("P /\r\nContent-Length: 10\r\n\r\n", false, small)), 0);
}

TEST(McpRequestParser, ChecksInTheirOrder)
{
    const auto head = [](std::string method, std::string path, std::string host, std::string origin,
                         std::optional<std::uint64_t> length) {
        // Filled by position. The first four members are all built from strings, so swapping two
        // of them would still compile and mix up the cases.
        return qb::mcp::RequestHead{std::move(method), std::move(path), std::move(host), std::move(origin), length};
    };
    // Some cases break two rules at once, and the status shows which is checked first: path (404),
    // method (405), host and origin (403), then length (400). GET with a wrong path gives 404, GET
    // with a foreign host gives 405. An empty host or origin passes.
    const struct Case {
        const char *name;
        qb::mcp::RequestHead head;
        int expected;
    } kCases[] = {
        {"good", head("POST", "/mcp/tok", "", "", 2), 0},
        {"wrong token", head("POST", "/mcp/tik", "", "", 2), 404},
        {"wrong token even for GET", head("GET", "/mcp/tik", "", "", 2), 404},
        {"token prefix", head("POST", "/mcp/to", "", "", 2), 404},
        {"trailing slash", head("POST", "/mcp/tok/", "", "", 2), 404},
        {"query string", head("POST", "/mcp/tok?x=1", "", "", 2), 404},
        {"no path", head("POST", "", "", "", 2), 404},
        {"GET on the right path", head("GET", "/mcp/tok", "", "", 2), 405},
        {"lower-case method", head("post", "/mcp/tok", "", "", 2), 405},
        {"method before host", head("GET", "/mcp/tok", "evil.example", "", 2), 405},
        {"foreign host", head("POST", "/mcp/tok", "evil.example", "", 2), 403},
        {"foreign origin", head("POST", "/mcp/tok", "", "http://evil.example", 2), 403},
        {"host before length", head("POST", "/mcp/tok", "evil.example", "", std::nullopt), 403},
        {"no length", head("POST", "/mcp/tok", "", "", std::nullopt), 400},
        {"zero length", head("POST", "/mcp/tok", "", "", 0), 400},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qb::mcp::checkRequestHead(c.head, "tok"), c.expected);
    }
}

TEST(McpRequestParser, LoopbackHost)
{
    const struct Case {
        const char *value;
        bool expected;
    } kCases[] = {
        {"localhost:47123", true},
        {"LocalHost", true},
        {"127.0.0.1", true},
        {"127.0.0.1:47124", true},
        {"[::1]:47123", true},
        {"[::1]", true},
        {"::1", true},
        {"  localhost  ", true},
        {"[::1]garbage", true}, // what follows "]" is not examined
        {"localhost.evil.example", false},
        {"localhostx:80", false},
        {"evil.example:47123", false},
        {"127.0.0.2", false},
        {"[::2]:1", false},
        {":47123", false},
        {"a:b:c", false},
        {"", false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(qb::mcp::is_loopback_host(c.value), c.expected);
    }
}

TEST(McpRequestParser, LoopbackOrigin)
{
    // Only plain http counts, so https is refused even for a loopback address, and so is a path
    // after the host. Browsers send the word null for an origin they do not disclose.
    const struct Case {
        const char *value;
        bool expected;
    } kCases[] = {
        {"http://127.0.0.1", true},
        {"http://localhost:5173", true},
        {"HTTP://LOCALHOST", true},
        {"http://[::1]:8080", true},
        {" http://localhost ", true},
        {"https://localhost", false},
        {"https://127.0.0.1:47123", false},
        {"http://localhost.evil.example", false},
        {"http://localhostx", false},
        {"http://127.0.0.1/path", false},
        {"null", false},
        {"file://", false},
        {"", false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(qb::mcp::is_loopback_origin(c.value), c.expected);
    }
}

TEST(McpText, LossyDecodingReplacesEachMaximalInvalidPart)
{
    // EF BF BD is U+FFFD. E4 B8 is a valid start of a longer character, so both bytes become one
    // mark. ED cannot be followed by A0, nor F4 by 90, so there each byte is replaced by itself,
    // giving three and four marks.
    const struct Case {
        const char *name;
        std::string bytes;
        std::string expected;
    } kCases[] = {
        {"valid", "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"},
        {"lone continuation", "a\x80z", "a\xef\xbf\xbdz"},
        {"cut three-byte sequence", "\xe4\xb8z", "\xef\xbf\xbdz"},
        {"surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"cut at the end", "ok\xf0\x9f", "ok\xef\xbf\xbd"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qb::text::decodeUtf8Lossy(c.bytes), c.expected);
    }
}

TEST(McpText, TrimsUnicodeWhiteSpace)
{
    // E3 80 80 is U+3000 and C2 A0 is U+00A0, so trimming has to look at characters, not single
    // bytes. The blank between the letters stays.
    EXPECT_EQ(qb::text::trimWhitespace("\xe3\x80\x80 a b\xc2\xa0\r\n"), "a b");
    EXPECT_EQ(qb::text::trimWhitespace(" \t\r\n"), "");
    // U+00E9 ends in a byte that is not white space by itself.
    EXPECT_EQ(qb::text::trimEndWhitespace("caf\xc3\xa9 "), "caf\xc3\xa9");
    // E2 80 83 is U+2003 and separates words like a space. Runs of blanks and blanks at the ends
    // produce no empty words, hence three.
    const auto words = qb::text::splitWhitespace("  POST\xe2\x80\x83/x  HTTP/1.1 ");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[1], "/x");
}

} // namespace
