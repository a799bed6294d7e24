/*
 * Drives the relay over real loopback sockets and checks what HTTP callers get back. A request
 * posted to the relay becomes an event with an id, the fake page answers it through the
 * mcp_respond command, and that answer becomes the HTTP body. The fixture joins command table,
 * page and McpState, and its tests call start() first to learn the port. Tests about timing switch
 * off the automatic answers, run the blocking HTTP call on another thread and use nextHeld() to
 * know that the request has reached the page. The last two tests cover the reply channel alone and
 * the application's own wiring with an EventHub.
 */
#include "lib/command_table.h"
#include "lib/event_hub.h"
#include "mcp_server/mcp_commands.h"
#include "mcp_server/relay.h"
#include "raw_http_client.h"
#include "relay_fake_page.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using qb::json;
using qb::mcp::McpOptions;
using qb::mcp::McpState;

using namespace rawhttp;

constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

// An empty path means the right one for kToken. extraHeaders come after the built-in loopback Host
// line, so a case that passes its own Host sends two of them, and the 403 cases show that a good
// first one does not excuse a foreign second one.
std::string post(const std::string &body, const std::string &extraHeaders = {}, const std::string &path = {})
{
    return "POST " + (path.empty() ? std::string("/mcp/") + kToken : path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// ---- the page ------------------------------------------------------------------------------

using qbtest::callCommand;

/// Answers as the page does: "silent" gets no answer, "notify" gets null, any other payload
/// "re:" and the payload.
std::optional<json> pageAnswer(const qbtest::RelayRequest &r)
{
    // No answer leaves the request with the page, where nextHeld() can fetch it for a late reply.
    if (r.payload == "silent")
        return std::nullopt;
    return r.payload == "notify" ? json(nullptr) : json("re:" + r.payload);
}

// Short limits keep the cases that must run into one quick. A test that answers by hand has to do
// so within pageWait, 300 ms, or its caller gets a 504. The empty discoveryPath gives these relays
// no file to write.
McpOptions fastOptions()
{
    McpOptions options;
    options.times.pageWait = 300ms;
    options.times.io = 400ms;
    options.times.linger = 200ms;
    options.times.shutdownGrace = 2s;
    options.discoveryPath = [] { return std::optional<std::string>(); };
    return options;
}

class McpRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state = std::make_shared<McpState>(
            [this](const std::string &name, const json &payload) {
                // EXPECT and not ASSERT, because a failed ASSERT returns without a value and this
                // lambda must return a bool.
                EXPECT_EQ(payload.size(), 2u);
                return page.onEvent(name, payload);
            },
            fastOptions());
        qb::mcp::registerMcpCommands(table, state);
    }
    // Ends the relay while page still exists, since the event callback reaches into it from
    // requests in flight.
    void TearDown() override { state->shutdown(); }

    // Port 0 lets the system choose, so the result must be used and not the argument. Even a fixed
    // port is only where the search begins: a busy one moves the relay upwards. On failure the
    // test is marked as failed and goes on with 0.
    std::uint16_t start(std::uint16_t at = 0, const std::string &token = kToken)
    {
        const json info = callCommand(table, "start_mcp_server", {{"port", at}, {"token", token}});
        EXPECT_TRUE(info.is_object()) << info;
        return info.is_object() ? info.at("port").get<std::uint16_t>() : 0;
    }

    qb::CommandTable table;
    // Declared after table, which its initializer uses.
    qbtest::RelayFakePage page{table, "mcp-invoke", "mcp_respond", pageAnswer};
    std::shared_ptr<McpState> state;
};

TEST_F(McpRelayTest, RawRequests)
{
    const std::uint16_t port = start();
    const std::string good = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const std::string path = std::string("/mcp/") + kToken;
    // Some expectations depend on the order of checks: a GET with a wrong token is 404 and not
    // 405, so the path is judged before the method. The largest accepted body is 8 MiB, and
    // 8388609 is one byte more. In the 65536-byte case, 16 bytes are the request line around the
    // path, 5 are "X: " with its line end and 2 the blank line; it passes the size check and then
    // gets 400 for its missing Content-Length. The control-byte header gives its length, 8,
    // because the NUL would otherwise end the string.
    const struct Case {
        const char *name;
        std::string request;
        int status; // 0: closed without an answer
        std::string body;
        // "truncated body" and "slow body" send the same bytes and differ only here: after a
        // half-close the relay sees the end of input, while an open connection makes it wait until
        // its own time limit.
        Then then = Then::HalfClose;
    } kCases[] = {
        {"good request", post(good), 200, "re:" + good},
        {"notification", post("notify"), 202, ""},
        {"body is decoded with replacement", post("a\xff"), 200, "re:a\xef\xbf\xbd"},
        {"wrong path", post(good, {}, "/rpc"), 404, ""},
        {"wrong token", post(good, {}, "/mcp/ffffffffffffffffffffffffffffffff"), 404, ""},
        {"trailing slash", post(good, {}, path + "/"), 404, ""},
        {"query string", post(good, {}, path + "?a=1"), 404, ""},
        {"GET", "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n", 405, ""},
        {"GET with a wrong token", "GET /mcp/x HTTP/1.1\r\n\r\n", 404, ""},
        {"foreign Host", post(good, "Host: evil.example\r\n"), 403, ""},
        {"Host that begins with localhost", post(good, "Host: localhost.evil.example:47123\r\n"), 403, ""},
        {"loopback Host with a port", post(good, "Host: [::1]:47123\r\n"), 200, "re:" + good},
        {"foreign Origin", post(good, "Origin: http://evil.example\r\n"), 403, ""},
        {"https Origin", post(good, "Origin: https://localhost\r\n"), 403, ""},
        {"null Origin", post(good, "Origin: null\r\n"), 403, ""},
        {"loopback Origin", post(good, "Origin: http://localhost:5173\r\n"), 200, "re:" + good},
        {"missing Content-Length", "POST " + path + " HTTP/1.1\r\n\r\n" + good, 400, ""},
        {"zero Content-Length", "POST " + path + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 400, ""},
        {"malformed Content-Length", "POST " + path + " HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n" + good, 413, ""},
        {"negative Content-Length", "POST " + path + " HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 413, ""},
        {"oversized Content-Length", "POST " + path + " HTTP/1.1\r\nContent-Length: 8388609\r\n\r\n", 413, ""},
        {"too long header", "POST " + path + " HTTP/1.1\r\nX: " + std::string(300000, 'a') + "\r\n\r\n", 431, ""},
        {"header of 65536 bytes passes the size check",
         "POST " + path + " HTTP/1.1\r\nX: " + std::string(65536 - path.size() - 16 - 5 - 2, 'a') + "\r\n\r\n", 400, ""},
        {"control byte in a header", post(good, std::string("X: a\0b\r\n", 8)), 400, ""},
        {"request line not UTF-8", "POST /mcp/\xff HTTP/1.1\r\n\r\n", 0, ""},
        {"hang-up before sending", "", 400, ""},
        {"truncated body", "POST " + path + " HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"a\"", 0, ""},
        {"slow body", "POST " + path + " HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"a\"", 0, "", Then::KeepOpen},
        {"slow head", "POST " + path + " HTTP/1.1\r\nHost: loc", 0, "", Then::KeepOpen},
        {"bytes after the body are ignored", post(good) + "GET / HTTP/1.1\r\n\r\n", 200, "re:" + good},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string answer = roundTrip(port, c.request, c.then);
        EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 200);
        if (c.status != 0) {
            EXPECT_EQ(bodyOf(answer), c.body);
            // Matches the whole end of the header block in one piece, so the order of these lines
            // and the absence of further ones after them are checked as well.
            EXPECT_NE(answer.find("\r\nContent-Length: " + std::to_string(c.body.size()) +
                                  "\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\n\r\n"),
                      std::string::npos)
                << answer;
        }
    }
    // Answered, refused and broken-off requests alike must leave no entry waiting for the page.
    EXPECT_EQ(state->pendingCount(), 0u);
}

TEST_F(McpRelayTest, ARequestSentInSmallPiecesIsServed)
{
    const std::uint16_t port = start();
    std::string headers;
    for (int i = 0; i < 100; ++i)
        headers += "X-Filler: " + std::to_string(i) + "\r\n";
    const std::string request = post("piecemeal", headers);
    const int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    // Without TCP_NODELAY the kernel could hold back the small writes and join them into larger
    // segments.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Pauses between the pieces, so that the relay reads them one by one.
    for (std::size_t at = 0; at < request.size(); at += 4) {
        sendAll(fd, std::string_view(request).substr(at, 4));
        // The position grows by 4, so a pause follows one piece in sixteen: at 0, 64, 128 and so
        // on.
        if (at % 64 == 0)
            std::this_thread::sleep_for(200us);
    }
    // Our side is not half-closed here, so the relay has to find the end of the request from
    // Content-Length, and reading ends when the relay closes the connection.
    const std::string answer = readToEnd(fd);
    ::close(fd);
    EXPECT_EQ(statusOf(answer), 200) << answer;
    EXPECT_EQ(bodyOf(answer), "re:piecemeal");
}

TEST_F(McpRelayTest, ReasonPhrasesAndErrorsHaveEmptyBodies)
{
    const std::uint16_t port = start();
    EXPECT_TRUE(roundTrip(port, "GET /x HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"));
    EXPECT_TRUE(roundTrip(port, post("notify")).starts_with("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n"));
    const std::string tooLarge = "POST /x HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n";
    // The path is wrong too, yet the answer is 413 and not 404: the length is judged first. This
    // status carries the plain phrase "Error".
    EXPECT_TRUE(roundTrip(port, tooLarge).starts_with("HTTP/1.1 413 Error\r\n"));
}

TEST_F(McpRelayTest, TheRelaySurvivesAnAbruptHangUp)
{
    const std::uint16_t port = start();
    const int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    // Unread bytes at close make the kernel reset the connection.
    sendAll(fd, "POST /mcp/");
    // Linger switched on with zero seconds makes close() drop the connection with a reset instead
    // of the usual orderly end.
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
    EXPECT_EQ(statusOf(roundTrip(port, post("after"))), 200);
}

TEST_F(McpRelayTest, ASilentPageCostsA504AndALateAnswerFailsCleanly)
{
    const std::uint16_t port = start();
    EXPECT_EQ(statusOf(roundTrip(port, post("silent"))), 504);
    const auto held = page.nextHeld();
    ASSERT_TRUE(held);
    // The time-out itself removes the entry, before any late answer comes.
    EXPECT_EQ(state->pendingCount(), 0u);
    // respond() gives the error text, or nothing when the relay took the answer. A late id is
    // treated just like one that is not known at all.
    EXPECT_EQ(page.respond(held->id, "too late"), "unknown MCP request id: " + held->id);
    EXPECT_EQ(page.respond("m0", nullptr), std::optional<std::string>("unknown MCP request id: m0"));
    EXPECT_EQ(statusOf(roundTrip(port, post("still serving"))), 200);
}

TEST_F(McpRelayTest, RequestsInFlightAreAnsweredInAnyOrder)
{
    // Must come before the first request, or the page would answer it at once and hold nothing.
    page.setAutoAnswer(false);
    const std::uint16_t port = start();
    auto first = std::async(std::launch::async, [&] { return roundTrip(port, post("one")); });
    // Waiting for the first request to reach the page before sending the second fixes which of
    // them gets the lower id.
    const auto a = page.nextHeld();
    auto second = std::async(std::launch::async, [&] { return roundTrip(port, post("two")); });
    const auto b = page.nextHeld();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->payload, "one");
    EXPECT_EQ(b->payload, "two");
    // Ids are "m" and a number that grows by one per request.
    ASSERT_TRUE(a->id.starts_with("m") && b->id.starts_with("m"));
    // substr(1) drops the "m": if the first id is "m7", the second must be "m8".
    EXPECT_EQ(std::stoull(b->id.substr(1)), std::stoull(a->id.substr(1)) + 1);
    EXPECT_EQ(state->pendingCount(), 2u);

    EXPECT_FALSE(page.respond(b->id, "answer two"));
    // The later request completes while the earlier one still waits, so requests do not queue
    // behind each other.
    EXPECT_EQ(bodyOf(second.get()), "answer two");
    EXPECT_FALSE(page.respond(a->id, "answer one"));
    EXPECT_EQ(bodyOf(first.get()), "answer one");
}

TEST_F(McpRelayTest, AnEventNoWindowTakesAnswers500)
{
    // A relay apart from the fixture's, whose callback returns false to say that nobody took the
    // event. The caller gets 500, and the entry made for the request is withdrawn.
    McpState lonely([](const std::string &, const json &) { return false; }, fastOptions());
    const auto info = lonely.start_mcp_server(0, kToken);
    ASSERT_TRUE(info);
    EXPECT_EQ(statusOf(roundTrip(info->port, post("x"))), 500);
    EXPECT_EQ(lonely.pendingCount(), 0u);
}

TEST_F(McpRelayTest, ABusyPortMovesToTheNextOne)
{
    // Two neighbouring ports held by listeners of our own.
    int blockers[2] = {-1, -1};
    std::uint16_t first = 0;
    // The system picks the first port and the loop then tries to take the one above it. If that
    // one is in use, both sockets are given up and a new pair is tried, at most 20 times.
    for (int attempt = 0; attempt < 20 && blockers[1] < 0; ++attempt) {
        for (int &fd : blockers)
            if (fd >= 0)
                ::close(fd), fd = -1;
        blockers[0] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(blockers[0], reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(blockers[0], 1);
        ::getsockname(blockers[0], reinterpret_cast<sockaddr *>(&addr), &len);
        first = ntohs(addr.sin_port);
        // Keeps first + 2, the port expected from the relay, well inside 16 bits.
        if (first > 65000)
            continue;
        blockers[1] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        addr.sin_port = htons(static_cast<std::uint16_t>(first + 1));
        if (::bind(blockers[1], reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(blockers[1], 1) != 0)
            ::close(blockers[1]), blockers[1] = -1;
    }
    ASSERT_GE(blockers[1], 0) << "no two free neighbouring ports";

    // With 40000 and 40001 held, for example, a start at 40000 must come up on 40002.
    EXPECT_EQ(start(first), first + 2);
    EXPECT_EQ(statusOf(roundTrip(static_cast<std::uint16_t>(first + 2), post("x"))), 200);
    for (int fd : blockers)
        ::close(fd);
}

TEST_F(McpRelayTest, StartTwiceKeepsThePortAndTheFirstToken)
{
    const std::uint16_t port = start();
    // The second start succeeds but changes nothing: it reports the running port, and its token is
    // not taken over, as the 404 below shows.
    EXPECT_EQ(start(0, "ffffffffffffffffffffffffffffffff"), port);
    EXPECT_EQ(statusOf(roundTrip(port, post("x"))), 200);
    EXPECT_EQ(statusOf(roundTrip(port, post("x", {}, "/mcp/ffffffffffffffffffffffffffffffff"))), 404);
}

TEST_F(McpRelayTest, StopClosesTheListenerAtOnce)
{
    const std::uint16_t port = start();
    EXPECT_EQ(callCommand(table, "stop_mcp_server", json::object()), json(nullptr));
    EXPECT_FALSE(state->port());
    // Refused, not queued: the listener is gone when stop answers.
    EXPECT_EQ(connectTo(port), -1);
    // Stopping a relay that is already stopped is no error.
    EXPECT_EQ(callCommand(table, "stop_mcp_server", json::object()), json(nullptr));
    // And the same port can be bound again right away.
    EXPECT_EQ(start(port), port);
    EXPECT_EQ(statusOf(roundTrip(port, post("again"))), 200);
}

TEST_F(McpRelayTest, ARequestInFlightOutlivesAStop)
{
    page.setAutoAnswer(false);
    const std::uint16_t port = start();
    auto waiting = std::async(std::launch::async, [&] { return roundTrip(port, post("slow tool")); });
    // Makes sure that the request is already with the page; a stop before that could refuse the
    // connection instead.
    const auto held = page.nextHeld();
    ASSERT_TRUE(held);
    state->stop_mcp_server();
    // Stopping ends only the listener. The pending entry survives, so the answer is accepted and
    // still reaches the caller.
    EXPECT_FALSE(page.respond(held->id, "done"));
    EXPECT_EQ(bodyOf(waiting.get()), "done");
}

TEST_F(McpRelayTest, ShutdownEndsWaitingRequestsAndEmitsNoMore)
{
    page.setAutoAnswer(false);
    const std::uint16_t port = start();
    auto waiting = std::async(std::launch::async, [&] { return roundTrip(port, post("slow tool")); });
    ASSERT_TRUE(page.nextHeld());
    state->shutdown();
    EXPECT_EQ(statusOf(waiting.get()), 504);
    // Unlike a stop, a shutdown is final: no later start succeeds.
    EXPECT_FALSE(state->start_mcp_server(0, kToken));
}

TEST_F(McpRelayTest, CommandsRefuseBadArguments)
{
    const struct Case {
        const char *name;
        const char *command;
        json args;
    } kCases[] = {
        {"port out of range", "start_mcp_server", {{"port", 70000}, {"token", kToken}}},
        {"token missing", "start_mcp_server", {{"port", 47123}}},
        {"payload of the wrong type", "mcp_respond", {{"id", "m1"}, {"payload", 5}}},
        {"id missing", "mcp_respond", {{"payload", nullptr}}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // Stays empty if the command never replies, which then differs from an expected refusal
        // and fails the check. The reply writes to it by reference, so it has to outlive the call.
        std::optional<bool> ok;
        qb::CommandCall call{c.command, c.args, {}, qb::Reply([&](bool success, const std::string &) { ok = success; })};
        table.find(c.command)->body(call);
        EXPECT_EQ(ok, std::optional<bool>(false));
    }
    // A refused start must not leave a listener behind.
    EXPECT_FALSE(state->running());
}

TEST(McpReplyChannel, SendingAfterTheWaiterLeftFails)
{
    auto channel = qb::mcp::makeReplyChannel();
    {
        // Moved into this block so that the receiver is destroyed at its end, as when a waiting
        // request gives up. The sender must then report that nobody takes the value.
        auto receiver = std::move(channel.receiver);
        EXPECT_TRUE(std::holds_alternative<qb::mcp::ReplyReceiver::TimedOut>(receiver.wait(1ms)));
    }
    EXPECT_FALSE(channel.sender.send(std::string("late")));

    auto closed = qb::mcp::makeReplyChannel();
    { auto dropped = std::move(closed.sender); }
    // A sender destroyed without sending wakes the waiter with Closed, which is distinct from
    // TimedOut. The 5 s are only an upper limit.
    EXPECT_TRUE(std::holds_alternative<qb::mcp::ReplyReceiver::Closed>(closed.receiver.wait(5s)));
}

TEST(McpWiring, TheApplicationRelayAnswers500WithoutAWindowAndEndsWithItsHub)
{
    qb::CommandTable table;
    // Declared outside the block because it is needed after the hub is gone, to show that nothing
    // listens there any more.
    std::uint16_t port = 0;
    {
        qb::EventHub hub;
        qb::registerMcpCommands(table, hub);
        for (const char *name : {"start_mcp_server", "stop_mcp_server", "mcp_respond"})
            EXPECT_TRUE(table.contains(name)) << name;
        // Port 0: the system's choice, so that the test never meets a running application. The
        // discovery file goes under a HOME of the test's own.
        QTemporaryDir home;
        const char *oldHome = std::getenv("HOME");
        // Copied before setenv, which may invalidate the pointer; after that oldHome only tells
        // whether HOME was set.
        const std::string saved = oldHome ? oldHome : "";
        ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
        const json info = callCommand(table, "start_mcp_server", {{"port", 0}, {"token", kToken}});
        // Restored before the assertion, because a failing ASSERT leaves the test at once and
        // would leave HOME pointing at a removed folder.
        oldHome ? ::setenv("HOME", saved.c_str(), 1) : ::unsetenv("HOME");
        ASSERT_TRUE(info.is_object());
        port = info.at("port").get<std::uint16_t>();
        EXPECT_EQ(statusOf(roundTrip(port, post("x"))), 500);
    }
    // The hub is gone: so is the listener, although the table still holds the commands.
    EXPECT_EQ(connectTo(port), -1);
    // A successful start answers with an object, so null shows that the commands left in the table
    // no longer reach a relay and do not bring up a new one.
    EXPECT_EQ(callCommand(table, "start_mcp_server", {{"port", 0}, {"token", kToken}}), json(nullptr));
}

} // namespace
