/*
 * Checks the relay that takes HTTP requests from the local network and hands them to the page. A
 * raw client sends bytes to the relay, the relay emits an event with an id, and a fake page
 * answers through the lan_respond command, which completes the HTTP response. The tests cover
 * routing, tokens, size limits, time limits and the connection cap, then starting, stopping and
 * the binding to an event hub. Short time limits and system-chosen loopback ports keep runs quick
 * and apart from each other.
 */
#include "lan/lan_addresses.h"
#include "lan/lan_commands.h"
#include "lan/lan_relay.h"
#include "lib/command_table.h"
#include "lib/event_hub.h"
#include "raw_http_client.h"
#include "relay_fake_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace rawhttp;
using qb::json;
using qb::lan::LanOptions;
using qb::lan::LanState;

// Both tokens have the same length and form, so a refusal of the second depends on its value and
// not on its shape.
constexpr char kToken[] = "0123456789abcdef0123456789abcdef";
constexpr char kOtherToken[] = "ffffffffffffffffffffffffffffffff";

using qbtest::callCommand;
using Request = qbtest::RelayRequest;

/// Answers as the page does: "whoami" and the body "notify" get null, the body "silent" no
/// answer, anything else "<route>:" and the body (or its length when it is long).
std::optional<json> pageAnswer(const Request &r)
{
    // No value means that the fake page keeps the request unanswered, which makes the relay run
    // into its page wait. This comes first, so a silent body wins on any route.
    if (r.payload == "silent")
        return std::nullopt;
    if (r.route == "whoami" || r.payload == "notify")
        return json(nullptr);
    // Long bodies are reported by length to keep failures readable: 8388608 bytes to the inbox
    // give "inbox:8388608".
    return json(r.route + ":" + (r.payload.size() > 64 ? std::to_string(r.payload.size()) : r.payload));
}

// Limits short enough for a test run. The page wait and the limit of a single read or write are
// both well below the limit of the whole request, so each can be seen to act on its own.
LanOptions fastOptions()
{
    LanOptions options;
    options.times.pageWait = 300ms;
    options.times.io = 400ms;
    options.times.request = 2s;
    options.times.linger = 200ms;
    options.times.shutdownGrace = 2s;
    // Loopback, on a port of the system's choice: the real port is bound only in test namespaces.
    options.bindAddress = INADDR_LOOPBACK;
    return options;
}

// Gives each test its own command table, fake page and relay state, wired as a loop: the state
// sends events to the page, and the page answers through a command in the table.
class LanRelayTest : public ::testing::Test {
protected:
    void SetUp() override { makeState(fastOptions()); }
    // Stops the relay while the page still exists, because the state's event callback reaches the
    // page through this fixture.
    void TearDown() override { state->shutdown(); }

    void makeState(const LanOptions &options)
    {
        // Tests with other limits call this a second time after SetUp. The running state has to be
        // stopped before the page and the table behind it are replaced.
        if (state)
            state->shutdown();
        table = std::make_unique<qb::CommandTable>();
        page = std::make_unique<qbtest::RelayFakePage>(*table, "lan-inbox", "lan_respond", pageAnswer);
        state = std::make_shared<LanState>(
            [this](const std::string &name, const json &payload) {
                // The first six characters of the dump are {"id": when id comes first, so this
                // checks the order of the keys and not just their presence.
                EXPECT_EQ(payload.dump().substr(0, 6), R"({"id":)") << "keys in declaration order";
                EXPECT_TRUE(payload.contains("route")) << payload;
                // The result tells the relay whether a window took the event. The test with a
                // callback that answers false shows the other case, a 500.
                return page->onEvent(name, payload);
            },
            options);
        qb::lan::registerLanCommands(*table, state);
    }

    // Port 0 lets the system choose, and the port really bound is returned. A failed start is
    // recorded as a test failure and gives 0.
    std::uint16_t start(std::uint16_t at = 0, const std::string &token = kToken)
    {
        const json info = callCommand(*table, "start_lan_inbox", {{"port", at}, {"token", token}});
        EXPECT_TRUE(info.is_object()) << info;
        return info.is_object() ? info.at("port").get<std::uint16_t>() : 0;
    }

    // Members are destroyed in reverse order, so the state goes first, then the page, and the
    // table that both were connected to goes last.
    std::unique_ptr<qb::CommandTable> table;
    std::unique_ptr<qbtest::RelayFakePage> page;
    std::shared_ptr<LanState> state;
};

// Content-Length is added only for a body that is not empty. Cases that need a wrong, doubled or
// missing length pass it in headers, where each line must bring its own line end, and append the
// body bytes themselves.
std::string request(const std::string &method, const std::string &path, const std::string &body = {},
                    const std::string &headers = {})
{
    return method + " " + path + " HTTP/1.1\r\nHost: 192.168.1.5:47200\r\n" + headers +
           (body.empty() ? std::string() : "Content-Length: " + std::to_string(body.size()) + "\r\n") + "\r\n" + body;
}

std::string inbox(const std::string &body, const std::string &headers = {})
{
    return request("POST", std::string("/inbox/") + kToken, body, headers);
}

/// A head of exactly `bytes` bytes: request line, one filler header, the empty line.
std::string headOfSize(std::size_t bytes)
{
    const std::string line = "GET /whoami HTTP/1.1\r\n";
    const std::string prefix = "X-Fill: ";
    // The 4 stands for the two line ends after the filler. For 16384 bytes the request line takes
    // 22 and the header name 8, which leaves 16350 letters. Sizes below 34 would wrap the unsigned
    // subtraction.
    return line + prefix + std::string(bytes - line.size() - prefix.size() - 4, 'a') + "\r\n\r\n";
}

TEST_F(LanRelayTest, RawRequests)
{
    const std::uint16_t port = start();
    const std::string tok = kToken;
    const std::string big(8388608, 'x');
    // Some rows are there for what they rule out. The head of 16,384 bytes gets the 404 of a
    // whoami answered with null, so it was read in full, while one byte more gives 431. A length
    // of letters ends in the same 400 as a missing one, although "ten" was sent. "+2" is read as
    // 2, and the last of two lengths counts.
    const struct Case {
        const char *name;
        std::string request;
        int status; // 0: closed without an answer
        std::string body;
        const char *contentType = "application/json; charset=utf-8";
        // The slow body leaves the connection open, so the end has to come from the relay's own
        // time limit rather than from the client finishing early.
        Then then = Then::HalfClose;
    } kCases[] = {
        {"inbox", inbox(R"({"text":"hi"})"), 200, R"(inbox:{"text":"hi"})"},
        {"outbox", request("POST", "/outbox/" + tok, "{}"), 200, "outbox:{}"},
        {"pairing page", request("GET", "/pair/" + tok), 200, "pair:", "text/html; charset=utf-8"},
        {"pair code", request("POST", "/pair", R"({"code":"1"})"), 200, R"(pair-code:{"code":"1"})"},
        {"whoami answered null", request("GET", "/whoami"), 404, ""},
        {"POST answered null", inbox("notify"), 202, ""},
        {"GET on the pair-code route", request("GET", "/pair"), 405, ""},
        {"POST on whoami", request("POST", "/whoami", "x"), 405, ""},
        {"PUT on the inbox", request("PUT", "/inbox/" + tok, "x"), 405, ""},
        {"lower-case post", request("post", "/inbox/" + tok, "x"), 405, ""},
        {"wrong token", request("POST", "/inbox/" + std::string(kOtherToken), "x"), 404, ""},
        {"wrong token on the page", request("GET", "/pair/" + std::string(kOtherToken)), 404, ""},
        {"no token", request("POST", "/inbox/", "x"), 404, ""},
        {"trailing slash on whoami", request("GET", "/whoami/"), 404, ""},
        {"trailing slash after the token", request("POST", "/inbox/" + tok + "/", "x"), 404, ""},
        {"query string", request("POST", "/inbox/" + tok + "?a=1", "x"), 404, ""},
        {"unknown path", request("GET", "/"), 404, ""},
        {"Content-Length at the limit is read", inbox(big), 200, "inbox:8388608"},
        {"Content-Length one above", request("POST", "/inbox/" + tok, {}, "Content-Length: 8388609\r\n"), 413, ""},
        {"Content-Length of letters counts as 0", request("POST", "/inbox/" + tok, {}, "Content-Length: ten\r\n") + "ten",
         400, ""},
        {"no Content-Length", request("POST", "/inbox/" + tok), 400, ""},
        {"Content-Length twice: the last decides",
         request("POST", "/inbox/" + tok, {}, "Content-Length: 99\r\nContent-Length: +2\r\n") + "ok", 200, "inbox:ok"},
        {"Content-Length twice: a last 0 refuses",
         request("POST", "/inbox/" + tok, {}, "Content-Length: 2\r\nContent-Length: 0\r\n") + "ok", 400, ""},
        {"GET with a body: the body is not read", request("GET", "/pair/" + tok, "ignored"), 200, "pair:",
         "text/html; charset=utf-8"},
        {"head of 16,384 bytes", headOfSize(16384), 404, ""},
        {"head of 16,385 bytes", headOfSize(16385), 431, ""},
        {"hang-up before sending", "", 400, ""},
        {"control byte in a header", inbox("x", std::string("X: a\0b\r\n", 8)), 400, ""},
        {"request line not UTF-8", "GET /wh\xffoami HTTP/1.1\r\n\r\n", 0, ""},
        {"body not UTF-8 is decoded with replacement", inbox("a\xff"), 200, "inbox:a\xef\xbf\xbd"},
        {"early end of the body", request("POST", "/inbox/" + tok, {}, "Content-Length: 100\r\n") + "{\"a\"", 0, ""},
        {"slow body", request("POST", "/inbox/" + tok, {}, "Content-Length: 100\r\n") + "{", 0, "", nullptr,
         Then::KeepOpen},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string answer = roundTrip(port, c.request, c.then);
        EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 200);
        // An unanswered connection has no head or body to compare.
        if (c.status == 0)
            continue;
        EXPECT_EQ(bodyOf(answer), c.body);
        // Searched for as one block that ends in the empty line, so the order of these four
        // headers and their place at the end of the head are fixed as well. The length is that of
        // the expected body: "outbox:{}" must announce 9.
        EXPECT_NE(headOf(answer).find("\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\nContent-Type: " +
                                      c.contentType + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"),
                  std::string::npos)
            << headOf(answer);
    }
    // Requests that were refused, cut off or answered must not leave an entry waiting for the
    // page.
    EXPECT_EQ(state->pendingCount(), 0u);
}

TEST_F(LanRelayTest, EventsCarryTheRouteNameAndIdsCountUp)
{
    const std::uint16_t port = start();
    roundTrip(port, request("GET", "/pair/" + std::string(kToken), "body of a GET"));
    const auto pair = page->last();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->route, "pair");
    // The GET carried a body, but the page sees an empty payload, since bodies are read for POST
    // only.
    EXPECT_EQ(pair->payload, "");
    roundTrip(port, request("POST", "/pair", "c"));
    const auto code = page->last();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->route, "pair-code");
    ASSERT_TRUE(pair->id.starts_with("l") && code->id.starts_with("l"));
    // An id is the letter l and a counter, so l7 is followed by l8. The numbers are compared with
    // each other because the starting value is not fixed here.
    EXPECT_EQ(std::stoull(code->id.substr(1)), std::stoull(pair->id.substr(1)) + 1);
}

TEST_F(LanRelayTest, ReasonPhrases)
{
    const std::uint16_t port = start();
    const std::string tok = kToken;
    // The 202 and 504 rows depend on the fake page: "notify" is answered with null and "silent"
    // not at all, so the last row lasts for the full page wait.
    const struct Case {
        std::string request;
        const char *line;
    } kCases[] = {
        {inbox("x"), "HTTP/1.1 200 OK\r\n"},
        {inbox("notify"), "HTTP/1.1 202 Accepted\r\n"},
        {request("POST", "/inbox/" + tok), "HTTP/1.1 400 Bad Request\r\n"},
        {request("GET", "/x"), "HTTP/1.1 404 Not Found\r\n"},
        {request("GET", "/pair"), "HTTP/1.1 405 Method Not Allowed\r\n"},
        {request("POST", "/inbox/" + tok, {}, "Content-Length: 9999999999\r\n"), "HTTP/1.1 413 Payload Too Large\r\n"},
        {headOfSize(20000), "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
        {inbox("silent"), "HTTP/1.1 504 Gateway Timeout\r\n"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(roundTrip(port, c.request).starts_with(c.line));
    }
}

TEST(LanPeers, PrivateIpv4Only)
{
    const struct Case {
        const char *address;
        bool isPrivate;
    } kCases[] = {
        {"10.0.0.1", true},        {"10.255.255.255", true},  {"127.0.0.1", true},      {"127.8.9.10", true},
        {"169.254.1.1", true},     {"172.16.0.1", true},      {"172.31.255.254", true}, {"192.168.1.23", true},
        {"172.15.255.255", false}, {"172.32.0.1", false},     {"100.64.0.1", false},    {"169.253.1.1", false},
        {"192.169.0.1", false},    {"203.0.113.5", false},    {"8.8.8.8", false},       {"0.0.0.0", false},
        {"11.0.0.1", false},       {"255.255.255.255", false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.address);
        in_addr addr{};
        ASSERT_EQ(::inet_pton(AF_INET, c.address, &addr), 1);
        EXPECT_EQ(qb::lan::isPrivateIpv4(ntohl(addr.s_addr)), c.isPrivate);
    }
}

TEST_F(LanRelayTest, StartWhileRunningKeepsThePortAndTheFirstToken)
{
    const std::uint16_t port = start();
    // A second start is no error: it answers with the port already in use and ignores the new
    // token, as the two requests below show.
    EXPECT_EQ(start(0, kOtherToken), port);
    EXPECT_EQ(statusOf(roundTrip(port, inbox("x"))), 200);
    EXPECT_EQ(statusOf(roundTrip(port, request("POST", "/inbox/" + std::string(kOtherToken), "x"))), 404);
}

TEST_F(LanRelayTest, StopThenStartAtOnceOnOnePort)
{
    const std::uint16_t port = start();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(callCommand(*table, "stop_lan_inbox", json::object()), json(nullptr));
        // By the time the stop command has answered, no port may be reported any more.
        EXPECT_FALSE(state->port());
        // With a new token, as the pairing dialog's regeneration does.
        const std::string token = round % 2 ? kToken : kOtherToken;
        // The same port is bound again at once, although connections from the round before were
        // closed on it moments ago. Round 0 takes the other token, so the token differs from the
        // previous one in each round.
        ASSERT_EQ(start(port, token), port);
        EXPECT_EQ(statusOf(roundTrip(port, request("POST", "/inbox/" + token, "x"))), 200);
    }
    // The second of these stops finds nothing running and must still answer null.
    EXPECT_EQ(callCommand(*table, "stop_lan_inbox", json::object()), json(nullptr));
    EXPECT_EQ(callCommand(*table, "stop_lan_inbox", json::object()), json(nullptr));
}

TEST_F(LanRelayTest, ABusyPortAnswersTheBindText)
{
    // Holds a port of the system's choice with a plain listening socket, so that the relay's own
    // bind to it has to fail.
    const int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    ::getsockname(blocker, reinterpret_cast<sockaddr *>(&addr), &len);
    const std::uint16_t taken = ntohs(addr.sin_port);

    bool ok = true;
    const json failure = callCommand(*table, "start_lan_inbox", {{"port", taken}, {"token", kToken}}, &ok);
    ::close(blocker);
    EXPECT_FALSE(ok);
    const std::string text = failure.get<std::string>();
    EXPECT_TRUE(text.starts_with("端口 " + std::to_string(taken) + " 无法监听（可能已被占用）：")) << text;
    // 98 is EADDRINUSE on Linux.
    EXPECT_TRUE(text.ends_with(" (os error 98)")) << text;
    EXPECT_FALSE(state->running());
    // The port is free again: the next start succeeds.
    EXPECT_EQ(start(taken), taken);
}

TEST_F(LanRelayTest, The65thConnectionIsClosedUnanswered)
{
    LanOptions options = fastOptions();
    // The idle connections send nothing, so with the short limits the first ones could be dropped
    // before the last ones are open, and the cap would not be reached.
    options.times.io = 10s;
    options.times.request = 10s;
    makeState(options);
    const std::uint16_t port = start();
    std::vector<int> idle;
    for (std::size_t i = 0; i < qb::lan::kMaxLanConnections; ++i) {
        idle.push_back(connectTo(port));
        ASSERT_GE(idle.back(), 0);
    }
    const auto until = std::chrono::steady_clock::now() + 5s;
    // A connect succeeds as soon as the kernel has queued the connection, which can be before the
    // relay has taken it. Waiting for the relay's own count makes sure that the next connection is
    // really the one too many.
    while (state->connectionCount() < qb::lan::kMaxLanConnections && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(state->connectionCount(), qb::lan::kMaxLanConnections);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(roundTrip(port, inbox("turned away")), "");
    // Far below the limits of 10 seconds set above, so the connection was turned away and did not
    // just time out.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_FALSE(page->last()) << "nothing reached the page";

    // One slot comes free: the next request is served.
    ::close(idle.back());
    idle.pop_back();
    const auto freed = std::chrono::steady_clock::now() + 5s;
    // The relay needs a moment to notice the hang-up. A request sent before the count drops would
    // be turned away like the one above.
    while (state->connectionCount() >= qb::lan::kMaxLanConnections && std::chrono::steady_clock::now() < freed)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(statusOf(roundTrip(port, inbox("served"))), 200);
    for (int fd : idle)
        ::close(fd);
}

TEST_F(LanRelayTest, ATricklingPeerIsCutAtTheRequestDeadline)
{
    LanOptions options = fastOptions();
    // With a byte every 100 ms the 300 ms limit is never reached, while the 900 ms limit of the
    // whole request ends the connection after about nine bytes, long before the head is complete.
    options.times.io = 300ms;
    options.times.request = 900ms;
    makeState(options);
    const std::uint16_t port = start();
    const int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    const std::string head = inbox("x");
    const auto before = std::chrono::steady_clock::now();
    bool closed = false;
    // A byte every 100 ms: each read is well inside its own limit, the whole request is not.
    for (std::size_t i = 0; i < head.size() && !closed; ++i) {
        sendAll(fd, head.substr(i, 1));
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char byte;
            // Zero or an error means that the connection has ended; a byte received would be the
            // start of an answer.
            closed = ::recv(fd, &byte, 1, 0) <= 0;
            EXPECT_TRUE(closed) << "no answer is written";
        }
    }
    const auto took = std::chrono::steady_clock::now() - before;
    ::close(fd);
    EXPECT_TRUE(closed);
    // The relay's clock can start at the connect, slightly before this measurement, so the lower
    // bound is 800 ms and not 900.
    EXPECT_GE(took, 800ms);
    EXPECT_LT(took, 2s);
    EXPECT_FALSE(page->last());
}

TEST_F(LanRelayTest, ALateAnswerFailsWithTheUnknownIdText)
{
    const std::uint16_t port = start();
    EXPECT_EQ(statusOf(roundTrip(port, inbox("silent"))), 504);
    const auto held = page->nextHeld();
    ASSERT_TRUE(held);
    // The 504 has already removed the entry, which is why the answer that follows finds no request
    // with its id.
    EXPECT_EQ(state->pendingCount(), 0u);
    EXPECT_EQ(page->respond(held->id, "too late"), "unknown LAN request id: " + held->id);
    // The late answer must not disturb the relay or be handed to a later request.
    EXPECT_EQ(statusOf(roundTrip(port, inbox("still serving"))), 200);
}

TEST_F(LanRelayTest, AnEventNoWindowTakesAnswers500)
{
    // Its callback says that no window took the event. The relay then answers 500, even for
    // whoami, since no page can reply.
    LanState lonely([](const std::string &, const json &) { return false; }, fastOptions());
    const auto info = lonely.start_lan_inbox(0, kToken);
    ASSERT_TRUE(info);
    EXPECT_EQ(statusOf(roundTrip(info.value().port, inbox("x"))), 500);
    EXPECT_EQ(statusOf(roundTrip(info.value().port, request("GET", "/whoami"))), 500);
}

TEST_F(LanRelayTest, CommandsRefuseBadArguments)
{
    // 70000 is above 65535 and does not fit a port. A payload may be text or null but not a
    // number, and null does not excuse the missing id.
    const struct Case {
        const char *name;
        const char *command;
        json args;
    } kCases[] = {
        {"port out of range", "start_lan_inbox", {{"port", 70000}, {"token", kToken}}},
        {"token missing", "start_lan_inbox", {{"port", 47200}}},
        {"payload of the wrong type", "lan_respond", {{"id", "l1"}, {"payload", 5}}},
        {"id missing", "lan_respond", {{"payload", nullptr}}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        callCommand(*table, c.command, c.args, &ok);
        EXPECT_FALSE(ok);
    }
    // The rows with a bad port or no token must be refused before anything starts to listen.
    EXPECT_FALSE(state->running());
}

TEST(LanAddresses, PrivateLocalAddressesOnceEachInOrder)
{
    // Loopback targets are routed from 127.0.0.1 whatever the machine's network: found once.
    const std::string_view targets[] = {"127.0.0.1:80", "not an address", "127.0.0.2:9", "127.0.0.1:81"};
    // The entry that is no address is skipped, and the three loopback targets give the same local
    // address, which is listed once.
    EXPECT_EQ(qb::lan::lan_local_addresses(targets), std::vector<std::string>{"127.0.0.1"});
    // The default targets depend on the machine's network, so the list may be empty; what it does
    // hold must parse and be private.
    for (const auto &address : qb::lan::lan_local_addresses()) {
        in_addr addr{};
        ASSERT_EQ(::inet_pton(AF_INET, address.c_str(), &addr), 1) << address;
        EXPECT_TRUE(qb::lan::isPrivateIpv4(ntohl(addr.s_addr))) << address;
    }
}

TEST(LanWiring, TheApplicationRelayEndsWithItsHub)
{
    // The table is declared outside the block, so it outlives the hub and the commands can still
    // be called after the hub is gone.
    qb::CommandTable table;
    std::uint16_t port = 0;
    {
        qb::EventHub hub;
        qb::registerLanCommands(table, hub);
        for (const char *name : {"start_lan_inbox", "stop_lan_inbox", "lan_respond", "lan_addresses"})
            EXPECT_TRUE(table.contains(name)) << name;
        // Port 0: never the real port outside a test namespace.
        const json info = callCommand(table, "start_lan_inbox", {{"port", 0}, {"token", kToken}});
        ASSERT_TRUE(info.is_object());
        port = info.at("port").get<std::uint16_t>();
        // No page is connected to this hub, so the event finds no taker, but the answer proves
        // that the relay is listening.
        EXPECT_EQ(statusOf(roundTrip(port, inbox("x"))), 500);
    }
    // The hub's end has closed the listening socket, so a new connection is refused.
    EXPECT_EQ(connectTo(port), -1);
    bool ok = true;
    callCommand(table, "start_lan_inbox", {{"port", 0}, {"token", kToken}}, &ok);
    // The command is still in the table but must fail, not open a new relay without a hub.
    EXPECT_FALSE(ok);
}

} // namespace
