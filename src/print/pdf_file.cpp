/*
 * Opens PDFs by descriptor and reads their page count and first page size. PdfFile::open checks
 * what it opened, readerPath names that descriptor for other readers, and pdfInfo uses the two in
 * turn. A PdfFile owns one descriptor, or holds -1 once moved from.
 */
#include "print/pdf_file.h"

#include "print/errors.h"

#include <QPdfDocument>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::print {

Result<PdfFile> PdfFile::open(const std::string &path)
{
    // c_str() would end at an inner NUL and open another, shorter path.
    if (path.empty() || path.find('\0') != std::string::npos)
        return fail(kPdfLoadFailed);
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(kPdfLoadFailed);
    struct stat st {};
    // Asked of the descriptor, not the path, so the answer holds for the file actually opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(kPdfLoadFailed);
    }
    return PdfFile(fd);
}

PdfFile::PdfFile(PdfFile &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

PdfFile &PdfFile::operator=(PdfFile &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        // Keeps the source's destructor from closing the descriptor taken over here.
        other.m_fd = -1;
    }
    return *this;
}

PdfFile::~PdfFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString PdfFile::readerPath() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

Result<PdfInfo> pdfInfo(const std::string &path)
{
    auto file = PdfFile::open(path);
    if (!file)
        return fail(file.error());
    QPdfDocument doc;
    if (doc.load(file.value().readerPath()) != QPdfDocument::Error::None)
        return fail(kPdfLoadFailed);
    PdfInfo info;
    const int count = doc.pageCount();
    // 70,000 pages are reported as 65,535; a plain cast would wrap to 4,464.
    info.pages = static_cast<std::uint16_t>(std::clamp(count, 0, 65535));
    double width = 0;
    double height = 0;
    if (count > 0) {
        const QSizeF size = doc.pagePointSize(0);
        // An unreadable first page has no size; a NaN or infinite one is no number.
        if (!(size.width() < 0 || size.height() < 0)) {
            width = size.width();
            height = size.height();
        }
    }
    // NaN passes the sign test above, since its comparisons are false, and is left out here; a
    // negative size stays 0.
    if (std::isfinite(width))
        info.width = width;
    if (std::isfinite(height))
        info.height = height;
    return info;
}

} // namespace qb::print
