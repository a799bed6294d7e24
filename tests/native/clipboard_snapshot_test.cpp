/*
 * Plays scripted clipboard owners to snapshot_clipboard through a fake source and compares the
 * capture field by field. The later tests take the pieces on their own: the capture's JSON record
 * in its two forms, the stripping that turns HTML into text, and the helpers for process names. A
 * row sets the owner, the offered targets and their bytes before the snapshot is taken; afterwards
 * the fake's list of reads shows whether content was touched.
 */
#include "clipboard/snapshot.h"
#include "fake_clipboard.h"
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <unistd.h>

using qb::clipboard::ClipboardCapture;
using qb::clipboard::snapshot_clipboard;
using qb::platform::ClipboardOwner;
using Kind = qb::platform::ClipboardOwner::Kind;

namespace {

// Writes the byte order mark FF FE and then each unit with its low byte first: U+4F60 becomes 60
// 4F. Characters outside the basic plane pass through as their two surrogates.
std::string utf16le(const std::u16string &text)
{
    std::string out = "\xFF\xFE";
    for (char16_t u : text) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

} // namespace

// Rows leave the trailing expectations at their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
TEST(ClipboardSnapshot, FromWhatTheOwnerOffered)
{
    // Formats follow the offered targets, not what could be read: HTML over the limit is still
    // listed, and so is the text of an excluded owner. Text derived from HTML is listed after
    // "html" when no text was offered, but blank offered text keeps its place in front. In the
    // long row the cut-off pair E4 BD turns into two U+FFFD, one per byte, which with the owner's
    // own makes three.
    const struct Case {
        const char *name;
        ClipboardOwner owner;
        std::vector<std::pair<std::string, std::string>> offer; ///< target, bytes ("" target without bytes is silent)
        std::vector<std::string> silent;
        // Expected; a capture unless `nothing` or `failure`.
        bool nothing = false;
        // Holds the expected message when the text is over the limit; at exactly kTextLimit bytes
        // it is still a capture, at one more it is this failure and no capture.
        std::optional<std::string> failure;
        std::string text;
        std::optional<std::string> html;
        std::vector<std::string> formats;
        std::optional<std::string> process;
        std::optional<std::string> title;
        bool excluded = false;
        std::optional<std::string> reason;
        bool hasRtf = false;
    } kCases[] = {
        {"plain text from xclip", {Kind::Other, "xclip", std::nullopt}, {{"UTF8_STRING", "hello"}}, {},
         false, {}, "hello", std::nullopt, {"text"}, "xclip", std::nullopt},
        {"STRING is Latin-1", {Kind::Other, "app", "Title"}, {{"STRING", "caf\xE9"}}, {}, false, {}, "caf\xC3\xA9",
         std::nullopt, {"text"}, "app", "Title"},
        {"text/plain before STRING", {Kind::Other, "app", std::nullopt}, {{"STRING", "x"}, {"text/plain", "other"}}, {}, false,
         {}, "other", std::nullopt, {"text"}, "app", std::nullopt},
        {"only html: tags stripped, html then text", {Kind::Other, "firefox", "Page"},
         {{"text/html", "<p>A &amp;lt; B</p>"}}, {}, false, {}, " A < B ", "<p>A &amp;lt; B</p>", {"html", "text"}, "firefox",
         "Page"},
        {"html as UTF-16 with its mark", {Kind::Other, "firefox", std::nullopt}, {{"text/html", utf16le(u"<b>\u4f60</b>")}}, {},
         false, {}, " \u4f60 ", "<b>\u4f60</b>", {"html", "text"}, "firefox", std::nullopt},
        {"bad bytes become U+FFFD", {Kind::Other, "x", std::nullopt}, {{"UTF8_STRING", "a\xFFz"}}, {}, false, {},
         "a\xEF\xBF\xBDz", std::nullopt, {"text"}, "x", std::nullopt},
        {"bad bytes amid long text, a U+FFFD of the owner's kept", {Kind::Other, "x", std::nullopt},
         {{"UTF8_STRING", std::string(100, 'a') + "\xEF\xBF\xBD\xE4\xBD" + std::string(100, 'b')}}, {}, false, {},
         std::string(100, 'a') + "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" + std::string(100, 'b'), std::nullopt, {"text"}, "x",
         std::nullopt},
        {"blank text gives way to the html's", {Kind::Other, "x", std::nullopt},
         {{"UTF8_STRING", " \u3000\n"}, {"text/html", "<p>x</p>"}}, {}, false, {}, " x ", "<p>x</p>", {"text", "html"}, "x",
         std::nullopt},
        {"only an image: nothing", {Kind::Other, "gimp", std::nullopt}, {{"image/png", "PNG"}}, {}, true},
        {"only rtf", {Kind::Other, "libreoffice", std::nullopt}, {{"text/rtf", "{\\rtf1}"}}, {}, false, {}, "", std::nullopt,
         {"rtf"}, "libreoffice", std::nullopt, false, std::nullopt, true},
        {"a password manager is excluded unread", {Kind::Other, "KeePassXC", "db"},
         {{"UTF8_STRING", "secret"}, {"x-kde-passwordManagerHint", "secret"}}, {}, false, {}, "", std::nullopt, {"text"},
         "KeePassXC", "db", true, qb::clipboard::kFromPasswordManager},
        {"a marker excludes", {Kind::Other, "tool", std::nullopt},
         {{"UTF8_STRING", "x"}, {"Clipboard Viewer Ignore", ""}}, {}, false, {}, "", std::nullopt, {"text"}, "tool",
         std::nullopt, true, qb::clipboard::kMarkedNotWatched},
        {"copied inside the program", {Kind::Own, std::nullopt, std::nullopt}, {{"UTF8_STRING", "mine"}}, {}, false, {},
         "mine", std::nullopt, {"text"}, "quillbook", "Quillbook"},
        {"no owner: the foreground window's title", {Kind::None, std::nullopt, "Terminal"}, {}, {}, true},
        {"a silent owner counts as absent", {Kind::Other, "hung", std::nullopt}, {}, {"UTF8_STRING"}, true},
        {"2 MiB exactly is a capture", {Kind::Other, "big", std::nullopt},
         {{"UTF8_STRING", std::string(qb::clipboard::kTextLimit, 'a')}}, {}, false, {},
         std::string(qb::clipboard::kTextLimit, 'a'), std::nullopt, {"text"}, "big", std::nullopt},
        {"one byte more is the failure", {Kind::Other, "big", std::nullopt},
         {{"UTF8_STRING", std::string(qb::clipboard::kTextLimit + 1, 'a')}}, {}, false, qb::clipboard::kTooLong},
        {"html over 8 MiB is unreadable", {Kind::Other, "big", std::nullopt},
         {{"UTF8_STRING", "t"}, {"text/html", std::string(qb::clipboard::kHtmlLimit + 1, 'h')}}, {}, false, {}, "t",
         std::nullopt, {"text", "html"}, "big", std::nullopt},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        qbtest::FakeClipboardSource source;
        source.who = c.owner;
        for (const auto &[target, bytes] : c.offer) {
            source.offered.push_back(target);
            source.bytes[target] = bytes;
        }
        // Gives the property the type STRING, whose bytes are Latin-1: E9 has to come out as C3
        // A9. The size check comes first because some rows offer nothing.
        if (c.offer.size() && c.offer[0].first == "STRING")
            source.types["STRING"] = "STRING";
        // These targets are offered but get no bytes, like an owner that announces a format and
        // then never delivers it.
        for (const auto &t : c.silent)
            source.offered.push_back(t);
        // The 1234 is the time of the capture and must come back unchanged in capturedAt.
        auto outcome = snapshot_clipboard(source, 1234, "quillbook");
        if (c.nothing) {
            EXPECT_TRUE(outcome.nothing());
            continue;
        }
        if (c.failure) {
            EXPECT_EQ(outcome.failure, c.failure);
            EXPECT_FALSE(outcome.capture);
            continue;
        }
        // Fatal, because the next line dereferences the capture.
        ASSERT_TRUE(outcome.capture);
        const ClipboardCapture &got = *outcome.capture;
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.html, c.html);
        EXPECT_EQ(got.formats, c.formats);
        EXPECT_EQ(got.sourceProcess, c.process);
        EXPECT_EQ(got.sourceTitle, c.title);
        EXPECT_EQ(got.excluded, c.excluded);
        EXPECT_EQ(got.reason, c.reason);
        EXPECT_EQ(got.hasRtf, c.hasRtf);
        EXPECT_EQ(got.capturedAt, 1234u);
        // The names of the owner and of the offered targets must be enough to exclude, so even the
        // hint's own value stays unread.
        if (c.excluded) {
            EXPECT_TRUE(source.reads.empty()) << "excluded content is never read";
        }
    }
}
#pragma GCC diagnostic pop

TEST(ClipboardSnapshot, RecordKeepsItsKeyOrder)
{
    ClipboardCapture c;
    c.text = "t";
    c.formats = {"text"};
    // Fields without a value are written as null rather than left out, so the record has the same
    // nine keys whatever was captured.
    EXPECT_EQ(qb::clipboard::toRecord(c).dump(),
              R"({"text":"t","html":null,"hasRtf":false,"formats":["text"],"sourceProcess":null,"sourceTitle":null,)"
              R"("excluded":false,"reason":null,"capturedAt":0})");
}

// recordJson has to produce, byte for byte, what dumping the toRecord object gives. The cases
// therefore aim at what a JSON writer must decide: escapes, null fields, large numbers and
// ill-formed UTF-8.
TEST(ClipboardSnapshot, RecordTextIsTheRecordsDump)
{
    // Built one character at a time because it begins with a zero byte, at which a string made
    // from a plain literal would end.
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
        controls += static_cast<char>(c);
    const auto capture = [](std::string text, std::optional<std::string> html, std::optional<std::string> title) {
        ClipboardCapture c;
        c.text = std::move(text);
        c.html = std::move(html);
        c.sourceTitle = std::move(title);
        return c;
    };
    ClipboardCapture full = capture("t", "<p>h</p>", "Title");
    full.hasRtf = true;
    full.formats = {"text", "html", "rtf", "image"};
    full.sourceProcess = "firefox-esr";
    full.excluded = true;
    full.reason = qb::clipboard::kMarkedNotWatched;
    // The largest unsigned 64-bit value fits neither a signed integer nor a double exactly, so it
    // shows whether the number is written as unsigned.
    full.capturedAt = UINT64_MAX;
    // The ill-formed titles differ in kind: FF never occurs in UTF-8, C3 is followed by "("
    // instead of a continuation byte, E4 BD and F0 9F are cut short, and ED A0 80 encodes a
    // surrogate.
    const struct Case {
        const char *name;
        ClipboardCapture capture;
    } kCases[] = {
        {"empty", {}},
        {"every field set", full},
        {"controls, quotes, backslash, slash, DEL", capture(controls + "\"\\/\x7F", "a\"b\\c", "\t")},
        {"CJK and an astral character stay as they are", capture("\u4f60\u597d \U0001F600", "<b>\u00e9</b>", "\u2028")},
        {"ill-formed bytes in a window title", capture("x", std::nullopt, "a\xFF b\xC3( c\xE4\xBD")},
        {"ill-formed bytes at the end", capture("y\xF0\x9F", std::nullopt, "\xED\xA0\x80")},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The arguments of dump ask for compact output, no ASCII escaping and U+FFFD for bad
        // bytes; with the default error handler it would throw on the ill-formed rows.
        EXPECT_EQ(qb::clipboard::recordJson(c.capture),
                  qb::clipboard::toRecord(c.capture).dump(-1, ' ', false, qb::ordered_json::error_handler_t::replace));
    }
}

TEST(ClipboardSnapshot, TagStripping)
{
    // In the head row, six tags before the "x" give six spaces: html, head and its end, style and
    // its end, body. The title inside the head adds none. In the entity row "&amp;" is replaced
    // before "&lt;", so "&amp;lt;" ends as "<", while "&apos;" is not among the five and stays.
    const struct Case {
        const char *name;
        const char *html;
        const char *text;
    } kCases[] = {
        {"tags become one space each", "<p>a</p><p>b</p>", " a  b "},
        {"the five entities in their order", "&amp;lt;&nbsp;&quot;&gt;&apos;", "< \">&apos;"},
        {"head, style and script contents go", "<html><head><title>T</title></head><style>p{}</style><body>x<script>y()</script></body>",
         "      x   "},
        {"an unclosed tag swallows the rest", "a<b", "a"},
        {"letter case of the skipped tags", "<SCRIPT>no</Script>ok", "  ok"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qb::clipboard::strip_html_tags(c.html), c.text);
    }
}

TEST(ClipboardSnapshot, SourceNamesAndPasswordManagers)
{
    // Only the last extension is removed, a leading dot belongs to the name, and a path ending in
    // a slash has no stem.
    EXPECT_EQ(qb::platform::fileStem("/usr/bin/my.tool.bin"), "my.tool");
    EXPECT_EQ(qb::platform::fileStem("/opt/x/.hidden"), ".hidden");
    EXPECT_EQ(qb::platform::fileStem("/usr/bin/"), std::nullopt);
    EXPECT_TRUE(qb::clipboard::is_password_manager(std::string("KeePassXC")));
    EXPECT_TRUE(qb::clipboard::is_password_manager(std::string("bitwarden-desktop")));
    // An owner whose process name is unknown does not count as a password manager.
    EXPECT_FALSE(qb::clipboard::is_password_manager(std::nullopt));
    EXPECT_FALSE(qb::clipboard::is_password_manager(std::string("kate")));
    EXPECT_TRUE(qb::platform::inOwnProcessTree(static_cast<long>(getpid())));
    EXPECT_FALSE(qb::platform::inOwnProcessTree(1));
}
