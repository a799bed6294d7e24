/*
 * Follows a command call from its name and JSON arguments to its reply. ArgReader decodes the
 * arguments, and the Dispatcher looks the name up in an application table and a framework table.
 * Framework commands must first pass a permission check on the window label and origin, while
 * application commands run without one. Refusals, unknown names and exceptions all come back as
 * failed replies with a text. The calls are answered before dispatch returns, so the tests read
 * the result straight away without an event loop.
 */
#include "lib/command_table.h"
#include "lib/dispatcher.h"
#include "lib/origin.h"
#include "lib/permissions.h"
#include "lib/app_context.h"

#include <gtest/gtest.h>

namespace {

using qb::json;

struct Answer {
    bool answered = false;
    bool ok = false;
    std::string text;
};

// The default label and origin are those of the main window on the application's own pages, so a
// test names a caller just where permissions matter. The reply writes through a reference, so the
// Answer must outlive the call. A second reply on the same Answer fails the test.
qb::CommandCall makeCall(const std::string &name, json args, Answer &answer, QString label = "main",
                         QString origin = qb::appOrigin())
{
    qb::Reply reply([&answer](bool ok, const std::string &text) {
        EXPECT_FALSE(answer.answered) << "answered twice";
        answer = {true, ok, text};
    });
    return qb::CommandCall{name, std::move(args), qb::CallContext{std::move(label), std::move(origin), {}, {}}, reply};
}

TEST(ArgDecoding, RefusalsNameKeyCommandAndReason)
{
    const struct Case {
        const char *name;
        // The key is "enabled" even in the port and text rows, because the expected messages quote
        // it. Extra keys are ignored.
        json args;
        const char *kind; // text, bool, u16
        // Empty means the value is accepted. For u16, 65535 passes and 70000 is out of range;
        // 8080.0 passes as a whole number, while 1.5 is refused for its type rather than its
        // value.
        std::optional<std::string> refusal;
    } kCases[] = {
        {"missing key", json::object(), "bool", "invalid args `enabled` for command `cmd`: command cmd missing required key enabled"},
        {"text for boolean", {{"enabled", "true"}}, "bool", "invalid args `enabled` for command `cmd`: invalid type: string \"true\", expected a boolean"},
        {"null for boolean", {{"enabled", nullptr}}, "bool", "invalid args `enabled` for command `cmd`: invalid type: null, expected a boolean"},
        {"boolean accepted", {{"enabled", false}, {"extra", 1}}, "bool", std::nullopt},
        {"port above range", {{"enabled", 70000}}, "u16", "invalid args `enabled` for command `cmd`: invalid value: integer `70000`, expected u16"},
        {"negative port", {{"enabled", -1}}, "u16", "invalid args `enabled` for command `cmd`: invalid value: integer `-1`, expected u16"},
        {"fractional port", {{"enabled", 1.5}}, "u16", "invalid args `enabled` for command `cmd`: invalid type: floating point `1.5`, expected u16"},
        {"whole float port", {{"enabled", 8080.0}}, "u16", std::nullopt},
        {"highest port", {{"enabled", 65535}}, "u16", std::nullopt},
        {"number for text", {{"enabled", 5}}, "text", "invalid args `enabled` for command `cmd`: invalid type: integer `5`, expected a string"},
        {"list for text", {{"enabled", json::array()}}, "text", "invalid args `enabled` for command `cmd`: invalid type: a sequence, expected a string"},
        {"arguments not an object", json::array(), "text", "invalid args `enabled` for command `cmd`: the arguments are a sequence, expected a map"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        qb::ArgReader r("cmd", c.args);
        // Copied into a std::string so that the comparisons below compare text and not pointers.
        const std::string kind = c.kind;
        if (kind == "bool")
            (void)r.boolean("enabled");
        else if (kind == "u16")
            (void)r.u16("enabled");
        else
            (void)r.text("enabled");
        if (c.refusal)
            EXPECT_EQ(r.error(), *c.refusal);
        else
            EXPECT_TRUE(r.ok()) << r.error();
    }
}

TEST(ArgDecoding, FirstRefusalStopsLaterReads)
{
    // "token" is missing as well, but the reader keeps its first refusal, so the error must still
    // name `port`.
    qb::ArgReader r("start_mcp_server", {{"port", "x"}});
    EXPECT_FALSE(r.u16("port").has_value());
    EXPECT_FALSE(r.text("token").has_value());
    EXPECT_NE(r.error().find("`port`"), std::string::npos);
}

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.add("set_close_to_tray", [this](const qb::CommandCall &c) {
            qb::ArgReader r(c.name, c.args);
            auto enabled = r.boolean("enabled");
            // Has to come before the dereference below: after a refusal the optional is empty and
            // reading it would be undefined.
            if (!r.ok())
                return c.reply.fail(r.error());
            flag = *enabled;
            c.reply.ok();
        });
        app.add("throws", [](const qb::CommandCall &) { throw std::runtime_error("boom"); });
        // The single framework command registered. Other framework names in the tests have no
        // body, which shows whether permission or lookup answers first.
        framework.add("plugin:dialog|open", [](const qb::CommandCall &c) { c.reply.ok("opened"); });
    }

    // Declared before the dispatcher, which takes their addresses, so they are built earlier and
    // destroyed later. The commands that SetUp adds afterwards are still found through those
    // pointers.
    qb::PermissionTable permissions = qb::defaultPermissions();
    qb::CommandTable app;
    qb::CommandTable framework;
    qb::Dispatcher dispatcher{&permissions, &app, &framework};
    // Starts as true, so a change to false proves that the command's body ran.
    bool flag = true;
};

TEST_F(DispatcherTest, ExactNamesOnly)
{
    const struct Case {
        const char *name;
        std::string command;
        bool found;
    } kCases[] = {
        {"exact", "set_close_to_tray", true},
        {"upper case", "Set_close_to_tray", false},
        {"trailing blank", "set_close_to_tray ", false},
        {"hyphen", "set-close-to-tray", false},
        {"prefix", "set_close", false},
        {"empty", "", false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Answer a;
        dispatcher.dispatch(makeCall(c.command, {{"enabled", false}}, a));
        ASSERT_TRUE(a.answered);
        if (c.found) {
            EXPECT_TRUE(a.ok);
        } else {
            EXPECT_FALSE(a.ok);
            // The name is echoed unchanged, so the row with a trailing blank expects two spaces
            // before "not found".
            EXPECT_EQ(a.text, "Command " + c.command + " not found");
        }
    }
}

TEST_F(DispatcherTest, RefusedArgumentsRunNothing)
{
    Answer a;
    // The text "false" is not converted to a boolean, so the body must stop before it touches the
    // flag.
    dispatcher.dispatch(makeCall("set_close_to_tray", {{"enabled", "false"}}, a));
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(flag) << "the body ran";
    // A separate Answer, because reusing the first would count as answering twice.
    Answer b;
    dispatcher.dispatch(makeCall("set_close_to_tray", {{"enabled", false}, {"other", 1}}, b));
    EXPECT_TRUE(b.ok);
    EXPECT_FALSE(flag);
}

TEST_F(DispatcherTest, ThrowingBodyAnswersItsText)
{
    Answer a;
    // The dispatcher has to catch the exception and reply with its what() text; if it escaped, the
    // caller would get no reply.
    dispatcher.dispatch(makeCall("throws", json::object(), a));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "boom");
}

TEST_F(DispatcherTest, FrameworkCommandsGoThroughTheGrant)
{
    const struct Case {
        const char *name;
        std::string command;
        QString label;
        QString origin;
        // Permission is checked before lookup: set_title has no body here either, yet its refusal
        // speaks of the ACL. Just the granted dialog|save gets as far as "not found".
        std::string expected; // "ok" or the refusal
    } kCases[] = {
        {"granted dialog", "plugin:dialog|open", "main", qb::appOrigin(), "ok"},
        {"capture prompt too", "plugin:dialog|open", "capture-toast", qb::appOrigin(), "ok"},
        {"window title refused", "plugin:window|set_title", "main", qb::appOrigin(), "Command plugin:window|set_title not allowed by ACL"},
        {"opener refused", "plugin:opener|open_url", "main", qb::appOrigin(), "Command plugin:opener|open_url not allowed by ACL"},
        {"shortcut refused", "plugin:global-shortcut|register", "main", qb::appOrigin(), "Command plugin:global-shortcut|register not allowed by ACL"},
        {"unknown window", "plugin:dialog|open", "other", qb::appOrigin(), "Command plugin:dialog|open not allowed by ACL"},
        {"remote origin", "plugin:dialog|open", "main", "https://example.com", "Command plugin:dialog|open not allowed by ACL"},
        {"granted but absent", "plugin:dialog|save", "main", qb::appOrigin(), "Command plugin:dialog|save not found"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Answer a;
        dispatcher.dispatch(makeCall(c.command, json::object(), a, c.label, c.origin));
        ASSERT_TRUE(a.answered);
        if (c.expected == "ok")
            EXPECT_TRUE(a.ok) << a.text;
        else
            EXPECT_EQ(a.text, c.expected);
    }
}

TEST_F(DispatcherTest, ApplicationCommandsNeedNoGrant)
{
    Answer a;
    // The toast window may call this command although no grant is set up for it in the test.
    dispatcher.dispatch(makeCall("set_close_to_tray", {{"enabled", true}}, a, "capture-toast"));
    EXPECT_TRUE(a.ok);
    Answer b;
    // Unlike dispatch, invoke_dispatch reports an unknown name by returning false and sends no
    // reply, so the caller can still give the one answer.
    EXPECT_FALSE(dispatcher.invoke_dispatch(makeCall("nope", json::object(), b)));
    EXPECT_FALSE(b.answered) << "invoke_dispatch must leave unknown names to the bridge";
}

TEST(Permissions, LabelPatterns)
{
    // A pattern has to cover the whole label, so "main" does not match "main2". The star is a
    // wildcard, but a dot is an ordinary character, unlike in a regular expression.
    EXPECT_TRUE(qb::labelMatches("main", "main"));
    EXPECT_FALSE(qb::labelMatches("main", "main2"));
    EXPECT_TRUE(qb::labelMatches("capture-*", "capture-toast"));
    EXPECT_FALSE(qb::labelMatches("ma.n", "main"));
    EXPECT_TRUE(qb::labelMatches("*", "anything"));
}

} // namespace
