#pragma once

#include "lib/json.h"
#include "lib/result.h"
#include "relay/relay_core.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::lan {

inline constexpr char kLanInboxEvent[] = "lan-inbox";

using relay::EventEmitter;
using relay::PageAnswer;
using relay::PortInfo;
using relay::RelayTimes;

/// Ids of relayed requests, "l1", "l2" ...: taken with one fetch-and-add, never reused in a process.
extern std::atomic<std::uint64_t> NEXT_LAN_REQUEST_ID;

/// Live connections at most; one more is closed at once without an answer.
inline constexpr std::size_t kMaxLanConnections = 64;
/// The request line and every header line, the final empty line included.
inline constexpr std::size_t kMaxLanHeadBytes = 16384;
inline constexpr std::size_t kMaxLanBodyBytes = 8388608;

/// The five routes, in their table order.
enum class LanRoute { Inbox = 0, Outbox = 1, Pair = 2, PairCode = 3, Whoami = 4 };

/// The route's name as the page knows it: "inbox", "outbox", "pair", "pair-code", "whoami".
std::string_view lanRouteName(LanRoute route);

/// The route of a whole request path: /inbox/, /outbox/ and /pair/ followed by the token, "/pair"
/// and "/whoami". No query string, no trailing "/".
std::optional<LanRoute> match_lan_route(std::string_view path, std::string_view token);

/// 10.0.0.0/8, 127.0.0.0/8, 169.254.0.0/16, 172.16.0.0/12 and 192.168.0.0/16; `address` in
/// host order.
bool isPrivateIpv4(std::uint32_t address);

/// The payload of "lan-inbox": the request id, the body as text ("" for the GET routes) and the
/// route's name.
struct LanInboxEvent {
    std::string id;
    std::string payload;
    std::string route;
    ordered_json toJson() const { return ordered_json{{"id", id}, {"payload", payload}, {"route", route}}; }
};

/// The defaults are the relay's own: 15 s per read and for the page, 60 s for a whole request.
struct LanOptions {
    RelayTimes times{std::chrono::seconds(15), std::chrono::seconds(15), std::chrono::seconds(60),
                     std::chrono::seconds(1), std::chrono::seconds(2)};
    std::size_t maxConnections = kMaxLanConnections;
    /// Where the listener is bound, host order; all IPv4 interfaces. Tests bind loopback.
    std::uint32_t bindAddress = 0;
};

/// The local-network HTTP relay between a phone and the page: private IPv4 peers only, five
/// routes, each request handed to the page as "lan-inbox" and its answer (through lan_respond)
/// written back. The page decides what every route means.
class LanState {
public:
    explicit LanState(EventEmitter emit, LanOptions options = {});
    LanState(const LanState &) = delete;
    LanState &operator=(const LanState &) = delete;

    /// Binds exactly `port` and serves with `token`. While running: the port in force, the token
    /// unchanged.
    Result<PortInfo> start_lan_inbox(std::uint16_t port, const std::string &token);
    /// Closes the listener before it returns. Requests in flight keep waiting for the page.
    void stop_lan_inbox() { m_core.stop(); }
    /// Hands the page's answer to the request waiting under `id`.
    Result<> lan_respond(const std::string &id, PageAnswer payload) { return m_core.respond(id, std::move(payload)); }

    std::optional<std::uint16_t> port() const { return m_core.port(); }
    bool running() const { return m_core.running(); }
    std::size_t pendingCount() const { return m_core.pendingCount(); }
    std::size_t connectionCount() const { return m_core.connectionCount(); }

    /// Stops, and ends every connection: waiting requests get 504, none emits any more.
    void shutdown() { m_core.shutdown(); }

private:
    std::uint32_t m_bindAddress;
    relay::RelayCore m_core;
};

/// Writes the answer head (status, reason, Content-Length, Content-Type, Cache-Control: no-store,
/// Connection: close) and `body`.
Result<> write_lan_response(int fd, int status, std::string_view body, std::string_view contentType);

} // namespace qb::lan
