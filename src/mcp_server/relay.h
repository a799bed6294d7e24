#pragma once

#include "lib/json.h"
#include "lib/result.h"
#include "mcp_server/discovery.h"
#include "mcp_server/pending_replies.h"
#include "mcp_server/request_parser.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qb::mcp {

inline constexpr char kMcpInvokeEvent[] = "mcp-invoke";

namespace detail {
struct RelayShared;
struct RelayRun;
} // namespace detail

/// Ids of relayed requests, "m1", "m2" ...: taken with one fetch-and-add, never reused in a process.
extern std::atomic<std::uint64_t> NEXT_MCP_REQUEST_ID;

/// The answer of a successful start: {"port": n}.
struct PortInfo {
    std::uint16_t port = 0;
    json toJson() const { return json{{"port", port}}; }
};

/// The payload of "mcp-invoke": the request id and the request body as text.
struct McpInvokeEvent {
    std::string id;
    std::string payload;
    ordered_json toJson() const { return ordered_json{{"id", id}, {"payload", payload}}; }
};

/// Time limits, parameters so that tests run in milliseconds.
struct RelayTimes {
    /// How long a request waits for the page's answer before it gets 504.
    std::chrono::milliseconds pageWait{60000};
    /// For reading the whole request and for each write of the answer.
    std::chrono::milliseconds io{60000};
    /// After an answer, how long unread request bytes are drained so that closing does not reset
    /// the connection before the client has read the answer.
    std::chrono::milliseconds linger{1000};
    /// How long shutdown lets connections write their last answers before cutting them off.
    std::chrono::milliseconds shutdownGrace{2000};
};

/// Sends an event to every window; false when no window took it. Called from connection threads.
using EventEmitter = std::function<bool(const std::string &name, const json &payload)>;

struct McpOptions {
    RelayTimes times;
    Limits limits;
    /// Where the discovery file goes, asked at each start; none: no file.
    std::function<std::optional<std::string>()> discoveryPath = &mcp_config_path;
};

/// The loopback HTTP relay between AI clients and the page. One POST per connection to
/// /mcp/<token>; the body goes to the page as "mcp-invoke", and the page's answer (through
/// mcp_respond) goes back as the HTTP response. The page does all JSON-RPC work.
///
/// The three command bodies may be called from any thread. One accept thread per run, one
/// thread per connection; threads reach the page only through the emitter.
class McpState {
public:
    explicit McpState(EventEmitter emit, McpOptions options = {});
    ~McpState();
    McpState(const McpState &) = delete;
    McpState &operator=(const McpState &) = delete;

    /// Binds 127.0.0.1 at `port` or one of the nine after it, writes the discovery file and
    /// starts serving. While running: the port in force, the token unchanged. None: no port of the
    /// range could be bound. Port 0 lets the system choose.
    std::optional<PortInfo> start_mcp_server(std::uint16_t port, const std::string &token);
    /// Closes the listener before it returns. Requests in flight keep waiting for the page.
    void stop_mcp_server();
    /// Hands the page's answer to the request waiting under `id`.
    Result<> mcp_respond(const std::string &id, PageAnswer payload);

    std::optional<std::uint16_t> port() const;
    bool running() const { return m_running.load(); }
    /// Requests waiting for the page.
    std::size_t pendingCount() const;

    /// Stops, and ends every connection: waiting requests get 504, none emits any more. Runs
    /// before the emitter's target goes away; the destructor runs it too.
    void shutdown();

private:
    std::shared_ptr<detail::RelayShared> m_shared; ///< also held by every connection thread
    std::function<std::optional<std::string>()> m_discoveryPath;
    std::atomic<bool> m_running{false};
    std::mutex m_lifecycle; ///< start, stop and shutdown one at a time
    std::unique_ptr<detail::RelayRun> m_run;
    mutable std::mutex m_portMutex;
    std::optional<std::uint16_t> m_port;
};

/// Writes the answer head ("HTTP/1.1 <status> <reason>", Content-Length, Content-Type,
/// Connection: close) and `body`. Fails with the system's text, or when a send takes no bytes.
Result<> write_mcp_response(int fd, int status, std::string_view body = {});

} // namespace qb::mcp
