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
constexpr int kHeadTooLarge = 431;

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

/// Control bytes have no place in a request line or a header: a lone CR or a NUL is how a
/// request is smuggled past a reader that splits lines differently.
bool hasControlByte(std::string_view line)
{
    std::string_view content = line;
    if (content.ends_with('\n'))
        content.remove_suffix(1);
    if (content.ends_with('\r'))
        content.remove_suffix(1);
    return std::any_of(content.begin(), content.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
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

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) { return text::asciiLower(a) == text::asciiLower(b); }

} // namespace

HeadOutcome parseRequestHead(std::string_view bytes, bool atEnd, const Limits &limits)
{
    if (bytes.empty())
        return atEnd ? HeadOutcome(parse::Invalid{kBadRequest, "closed before sending a request"}) : parse::Partial{};

    RequestHead head;
    std::size_t pos = 0;
    std::size_t total = 0;
    for (bool first = true;; first = false) {
        if (pos == bytes.size() && atEnd)
            return parse::Complete{pos, std::move(head)};
        const std::size_t lf = bytes.find('\n', pos);
        std::string_view line;
        if (lf == std::string_view::npos) {
            const std::string_view pending = bytes.substr(pos);
            if (!atEnd) {
                // Stop buffering a line that can no longer fit: the answer is 431 whatever follows.
                if (total + pending.size() <= limits.maxHeadBytes)
                    return parse::Partial{};
                if (!text::isValidUtf8Prefix(pending))
                    return parse::Invalid{0, "the request head is not valid UTF-8"};
                return parse::Invalid{kHeadTooLarge, "the request head is too large"};
            }
            line = pending;
        } else {
            line = bytes.substr(pos, lf + 1 - pos);
        }
        pos += line.size();
        total += line.size();

        if (!text::isValidUtf8(line))
            return parse::Invalid{0, "the request head is not valid UTF-8"};
        if (total > limits.maxHeadBytes)
            return parse::Invalid{kHeadTooLarge, "the request head is too large"};
        if (hasControlByte(line))
            return parse::Invalid{kBadRequest, "control byte in the request head"};

        const std::string_view content = text::trimEndWhitespace(line);
        if (first) {
            const auto words = text::splitWhitespace(content);
            if (words.size() > 0)
                head.method = words[0];
            if (words.size() > 1)
                head.path = words[1];
            continue;
        }
        if (content.empty())
            return parse::Complete{pos, std::move(head)};
        const std::size_t colon = content.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string name = text::asciiLower(text::trimWhitespace(content.substr(0, colon)));
        const std::string_view value = text::trimWhitespace(content.substr(colon + 1));
        if (name == "host") {
            head.host = value;
        } else if (name == "origin") {
            head.origin = value;
        } else if (name == "content-length") {
            const auto length = parseContentLength(value);
            if (!length || *length > limits.maxBodyBytes)
                return parse::Invalid{kPayloadTooLarge, "bad or too large Content-Length"};
            head.contentLength = length;
        }
    }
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
