#include "print/pdf_printer.h"

#include "print/errors.h"
#include "print/print_math.h"

#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace qb::print {

namespace {

struct RenderedPage {
    QImage image; ///< null: the page could not be rendered
    DeviceRect placement;
};

/// A bounded hand-over from the rendering thread to the painting one.
class PageQueue {
public:
    /// Blocks while full; false once the consumer has stopped.
    bool push(RenderedPage page)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped || m_pages.size() < kPagesAhead; });
        if (m_stopped)
            return false;
        m_pages.push_back(std::move(page));
        m_changed.notify_all();
        return true;
    }

    /// Blocks until a page arrives; none once the producer is done and nothing is left.
    std::optional<RenderedPage> pop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_pages.empty() || m_finished; });
        if (m_pages.empty())
            return std::nullopt;
        RenderedPage page = std::move(m_pages.front());
        m_pages.pop_front();
        m_changed.notify_all();
        return page;
    }

    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }

    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_pages.clear();
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<RenderedPage> m_pages;
    bool m_finished = false;
    bool m_stopped = false;
};

/**
 * The rendered page as it looks on white paper, opaque: the renderer leaves what a page does
 * not paint transparent. Blended in place, pixel by pixel (most are opaque already), which
 * costs a fraction of painting the image onto a white one.
 */
QImage onWhitePaper(QImage image)
{
    if (image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const unsigned a = qAlpha(p);
            if (a == 255)
                continue;
            const unsigned white = 255 * (255 - a);
            line[x] = qRgb((qRed(p) * a + white) / 255, (qGreen(p) * a + white) / 255, (qBlue(p) * a + white) / 255);
        }
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

DeviceSheet sheetOf(QPrinter &printer)
{
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    DeviceSheet sheet;
    sheet.dpiX = printer.logicalDpiX();
    sheet.dpiY = printer.logicalDpiY();
    sheet.paperWidth = paper.width();
    sheet.paperHeight = paper.height();
    sheet.offsetX = page.left() - paper.left();
    sheet.offsetY = page.top() - paper.top();
    return sheet;
}

/// Renders the pages in order into `queue` (a null image for a page that fails, then stops).
void renderPages(const QString &readerPath, const std::vector<std::uint32_t> &pages, const DeviceSheet &sheet,
                 PageQueue &queue, const std::atomic<bool> &abort)
{
    QPdfDocument doc;
    const bool loaded = doc.load(readerPath) == QPdfDocument::Error::None;
    for (std::uint32_t n : pages) {
        if (abort.load())
            break;
        RenderedPage out;
        const int index = n == 0 ? 0 : static_cast<int>(n - 1);
        if (loaded && index < doc.pageCount()) {
            const QSizeF size = doc.pagePointSize(index);
            out.placement = pagePlacement(size.width(), size.height(), sheet);
            const ImageSize pixels = renderSize(out.placement, sheet.dpiX, sheet.dpiY);
            QImage image = doc.render(index, QSize(pixels.width, pixels.height));
            if (!image.isNull())
                out.image = onWhitePaper(std::move(image));
        }
        const bool failed = out.image.isNull();
        if (!queue.push(std::move(out)) || failed)
            break;
    }
    queue.finish();
}

} // namespace

Result<> printPdfPages(QPrinter &printer, const QString &readerPath, const std::vector<std::uint32_t> &pages,
                       const std::atomic<bool> &abort)
{
    const DeviceSheet sheet = sheetOf(printer);
    QPainter painter;
    if (!painter.begin(&printer))
        return fail(kBeginFailed);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    PageQueue queue;
    std::thread renderer(renderPages, readerPath, std::cref(pages), std::cref(sheet), std::ref(queue), std::cref(abort));
    Result<> outcome;
    std::size_t printed = 0;
    while (printed < pages.size()) {
        if (abort.load()) {
            outcome = fail(kPrintAborted);
            break;
        }
        std::optional<RenderedPage> page = queue.pop();
        if (!page || page->image.isNull()) {
            outcome = fail(kPageRenderFailed);
            break;
        }
        if (printed > 0 && !printer.newPage()) {
            outcome = fail(kNewPageFailed);
            break;
        }
        const DeviceRect &r = page->placement;
        painter.drawImage(QRect(r.x, r.y, r.width, r.height), page->image);
        ++printed;
    }
    queue.stop();
    renderer.join();
    if (!outcome) {
        if (abort.load())
            printer.abort();
        painter.end();
        return outcome;
    }
    if (!painter.end())
        return fail(kEndFailed);
    return {};
}

} // namespace qb::print
