/*
 * Runs the command line's entry point in-process against a scripted relay and a recording system,
 * then compares exit code, both streams, the requests the relay received and the programs started.
 * The usual path is that a temporary HOME's mcp.json names the relay's port, runCli executes one
 * command, and the test reads back what relay and system recorded. Messages are mostly compared
 * whole, so a changed word or line end fails here. Most tests are tables whose rows each get a
 * fresh FakeSystem, because its streams and start list accumulate.
 */
#include "cli/cli.h"
#include "cli/texts.h"

#include "cli_fake_relay.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using qbtest::FakeRelay;
using qbtest::FakeSystem;
using qbtest::InputPipe;
using qbtest::TemporaryHome;
namespace texts = qb::cli::texts;
using Args = std::vector<std::string>;

// The closing delimiter stands on its own line, so the final newline is part of the expected
// output. Keys are in sorted order, "args" before "command", and the path is FakeSystem's default
// executable.
constexpr char kClaudeForm[] = R"({
  "mcpServers": {
    "quillbook": {
      "args": [
        "mcp"
      ],
      "command": "/opt/quillbook/bin/quillbook"
    }
  }
}
)";

constexpr char kVscodeForm[] = R"({
  "servers": {
    "quillbook": {
      "args": [
        "mcp"
      ],
      "command": "/opt/quillbook/bin/quillbook",
      "type": "stdio"
    }
  }
}
)";

// This form puts the program and its argument into one "command" array and nests the entry one
// level deeper, under "mcp" and "servers".
constexpr char kOpencodeForm[] = R"({
  "$schema": "https://opencode.ai/config.json",
  "mcp": {
    "servers": {
      "quillbook": {
        "command": [
          "/opt/quillbook/bin/quillbook",
          "mcp"
        ],
        "type": "local"
      }
    }
  }
}
)";

// Holds copies of the streams, so a result stays valid whatever the FakeSystem does afterwards.
struct CliRun {
    qb::cli::CliOutcome outcome;
    std::string out;
    std::string err;
};

// With the default empty input the command sees end of file at once, so one that reads stdin
// cannot hang. The streams are copied whole: a second run on the same system would also return the
// first run's output.
CliRun runCli(FakeSystem &system, const Args &args, const std::string &input = {})
{
    // Has to live until run_cli returns, since its destructor closes the descriptor the command
    // reads from.
    InputPipe in(input);
    auto io = system.io(in.fd());
    const auto outcome = qb::cli::run_cli(args, io);
    return {outcome, system.out.str(), system.err.str()};
}

TEST(CliDispatch, OnlyTheSubcommandsAreHandled)
{
    // The first element of args is the program name; the word right after it decides. That is why
    // "--hidden version" is not handled although "version" is a subcommand.
    const struct Case {
        const char *name;
        Args args;
        bool handled;
    } kCases[] = {
        {"no argument", {"quillbook"}, false},
        {"hidden flag", {"quillbook", "--hidden"}, false},
        {"a file", {"quillbook", "/tmp/a.md"}, false},
        {"Help in capitals", {"quillbook", "Help"}, false},
        {"-v", {"quillbook", "-v"}, false},
        {"subcommand as second argument", {"quillbook", "--hidden", "version"}, false},
        {"help", {"quillbook", "help"}, true},
        {"-h", {"quillbook", "-h"}, true},
        {"--version", {"quillbook", "--version"}, true},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        const CliRun r = runCli(system, c.args);
        EXPECT_EQ(r.outcome.handled, c.handled);
        // A command line that is not handled must leave both streams untouched; joining them
        // checks the two with one comparison.
        if (!c.handled) {
            EXPECT_EQ(r.out + r.err, "");
        }
    }
}

TEST(CliDispatch, HelpAndVersion)
{
    FakeSystem help;
    const CliRun h = runCli(help, {"quillbook", "--help"});
    EXPECT_EQ(h.out, qb::cli::helpText());
    // The comparison above would hold for any help text, even an empty one. The line count pins
    // the text itself and has to change along with it.
    EXPECT_EQ(std::count(h.out.begin(), h.out.end(), '\n'), 13);
    FakeSystem version;
    EXPECT_EQ(runCli(version, {"quillbook", "version"}).out, "Quillbook 1.3.10\n");
}

TEST(CliConfig, EveryClientForm)
{
    TemporaryHome home;
    // The test starts no relay on this port, so the expected address has to come from the port and
    // token in mcp.json.
    home.pointAt(47124, "0123456789abcdef0123456789abcdef");
    const std::string url = "{\n  \"url\": \"http://127.0.0.1:47124/mcp/0123456789abcdef0123456789abcdef\"\n}\n";
    const struct Case {
        const char *client; // nullptr: no client named
        // Several names share one form: "mcpServers" gives the same as "claude", "copilot" as
        // "vscode", "http" as "url" and "cmd" as "command". The command form is a plain line with
        // the path in quotes, not JSON.
        std::string out;
    } kCases[] = {
        {nullptr, kClaudeForm},  {"claude", kClaudeForm},   {"cursor", kClaudeForm},  {"cline", kClaudeForm},
        {"roo", kClaudeForm},    {"continue", kClaudeForm}, {"windsurf", kClaudeForm}, {"mcpServers", kClaudeForm},
        {"vscode", kVscodeForm}, {"copilot", kVscodeForm},  {"opencode", kOpencodeForm}, {"url", url},
        {"http", url},           {"cmd", "\"/opt/quillbook/bin/quillbook\" mcp\n"},
        {"command", "\"/opt/quillbook/bin/quillbook\" mcp\n"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.client ? c.client : "(none)");
        // Both spellings must behave alike, so the 15 rows make 30 runs.
        for (const char *word : {"config", "--print-config"}) {
            FakeSystem system;
            Args args{"quillbook", word};
            // A row without a client leaves just two words in args, which tests the default form.
            if (c.client)
                args.push_back(c.client);
            const CliRun r = runCli(system, args);
            EXPECT_TRUE(r.outcome.handled);
            EXPECT_EQ(r.outcome.exitCode, 0);
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(CliConfig, Refusals)
{
    TemporaryHome home; // no mcp.json in it
    // The list in the message leaves out the accepted aliases mcpServers, copilot, http and cmd.
    // The first line repeats the name as it was typed, since matching is case-sensitive.
    const std::string twoLines = "不认识的客户端：Claude\n"
                                 "可用：opencode | vscode | claude | cursor | cline | roo | continue | windsurf | url | command\n";
    const struct Case {
        const char *name;
        Args args;
        bool ownPathKnown;
        std::string err;
    } kCases[] = {
        {"client name in capitals", {"quillbook", "config", "Claude"}, true, twoLines},
        {"url without mcp.json", {"quillbook", "config", "url"}, true,
         texts::endpointUnreadable(home.discoveryFile(), "No such file or directory (os error 2)") + "\n"},
        {"own path unknown", {"quillbook", "config"}, false, texts::kNoOwnPath + "\n"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        // Without a value, FakeSystem's executablePath returns an error in place of a path.
        if (!c.ownPathKnown)
            system.executable.reset();
        const CliRun r = runCli(system, c.args);
        EXPECT_EQ(r.outcome.exitCode, 1);
        // A refusal writes nothing to stdout, so a caller that redirects the config into a file
        // gets no partial text.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// The single byte FF is not valid UTF-8 and comes out as U+FFFD, the three bytes EF BF BD, while
// the rest of the path is unchanged.
TEST(CliConfig, APathThatIsNotUtf8IsReplaced)
{
    FakeSystem system;
    system.executable = std::string("/opt/q\xff/quillbook");
    const CliRun r = runCli(system, {"quillbook", "config", "cmd"});
    EXPECT_EQ(r.out, "\"/opt/q\xef\xbf\xbd/quillbook\" mcp\n");
}

// ---- ingest -----------------------------------------------------------------------------------

class CliIngest : public ::testing::Test {
protected:
    // The relay listens as soon as its constructor returns, so its port is already known when
    // mcp.json is written.
    void SetUp() override { home.pointAt(relay.port()); }

    /// The arguments of the one create_document call the relay saw.
    qb::json sentArguments()
    {
        // Uses EXPECT with an early return because gtest's fatal ASSERT macros work only in
        // functions returning void. The null result then makes the caller's comparison fail
        // instead of indexing an empty vector.
        const auto requests = relay.requests();
        EXPECT_EQ(requests.size(), 1u);
        if (requests.empty())
            return nullptr;
        const auto request = qb::json::parse(requests[0].body);
        EXPECT_EQ(request.at("method"), "tools/call");
        EXPECT_EQ(request.at("params").at("name"), "create_document");
        return request.at("params").at("arguments");
    }

    TemporaryHome home;
    // The tool's text is itself several lines of JSON. toolResult escapes it into one string, and
    // the command must print it unescaped.
    std::string answer = qbtest::httpResponse(200, qbtest::toolResult("{\n  \"id\": \"doc-7\"\n}"));
    // The handler reads `answer` on the relay's thread at the time of each request, so a test may
    // replace it between runs but not during one. Declared after `answer`, the relay is destroyed
    // first, and its thread has ended before the string goes away.
    FakeRelay relay{[this](const std::string &) { return answer; }};
    FakeSystem system;
};

TEST_F(CliIngest, FromStandardInput)
{
    const CliRun r = runCli(system, {"quillbook", "ingest", "--stdin", "--title", "Notes"}, "# Hi\n\n  text  \n");
    EXPECT_EQ(r.outcome.exitCode, 0) << r.err;
    // The tool's text arrives without a final newline; the command adds one.
    EXPECT_EQ(r.out, "{\n  \"id\": \"doc-7\"\n}\n");
    EXPECT_EQ(r.err, "");
    // The exact request, compact and with sorted keys, and the text untrimmed.
    const auto requests = relay.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"id":1,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":)"
                                R"({"name":"Notes","text":"# Hi\n\n  text  \n"},"name":"create_document"}})");
    // "tok" is pointAt's default token; it forms the last part of the request path.
    EXPECT_TRUE(requests[0].head.starts_with("POST /mcp/tok HTTP/1.1\r\nHost: 127.0.0.1:" +
                                             std::to_string(relay.port()) + "\r\n"))
        << requests[0].head;
    EXPECT_EQ(requests[0].head.find("Origin"), std::string::npos);
    // A relay that answers means the application is running, so nothing may be started.
    EXPECT_TRUE(system.starts.empty());
}

TEST_F(CliIngest, FromAFile)
{
    const std::string file = home.path() + "/note.md";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command reads it.
    std::ofstream(file) << "from the file\n";
    // Both sources hold text here, which shows that --file wins over stdin.
    const CliRun r = runCli(system, {"quillbook", "ingest", "--file", file}, "ignored stdin");
    EXPECT_EQ(r.outcome.exitCode, 0) << r.err;
    EXPECT_EQ(sentArguments(), (qb::json{{"name", "来自 AI"}, {"text", "from the file\n"}}));
}

TEST(CliIngestNames, TitleNameAndDefault)
{
    // An option in last place has no value and counts as absent: a final "--title" gives the
    // default name, a final "--file" falls back to stdin. Otherwise the word after the option is
    // its value, even "-x", and a title beats a name wherever it stands.
    const struct Case {
        const char *name;
        Args args;
        std::string expected;
    } kCases[] = {
        {"title as the last argument has no value", {"--stdin", "--title"}, "来自 AI"},
        {"first title wins", {"--title", "A", "--title", "B"}, "A"},
        {"name alone", {"--name", "N"}, "N"},
        {"title before name", {"--name", "N", "--title", "T"}, "T"},
        {"a value that begins with a dash", {"--title", "-x"}, "-x"},
        {"file as the last argument reads stdin", {"--file"}, "来自 AI"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        // Each row has its own relay, so the check for exactly one request needs no count from
        // earlier rows.
        FakeRelay relay([](const std::string &) { return qbtest::httpResponse(200, qbtest::toolResult("ok")); });
        home.pointAt(relay.port());
        FakeSystem system;
        Args args{"quillbook", "ingest"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = runCli(system, args, "body");
        EXPECT_EQ(r.outcome.exitCode, 0) << r.err;
        // The relay records a request before it answers, so the list is complete once the command
        // has returned.
        const auto requests = relay.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto arguments = qb::json::parse(requests[0].body).at("params").at("arguments");
        EXPECT_EQ(arguments.at("name"), c.expected);
        EXPECT_EQ(arguments.at("text"), "body");
    }
}

TEST_F(CliIngest, Failures)
{
    const std::string missing = home.path() + "/missing.md";
    const std::string binary = home.path() + "/binary.md";
    std::ofstream(binary) << "a\xff";
    // Rows with an empty answer must fail before anything is sent. The two file rows also supply a
    // usable "x" on stdin, so falling back to it would show up as a request. In the cut-off row
    // the relay had already received the request, hence the message's warning that it may have
    // been executed.
    const struct Case {
        const char *name;
        Args args;
        std::string input;
        std::string answer; // empty: the relay is not to be asked
        std::string err;
    } kCases[] = {
        {"only white space", {"--stdin"}, " \n\n\t\r\n", "", texts::kEmptyContent + "\n"},
        {"nothing", {}, "", "", texts::kEmptyContent + "\n"},
        {"stdin not UTF-8", {}, "a\xc3", "", "读取 stdin 失败：stream did not contain valid UTF-8\n"},
        {"file missing", {"--file", missing}, "x", "",
         "读取 " + missing + " 失败：No such file or directory (os error 2)\n"},
        {"file not UTF-8", {"--file", binary}, "x", "", "读取 " + binary + " 失败：stream did not contain valid UTF-8\n"},
        {"tool error", {}, "x", qbtest::httpResponse(200, qbtest::toolResult("bad name", true)),
         "工具返回错误：" + qbtest::toolResult("bad name", true) + "\n"},
        {"JSON-RPC error", {}, "x", qbtest::httpResponse(200, R"({"error":{"code":-32602},"id":1})"),
         "工具返回错误：{\"error\":{\"code\":-32602},\"id\":1}\n"},
        {"HTTP status", {}, "x", qbtest::httpResponse(504, ""), "发送失败：MCP 返回 HTTP 504\n"},
        {"HTTP status with body", {}, "x", qbtest::httpResponse(500, "oops"), "发送失败：MCP 返回 HTTP 500：oops\n"},
        {"cut-off response", {}, "x", "HTTP/1.1 200 OK\r\nContent-Le",
         "发送失败：与 Quillbook 的连接中断（请求可能已执行，请先检查再重试）：HTTP 响应不完整\n"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // Set while no command is running, as the relay's thread reads it during a request.
        answer = c.answer;
        FakeSystem local;
        // The relay is shared by all rows and keeps its list, so only the difference belongs to
        // this row.
        const std::size_t before = relay.requests().size();
        Args args{"quillbook", "ingest"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = runCli(local, args, c.input);
        EXPECT_EQ(r.outcome.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // Exactly one request also means that a failed call, such as the 504 or the cut-off
        // response, is not sent again.
        EXPECT_EQ(relay.requests().size() - before, c.answer.empty() ? 0u : 1u);
    }
}

TEST(CliIngestStart, NotRunningWithoutADisplayStartsNothing)
{
    TemporaryHome home;
    FakeSystem system;
    // Replaces the whole map and so drops the DISPLAY entry that FakeSystem has by default.
    system.environment = {{"HOME", home.home}, {"PATH", "/usr/bin:/bin"}};
    const CliRun r = runCli(system, {"quillbook", "ingest"}, "text");
    EXPECT_EQ(r.outcome.exitCode, 1);
    EXPECT_EQ(r.err, texts::kNoDisplay + "\n");
    EXPECT_TRUE(system.starts.empty());
}

TEST(CliIngestStart, NotRunningStartsTheApplicationAndWaitsForIt)
{
    TemporaryHome home;
    FakeSystem system;
    // Kept outside the callback, because the relay must go on listening after onStart has
    // returned.
    std::unique_ptr<FakeRelay> relay;
    system.onStart = [&] {
        // The started application comes up and publishes its endpoint.
        relay = std::make_unique<FakeRelay>([](const std::string &) { return qbtest::httpResponse(200, qbtest::toolResult("ok")); });
        // The endpoint is published only once the relay listens, so whoever reads mcp.json finds
        // the port open.
        home.pointAt(relay->port());
    };
    const CliRun r = runCli(system, {"quillbook", "ingest"}, "text");
    EXPECT_EQ(r.outcome.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
    ASSERT_EQ(system.starts.size(), 1u);
    // The program is started without arguments: the text goes through the relay afterwards, unlike
    // "open", which hands its path to the started program.
    EXPECT_EQ(system.starts[0], (std::vector<std::string>{"/opt/quillbook/bin/quillbook"}));

    FakeSystem never;
    // Takes over HOME from the first folder, so the relay above cannot be found. Destruction in
    // reverse order gives HOME back step by step.
    TemporaryHome other;
    const CliRun down = runCli(never, {"quillbook", "ingest"}, "text");
    EXPECT_EQ(down.outcome.exitCode, 1);
    EXPECT_EQ(down.err, texts::kEndpointDown + "\n");
    // With no onStart no endpoint appears, and the command gives up after one start rather than
    // trying another.
    EXPECT_EQ(never.starts.size(), 1u);
}

// ---- open -------------------------------------------------------------------------------------

TEST(CliOpen, Outcomes)
{
    // An answer from the tool is final, even a refusal, and starts nothing. An HTTP status such as
    // 500 is not, so that row expects both a request and a start. A missing path is reported
    // before the relay is asked.
    const struct Case {
        const char *name;
        Args args;
        bool running;
        std::string answer;
        std::string startFailure;
        int exitCode;
        std::string out;
        std::string err;
        std::vector<std::vector<std::string>> starts;
        // No value means no request is expected, while an empty string means a request with an
        // empty path: the argument "" does not count as an option.
        std::optional<std::string> sentPath;
        bool display = true;
        bool instance = false; ///< a desktop instance runs, its endpoint off
    } kCases[] = {
        {"no path", {}, true, "", "", 1, "", texts::kOpenUsage + "\n", {}, std::nullopt},
        {"only an option", {"-x"}, true, "", "", 1, "", texts::kOpenUsage + "\n", {}, std::nullopt},
        {"option then path", {"-x", "/tmp/a.md"}, true, qbtest::httpResponse(200, qbtest::toolResult("opened")), "",
         0, "opened\n", "", {}, "/tmp/a.md"},
        {"empty argument is a path", {""}, true, qbtest::httpResponse(200, qbtest::toolResult("?")), "", 0, "?\n", "",
         {}, ""},
        {"refused by the tool", {"/tmp/new.md"}, true,
         qbtest::httpResponse(200, qbtest::toolResult("not open", true)), "", 1, "",
         "工具返回错误：" + qbtest::toolResult("not open", true) + "\n", {}, "/tmp/new.md"},
        {"relay answers with a status: start instead", {"/tmp/a.md"}, true, qbtest::httpResponse(500, ""), "", 0, "",
         "", {{"/opt/quillbook/bin/quillbook", "/tmp/a.md"}}, "/tmp/a.md"},
        {"not running: start with the path", {"/tmp/a.md"}, false, "", "", 0, "", "",
         {{"/opt/quillbook/bin/quillbook", "/tmp/a.md"}}, std::nullopt},
        {"start fails", {"/tmp/a.md"}, false, "", "Permission denied (os error 13)", 1, "",
         "拉起 Quillbook 失败：Permission denied (os error 13)\n", {{"/opt/quillbook/bin/quillbook", "/tmp/a.md"}},
         std::nullopt},
        // A start could neither show a window nor hand over: saying so beats exiting 0.
        {"no display and nothing running", {"/tmp/a.md"}, false, "", "", 1, "", texts::kNoDisplay + "\n", {},
         std::nullopt, false, false},
        {"no display, but an instance takes the hand-off", {"/tmp/a.md"}, false, "", "", 0, "", "",
         {{"/opt/quillbook/bin/quillbook", "/tmp/a.md"}}, std::nullopt, false, true},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        FakeRelay relay([&](const std::string &) { return c.answer; });
        // stop() closes the listener but keeps the port number, so in the other branch mcp.json
        // names a port that refuses connections.
        if (c.running)
            home.pointAt(relay.port());
        else
            relay.stop(), home.pointAt(relay.port()); // left behind by the last run
        FakeSystem system;
        system.startFailure = c.startFailure;
        if (!c.display)
            system.environment = {{"HOME", home.home}, {"PATH", "/usr/bin:/bin"}};
        system.desktopRunning = c.instance;
        Args args{"quillbook", "open"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = runCli(system, args);
        EXPECT_EQ(r.outcome.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // FakeSystem records a start before it reports a failure, so the "start fails" row expects
        // an entry too.
        EXPECT_EQ(system.starts, c.starts);
        const auto requests = relay.requests();
        // Has to be fatal, since the code below indexes the first request.
        ASSERT_EQ(requests.size(), c.sentPath ? 1u : 0u);
        if (c.sentPath) {
            const auto params = qb::json::parse(requests[0].body).at("params");
            EXPECT_EQ(params.at("name"), "open_document");
            EXPECT_EQ(params.at("arguments"), (qb::json{{"path", *c.sentPath}}));
        }
    }
}

} // namespace
