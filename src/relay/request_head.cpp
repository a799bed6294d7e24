#include "relay/request_head.h"

#include <algorithm>
#include <limits>

namespace qb::relay {

namespace {

constexpr int kPayloadTooLarge = 413;

} // namespace

std::optional<std::uint64_t> parseContentLength(std::string_view value)
{
    if (!value.empty() && value.front() == '+')
        value.remove_prefix(1);
    if (value.empty())
        return std::nullopt;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        n = n > (kMax - digit) / 10 ? kMax : n * 10 + digit;
    }
    return n;
}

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
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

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
            if (m_limits.lengthRule == LengthRule::CountAsZero) {
                m_head.contentLength = length.value_or(0);
                continue;
            }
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

} // namespace qb::relay
