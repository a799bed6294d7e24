#pragma once

#include "lib/result.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace qb::print {

/// A PDF file held open from the check to the last reader: only a regular file is taken (a
/// FIFO would block the reader forever), and every reader opens that same file again through
/// its descriptor, whatever happens to the path meanwhile.
class PdfFile {
public:
    /// Fails with the load text for anything but a readable regular file.
    static Result<PdfFile> open(const std::string &path);

    PdfFile(PdfFile &&other) noexcept;
    PdfFile &operator=(PdfFile &&other) noexcept;
    PdfFile(const PdfFile &) = delete;
    PdfFile &operator=(const PdfFile &) = delete;
    ~PdfFile();

    /// A name that opens this very file for as long as the object lives.
    QString readerPath() const;

private:
    explicit PdfFile(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

/// What pdf_info answers: the page count (saturating at 65,535) and the first page's size in
/// points (0 when it cannot be read, none when it is not a finite number).
struct PdfInfo {
    std::uint16_t pages = 0;
    std::optional<double> width;
    std::optional<double> height;
};

Result<PdfInfo> pdfInfo(const std::string &path);

} // namespace qb::print
