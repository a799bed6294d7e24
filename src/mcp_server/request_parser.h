#pragma once

#include "mcp_server/head_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qb::mcp {

struct Limits {
    /// Request line plus every header line, the final empty line included.
    std::size_t maxHeadBytes = 65536;
    std::size_t maxBodyBytes = 8388608;
};

/// What the relay reads from a request head. Only three headers matter; the last of each wins.
struct RequestHead {
    std::string method;
    std::string path;
    std::string host;   ///< empty when absent
    std::string origin; ///< empty when absent
    std::optional<std::uint64_t> contentLength;
};

namespace parse {

/// The head is whole: `consumed` bytes of it (the body starts there).
struct Complete {
    std::size_t consumed = 0;
    RequestHead head;
};

/// More bytes are needed before anything can be said.
struct Partial {};

/// The request is refused. `status` is the HTTP answer, or 0 when the connection is to be closed
/// without one (the peer is not speaking HTTP as text).
struct Invalid {
    int status = 0;
    std::string reason;
};

} // namespace parse

using HeadOutcome = std::variant<parse::Complete, parse::Partial, parse::Invalid>;

/// Reads the relay's request head as its bytes arrive, keeping its place between reads (see
/// HeadReader for the line rules and their statuses). Remembers Host, Origin and Content-Length,
/// the last of each winning; a Content-Length that is not a plain decimal number or exceeds
/// `maxBodyBytes` answers 413 before any later line is looked at.
class RequestHeadParser {
public:
    explicit RequestHeadParser(const Limits &limits = {});

    /// `bytes` hold everything received so far; `atEnd`: the peer has closed. Partial until the
    /// head is whole or refused; then the same outcome again.
    HeadOutcome feed(std::string_view bytes, bool atEnd);

    /// Bytes searched or checked so far.
    std::size_t bytesExamined() const { return m_reader.bytesExamined(); }

private:
    Limits m_limits;
    HeadReader m_reader;
    RequestHead m_head;
    std::optional<parse::Invalid> m_refused;
};

/// The head at the start of `bytes`, read in one go.
HeadOutcome parseRequestHead(std::string_view bytes, bool atEnd, const Limits &limits = {});

/// The checks that follow the head, in their order: path (404), method (405), Host and Origin
/// (403), a missing or zero Content-Length (400). Answers 0 when the request may proceed.
int checkRequestHead(const RequestHead &head, std::string_view token);

/// Host header names that reach this machine only: localhost, 127.0.0.1, [::1] and ::1, any port.
bool is_loopback_host(std::string_view value);

/// Origin header values of pages served from this machine over plain http, any port.
bool is_loopback_origin(std::string_view value);

} // namespace qb::mcp
