#pragma once

#include "lib/json.h"
#include "lib/result.h"
#include "mcp_server/discovery.h"
#include "mcp_server/request_parser.h"
#include "relay/pending_replies.h"
#include "relay/relay_core.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qb::mcp {

inline constexpr char kMcpInvokeEvent[] = "mcp-invoke";

using relay::EventEmitter;
using relay::makeReplyChannel;
using relay::PageAnswer;
using relay::PortInfo;
using relay::RelayTimes;
using relay::ReplyReceiver;

/// Ids of relayed requests, "m1", "m2" ...: taken with one fetch-and-add, never reused in a process.
extern std::atomic<std::uint64_t> NEXT_MCP_REQUEST_ID;

/// The payload of "mcp-invoke": the request id and the request body as text.
struct McpInvokeEvent {
    std::string id;
    std::string payload;
    ordered_json toJson() const { return ordered_json{{"id", id}, {"payload", payload}}; }
};

struct McpOptions {
    RelayTimes times;
    Limits limits;
    /// Where the discovery file goes, asked at each start; none: no file.
    std::function<std::optional<std::string>()> discoveryPath = &mcp_config_path;
};

/// The loopback HTTP relay between AI clients and the page. One POST per connection to
/// /mcp/<token>; the body goes to the page as "mcp-invoke", and the page's answer (through
/// mcp_respond) goes back as the HTTP response. The page does all JSON-RPC work.
class McpState {
public:
    explicit McpState(EventEmitter emit, McpOptions options = {});
    McpState(const McpState &) = delete;
    McpState &operator=(const McpState &) = delete;

    /// Binds 127.0.0.1 at `port` or one of the nine after it, writes the discovery file and
    /// starts serving. While running: the port in force, the token unchanged. None: no port of the
    /// range could be bound. Port 0 lets the system choose.
    std::optional<PortInfo> start_mcp_server(std::uint16_t port, const std::string &token);
    /// Closes the listener before it returns. Requests in flight keep waiting for the page.
    void stop_mcp_server() { m_core.stop(); }
    /// Hands the page's answer to the request waiting under `id`.
    Result<> mcp_respond(const std::string &id, PageAnswer payload) { return m_core.respond(id, std::move(payload)); }

    std::optional<std::uint16_t> port() const { return m_core.port(); }
    bool running() const { return m_core.running(); }
    /// Requests waiting for the page.
    std::size_t pendingCount() const { return m_core.pendingCount(); }

    /// Stops, and ends every connection: waiting requests get 504, none emits any more. Runs
    /// before the emitter's target goes away; the destructor runs it too.
    void shutdown() { m_core.shutdown(); }

private:
    std::function<std::optional<std::string>()> m_discoveryPath;
    relay::RelayCore m_core;
};

/// Writes the answer head ("HTTP/1.1 <status> <reason>", Content-Length, Content-Type,
/// Connection: close) and `body`. Fails with the system's text, or when a send takes no bytes.
Result<> write_mcp_response(int fd, int status, std::string_view body = {});

} // namespace qb::mcp
