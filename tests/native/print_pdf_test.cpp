// The PDF files the print commands take: only regular files, their page count and first page,
// and printing their pages to a printer (a PDF-file printer here, so the output can be read).
#include "print/errors.h"
#include "print/pdf_file.h"
#include "print/pdf_output.h"
#include "print/pdf_printer.h"

#include "qt_app.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// A PDF of `pages` pages of `size`, page n showing the number n as a large black block count.
void writeTestPdf(const QString &path, int pages, QPageSize size = QPageSize(QPageSize::A4))
{
    QPdfWriter writer(path);
    writer.setPageSize(size);
    writer.setPageMargins(QMarginsF());
    writer.setResolution(72);
    QPainter p(&writer);
    for (int n = 1; n <= pages; ++n) {
        if (n > 1)
            writer.newPage();
        // n black bars, so that each page looks different.
        for (int i = 0; i < n && i < 20; ++i)
            p.fillRect(40 + i * 20, 40, 12, 200, Qt::black);
    }
}

/// A PDF whose page tree names the same page `count` times.
std::string repeatedPagePdf(int count)
{
    std::string kids;
    kids.reserve(static_cast<std::size_t>(count) * 7);
    for (int i = 0; i < count; ++i)
        kids += "3 0 R ";
    std::string body = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string &text) {
        offsets.push_back(body.size());
        body += std::to_string(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Count " + std::to_string(count) + " /Kids [" + kids + "] >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    const std::size_t xref = body.size();
    body += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        body += line;
    }
    body += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return body;
}

void writeFile(const QString &path, const std::string &bytes)
{
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

class PrintPdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qbtest::ensureApp();
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(PrintPdfTest, InfoOfFilesOfEveryKind)
{
    writeTestPdf(path("three.pdf"), 3);
    writeTestPdf(path("letter.pdf"), 1, QPageSize(QPageSize::Letter));
    writeFile(path("notes.md"), "# not a PDF\n");
    writeFile(path("empty.pdf"), "");
    writeFile(path("none.pdf"), repeatedPagePdf(0));
    writeFile(path("many.pdf"), repeatedPagePdf(70000));
    ASSERT_EQ(::mkfifo(path("pipe.pdf").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(path("folder.pdf")));

    const struct Case {
        const char *name;
        const char *file;
        std::optional<std::string> error;
        std::uint16_t pages;
        double width, height;
    } kCases[] = {
        {"an A4 PDF", "three.pdf", std::nullopt, 3, 595.0, 842.0},
        {"the first page's size in points", "letter.pdf", std::nullopt, 1, 612.0, 792.0},
        {"a page count above 65,535 saturates", "many.pdf", std::nullopt, 65535, 200.0, 100.0},
        {"no pages: no first page to measure", "none.pdf", std::nullopt, 0, 0.0, 0.0},
        {"not a PDF", "notes.md", qb::print::kPdfLoadFailed, 0, 0, 0},
        {"an empty file", "empty.pdf", qb::print::kPdfLoadFailed, 0, 0, 0},
        {"a FIFO is refused without waiting for a writer", "pipe.pdf", qb::print::kPdfLoadFailed, 0, 0, 0},
        {"a folder", "folder.pdf", qb::print::kPdfLoadFailed, 0, 0, 0},
        {"a missing file", "missing.pdf", qb::print::kPdfLoadFailed, 0, 0, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        auto info = qb::print::pdfInfo(path(c.file).toStdString());
        if (c.error) {
            ASSERT_FALSE(info);
            EXPECT_EQ(info.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(info) << info.error();
        EXPECT_EQ(info.value().pages, c.pages);
        ASSERT_TRUE(info.value().width && info.value().height);
        EXPECT_NEAR(*info.value().width, c.width, 1.0);
        EXPECT_NEAR(*info.value().height, c.height, 1.0);
    }
}

TEST_F(PrintPdfTest, AHeldFileIsTheOneOpenedWhateverHappensToItsPath)
{
    writeTestPdf(path("a.pdf"), 2);
    auto held = qb::print::PdfFile::open(path("a.pdf").toStdString());
    ASSERT_TRUE(held);
    // Another file takes the name: the reader still sees the one that was checked.
    ASSERT_TRUE(QFile::remove(path("a.pdf")));
    writeFile(path("a.pdf"), "not a PDF");
    QPdfDocument doc;
    ASSERT_EQ(doc.load(held.value().readerPath()), QPdfDocument::Error::None);
    EXPECT_EQ(doc.pageCount(), 2);
}

TEST_F(PrintPdfTest, PrintsTheChosenPagesOnceEachToTheSheet)
{
    writeTestPdf(path("five.pdf"), 5);
    auto held = qb::print::PdfFile::open(path("five.pdf").toStdString());
    ASSERT_TRUE(held);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("out.pdf"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setCopyCount(2);
    std::atomic<bool> abort{false};
    auto printed = qb::print::printPdfPages(printer, held.value().readerPath(), {2, 4}, abort);
    ASSERT_TRUE(printed) << printed.error();

    QPdfDocument out;
    ASSERT_EQ(out.load(path("out.pdf")), QPdfDocument::Error::None);
    // Each page once: the printer (CUPS) makes the copies.
    ASSERT_EQ(out.pageCount(), 2);
    EXPECT_NEAR(out.pagePointSize(0).width(), 595.0, 1.0);
    // Page 2 has two bars and page 4 four: count the dark runs across the bars' row.
    const auto bars = [&out](int page) {
        const QImage img = out.render(page, QSize(298, 421)).convertToFormat(QImage::Format_RGB32);
        int runs = 0;
        bool dark = false;
        for (int x = 0; x < img.width(); ++x) {
            const bool d = qGray(img.pixel(x, 60)) < 128;
            runs += d && !dark;
            dark = d;
        }
        return runs;
    };
    EXPECT_EQ(bars(0), 2);
    EXPECT_EQ(bars(1), 4);
}

TEST_F(PrintPdfTest, APageThatDoesNotExistEndsTheJobWithItsText)
{
    writeTestPdf(path("one.pdf"), 1);
    auto held = qb::print::PdfFile::open(path("one.pdf").toStdString());
    ASSERT_TRUE(held);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("out.pdf"));
    std::atomic<bool> abort{false};
    auto printed = qb::print::printPdfPages(printer, held.value().readerPath(), {1, 3}, abort);
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error(), qb::print::kPageRenderFailed);
}

TEST_F(PrintPdfTest, APrinterThatCannotStartAJobSaysWhichStepFailed)
{
    writeTestPdf(path("one.pdf"), 1);
    auto held = qb::print::PdfFile::open(path("one.pdf").toStdString());
    ASSERT_TRUE(held);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // A folder that does not exist: the output file cannot be created.
    printer.setOutputFileName(path("missing/out.pdf"));
    std::atomic<bool> abort{false};
    auto printed = qb::print::printPdfPages(printer, held.value().readerPath(), {1}, abort);
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error(), qb::print::kBeginFailed);
}

TEST_F(PrintPdfTest, OutputFolderRules)
{
    const QString docs = path("Documents");
    ASSERT_TRUE(QDir().mkpath(docs));
    const QString temp = path("tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    const QString own = QDir(temp).filePath(QStringLiteral("Quillbook-%1").arg(::geteuid()));

    auto inDocuments = qb::print::pdfOutputDir(docs, temp);
    ASSERT_TRUE(inDocuments) << inDocuments.error();
    EXPECT_EQ(inDocuments.value(), docs + "/Quillbook");
    EXPECT_TRUE(QFileInfo(docs + "/Quillbook").isDir());

    // No Documents folder: a private folder of this user in the temporary folder.
    auto inTemp = qb::print::pdfOutputDir(path("NoDocuments"), temp);
    ASSERT_TRUE(inTemp) << inTemp.error();
    EXPECT_EQ(inTemp.value(), own);
    struct stat st {};
    ASSERT_EQ(::lstat(own.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // One left too open is made private again.
    ASSERT_EQ(::chmod(own.toLocal8Bit().constData(), 0777), 0);
    ASSERT_TRUE(qb::print::pdfOutputDir(QString(), temp));
    ASSERT_EQ(::lstat(own.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A link in its place (someone else's trap in the shared folder) is refused.
    ASSERT_TRUE(QDir(own).removeRecursively());
    ASSERT_EQ(::symlink(docs.toLocal8Bit().constData(), own.toLocal8Bit().constData()), 0);
    EXPECT_FALSE(qb::print::pdfOutputDir(QString(), temp));
    ASSERT_EQ(::unlink(own.toLocal8Bit().constData()), 0);

    // Another user's folder is refused (root can make one to try).
    if (::geteuid() == 0) {
        ASSERT_EQ(::mkdir(own.toLocal8Bit().constData(), 0700), 0);
        ASSERT_EQ(::chown(own.toLocal8Bit().constData(), 65534, 65534), 0);
        auto foreign = qb::print::pdfOutputDir(QString(), temp);
        ASSERT_FALSE(foreign);
        EXPECT_NE(foreign.error().find("another user"), std::string::npos);
    }

    EXPECT_EQ(qb::print::pdfFileName(1712345678901), "Quillbook-1712345678901.pdf");
    EXPECT_EQ(qb::print::pdfFileName(0), "Quillbook-0.pdf");
}

} // namespace
