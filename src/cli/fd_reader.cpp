#include "cli/fd_reader.h"

#include "platform/os_error.h"

#include <cerrno>

#include <unistd.h>

namespace qb::cli {

Result<bool> FdReader::fill()
{
    if (m_atEnd)
        return false;
    if (m_start > 0) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(m_fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(platform::lastOsErrorText());
        if (n == 0) {
            m_atEnd = true;
            return false;
        }
        m_buffer.append(block, static_cast<std::size_t>(n));
        return true;
    }
}

Result<std::optional<std::string>> FdReader::readLine()
{
    std::size_t searched = m_start;
    for (;;) {
        const std::size_t lf = m_buffer.find('\n', searched);
        if (lf != std::string::npos) {
            std::string line = m_buffer.substr(m_start, lf - m_start);
            m_start = lf + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return std::optional<std::string>(std::move(line));
        }
        searched = m_buffer.size() - m_start; // offset within the unread part, kept across fill()
        auto more = fill();
        if (!more)
            return fail(more.error());
        searched += m_start;
        if (!more.value()) {
            if (m_start == m_buffer.size())
                return std::optional<std::string>();
            std::string line = m_buffer.substr(m_start);
            m_start = m_buffer.size();
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return std::optional<std::string>(std::move(line));
        }
    }
}

Result<std::string> FdReader::readAll()
{
    for (;;) {
        auto more = fill();
        if (!more)
            return fail(more.error());
        if (!more.value())
            break;
    }
    std::string all = m_buffer.substr(m_start);
    m_buffer.clear();
    m_start = 0;
    return all;
}

} // namespace qb::cli
