#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace qb::relay {

namespace head_step {

/// More bytes are needed before the next line can be read.
struct NeedMore {};

/// The first line: its first and second white-space-separated words (empty when missing).
struct RequestLine {
    std::string_view method;
    std::string_view path;
};

/// A header line: what stands before its first ":" and what follows it, both trimmed.
struct Field {
    std::string_view name;
    std::string_view value;
};

/// The head is whole after `consumed` bytes; the body starts there.
struct End {
    std::size_t consumed = 0;
};

/// The request is refused. `status` is the HTTP answer, or 0 when the connection is to be closed
/// without one (the peer is not speaking HTTP as text).
struct Refused {
    int status = 0;
    std::string reason;
};

} // namespace head_step

using HeadStep =
    std::variant<head_step::NeedMore, head_step::RequestLine, head_step::Field, head_step::End, head_step::Refused>;

/// Reads an HTTP/1.1 request head line by line as its bytes arrive. It keeps its place between
/// calls, so each byte is looked at a bounded number of times however the peer splits the head:
/// re-reading the whole buffer after every read lets a peer that trickles a few bytes at a time
/// cost the reader time in the square of the head's size.
///
/// The caller owns the bytes: it appends what it receives to one buffer and hands the whole
/// buffer in at every call. Views in a step point into that buffer and hold until it changes.
///
/// Lines end at LF; trailing white space (so a CR) is dropped. In the order the lines are read: a
/// line that is not UTF-8 is refused with 0; a head above the limit answers 431, and a line still
/// growing past it answers 431 at once rather than being buffered; a control byte inside a line
/// (other than HT) answers 400. A header line without ":" is skipped. No bytes at all at the end
/// of the stream answer 400; the end of the stream after some bytes ends the head, a last line
/// without LF included.
class HeadReader {
public:
    /// `maxHeadBytes` counts the request line and every header line, the final empty line included.
    explicit HeadReader(std::size_t maxHeadBytes) : m_maxHeadBytes(maxHeadBytes) {}

    /// The next step over `bytes`, which hold everything received so far. `atEnd`: the peer has
    /// closed. After End or Refused the reader answers the same again.
    HeadStep next(std::string_view bytes, bool atEnd);

    /// Bytes searched or checked so far: what the head has cost, so tests can count it.
    std::size_t bytesExamined() const { return m_examined; }

private:
    std::size_t m_maxHeadBytes;
    std::size_t m_lineStart = 0; ///< where the line being read begins: the head's bytes so far
    std::size_t m_scanned = 0;   ///< bytes already searched for the line's LF
    bool m_requestLineRead = false;
    std::size_t m_examined = 0;
    /// Set once the head is whole or refused; answered again on later calls.
    std::variant<std::monostate, head_step::End, head_step::Refused> m_final;
};

} // namespace qb::relay
