#include "mcp_server/request_parser.h"

#include "lib/text.h"

#include <algorithm>

namespace qb::mcp {

namespace {

constexpr int kBadRequest = 400;
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;
constexpr int kMethodNotAllowed = 405;
constexpr int kPayloadTooLarge = 413;

/// A plain unsigned decimal number with an optional "+", as integer parsers of other languages
/// accept it; anything else (signs, blanks, hex, overflow) is refused.
std::optional<std::uint64_t> parseContentLength(std::string_view value)
{
    if (!value.empty() && value.front() == '+')
        value.remove_prefix(1);
    if (value.empty())
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (n > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

/// Compares without an early exit, so the time taken does not tell how much of a guess matched.
bool equalConstantTime(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

RequestHeadParser::RequestHeadParser(const Limits &limits) : m_limits(limits), m_reader(limits.maxHeadBytes) {}

HeadOutcome RequestHeadParser::feed(std::string_view bytes, bool atEnd)
{
    if (m_refused)
        return *m_refused;
    for (;;) {
        HeadStep step = m_reader.next(bytes, atEnd);
        if (std::holds_alternative<head_step::NeedMore>(step))
            return parse::Partial{};
        if (const auto *refused = std::get_if<head_step::Refused>(&step))
            return parse::Invalid{refused->status, refused->reason};
        if (const auto *end = std::get_if<head_step::End>(&step))
            return parse::Complete{end->consumed, m_head};
        if (const auto *first = std::get_if<head_step::RequestLine>(&step)) {
            m_head.method = first->method;
            m_head.path = first->path;
            continue;
        }
        const auto &field = std::get<head_step::Field>(step);
        if (equalsIgnoringAsciiCase(field.name, "host")) {
            m_head.host = field.value;
        } else if (equalsIgnoringAsciiCase(field.name, "origin")) {
            m_head.origin = field.value;
        } else if (equalsIgnoringAsciiCase(field.name, "content-length")) {
            const auto length = parseContentLength(field.value);
            if (!length || *length > m_limits.maxBodyBytes) {
                m_refused = parse::Invalid{kPayloadTooLarge, "bad or too large Content-Length"};
                return *m_refused;
            }
            m_head.contentLength = length;
        }
    }
}

HeadOutcome parseRequestHead(std::string_view bytes, bool atEnd, const Limits &limits)
{
    return RequestHeadParser(limits).feed(bytes, atEnd);
}

int checkRequestHead(const RequestHead &head, std::string_view token)
{
    constexpr std::string_view kPrefix = "/mcp/";
    // The path is examined first, so a wrong token gets the same answer whatever the method.
    const std::string_view path = head.path;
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
