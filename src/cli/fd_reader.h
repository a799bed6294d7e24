#pragma once

#include "lib/result.h"

#include <optional>
#include <string>

namespace qb::cli {

/// Reads standard input (or any descriptor) in blocks, by line or whole. Bytes come back as they
/// are; checking them for UTF-8 is the caller's. Failures are the system's text.
class FdReader {
public:
    explicit FdReader(int fd) : m_fd(fd) {}

    /// The next line without its LF or CR LF; none at the end of the input. A last line without LF
    /// is a line.
    Result<std::optional<std::string>> readLine();
    /// Everything up to the end of the input.
    Result<std::string> readAll();

private:
    /// Appends one block to the buffer; false at the end of the input.
    Result<bool> fill();

    int m_fd;
    std::string m_buffer;
    std::size_t m_start = 0; ///< where the unread bytes of m_buffer begin
    bool m_atEnd = false;
};

} // namespace qb::cli
