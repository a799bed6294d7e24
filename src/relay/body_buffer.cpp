#include "relay/body_buffer.h"

#include <algorithm>

namespace qb::relay {

std::size_t BodyBuffer::append(std::string_view bytes)
{
    const std::size_t taken = std::min(bytes.size(), remaining());
    const std::size_t needed = m_bytes.size() + taken;
    if (needed > m_bytes.capacity())
        m_bytes.reserve(std::min(m_length, std::max(needed, 2 * m_bytes.capacity())));
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken;
}

void BodyBuffer::clear()
{
    std::vector<char>().swap(m_bytes);
}

} // namespace qb::relay
