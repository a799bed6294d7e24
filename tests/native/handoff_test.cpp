/*
 * Checks the message by which a second start passes its arguments and working directory to the
 * running instance. Starts are encoded and parsed back, then messages are cut short, damaged or
 * made too long. The parser's three answers matter to a reader of a stream: Partial means more
 * bytes may still complete the message, Invalid means none can, and Complete comes with the
 * decoded start.
 */
#include "lib/handoff.h"
#include "lib/startup.h"

#include <gtest/gtest.h>

namespace {

using qb::HandoffParse;
using qb::SecondStart;
using Status = HandoffParse::Status;

TEST(Handoff, RoundTrips)
{
    const struct Case {
        const char *name;
        SecondStart start;
    } kCases[] = {
        {"file and hidden", {{"/usr/bin/quillbook", "/tmp/a.md", "--hidden"}, "/home/u"}},
        {"empty argument", {{"quillbook", "", "b.md"}, "/home/u"}},
        {"no arguments at all", {{}, "/"}},
        {"no working directory", {{"quillbook"}, ""}},
        {"bytes that are not UTF-8", {{"quillbook", "caf\xe9.md"}, "/tmp/\xff"}},
        {"blanks and newlines", {{"quillbook", "my notes\n.md"}, "/tmp/a b"}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto message = qb::encodeHandoff(c.start);
        ASSERT_TRUE(message);
        const HandoffParse parsed = qb::parseHandoff(*message);
        ASSERT_EQ(parsed.status, Status::Complete);
        EXPECT_EQ(parsed.start, c.start);
    }
}

TEST(Handoff, EveryTruncatedPrefixIsPartial)
{
    const std::string message = *qb::encodeHandoff({{"quillbook", "/tmp/a.md"}, "/home/u"});
    // The loop includes n = 0, so having received nothing yet is Partial, not Invalid, and stops
    // one byte short of the full message.
    for (size_t n = 0; n < message.size(); ++n) {
        SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
        EXPECT_EQ(qb::parseHandoff(std::string_view(message).substr(0, n)).status, Status::Partial);
    }
}

// Builds the eight bytes before a payload: the magic and the payload length, highest byte first.
// header(3) ends in 00 00 00 03.
std::string header(uint32_t n)
{
    std::string h = "QBH1";
    h += static_cast<char>(n >> 24);
    h += static_cast<char>((n >> 16) & 0xff);
    h += static_cast<char>((n >> 8) & 0xff);
    h += static_cast<char>(n & 0xff);
    return h;
}

TEST(Handoff, MalformedMessagesAreInvalid)
{
    const std::string good = *qb::encodeHandoff({{"quillbook", "a.md"}, "/tmp"});
    // The four-byte cases show that a wrong magic is refused without waiting for the length. A
    // payload as long as the cap is over it, as the eight header bytes come on top. In the last
    // case the payload "a", NUL, "b" has the announced length, but its final field lacks the
    // closing NUL.
    const struct Case {
        const char *name;
        std::string bytes;
    } kCases[] = {
        {"wrong first byte", "XBH1"},
        {"wrong magic at its end", "QBH2"},
        {"text instead of a message", "GET / HTTP/1.1\r\n"},
        {"empty payload", header(0)},
        {"length over the cap", header(qb::kHandoffMaxBytes)},
        {"length far over the cap", header(0xffffffff)},
        {"a byte past the end", good + "x"},
        {"two messages", good + good},
        {"last field not ended", header(3) + std::string("a\0b", 3)},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qb::parseHandoff(c.bytes).status, Status::Invalid);
    }
}

TEST(Handoff, LongListsAreShortenedToWhatTheInstanceReads)
{
    const std::string longPath = "/tmp/" + std::string(qb::kHandoffMaxBytes, 'x');
    std::vector<std::string> manyFiles{"/usr/bin/quillbook", "-v"};
    for (int i = 0; i < 20000; ++i)
        manyFiles.push_back("file" + std::to_string(i) + ".md");
    manyFiles.push_back("--hidden");

    // Shortening keeps the program, the first file and the hidden flag, and drops the -v option.
    // If even one file is too long, the arguments and the working directory go, except for the
    // hidden flag.
    const struct Case {
        const char *name;
        SecondStart start;
        std::vector<std::string> args;
        std::string cwd;
    } kCases[] = {
        {"fits: unchanged", {{"q", "-x", "a.md", "b.md"}, "/w"}, {"q", "-x", "a.md", "b.md"}, "/w"},
        {"many files: the first one and the hidden flag", {manyFiles, "/w"}, {"/usr/bin/quillbook", "file0.md", "--hidden"}, "/w"},
        {"a file path over the cap: the window alone", {{"q", longPath}, "/w"}, {}, ""},
        {"a file path over the cap, hidden", {{"q", longPath, "--hidden"}, "/w"}, {"--hidden"}, ""},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(qb::encodeHandoff(c.start) && c.args != c.start.args) << "only what does not fit is shortened";
        const std::string message = qb::handoffMessage(c.start);
        EXPECT_LE(message.size(), qb::kHandoffMaxBytes);
        const HandoffParse parsed = qb::parseHandoff(message);
        ASSERT_EQ(parsed.status, Status::Complete);
        EXPECT_EQ(parsed.start.args, c.args);
        EXPECT_EQ(parsed.start.cwd, c.cwd);
        // Whatever was dropped, the decision to start hidden must come out as for the full list,
        // even where --hidden has become the first argument.
        EXPECT_EQ(qb::decideHidden(parsed.start.args), qb::decideHidden(c.start.args));
    }
}

} // namespace
