#pragma once

#include "lib/json.h"
#include "lib/result.h"
#include "relay/pending_replies.h"
#include "relay/request_head.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct sockaddr_storage;

namespace qb::relay {

namespace detail {
struct CoreShared;
struct CoreRun;
} // namespace detail

inline constexpr char kJsonContentType[] = "application/json; charset=utf-8";

/// The answer of a successful start: {"port": n}.
struct PortInfo {
    std::uint16_t port = 0;
    json toJson() const { return json{{"port", port}}; }
};

/// Time limits, parameters so that tests run in milliseconds.
struct RelayTimes {
    /// How long a request waits for the page's answer before it gets 504.
    std::chrono::milliseconds pageWait{60000};
    /// For each read of the request and each write of the answer.
    std::chrono::milliseconds io{60000};
    /// For reading the whole request: a peer that trickles a byte now and then cannot hold its
    /// connection longer than this.
    std::chrono::milliseconds request{60000};
    /// After an answer, how long unread request bytes are drained so that closing does not reset
    /// the connection before the client has read the answer.
    std::chrono::milliseconds linger{1000};
    /// How long shutdown lets connections write their last answers before cutting them off.
    std::chrono::milliseconds shutdownGrace{2000};
};

/// Sends an event to every window; false when no window took it. Called from connection threads.
using EventEmitter = std::function<bool(const std::string &name, const json &payload)>;

/// One HTTP answer. Error answers have no body.
struct Response {
    Response(int status, std::string body = {}, std::string_view contentType = kJsonContentType)
        : status(status), body(std::move(body)), contentType(contentType)
    {
    }
    int status;
    std::string body;
    std::string_view contentType;
};

/// What a relay makes of a request head: an answer at once, or a body of `bodyLength` bytes to
/// read and hand to the page under `route` (the relay's own numbering).
struct Refuse {
    int status = 0;
};
struct Forward {
    std::size_t bodyLength = 0;
    int route = 0;
};
using HeadDecision = std::variant<Refuse, Forward>;

/// How the page's side of one request ended.
namespace outcome {
struct Reply {
    std::string text;
};
struct NoReply {};
struct EmitFailed {};
struct TimedOut {};
} // namespace outcome
using RelayOutcome = std::variant<outcome::Reply, outcome::NoReply, outcome::EmitFailed, outcome::TimedOut>;

/// Where the two relays differ. Everything else (threads, deadlines, reading, the hand-off to the
/// page, answering, stopping) is the core's. Called from connection threads: keep it stateless.
class RelayProtocol {
public:
    virtual ~RelayProtocol() = default;

    /// The tag of the relay's diagnostics lines, "[mcp]".
    virtual std::string_view tag() const = 0;
    virtual Limits limits() const = 0;
    /// Whether the peer is served at all; asked before a byte is read. `peer` is null when its
    /// address cannot be told. Refused peers get 403.
    virtual bool admits(const sockaddr_storage *peer) const = 0;
    virtual HeadDecision decide(const RequestHead &head, std::string_view token) const = 0;
    /// A fresh request id.
    virtual std::string nextId() const = 0;
    virtual std::string_view eventName() const = 0;
    virtual json eventPayload(const std::string &id, std::string body, int route) const = 0;
    virtual Response answer(const RelayOutcome &outcome, int route) const = 0;
    /// Writes the answer's head and body.
    virtual Result<> write(int fd, const Response &response) const = 0;
    /// The failure of an answer for an id that is not waiting.
    virtual std::string unknownIdText(const std::string &id) const = 0;
};

struct CoreOptions {
    RelayTimes times;
    /// Live connections at most; one more is closed at once without an answer. None: no limit.
    std::optional<std::size_t> maxConnections;
};

/// The HTTP relay between the network and the page shared by MCP and the LAN inbox. One request
/// per connection: read, check, hand the body to the page as an event, wait for the page's
/// answer (through `respond`), write it, close. One accept thread per run, one thread per
/// connection; threads reach the page only through the emitter. The methods may be called from
/// any thread.
class RelayCore {
public:
    RelayCore(std::shared_ptr<const RelayProtocol> protocol, EventEmitter emit, CoreOptions options = {});
    ~RelayCore();
    RelayCore(const RelayCore &) = delete;
    RelayCore &operator=(const RelayCore &) = delete;

    /// A start while running: the port in force (none when none is stored).
    struct AlreadyRunning {
        std::optional<std::uint16_t> port;
    };
    /// The listener could not be made: the text of the last failure.
    struct NotStarted {
        std::string error;
    };
    using StartOutcome = std::variant<PortInfo, AlreadyRunning, NotStarted>;

    /// Unless running, calls `bind` for a listening socket and serves it with `token`. While
    /// running nothing changes: the run in force keeps its token.
    StartOutcome start(const std::function<Result<int>()> &bind, const std::string &token);
    /// Closes the listener before it returns, so the port can be bound again at once. Requests in
    /// flight keep waiting for the page.
    void stop();
    /// Hands the page's answer to the request waiting under `id`.
    Result<> respond(const std::string &id, PageAnswer payload);

    std::optional<std::uint16_t> port() const;
    bool running() const { return m_running.load(); }
    /// Requests waiting for the page.
    std::size_t pendingCount() const;
    /// Live connections.
    std::size_t connectionCount() const;

    /// Stops, and ends every connection: waiting requests get 504, none emits any more. Runs
    /// before the emitter's target goes away; the destructor runs it too.
    void shutdown();

private:
    std::shared_ptr<detail::CoreShared> m_shared; ///< also held by every connection thread
    std::atomic<bool> m_running{false};
    std::mutex m_lifecycle; ///< start, stop and shutdown one at a time
    std::unique_ptr<detail::CoreRun> m_run;
    mutable std::mutex m_portMutex;
    std::optional<std::uint16_t> m_port;
};

/// A listening TCP socket on `address` (IPv4, host order) at `port`, with SO_REUSEADDR; the
/// system's text on failure.
Result<int> listenTcp(std::uint32_t address, std::uint16_t port);

/// The standard reason phrase of the statuses the relays answer with; "Error" for any other.
const char *reasonPhrase(int status);

/// Writes "HTTP/1.1 <status> <reason>", Content-Length, Content-Type, `extraHeaders` (whole lines
/// with their CRLF), Connection: close, then the body. Interrupted sends are repeated; fails with
/// the system's text, or when a send takes no bytes.
Result<> writeHttpResponse(int fd, int status, std::string_view reason, std::string_view contentType,
                           std::string_view body, std::string_view extraHeaders = {});

} // namespace qb::relay
