/*
 * Adapts the generic relay core to MCP over HTTP. McpProtocol supplies the decisions the core asks
 * for: whether a request head is accepted, which id and event carry it to the page, and which HTTP
 * status each outcome becomes. McpState owns the core, gives it a way to bind a port, and
 * publishes the bound port and the token in the discovery file after a successful start.
 */
#include "mcp_server/relay.h"

#include <algorithm>
#include <chrono>

#include <netinet/in.h>
#include <unistd.h>

namespace qb::mcp {

std::atomic<std::uint64_t> NEXT_MCP_REQUEST_ID{1};

namespace {

/// MCP clients have always been sent the size refusals as a plain "Error".
const char *reasonPhrase(int status)
{
    return status == 413 || status == 431 ? "Error" : relay::reasonPhrase(status);
}

/// Loopback only, so the peer is not examined; one route, the token's.
class McpProtocol final : public relay::RelayProtocol {
public:
    explicit McpProtocol(Limits limits) : m_limits(limits) {}

    std::string_view tag() const override { return "[mcp]"; }
    Limits limits() const override { return m_limits; }
    bool admits(const sockaddr_storage *) const override { return true; }

    relay::HeadDecision decide(const RequestHead &head, std::string_view token) const override
    {
        if (const int refused = checkRequestHead(head, token); refused != 0)
            return relay::Refuse{refused};
        // contentLength can be dereferenced because checkRequestHead has already refused a head
        // where it is missing or zero.
        return relay::Forward{static_cast<std::size_t>(*head.contentLength), 0};
    }

    // fetch_add returns the value before the increment, so the first id is "m1", and concurrent
    // calls get different ids. The counter is global, so a second McpState continues the sequence.
    std::string nextId() const override { return "m" + std::to_string(NEXT_MCP_REQUEST_ID.fetch_add(1)); }
    std::string_view eventName() const override { return kMcpInvokeEvent; }
    json eventPayload(const std::string &id, std::string body, int) const override
    {
        return McpInvokeEvent{id, std::move(body)}.toJson();
    }

    // Maps the outcome to a status: the page's text gives 200, an answer without a reply 202 with
    // no body, a failed emit 500. Whatever remains is treated as a timeout, 504, so a new outcome
    // type would end up there unless it gets its own branch.
    relay::Response answer(const relay::RelayOutcome &outcome, int) const override
    {
        if (const auto *reply = std::get_if<relay::outcome::Reply>(&outcome))
            return {200, reply->text};
        if (std::holds_alternative<relay::outcome::NoReply>(outcome))
            return {202};
        if (std::holds_alternative<relay::outcome::EmitFailed>(outcome))
            return {500};
        return {504};
    }

    Result<> write(int fd, const relay::Response &response) const override
    {
        return write_mcp_response(fd, response.status, response.body);
    }

    std::string unknownIdText(const std::string &id) const override { return "unknown MCP request id: " + id; }

private:
    Limits m_limits;
};

} // namespace

Result<> write_mcp_response(int fd, int status, std::string_view body)
{
    return relay::writeHttpResponse(fd, status, reasonPhrase(status), relay::kJsonContentType, body);
}

// Only discoveryPath and emit are moved from; the limits and times are still intact when the
// core's arguments are built.
McpState::McpState(EventEmitter emit, McpOptions options)
    : m_discoveryPath(std::move(options.discoveryPath)),
      m_core(std::make_shared<McpProtocol>(options.limits), std::move(emit), relay::CoreOptions{options.times, {}})
{
}

std::optional<PortInfo> McpState::start_mcp_server(std::uint16_t port, const std::string &token)
{
    const auto bindRange = [port]() -> Result<int> {
        Result<int> bound = fail("no port to try");
        for (unsigned step = 0; step < 10; ++step) {
            // The sum is computed as unsigned and capped, because a wrap past 65535 would reach
            // port 0, which means any free port. Starting at 65530, the loop tries 65530 to 65535
            // and then repeats 65535 for the remaining four steps.
            const auto candidate = static_cast<std::uint16_t>(std::min<unsigned>(port + step, 65535));
            bound = relay::listenTcp(INADDR_LOOPBACK, candidate);
            if (bound)
                return bound;
        }
        // Reached when all ten attempts failed; the error is that of the last one.
        return bound;
    };
    const auto started = m_core.start(bindRange, token);
    if (const auto *running = std::get_if<relay::RelayCore::AlreadyRunning>(&started)) {
        // The run in force keeps its token: clients configured with it keep working.
        if (running->port)
            return PortInfo{*running->port};
        return std::nullopt;
    }
    // The remaining alternative is a start that failed, and no discovery file is written for it.
    const auto *info = std::get_if<PortInfo>(&started);
    if (!info)
        return std::nullopt;
    // Written only after the start, since info->port may differ from the port asked for. An empty
    // function or an empty path skips the file.
    if (auto path = m_discoveryPath ? m_discoveryPath() : std::nullopt) {
        // The record's field is unsigned, so a system clock set before 1970 is stored as 0 rather
        // than as a huge number.
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // Without the file the relay still serves; clients configured with the URL reach it.
        [[maybe_unused]] auto written = writeDiscoveryFile(
            *path, DiscoveryRecord{static_cast<long>(::getpid()), info->port, token,
                                   now > 0 ? static_cast<std::uint64_t>(now) : 0});
    }
    return *info;
}

} // namespace qb::mcp
