#include "lan/lan_relay.h"

#include "relay/request_head.h"

#include <array>

#include <netinet/in.h>
#include <sys/socket.h>

namespace qb::lan {

std::atomic<std::uint64_t> NEXT_LAN_REQUEST_ID{1};

namespace {

constexpr char kHtmlContentType[] = "text/html; charset=utf-8";

bool isGetRoute(LanRoute route) { return route == LanRoute::Pair || route == LanRoute::Whoami; }

class LanProtocol final : public relay::RelayProtocol {
public:
    std::string_view tag() const override { return "[lan]"; }

    relay::Limits limits() const override
    {
        return relay::Limits{kMaxLanHeadBytes, kMaxLanBodyBytes, relay::LengthRule::CountAsZero};
    }

    bool admits(const sockaddr_storage *peer) const override
    {
        if (!peer || peer->ss_family != AF_INET)
            return false;
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(peer);
        return isPrivateIpv4(ntohl(v4->sin_addr.s_addr));
    }

    relay::HeadDecision decide(const relay::RequestHead &head, std::string_view token) const override
    {
        const auto route = match_lan_route(head.path, token);
        if (!route)
            return relay::Refuse{404};
        const int index = static_cast<int>(*route);
        if (isGetRoute(*route)) {
            if (head.method != "GET")
                return relay::Refuse{405};
            // The body is not read; the linger after the answer drains it.
            return relay::Forward{0, index};
        }
        if (head.method != "POST")
            return relay::Refuse{405};
        const std::uint64_t length = head.contentLength.value_or(0);
        if (length > kMaxLanBodyBytes)
            return relay::Refuse{413};
        if (length == 0)
            return relay::Refuse{400};
        return relay::Forward{static_cast<std::size_t>(length), index};
    }

    std::string nextId() const override { return "l" + std::to_string(NEXT_LAN_REQUEST_ID.fetch_add(1)); }
    std::string_view eventName() const override { return kLanInboxEvent; }

    json eventPayload(const std::string &id, std::string body, int route) const override
    {
        return LanInboxEvent{id, std::move(body), std::string(lanRouteName(static_cast<LanRoute>(route)))}.toJson();
    }

    relay::Response answer(const relay::RelayOutcome &outcome, int index) const override
    {
        const auto route = static_cast<LanRoute>(index);
        if (const auto *reply = std::get_if<relay::outcome::Reply>(&outcome))
            return {200, reply->text, route == LanRoute::Pair ? kHtmlContentType : relay::kJsonContentType};
        if (std::holds_alternative<relay::outcome::NoReply>(outcome))
            return {isGetRoute(route) ? 404 : 202};
        if (std::holds_alternative<relay::outcome::EmitFailed>(outcome))
            return {500};
        return {504};
    }

    Result<> write(int fd, const relay::Response &response) const override
    {
        return write_lan_response(fd, response.status, response.body, response.contentType);
    }

    std::string unknownIdText(const std::string &id) const override { return "unknown LAN request id: " + id; }
};

} // namespace

std::string_view lanRouteName(LanRoute route)
{
    switch (route) {
    case LanRoute::Inbox:
        return "inbox";
    case LanRoute::Outbox:
        return "outbox";
    case LanRoute::Pair:
        return "pair";
    case LanRoute::PairCode:
        return "pair-code";
    case LanRoute::Whoami:
        return "whoami";
    }
    return "inbox";
}

std::optional<LanRoute> match_lan_route(std::string_view path, std::string_view token)
{
    if (path == "/pair")
        return LanRoute::PairCode;
    if (path == "/whoami")
        return LanRoute::Whoami;
    static constexpr std::array<std::pair<std::string_view, LanRoute>, 3> kTokenRoutes{{
        {"/inbox/", LanRoute::Inbox},
        {"/outbox/", LanRoute::Outbox},
        {"/pair/", LanRoute::Pair},
    }};
    for (const auto &[prefix, route] : kTokenRoutes) {
        // In constant time: how long the comparison takes does not tell how much of a guess matched.
        if (path.starts_with(prefix) && relay::equalConstantTime(path.substr(prefix.size()), token))
            return route;
    }
    return std::nullopt;
}

bool isPrivateIpv4(std::uint32_t a)
{
    return (a >> 24) == 10 || (a >> 24) == 127 || (a >> 16) == 0xA9FE || (a >> 20) == 0xAC1 || (a >> 16) == 0xC0A8;
}

Result<> write_lan_response(int fd, int status, std::string_view body, std::string_view contentType)
{
    return relay::writeHttpResponse(fd, status, relay::reasonPhrase(status), contentType, body, "Cache-Control: no-store\r\n");
}

LanState::LanState(EventEmitter emit, LanOptions options)
    : m_bindAddress(options.bindAddress),
      m_core(std::make_shared<LanProtocol>(), std::move(emit), relay::CoreOptions{options.times, options.maxConnections})
{
}

Result<PortInfo> LanState::start_lan_inbox(std::uint16_t port, const std::string &token)
{
    const auto started = m_core.start([&] { return relay::listenTcp(m_bindAddress, port); }, token);
    if (const auto *info = std::get_if<PortInfo>(&started))
        return *info;
    if (const auto *running = std::get_if<relay::RelayCore::AlreadyRunning>(&started)) {
        // The run in force keeps its token: phones paired with it keep working.
        if (running->port)
            return PortInfo{*running->port};
        return fail("收件端点状态异常");
    }
    return fail("端口 " + std::to_string(port) + " 无法监听（可能已被占用）：" +
                std::get<relay::RelayCore::NotStarted>(started).error);
}

} // namespace qb::lan
