/*
 * Tests the stdio bridge, which forwards each input line as a request to the relay named by
 * mcp.json and writes the answers to its output, together with the client helpers beneath it. Most
 * tests point a temporary home at a fake relay, run the bridge over a fixed input and compare its
 * output, its error text, its exit code and the starts it asked for. A start callback plays the
 * application coming up, publishing a new port in the same home. The central rule is that a line
 * is retried only if the relay was never reached, since a request that was sent may have been
 * carried out. The last tests run the built program itself as a child process.
 */
#include "cli/cli.h"
#include "cli/endpoint_client.h"
#include "cli/stdio_bridge.h"
#include "cli/texts.h"

#include "cli_fake_relay.h"
#include "listener_process.h"
#include "mcp_server/relay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

using qbtest::FakeRelay;
using qbtest::FakeSystem;
using qbtest::InputPipe;
using qbtest::TemporaryHome;
namespace texts = qb::cli::texts;
using namespace qb::cli::post_error;
using namespace std::chrono_literals;

struct BridgeRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the bridge to its end over `input` and collects what it wrote. `system` stays with the
// caller, who reads `starts` from it afterwards; its output streams are read whole, so every run
// here gets a new one.
BridgeRun runBridge(FakeSystem &system, const std::string &input)
{
    InputPipe in(input);
    auto io = system.io(in.fd());
    const int code = qb::cli::run_stdio_bridge(io);
    return {code, system.out.str(), system.err.str()};
}

// The request sits inside a JSON string, so the comparison shows the exact text that reached the
// relay: {"id":1} comes back as {"echo":"{\"id\":1}"}.
std::string echoLine(const std::string &request) { return qb::json{{"echo", request}}.dump() + "\n"; }

/// Echoes each request back inside a result; a request without "id" is a notification (202).
std::string echoPage(const std::string &body)
{
    // With exceptions turned off, text that is not JSON parses to a discarded value, which is not
    // an object; it is therefore echoed with 200, as a list is.
    const auto request = qb::json::parse(body, nullptr, false);
    if (request.is_object() && !request.contains("id"))
        return qbtest::httpResponse(202, "");
    return qbtest::httpResponse(200, qb::json{{"echo", body}}.dump());
}

/// The one start the bridge asks for: the application, with no arguments.
const std::vector<std::vector<std::string>> kOneStart{{"/opt/quillbook/bin/quillbook"}};

/// The application that the bridge starts comes up with an echoing relay in `started` and
/// publishes its port in `home`.
void startAnEchoRelay(FakeSystem &system, TemporaryHome &home, std::unique_ptr<FakeRelay> &started)
{
    // Holds references to `home` and `started`, so both have to outlive the bridge's run. The
    // relay is built first because its port is known only then.
    system.onStart = [&home, &started] {
        started = std::make_unique<FakeRelay>(echoPage);
        home.pointAt(started->port());
    };
}

/// One request while the application that `home` names is not running: the bridge starts it
/// once, and the started one serves the request. Answers the started one's relay.
std::unique_ptr<FakeRelay> expectAStartServesOneRequest(TemporaryHome &home)
{
    // Declared before `system`, whose callback refers to it, and handed to the caller so that the
    // relay's requests can still be looked at.
    std::unique_ptr<FakeRelay> started;
    FakeSystem system;
    startAnEchoRelay(system, home, started);
    const BridgeRun r = runBridge(system, "{\"id\":1}\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, echoLine("{\"id\":1}"));
    EXPECT_EQ(system.starts, kOneStart);
    // The null check comes first, so a start that never happened fails here instead of
    // dereferencing null.
    EXPECT_TRUE(started && started->requests().size() == 1u);
    return started;
}

TEST(CliBridge, ForwardsEachLineAndWritesEachAnswerAsOneLine)
{
    TemporaryHome home;
    FakeRelay relay(echoPage);
    home.pointAt(relay.port());
    FakeSystem system;
    // Eight lines, two of them blank, make six requests. The notification among them is answered
    // with 202 and writes nothing, which leaves five output lines.
    const std::string input = "{\"id\":1,\"method\":\"initialize\"}\r\n"
                              "\n"
                              "   \t\n"
                              "{\"method\":\"notifications/initialized\"}\n"
                              "  {\"id\":2,\"method\":\"tools/list\"}  \n"
                              "[1,2]\n"
                              "not json\n"
                              "{\"id\":3,\"method\":\"ping\"}"; // no final line break
    const BridgeRun r = runBridge(system, input);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    const auto requests = relay.requests();
    ASSERT_EQ(requests.size(), 6u);
    // The carriage return before the line break is not part of the body.
    EXPECT_EQ(requests[0].body, "{\"id\":1,\"method\":\"initialize\"}");
    // Index 1 is the notification. The blanks around this line were cut off before it was sent.
    EXPECT_EQ(requests[2].body, "{\"id\":2,\"method\":\"tools/list\"}");
    EXPECT_EQ(requests[3].body, "[1,2]");
    std::string expected;
    for (const char *line : {"{\"id\":1,\"method\":\"initialize\"}", "{\"id\":2,\"method\":\"tools/list\"}", "[1,2]",
                             "not json", "{\"id\":3,\"method\":\"ping\"}"})
        expected += echoLine(line);
    EXPECT_EQ(r.out, expected);
    EXPECT_TRUE(system.starts.empty());
}

TEST(CliBridge, FailuresAfterConnectingAreAnsweredWithoutRetry)
{
    TemporaryHome home;
    // The relay's handler reads this by reference, so each row below changes what the one shared
    // relay answers.
    std::string answer;
    FakeRelay relay([&](const std::string &) { return answer; });
    home.pointAt(relay.port());
    const struct Case {
        const char *name;
        std::string line;
        // The raw bytes that the relay sends. "HTTP/1.1 abc" has no numeric status and is reported
        // as 0; the cut-off row ends before the blank line that closes the head, so it counts as a
        // broken connection.
        std::string answer;
        std::string err;
        std::string out;
    } kCases[] = {
        {"page silent: 504", R"({"id":7,"method":"tools/call"})", qbtest::httpResponse(504, ""),
         "转发失败：MCP 返回 HTTP 504\n",
         R"({"error":{"code":-32000,"message":"MCP 返回 HTTP 504"},"id":7,"jsonrpc":"2.0"})"
         "\n"},
        {"string id and a body", R"({"id":"a","method":"x"})", qbtest::httpResponse(500, "boom"),
         "转发失败：MCP 返回 HTTP 500：boom\n",
         R"({"error":{"code":-32000,"message":"MCP 返回 HTTP 500：boom"},"id":"a","jsonrpc":"2.0"})"
         "\n"},
        {"status line without a number", R"({"id":null})", "HTTP/1.1 abc\r\n\r\nhm",
         "转发失败：MCP 返回 HTTP 0：hm\n",
         R"({"error":{"code":-32000,"message":"MCP 返回 HTTP 0：hm"},"id":null,"jsonrpc":"2.0"})"
         "\n"},
        {"notification gets no error reply", R"({"method":"x"})", qbtest::httpResponse(504, ""),
         "转发失败：MCP 返回 HTTP 504\n", ""},
        {"batch gets no error reply", R"([{"id":1}])", qbtest::httpResponse(504, ""), "转发失败：MCP 返回 HTTP 504\n",
         ""},
        {"cut-off answer", R"({"id":1})", "HTTP/1.1 200 OK\r\n",
         "转发失败：与 Quillbook 的连接中断（请求可能已执行，请先检查再重试）：HTTP 响应不完整\n",
         R"({"error":{"code":-32000,"message":"与 Quillbook 的连接中断（请求可能已执行，请先检查再重试）：HTTP 响应不完整"},"id":1,"jsonrpc":"2.0"})"
         "\n"},
        {"204 is an answer", R"({"id":1})", qbtest::httpResponse(204, ""), "", ""},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        const std::size_t before = relay.requests().size();
        FakeSystem system;
        const BridgeRun r = runBridge(system, c.line + "\n");
        // A request that fails after connecting does not end the bridge: it reports the failure
        // and still finishes with 0.
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out);
        // The relay's count grows over the rows, so only the difference belongs to this one.
        // Exactly one request means there was no retry, as the first attempt may already have
        // taken effect.
        EXPECT_EQ(relay.requests().size() - before, 1u);
        EXPECT_TRUE(system.starts.empty());
    }
}

/// A port on which nothing listens any more, as mcp.json names it after the application quit.
std::uint16_t deadPort()
{
    // Taking the port from a relay that really listened gives a valid number on which a connection
    // is refused once the relay has stopped.
    FakeRelay gone(echoPage);
    const std::uint16_t port = gone.port();
    gone.stop();
    return port;
}

TEST(CliBridge, TheApplicationGoneMidSessionIsStartedAgainAndTheLineRetriedOnce)
{
    const struct Case {
        const char *name;
        // If false, the start is asked for but nothing new is published, and the bridge has to
        // give up on the line.
        bool restartComesUp;
        std::string restartedAnswer; // empty: echo
        std::string out;
        std::string errAfterRestartLine;
    } kCases[] = {
        {"retry succeeds", true, "", echoLine("{\"id\":2}"), ""},
        {"retry answered with a status", true, qbtest::httpResponse(500, ""),
         R"({"error":{"code":-32000,"message":"MCP 返回 HTTP 500"},"id":2,"jsonrpc":"2.0"})" "\n",
         "重试失败：MCP 返回 HTTP 500\n"},
        {"application does not come up", false, "",
         R"({"error":{"code":-32000,"message":")" + texts::kEndpointDown + R"("},"id":2,"jsonrpc":"2.0"})" "\n",
         "重试失败：" + texts::kEndpointDown + "\n"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        const std::uint16_t dead = deadPort();
        // The first line is answered; then the application is gone and mcp.json names its old port.
        FakeRelay first([&](const std::string &body) {
            // Changed before the first answer goes out, so the bridge cannot take up the second
            // line while the file still names the living relay.
            home.pointAt(dead);
            return echoPage(body);
        });
        home.pointAt(first.port());
        std::unique_ptr<FakeRelay> second;
        FakeSystem system;
        system.onStart = [&] {
            if (!c.restartComesUp)
                return;
            // The new relay must be listening before its port is published below, otherwise the
            // bridge could find the port closed.
            second = std::make_unique<FakeRelay>([&](const std::string &body) {
                return c.restartedAnswer.empty() ? echoPage(body) : c.restartedAnswer;
            });
            home.pointAt(second->port());
        };
        const BridgeRun r = runBridge(system, "{\"id\":1}\n{\"id\":2}\n");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, echoLine("{\"id\":1}") + c.out);
        // The port differs from run to run, so the message is built from the one that was actually
        // refused. 111 is Linux's number for a refused connection.
        const std::string refused = "连不上 127.0.0.1:" + std::to_string(dead) + "（Connection refused (os error 111)）";
        // The restart line appears in every row, as it is written before the outcome is known; a
        // second line follows only when the retry fails.
        EXPECT_EQ(r.err, "连接不上，尝试重新拉起 Quillbook：" + refused + "\n" + c.errAfterRestartLine);
        EXPECT_EQ(system.starts, kOneStart);
        // The second line never reached the first relay, because the endpoint had changed by then.
        EXPECT_EQ(first.requests().size(), 1u);
        // Null in the row where the application does not come up.
        if (second) {
            // One request even where the answer is 500: the retry itself is not repeated.
            EXPECT_EQ(second->requests().size(), 1u);
        }
    }
}

TEST(CliBridge, ARestartRefusedForWantOfADisplayIsAnsweredPerRequest)
{
    TemporaryHome home;
    const std::uint16_t dead = deadPort();
    FakeRelay first([&](const std::string &body) {
        home.pointAt(dead);
        return echoPage(body);
    });
    home.pointAt(first.port());
    FakeSystem system;
    // No display variable is set, so a start is refused. The first line is still served, because
    // the relay is already running and needs no start.
    system.environment = {{"HOME", home.home}, {"PATH", "/usr/bin"}};
    // After the first line both others fail. The request with id 4 gets an error reply, while the
    // notification has no id to answer and shows up only in the error text.
    const BridgeRun r = runBridge(system, "{\"id\":1}\n{\"id\":4}\n{\"method\":\"n\"}\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, echoLine("{\"id\":1}") +
                         R"({"error":{"code":-32000,"message":")" + texts::kNoDisplay + R"("},"id":4,"jsonrpc":"2.0"})" "\n");
    const std::string refused = "连接不上，尝试重新拉起 Quillbook：连不上 127.0.0.1:" + std::to_string(dead) +
                                "（Connection refused (os error 111)）\n" + "重试失败：" + texts::kNoDisplay + "\n";
    // The same two lines twice, once per failed line: the refusal is not remembered, and each line
    // tries again.
    EXPECT_EQ(r.err, refused + refused);
    EXPECT_TRUE(system.starts.empty());
}

TEST(CliBridge, TheApplicationIsStartedWhenItIsNotRunningAtTheStart)
{
    TemporaryHome home;
    // Here mcp.json exists but is out of date: it names a port that nobody listens on.
    home.pointAt(deadPort());
    expectAStartServesOneRequest(home);
}

TEST(CliBridge, StartFailureWithoutADisplay)
{
    TemporaryHome home;
    FakeSystem system;
    system.environment = {{"HOME", home.home}, {"PATH", "/usr/bin"}};
    const BridgeRun r = runBridge(system, "{\"id\":1}\n");
    // Without a relay at the very beginning the bridge ends with 1 and answers nothing, unlike a
    // restart refused in mid-session, which is reported per request and ends with 0.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, texts::kNoDisplay + "\n");
    EXPECT_TRUE(system.starts.empty());
}

/// What holds the port that a stale mcp.json names.
enum class Holder { OtherUser, OtherProgramOfOurs, ThisProcessUnnamed };

/// Runs a listener that is not the relay and points mcp.json at it; answers its port, or 0 when
/// the row cannot run here (the reason in `skipped`).
std::uint16_t holdStalePort(Holder holder, TemporaryHome &home, std::unique_ptr<qbtest::ListenerProcess> &process,
                            std::unique_ptr<FakeRelay> &inProcess, std::string &skipped)
{
    switch (holder) {
    case Holder::OtherUser:
        // Whether a listener can run as another user depends on the machine, so the reason is
        // asked for first and the row is left out if there is one.
        if (const auto why = qbtest::ListenerProcess::whyNoOtherUser()) {
            skipped = *why;
            return 0;
        }
        process = qbtest::ListenerProcess::start(true);
        break;
    case Holder::OtherProgramOfOurs:
        process = qbtest::ListenerProcess::start(false);
        break;
    case Holder::ThisProcessUnnamed:
        // Ours and answering like a relay, but not in the process that the file names.
        inProcess = std::make_unique<FakeRelay>(echoPage);
        home.pointAt(inProcess->port(), "tok", 1);
        return inProcess->port();
    }
    // Here `skipped` stays empty, so the caller sees port 0 without a reason and fails rather than
    // skipping the row.
    if (!process)
        return 0;
    home.pointAt(process->port());
    return process->port();
}

TEST(CliBridge, AStalePortHeldByAnotherProgramCountsAsNotRunning)
{
    const struct Case {
        const char *name;
        Holder holder;
    } kCases[] = {
        {"another user's listener", Holder::OtherUser},
        {"another program of ours", Holder::OtherProgramOfOurs},
        {"a listener the file does not name", Holder::ThisProcessUnnamed},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        // Both holders live until the end of the row, which keeps the stale port occupied while
        // the bridge runs. A row fills only one of them.
        std::unique_ptr<qbtest::ListenerProcess> holder;
        std::unique_ptr<FakeRelay> inProcess;
        std::string skipped;
        const std::uint16_t stale = holdStalePort(c.holder, home, holder, inProcess, skipped);
        if (!skipped.empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << skipped << "\n";
            // Leaves out this row alone; GTEST_SKIP would end the whole test and lose the rows
            // after it.
            continue;
        }
        ASSERT_NE(stale, 0);
        // The editor that the bridge starts takes another port and publishes it.
        const auto started = expectAStartServesOneRequest(home);
        // The token never went to the port's holder.
        if (holder) {
            EXPECT_EQ(holder->finish(), 0u);
        }
        if (inProcess) {
            EXPECT_TRUE(inProcess->requests().empty());
        }
    }
}

TEST(CliBridge, APortTakenOverMidSessionIsNotSentTheRequest)
{
    TemporaryHome home;
    // Declared before `first`, whose handler fills it, so it is still there for as long as that
    // relay can be called.
    std::unique_ptr<qbtest::ListenerProcess> other;
    // The first line is answered; then the application is gone and another program holds a port
    // that mcp.json names.
    FakeRelay first([&](const std::string &body) {
        // Started inside the first answer, so the other program already holds its port when the
        // bridge turns to the second line.
        other = qbtest::ListenerProcess::start(false);
        if (other)
            home.pointAt(other->port());
        return echoPage(body);
    });
    home.pointAt(first.port());
    std::unique_ptr<FakeRelay> second;
    FakeSystem system;
    startAnEchoRelay(system, home, second);
    const BridgeRun r = runBridge(system, "{\"id\":1}\n{\"id\":2}\n");
    // Has to come before the uses of `other` below. If the listener could not start, mcp.json was
    // never changed and the rest would mean nothing.
    ASSERT_TRUE(other);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, echoLine("{\"id\":1}") + echoLine("{\"id\":2}"));
    // Although something accepts connections on the port, the bridge treats it like an unreachable
    // relay: it restarts the application and sends the line to the new one.
    EXPECT_EQ(r.err, texts::kRestarting + texts::notThePublishedRelay(other->port()) + "\n");
    EXPECT_EQ(system.starts.size(), 1u);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->requests().size(), 1u);
    EXPECT_EQ(other->finish(), 0u);
}

TEST(CliBridge, ARequestOverTheBodyLimitIsReportedAsTooLarge)
{
    TemporaryHome home;
    // The callback needs the relay that is still being constructed, so it goes through this
    // pointer. It is set before the server starts, hence before a request can arrive.
    qb::mcp::McpState *relayRef = nullptr;
    // The page's part: answers each request at once with the size of what arrived.
    qb::mcp::McpOptions options;
    options.times.linger = 200ms;
    // Gives the relay no path for a discovery file; the test publishes the port itself further
    // down, with the same token that the server was started with.
    options.discoveryPath = [] { return std::optional<std::string>(); };
    qb::mcp::McpState relay(
        [&](const std::string &, const qb::json &event) {
            // This id belongs to the relay's event and routes the answer back. It is not the 9
            // inside the request, which the answer repeats by hand.
            const std::string id = event.at("id").get<std::string>();
            // The size of the body as it arrived. Returned in the result, it proves that a body at
            // the limit came through whole.
            const std::size_t size = event.at("payload").get<std::string>().size();
            return relayRef->mcp_respond(id, R"({"id":9,"result":{"bytes":)" + std::to_string(size) + "}}").ok();
        },
        options);
    relayRef = &relay;
    const auto info = relay.start_mcp_server(0, "0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(info);
    home.pointAt(info->port, "0123456789abcdef0123456789abcdef");

    // Builds a request of exactly `bytes` bytes. The fixed parts take 18 + 2, so the limit needs
    // 8388588 fill characters; fewer than 20 bytes would wrap the unsigned subtraction.
    const auto lineOf = [](std::size_t bytes) {
        const std::string prefix = R"({"id":9,"params":")";
        const std::string suffix = R"("})";
        return prefix + std::string(bytes - prefix.size() - suffix.size(), 'x') + suffix;
    };
    // 8 * 1024 * 1024. The line break added for the bridge does not count, as it is not sent with
    // the body.
    constexpr std::size_t kLimit = 8388608;
    const std::string tooLarge = R"({"error":{"code":-32000,"message":"MCP 返回 HTTP 413"},"id":9,"jsonrpc":"2.0"})" "\n";
    const struct Case {
        const char *name;
        std::size_t bytes;
        std::string out;
        std::string err;
    } kCases[] = {
        {"at the limit", kLimit, R"({"id":9,"result":{"bytes":8388608}})" "\n", ""},
        {"one byte over", kLimit + 1, tooLarge, "转发失败：MCP 返回 HTTP 413\n"},
        {"far over", 3 * kLimit, tooLarge, "转发失败：MCP 返回 HTTP 413\n"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        const BridgeRun r = runBridge(system, lineOf(c.bytes) + "\n");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, c.out);
        // Even at three times the limit the relay's 413 has to be what is reported, not a
        // connection broken while the body was being sent.
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(system.starts.empty());
    }
}

TEST(CliBridge, InputThatIsNotUtf8EndsTheBridge)
{
    TemporaryHome home;
    FakeRelay relay(echoPage);
    home.pointAt(relay.port());
    FakeSystem system;
    // The byte 0xFF occurs nowhere in UTF-8. The first line has been forwarded by then; the second
    // ends the bridge, so the third is never sent.
    const BridgeRun r = runBridge(system, "{\"id\":1}\n{\"id\":\"\xff\"}\n{\"id\":3}\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "读 stdin 失败：stream did not contain valid UTF-8\n");
    EXPECT_EQ(relay.requests().size(), 1u);
}

TEST(CliEndpointClient, ToolResultText)
{
    const struct Case {
        const char *name;
        std::string body;
        // nullopt wherever there is no usable text: an "error" key outweighs a good result, and
        // only the first content item is looked at, so a text in the second does not help. A
        // missing "type" does not matter.
        std::optional<std::string> text;
    } kCases[] = {
        {"one text item", R"({"result":{"content":[{"type":"text","text":"hi"}],"isError":false}})", "hi"},
        {"no isError", R"({"result":{"content":[{"text":"hi"},{"text":"more"}]}})", "hi"},
        {"isError true", R"({"result":{"content":[{"text":"hi"}],"isError":true}})", std::nullopt},
        {"error key", R"({"error":{"code":1},"result":{"content":[{"text":"hi"}]}})", std::nullopt},
        {"result not an object", R"({"result":[1]})", std::nullopt},
        {"content empty", R"({"result":{"content":[]}})", std::nullopt},
        {"first item without text", R"({"result":{"content":[{"type":"image"},{"text":"x"}]}})", std::nullopt},
        {"text not a string", R"({"result":{"content":[{"text":5}]}})", std::nullopt},
        {"not JSON", "oops", std::nullopt},
        {"a list", "[]", std::nullopt},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qb::cli::tool_result_text(c.body), c.text);
    }
}

TEST(CliEndpointClient, ReplyRpcError)
{
    const struct Case {
        const char *name;
        std::string line;
        // Whether there is a reply depends on "id" being present, not on its value: null is
        // answered, a missing id is not. The object id keeps its content, but its keys come out
        // sorted, as the JSON library's default objects do.
        std::string out;
    } kCases[] = {
        {"number id", R"({"id":12,"method":"x"})", R"({"error":{"code":-32000,"message":"m"},"id":12,"jsonrpc":"2.0"})" "\n"},
        {"null id", R"({"id":null})", R"({"error":{"code":-32000,"message":"m"},"id":null,"jsonrpc":"2.0"})" "\n"},
        {"object id kept unchanged", R"({"id":{"b":1,"a":2}})",
         R"({"error":{"code":-32000,"message":"m"},"id":{"a":2,"b":1},"jsonrpc":"2.0"})" "\n"},
        {"no id", R"({"method":"x"})", ""},
        {"a batch", R"([{"id":1}])", ""},
        {"not JSON", "{id:1}", ""},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        qb::cli::reply_rpc_error(out, c.line, "m");
        EXPECT_EQ(out.str(), c.out);
    }
}

TEST(CliEndpointClient, DescribePostError)
{
    EXPECT_EQ(qb::cli::describe_post_error(ConnectFailed{"连不上"}), "连不上");
    // Only this kind warns that the request may have been carried out; a failed connection above
    // passes its text on unchanged.
    EXPECT_EQ(qb::cli::describe_post_error(Transport{"Broken pipe (os error 32)"}),
              "与 Quillbook 的连接中断（请求可能已执行，请先检查再重试）：Broken pipe (os error 32)");
    // An empty body leaves out the colon as well.
    EXPECT_EQ(qb::cli::describe_post_error(HttpStatus{404, ""}), "MCP 返回 HTTP 404");
    EXPECT_EQ(qb::cli::describe_post_error(HttpStatus{500, "x"}), "MCP 返回 HTTP 500：x");
}

TEST(CliEndpointClient, HeadHelpers)
{
    // The offset of the first blank line, just behind the 15 characters of the status line; the
    // second one belongs to the body.
    EXPECT_EQ(qb::cli::find_header_end("HTTP/1.1 200 OK\r\n\r\nbody\r\n\r\n"), std::optional<std::size_t>(15));
    // Bare line feeds do not end the head.
    EXPECT_EQ(qb::cli::find_header_end("HTTP/1.1 200 OK\n\n"), std::nullopt);
    // Repeated blanks before the status count as one separator.
    EXPECT_EQ(qb::cli::status_token("HTTP/1.1  202 Accepted"), std::optional<std::string_view>("202"));
    EXPECT_EQ(qb::cli::status_token("HTTP/1.1"), std::nullopt);
}

TEST(CliEndpointClient, ReadEndpointFailures)
{
    TemporaryHome home;
    // Nothing has been published in this home yet, so the file itself is missing.
    auto missing = qb::cli::read_endpoint();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), texts::endpointUnreadable(home.discoveryFile(), "No such file or directory (os error 2)"));
    home.writeDiscovery(R"({"port":"x","token":"t"})");
    auto malformed = qb::cli::read_endpoint();
    ASSERT_FALSE(malformed);
    // Only the beginning is compared, as the details of the parse failure follow it.
    EXPECT_TRUE(malformed.error().starts_with("mcp.json 格式不对：")) << malformed.error();
    // A post with such a file never connects, so it may be retried.
    const auto outcome = qb::cli::post_mcp("{}", {});
    ASSERT_TRUE(std::holds_alternative<qb::cli::PostError>(outcome));
    EXPECT_TRUE(std::holds_alternative<ConnectFailed>(std::get<qb::cli::PostError>(outcome)));
}

TEST(CliEndpointClient, ConnectFailureNamesThePort)
{
    TemporaryHome home;
    FakeRelay gone(echoPage);
    const std::uint16_t port = gone.port();
    gone.stop();
    home.pointAt(port);
    const auto outcome = qb::cli::post_mcp("{}", {});
    // Ends the test before std::get below, which would throw on another alternative.
    ASSERT_TRUE(std::holds_alternative<qb::cli::PostError>(outcome));
    const auto &error = std::get<qb::cli::PostError>(outcome);
    ASSERT_TRUE(std::holds_alternative<ConnectFailed>(error));
    EXPECT_EQ(std::get<ConnectFailed>(error).text,
              "连不上 127.0.0.1:" + std::to_string(port) + "（Connection refused (os error 111)）");
}

// ---- the real executable ----------------------------------------------------------------------

struct ProcessRun {
    // Stays -1 for a child that did not exit by itself, for example one that was killed.
    int exitCode = -1;
    std::string out;
    std::string err;
};

/// Runs the built `quillbook` beside this test binary with exactly `env`, feeding `input`.
std::optional<ProcessRun> runExecutable(const std::vector<std::string> &args, const std::vector<std::string> &env,
                                        const std::string &input)
{
    // Finds the folder of the running test binary whatever the current directory is.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string program = (self.parent_path() / "quillbook").string();
    if (!std::filesystem::exists(program))
        return std::nullopt;
    int in[2], out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made on 0, 1 and 2
    // do not carry the flag. If the child inherited in[1], it would hold its own input open and
    // never see the end of it.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    // These point into `argStore` and `envStore`, which must therefore stay unchanged until the
    // spawn. Both lists end with a null pointer, as exec requires.
    std::vector<char *> argv, envp;
    for (auto &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = env;
    for (auto &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The parent then closes its copies of the child's ends. While it held out[1] or err[1],
    // reading the other end would never reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    EXPECT_EQ(spawned, 0);
    // All of the input is written before any output is read, so it has to fit in the pipe; the
    // inputs here are a few dozen bytes. Closing the pipe afterwards is what lets the bridge
    // finish.
    [[maybe_unused]] ssize_t written = ::write(in[1], input.data(), input.size());
    ::close(in[1]);

    ProcessRun run;
    // Both streams are watched together, so the child cannot get stuck on one full pipe while the
    // other is being waited for.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // The one-second limit brings the loop back to the deadline check even if the child stays
        // silent.
        if (::poll(fds, 2, 1000) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so a finished stream no longer wakes the
                // loop.
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
        }
    }
    EXPECT_EQ(open, 0) << "the executable did not finish";
    int status = 0;
    // Still open streams mean that the deadline has passed. Without the kill, waitpid could block
    // for good.
    if (open > 0)
        ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(CliExecutable, McpWorksWithOnlyHomeAndPath)
{
    TemporaryHome home;
    FakeRelay relay(echoPage);
    home.pointAt(relay.port());
    // No display is given and none is needed, as the relay that the home names is already running
    // in this test process.
    const auto run = runExecutable({"mcp"}, {"HOME=" + home.home, "PATH=/usr/bin:/bin"},
                                   "{\"id\":1,\"method\":\"initialize\"}\n{\"method\":\"n\"}\n{\"id\":2}\n");
    if (!run)
        GTEST_SKIP() << "the quillbook executable is not built beside the tests";
    EXPECT_EQ(run->exitCode, 0);
    EXPECT_EQ(run->err, "");
    // Nothing but the answers on standard output.
    EXPECT_EQ(run->out, echoLine("{\"id\":1,\"method\":\"initialize\"}") +
                            echoLine("{\"id\":2}"));
}

TEST(CliExecutable, McpWithoutAnApplicationOrADisplaySaysSo)
{
    TemporaryHome home;
    const auto run = runExecutable({"mcp"}, {"HOME=" + home.home, "PATH=/usr/bin:/bin"}, "{\"id\":1}\n");
    if (!run)
        GTEST_SKIP() << "the quillbook executable is not built beside the tests";
    EXPECT_EQ(run->exitCode, 1);
    EXPECT_EQ(run->out, "");
    // The same outcome as StartFailureWithoutADisplay, here through the program's own main,
    // environment and streams.
    EXPECT_EQ(run->err, texts::kNoDisplay + "\n");
}

} // namespace
