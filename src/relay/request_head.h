#pragma once

#include "relay/head_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qb::relay {

/// How a Content-Length value that is not a plain decimal number is taken.
enum class LengthRule {
    /// Refused with 413 at once, as is one above the body limit, before any later line is read.
    Refuse,
    /// Taken as 0; the limit is the caller's to check once the route is known.
    CountAsZero,
};

struct Limits {
    /// Request line plus every header line, the final empty line included.
    std::size_t maxHeadBytes = 65536;
    std::size_t maxBodyBytes = 8388608;
    LengthRule lengthRule = LengthRule::Refuse;
};

/// What a relay reads from a request head. Only three headers matter; the last of each wins.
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

/// Reads a request head as its bytes arrive, keeping its place between reads (see HeadReader for
/// the line rules and their statuses). Remembers Host, Origin and Content-Length, the last of
/// each winning; what a malformed Content-Length means follows `Limits::lengthRule`.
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

/// A plain unsigned decimal number with an optional "+"; none for anything else (signs, blanks,
/// hex). A number too large for 64 bits answers the largest value, which no limit admits.
std::optional<std::uint64_t> parseContentLength(std::string_view value);

/// Compares without an early exit, so the time taken does not tell how much of a guess matched.
/// Only a length difference answers early; tokens have a fixed length.
bool equalConstantTime(std::string_view a, std::string_view b);

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace qb::relay
