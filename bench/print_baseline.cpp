// The print benchmarks' baselines, each a program of its own so that its time and memory are
// its own:
//   print_baseline page <html> <out.pdf>   a bare Qt web view loads a static page and turns it
//                                           into a PDF (A4, no margins); prints the milliseconds
//                                           from the call to the bytes
//   print_baseline render <pdf> <pages>    QtPdf renders the first <pages> pages at 300 dpi and
//                                           drops them; prints the milliseconds and the peak RSS
//   print_baseline print <pdf> <pages>     the program's own printing of the first <pages> pages
//                                           to a PDF-file printer at 300 dpi; the same figures
#include "print/pdf_file.h"
#include "print/pdf_printer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/// The process's peak resident memory in KiB.
long peakRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

int pageBaseline(const QString &html, const QString &out)
{
    QWebEngineProfile profile;
    QWebEngineView view;
    auto *page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    view.resize(1100, 760);
    view.show();
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [page, out](bool ok) {
        if (!ok) {
            std::fprintf(stderr, "the page did not load\n");
            QCoreApplication::exit(1);
            return;
        }
        // Fonts and layout settle first, as they have in the program before its PDF.
        QTimer::singleShot(1500, page, [page, out] {
            auto *timer = new QElapsedTimer;
            timer->start();
            page->printToPdf(
                [timer, out](const QByteArray &bytes) {
                    const qint64 ms = timer->elapsed();
                    QFile file(out);
                    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                        std::fprintf(stderr, "no PDF\n");
                        QCoreApplication::exit(1);
                        return;
                    }
                    std::printf("%lld\n", static_cast<long long>(ms));
                    QCoreApplication::exit(0);
                },
                QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        });
    });
    page->load(QUrl::fromLocalFile(html));
    return QApplication::exec();
}

std::vector<std::uint32_t> firstPages(int count)
{
    std::vector<std::uint32_t> pages;
    for (int n = 1; n <= count; ++n)
        pages.push_back(static_cast<std::uint32_t>(n));
    return pages;
}

int renderBaseline(const QString &pdf, int count)
{
    QPdfDocument doc;
    if (doc.load(pdf) != QPdfDocument::Error::None)
        return 1;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count && i < doc.pageCount(); ++i) {
        const QSizeF pt = doc.pagePointSize(i);
        const QImage image = doc.render(i, QSize(qRound(pt.width() / 72 * 300), qRound(pt.height() / 72 * 300)));
        if (image.isNull())
            return 1;
    }
    std::printf("%lld %ld\n", static_cast<long long>(timer.elapsed()), peakRssKiB());
    return 0;
}

int printPages(const QString &pdf, int count)
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setResolution(300);
    auto file = qb::print::PdfFile::open(pdf.toStdString());
    if (!file)
        return 1;
    std::atomic<bool> abort{false};
    QElapsedTimer timer;
    timer.start();
    auto printed = qb::print::printPdfPages(printer, file.value().readerPath(), firstPages(count), abort);
    if (!printed) {
        std::fprintf(stderr, "%s\n", printed.error().c_str());
        return 1;
    }
    std::printf("%lld %ld\n", static_cast<long long>(timer.elapsed()), peakRssKiB());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: print_baseline page <html> <out.pdf> | render <pdf> <pages> | print <pdf> <pages>\n");
        return 2;
    }
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const std::string mode = argv[1];
    const QString a = QString::fromLocal8Bit(argv[2]);
    if (mode == "page")
        return pageBaseline(a, QString::fromLocal8Bit(argv[3]));
    const int count = std::atoi(argv[3]);
    if (mode == "render")
        return renderBaseline(a, count);
    if (mode == "print")
        return printPages(a, count);
    return 2;
}
