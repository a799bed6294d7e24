/*
 * Decides from the request head alone whether an MCP request may go on to the page.
 * checkRequestHead returns the status of the first check that fails, and the two loopback helpers
 * judge the Host and Origin values for it. An empty Host or Origin skips its check.
 */
#include "mcp_server/request_parser.h"

#include "lib/text.h"

#include <algorithm>

namespace qb::mcp {

using relay::equalConstantTime;
using relay::equalsIgnoringAsciiCase;

namespace {

constexpr int kBadRequest = 400;
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;
constexpr int kMethodNotAllowed = 405;

} // namespace

int checkRequestHead(const RequestHead &head, std::string_view token)
{
    constexpr std::string_view kPrefix = "/mcp/";
    // The path is examined first, so a wrong token gets the same answer whatever the method.
    const std::string_view path = head.path;
    // The rest of the path must equal the token exactly, so a trailing slash or a query left in
    // the path gives 404. The comparison takes constant time to keep response timing from
    // revealing how much of a guess matched.
    if (!path.starts_with(kPrefix) || !equalConstantTime(path.substr(kPrefix.size()), token))
        return kNotFound;
    if (head.method != "POST")
        return kMethodNotAllowed;
    // A page on another site can make the browser post here; only its Host or Origin gives it away.
    if (!head.host.empty() && !is_loopback_host(head.host))
        return kForbidden;
    if (!head.origin.empty() && !is_loopback_origin(head.origin))
        return kForbidden;
    if (!head.contentLength || *head.contentLength == 0)
        return kBadRequest;
    return 0;
}

bool is_loopback_host(std::string_view value)
{
    std::string_view name = text::trimWhitespace(value);
    // Separates the port from the name. "[::1]:8080" is cut after the bracket and "localhost:8080"
    // at its single colon, while a bare "::1" has two colons and stays whole.
    if (name.starts_with('[')) {
        const std::size_t close = name.find(']');
        if (close != std::string_view::npos)
            name = name.substr(0, close + 1);
    } else if (std::count(name.begin(), name.end(), ':') == 1) {
        name = name.substr(0, name.find(':'));
    }
    name = text::trimWhitespace(name);
    if (name.empty())
        return false;
    for (std::string_view allowed : {"localhost", "127.0.0.1", "[::1]", "::1"})
        if (equalsIgnoringAsciiCase(name, allowed))
            return true;
    return false;
}

bool is_loopback_origin(std::string_view value)
{
    // Held in a named string because the views below point into it.
    const std::string origin = text::asciiLower(text::trimWhitespace(value));
    constexpr std::string_view kScheme = "http://";
    if (!std::string_view(origin).starts_with(kScheme))
        return false;
    const std::string_view rest = std::string_view(origin).substr(kScheme.size());
    for (std::string_view name : {"127.0.0.1", "localhost", "[::1]"}) {
        if (!rest.starts_with(name))
            continue;
        const std::string_view after = rest.substr(name.size());
        if (after.empty() || after.front() == ':')
            return true;
    }
    return false;
}

} // namespace qb::mcp
