#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace qb::relay {

/// A request body of an announced length, filled as its bytes arrive. Memory follows the bytes
/// received, not the length announced: a peer that announces the largest body allowed and then
/// sends nothing costs no more than its head. The capacity at most doubles per step and never
/// exceeds the announced length.
class BodyBuffer {
public:
    explicit BodyBuffer(std::size_t length) : m_length(length) {}

    /// Takes the first of `bytes` up to the announced length; answers how many it took.
    std::size_t append(std::string_view bytes);

    std::size_t remaining() const { return m_length - m_bytes.size(); }
    bool complete() const { return m_bytes.size() == m_length; }
    std::size_t size() const { return m_bytes.size(); }
    /// Bytes reserved.
    std::size_t capacity() const { return m_bytes.capacity(); }
    std::string_view bytes() const { return {m_bytes.data(), m_bytes.size()}; }
    /// Gives the memory back.
    void clear();

private:
    std::size_t m_length;
    // A vector rather than a string: its reserve() takes exactly what is asked, where a string's
    // may double it past the announced length.
    std::vector<char> m_bytes;
};

} // namespace qb::relay
