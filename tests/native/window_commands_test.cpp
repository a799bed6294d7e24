/*
 * Looks up commands by name in a CommandTable and runs their bodies against a WindowControl and a
 * fake desktop, checking both the answer and what changed. The fixture registers the commands
 * afresh for a test and resets the two process-wide flags, which outlive it; call() turns one
 * command into an Answer for the test to compare. A success carries JSON text, such as null or
 * true, while a refusal carries plain error text, so how to read the text depends on ok.
 */
#include "lib/app_flags.h"
#include "lib/command_table.h"
#include "lib/window_commands.h"
#include "lib/window_control.h"

#include "fake_desktop.h"
#include "qt_app.h"

#include <gtest/gtest.h>

namespace {

using qb::json;

struct Answer {
    // Counts replies, so that a missing answer (0) and a double one (2) both fail the check in
    // call().
    int count = 0;
    bool ok = false;
    std::string text;
};

class WindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qbtest::ensureApp();
        qb::QUIT_REQUESTED.store(false);
        qb::CLOSE_TO_TRAY.store(true);
        qb::registerWindowCommands(table, control, desktop);
    }
    void TearDown() override
    {
        // close_app leaves the quit flag set, so both flags are put back for whatever test runs
        // next in this process.
        qb::QUIT_REQUESTED.store(false);
        qb::CLOSE_TO_TRAY.store(true);
    }

    Answer call(const std::string &name, json args = json::object())
    {
        Answer a;
        const auto *entry = table.find(name);
        // An ASSERT needs a void function, so an unknown name is reported here and the default
        // Answer, with ok false, goes back instead of following a null entry.
        EXPECT_NE(entry, nullptr) << name;
        if (!entry)
            return a;
        // The lambda writes to the local a by reference, so a reply has to come before call()
        // returns; the count check below holds commands to that.
        qb::Reply reply([&a](bool ok, const std::string &text) {
            ++a.count;
            a.ok = ok;
            a.text = text;
        });
        entry->body(qb::CommandCall{name, std::move(args), {}, reply});
        EXPECT_EQ(a.count, 1) << name << " answers once, before it returns";
        return a;
    }

    qbtest::FakeDesktop desktop;
    // Takes the address of desktop, which is therefore declared first and destroyed last; the
    // event callback returns true, like a page that listens.
    qb::WindowControl control{[](const std::string &, const json &) { return true; }, &desktop};
    qb::CommandTable table;
};

TEST_F(WindowCommandsTest, SetCloseToTray)
{
    const struct Case {
        const char *name;
        json args;
        bool refused;
        bool flagAfter;
    } kCases[] = {
        {"off", {{"enabled", false}}, false, false},
        {"text instead of a boolean keeps the flag", {{"enabled", "true"}}, true, false},
        {"missing key keeps the flag", json::object(), true, false},
        {"on, extra keys ignored", {{"enabled", true}, {"other", 1}}, false, true},
    };
    // The cases share the flag and build on one another: the first turns it from true to false, so
    // the refused text "true" must leave it false, where a lenient conversion would show up as
    // true.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const Answer a = call("set_close_to_tray", c.args);
        EXPECT_EQ(a.ok, !c.refused) << a.text;
        if (!c.refused) {
            EXPECT_EQ(a.text, "null");
        }
        EXPECT_EQ(qb::CLOSE_TO_TRAY.load(), c.flagAfter);
    }
}

TEST_F(WindowCommandsTest, AppPathNeverFails)
{
    const struct Case {
        const char *name;
        std::optional<std::string> executable;
        json answer;
    } kCases[] = {
        {"the executable", std::string("/opt/quillbook/quillbook"), "/opt/quillbook/quillbook"},
        {"unknown: empty text", std::nullopt, ""},
        {"bytes that are not UTF-8 are replaced", std::string("/opt/caf\xe9/q"), "/opt/caf\xef\xbf\xbd/q"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        desktop.executable = c.executable;
        const Answer a = call("app_path");
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(json::parse(a.text), c.answer);
    }
}

TEST_F(WindowCommandsTest, Autostart)
{
    desktop.autostart = true;
    EXPECT_EQ(call("autostart_status").text, "true");
    desktop.statusFailure = "Permission denied (os error 13)";
    const Answer failed = call("autostart_status");
    EXPECT_TRUE(failed.ok);
    EXPECT_EQ(failed.text, "false") << "a failure answers false";
    desktop.statusFailure.reset();

    EXPECT_TRUE(call("set_autostart", {{"enabled", false}, {"extra", "x"}}).ok);
    EXPECT_FALSE(desktop.autostart);
    EXPECT_FALSE(call("set_autostart", {{"enabled", "yes"}}).ok);
    EXPECT_EQ(desktop.setCalls, 1) << "a refused call runs nothing";

    desktop.setFailure = "Read-only file system (os error 30)";
    const Answer a = call("set_autostart", {{"enabled", true}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "Read-only file system (os error 30)");
}

TEST_F(WindowCommandsTest, WindowCommandsWithoutAMainWindow)
{
    const Answer hidden = call("hide_app");
    EXPECT_FALSE(hidden.ok);
    EXPECT_EQ(hidden.text, "main window not found");
    const Answer closed = call("close_app");
    EXPECT_FALSE(closed.ok);
    EXPECT_EQ(closed.text, "main window not found");
    EXPECT_TRUE(qb::QUIT_REQUESTED.load()) << "quitting is decided before the window is looked up";
}

TEST_F(WindowCommandsTest, WindowCommandsWithAMainWindow)
{
    QWidget window;
    window.setAttribute(Qt::WA_QuitOnClose, false);
    control.setMainWindow(&window);
    window.show();
    bool tray = false;
    control.setTrayProbe([&] { return tray; });
    const Answer stranded = call("hide_app");
    EXPECT_FALSE(stranded.ok);
    EXPECT_EQ(stranded.text, "no tray icon: a hidden window could not be brought back");
    EXPECT_TRUE(window.isVisible());
    // The probe captured tray by reference, so flipping it here takes the same command from
    // refused to done.
    tray = true;
    EXPECT_EQ(call("hide_app").text, "null");
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(qb::QUIT_REQUESTED.load());

    // A page that stopped its quit: the fallback stands down and the window comes back.
    control.request_quit();
    ASSERT_TRUE(control.quitPending());
    EXPECT_EQ(call("cancel_quit").text, "null");
    EXPECT_FALSE(control.quitPending());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(qb::QUIT_REQUESTED.load());

    EXPECT_EQ(call("close_app").text, "null");
    EXPECT_TRUE(qb::QUIT_REQUESTED.load());
    // The widget itself is still alive here; null means the control no longer refers to it.
    EXPECT_EQ(control.mainWindow(), nullptr);
}

} // namespace
