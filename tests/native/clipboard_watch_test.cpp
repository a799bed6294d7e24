/*
 * Checks how a clipboard capture is judged (dropped, reported, or reported with a prompt), where
 * the toast is placed, and how the watcher reacts to changes. The first tests are tables of cases
 * passed straight to the functions under test, with SCOPED_TRACE naming the row that failed. The
 * last test runs a watcher against the fake clipboard, so it depends on real time and on the
 * process-wide watch switch, which it leaves off.
 */
#include "clipboard/capture_toast.h"
#include "clipboard/watch_rules.h"
#include "clipboard/watcher.h"
#include "fake_clipboard.h"

#include <gtest/gtest.h>

#include <thread>

using qb::clipboard::ClipboardCapture;
using qb::clipboard::WatchDecision;

namespace {

// The defaults describe a plain editor with no window title, so a row names a source just where
// the source affects the decision.
ClipboardCapture capture(std::string text, std::optional<std::string> process = "gedit", std::optional<std::string> title = std::nullopt)
{
    ClipboardCapture c;
    c.text = std::move(text);
    c.formats = {"text"};
    c.sourceProcess = std::move(process);
    c.sourceTitle = std::move(title);
    return c;
}

// Both samples (26 and 32 characters) are longer than the table's limit of 20, so the length
// filter cannot decide their rows.
const std::string kMarkdown = "# Answer\n\n```js\nlet a\n```\n";
const std::string kBoldOnly = "Here is one **important** point.";

} // namespace

TEST(ClipboardWatchRules, Decisions)
{
    const struct Case {
        const char *name;
        ClipboardCapture capture;
        bool mainActive;
        std::uint64_t minChars;
        WatchDecision expected;
        // Whether the rules must call the main-window callback. Drops and too-short text are
        // settled without it, while code and weak Markdown still ask although they end as plain
        // events.
        bool asksMainActive;
    } kCases[] = {
        {"Markdown from any program, main hidden", capture(kMarkdown), false, 20, WatchDecision::PromptThenEvent, true},
        {"Markdown with the main window in front", capture(kMarkdown), true, 20, WatchDecision::Event, true},
        {"score 1 from an AI window title", capture(kBoldOnly, "chrome", "ChatGPT - Chrome"), false, 20,
         WatchDecision::PromptThenEvent, true},
        {"score 1 from a text editor", capture(kBoldOnly), false, 20, WatchDecision::Event, true},
        {"too short: event only, main not asked", capture("# Short **x**"), false, 20, WatchDecision::Event, false},
        {"no length filter at 0", capture("# Short **x**"), false, 0, WatchDecision::PromptThenEvent, true},
        {"copied inside the program", capture(kMarkdown, "QuillBook"), false, 20, WatchDecision::Drop, false},
        {"blank text", capture(" \n\t\u3000"), false, 0, WatchDecision::Drop, false},
        {"code is never prompted", capture("int a = 1;\nint b = 2;\n# heading here\n"), false, 0, WatchDecision::Event, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        // The row's "QuillBook" must match "quillbook" here, so the process comparison ignores
        // case. The callback borrows loop locals, so the rules must not outlive the iteration.
        qb::clipboard::WatchRules rules{"quillbook", c.minChars, [&] {
                                            asked = true;
                                            return c.mainActive;
                                        }};
        EXPECT_EQ(qb::clipboard::evaluate_watched_capture(c.capture, rules), c.expected);
        EXPECT_EQ(asked, c.asksMainActive);
    }
    // This text would prompt with the main window hidden and no length limit, so the excluded flag
    // alone explains the drop.
    ClipboardCapture excluded = capture(kMarkdown);
    excluded.excluded = true;
    EXPECT_EQ(qb::clipboard::evaluate_watched_capture(excluded, {"quillbook", 0, [] { return false; }}), WatchDecision::Drop);
}

TEST(ClipboardWatchRules, Signals)
{
    using V = std::vector<std::string_view>;
    const struct Case {
        const char *name;
        std::string text;
        V found;
    } kCases[] = {
        {"a task item", "- [ ] buy milk", V{"list", "task"}},
        {"two spaces after the dash: list only", "-  [ ] buy milk", V{"list"}},
        {"a numbered task", "1.  [x] done", V{"list", "task"}},
        {"a table", "| a | b |\n|---|---|", V{"table"}},
        {"a colon leaves too few dashes", "| a | b |\n| :-- | --- |", V{}},
        {"front matter closed beyond line 400", "---\n" + std::string(498, '\n') + "---\n", V{"horizontal rule"}},
        {"front matter", "---\ntitle: x\n---\n", V{"front matter", "horizontal rule"}},
        {"indented heading, fence with tildes, quote", "  ## Title\n~~~\n> quoted", V{"heading", "fence", "quote"}},
        {"a spaced rule is a bullet as well", "* * *", V{"list", "horizontal rule"}},
        {"link and bold anywhere", "see ](x) and __y", V{"link", "bold"}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qb::clipboard::markdown_signals(c.text), c.found);
    }
}

TEST(ClipboardWatchRules, CodeLines)
{
    // Cmdlet names are matched by case in both halves: "Get-ChildItem" is code, "get-childitem"
    // and "Get-item" are not. "classic rock" guards against taking a keyword's first letters for
    // the keyword.
    const struct Case {
        const char *line;
        bool code;
    } kCases[] = {
        {"Get-ChildItem -Recurse", true}, {"PS C:\\> dir", true},  {"get-childitem", false}, {"Get-item", false},
        {"x = 1", true},                   {"#include<stdio.h>", true}, {"classic rock", false}, {"λ ls", true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(qb::clipboard::is_code_line(c.line), c.code);
    }
    // Here both lines are code; in the next text one line of three is, which is too few.
    EXPECT_TRUE(qb::clipboard::looks_like_code("a;\nb = 2"));
    EXPECT_FALSE(qb::clipboard::looks_like_code("one = two\nplain words\nmore words"));
}

TEST(CaptureToastPosition, CentredAtTheTopInPhysicalPixels)
{
    // At scale 1.5 on the left monitor, x is -2880 + (2880 - 510) / 2 = -1695 and y is 24 * 1.5 =
    // 36. Going back to logical, just the offset inside the monitor is divided: -2880 + 1185 / 1.5
    // = -2090. A window wider than its monitor is held at the left edge, 100 rather than 30.
    const struct Case {
        const char *name;
        QRect monitor;
        double scale;
        QSize outer;
        QPoint physical;
        QPoint logical;
    } kCases[] = {
        {"one monitor", {0, 0, 1280, 800}, 1.0, {340, 38}, {470, 24}, {470, 24}},
        {"a monitor to the left", {-1920, 0, 1920, 1080}, 1.0, {340, 38}, {-1130, 24}, {-1130, 24}},
        {"scale 1.5", {0, 0, 2880, 1620}, 1.5, {510, 57}, {1185, 36}, {790, 24}},
        {"scale 1.5 to the left", {-2880, 0, 2880, 1620}, 1.5, {510, 57}, {-1695, 36}, {-2090, 24}},
        {"narrower than the window", {100, 50, 200, 600}, 1.0, {340, 38}, {100, 74}, {100, 74}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const QPoint p = qb::clipboard::toastPosition(c.monitor, c.scale, c.outer);
        EXPECT_EQ(p, c.physical);
        EXPECT_EQ(qb::clipboard::physicalToLogical(p, c.monitor, c.scale), c.logical);
    }
}

TEST(ClipboardWatcher, TakesNoteWhileOffAndRightAfterSwitchingOn)
{
    qbtest::FakeClipboard clipboard;
    clipboard.source.offered = {"UTF8_STRING"};
    clipboard.source.bytes["UTF8_STRING"] = "copied text";
    // Atomic because the handler may run on another thread than the one reading the count.
    std::atomic<int> handled{0};
    qb::clipboard::set_clipboard_watch(false);
    {
        qb::clipboard::ClipboardWatcher watcher(
            clipboard, [&](const qb::clipboard::SnapshotOutcome &) { ++handled; },
            {std::chrono::milliseconds(10), std::chrono::milliseconds(1)});
        ASSERT_TRUE(watcher.start());
        // Eight times the longer of the two delays given to the watcher, so a change has time to
        // arrive, and an unwanted one has time to show itself.
        const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(80)); };
        clipboard.seq = 1; // copied while watching is off
        settle();
        // The watcher must have noted sequence 1 while off. Otherwise it would look new now, and
        // text copied before the user switched watching on would be offered.
        qb::clipboard::set_clipboard_watch(true);
        settle();
        EXPECT_EQ(handled.load(), 0) << "nothing copied before is offered";
        clipboard.seq = 2;
        settle();
        EXPECT_EQ(handled.load(), 1);
        settle();
        EXPECT_EQ(handled.load(), 1) << "one change, one snapshot";
        // The switch is shared by the whole process, so leaving it on would carry over into later
        // tests.
        qb::clipboard::set_clipboard_watch(false);
    }
    EXPECT_FALSE(qb::clipboard::CLIPBOARD_WATCH_ENABLED.load());
}
