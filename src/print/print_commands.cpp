/*
 * Carries out the print commands: exporting the calling page to a PDF, printing a PDF through the
 * dialog, and reading a PDF's basic facts. Much of the work sits in callbacks that may run after
 * the handler has returned, so replies, paths and services are captured by value, and files and
 * printers are held by shared pointers. A step that fails answers the reply and ends the chain.
 * Printing itself goes to PrintJobs, away from the dialog's thread.
 */
#include "print/print_commands.h"

#include "files/atomic_write.h"
#include "files/errors.h"
#include "lib/command_table.h"
#include "lib/dialogs.h"
#include "print/errors.h"
#include "print/pdf_file.h"
#include "print/pdf_output.h"
#include "print/pdf_printer.h"
#include "print/print_jobs.h"
#include "print/print_math.h"

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QPrinter>
#include <QWebEnginePage>

#include <iostream>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace qb::print {

namespace {

const char kWindowGone[] = "the calling window is gone";

// Follows links, so a link to a regular file counts; a path that cannot be examined does not.
bool isRegularFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// Writes the page's PDF to `path`; the file holds all of it or what it held before.
Result<> writePdf(const std::string &path, const QByteArray &bytes)
{
    auto written = files::writeFileAtomic(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!written) {
        std::cerr << "[print] writing " << path << " failed: " << written.error() << std::endl;
        return fail(kPdfFailed);
    }
    if (!isRegularFile(path))
        return fail(kPdfFailed);
    return {};
}

/// The page's PDF as a new file in the output folder; `done` gets its path.
void exportPdfDefault(QWebEnginePage *page, const PdfBudget &budget, std::function<void(Result<std::string>)> done)
{
    PagePdf::of(page, budget)->render([done = std::move(done)](Result<QByteArray> bytes) {
        if (!bytes)
            return done(fail(bytes.error()));
        // Looked up only once the bytes exist, so a failed render creates no folder.
        auto dir = pdfOutputDir();
        if (!dir) {
            std::cerr << "[print] no folder for the PDF: " << dir.error() << std::endl;
            return done(fail(kPdfFailed));
        }
        // The time names the file; one of the same millisecond waits for the next name.
        std::uint64_t ms = unixMillisNow();
        std::string path;
        // ms++ hands over the old value first: with Quillbook-1000.pdf taken, the second try is
        // Quillbook-1001.pdf.
        do {
            path = QDir(dir.value()).filePath(QString::fromStdString(pdfFileName(ms++))).toStdString();
        } while (QFile::exists(QString::fromStdString(path)));
        auto written = writePdf(path, bytes.value());
        if (!written)
            return done(fail(written.error()));
        done(path);
    });
}

/// Runs the save dialog for a PDF; `done` gets the chosen path, none when cancelled.
void askPdfPath(DialogService &dialogs, const std::string &suggested, std::function<void(Result<std::optional<std::string>>)> done)
{
    const json options = {{"options",
                           {{"filters", json::array({{{"name", "PDF"}, {"extensions", json::array({"pdf"})}}})},
                            {"defaultPath", suggested}}}};
    // The dialog service answers through a Reply, as to a command, so this one turns the JSON text
    // back into a path for `done`.
    dialogs.save(options, Reply([done = std::move(done)](bool ok, const std::string &text) {
        if (!ok)
            return done(fail(text));
        // Parsed without exceptions: malformed text yields a discarded value, which is no string
        // and counts as cancelled, like null or an empty string.
        const json answer = json::parse(text, nullptr, false);
        if (answer.is_string() && !answer.get<std::string>().empty())
            return done(std::optional<std::string>(answer.get<std::string>()));
        done(std::optional<std::string>());
    }));
}

/// The spans the dialog answered when it chose a page range, else none.
std::optional<std::vector<PageSpan>> dialogSpans(const QPrinter &printer)
{
    if (printer.printRange() != QPrinter::PageRange)
        return std::nullopt;
    std::vector<PageSpan> spans;
    // Raised to 0 before the cast: a start of -1 would turn into 4,294,967,295 and, clamped later,
    // into the last page.
    for (const QPageRanges::Range &r : printer.pageRanges().toRangeList())
        spans.push_back(PageSpan{static_cast<std::uint32_t>(std::max(0, r.from)), static_cast<std::uint32_t>(std::max(0, r.to))});
    // With no list from the printer, its single from-to pair stands in; a 0 there is later raised
    // to page 1.
    if (spans.empty())
        spans.push_back(PageSpan{static_cast<std::uint32_t>(std::max(0, printer.fromPage())),
                                 static_cast<std::uint32_t>(std::max(0, printer.toPage()))});
    return spans;
}

// Opens the PDF and counts its pages, presets the dialog from the requested ones, then hands the
// accepted job to PrintJobs. A cancelled dialog is a success with the text "cancelled", not a
// failure.
void printPdfDialog(const PrintServices &services, const std::string &path,
                    const std::optional<std::vector<std::uint32_t>> &requested, const Reply &reply)
{
    auto file = PdfFile::open(path);
    if (!file)
        return reply.fail(file.error());
    // Shared because PdfFile cannot be copied while a std::function's target must be; the job's
    // copy keeps the descriptor open until the last page is read.
    auto held = std::make_shared<PdfFile>(std::move(file.value()));
    int count = 0;
    {
        // Serves the count only and is closed before the dialog opens; the renderer loads its own
        // document through the same descriptor.
        QPdfDocument doc;
        if (doc.load(held->readerPath()) != QPdfDocument::Error::None)
            return reply.fail(kPdfLoadFailed);
        count = doc.pageCount();
    }
    if (count <= 0)
        return reply.fail(kPdfNoPages);
    const auto pageCount = static_cast<std::uint32_t>(count);
    // Null and an empty list both end as an empty filter, which pagesToPrint takes as the whole
    // document.
    const std::vector<std::uint32_t> filtered = pageFilter(requested.value_or(std::vector<std::uint32_t>{}), pageCount);
    const DialogPreset preset = dialogPreset(filtered, pageCount);

    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(QStringLiteral("Quillbook"));
    PrintDialogSetup setup;
    setup.minPage = static_cast<int>(preset.minPage);
    setup.maxPage = static_cast<int>(preset.maxPage);
    setup.range = preset.range;
    setup.fromPage = static_cast<int>(preset.fromPage);
    setup.toPage = static_cast<int>(preset.toPage);
    PrintJobs *jobs = services.jobs;
    // Copies what it needs: `requested` and `services` are references that may be gone when the
    // dialog answers. Its copy of `printer` also keeps alive the object behind the raw pointer
    // given to the dialog.
    auto opened = services.dialogs->print(printer.get(), setup, [=](bool accepted) {
        if (!accepted)
            return reply.ok("cancelled");
        if (!printer->isValid())
            return reply.fail(kPrinterUnavailable);
        // A range chosen in the dialog beats the requested pages: of 10 pages with 2 and 5
        // requested, a range 3-4 prints 3 and 4, and no range prints 2 and 5.
        const std::vector<std::uint32_t> pages = pagesToPrint(dialogSpans(*printer), filtered, pageCount);
        jobs->run(
            [printer, held, pages](const std::atomic<bool> &abort) {
                return printPdfPages(*printer, held->readerPath(), pages, abort);
            },
            [reply, printer](Result<> printed) {
                if (printed)
                    reply.ok("printed");
                else
                    reply.fail(printed.error());
            });
    });
    if (!opened)
        reply.fail(opened.error());
}

} // namespace

std::string cleanSuggestedName(const std::string &suggested)
{
    std::string out = suggested;
    for (char &c : out) {
        // Where char is signed, UTF-8 bytes are negative and would pass for control characters;
        // unsigned, they are kept, while "a/b:c" becomes "a_b_c".
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
            c == '|')
            c = '_';
    }
    return out;
}

// `services` is copied into the handlers, but its dialogs and jobs are plain pointers and must
// outlive the pending callbacks.
void registerPrintCommands(CommandTable &table, PrintServices services)
{
    using Runs = CommandTable::Runs;
    table.add(
        "save_pdf",
        [services](const CommandCall &c) {
            if (!c.context.page)
                return c.reply.fail(kWindowGone);
            exportPdfDefault(c.context.page, services.budget, [reply = c.reply](Result<std::string> path) {
                if (path)
                    reply.ok(path.value());
                else
                    reply.fail(path.error());
            });
        },
        Runs::Task);

    table.add(
        "print_pdf",
        [services](const CommandCall &c) {
            if (!c.context.page)
                return c.reply.fail(kWindowGone);
            exportPdfDefault(c.context.page, services.budget, [reply = c.reply, services](Result<std::string> path) {
                if (!path)
                    return reply.fail(path.error());
                // The path is the answer whatever the viewer does.
                const std::string written = path.value();
                openPdfForPrinting(QString::fromStdString(written), [reply, written] { reply.ok(written); }, services.openers);
            });
        },
        Runs::Task);

    table.add(
        "save_pdf_as",
        [services](const CommandCall &c) {
            ArgReader r(c.name, c.args);
            auto suggested = r.text("suggested");
            if (!r.ok())
                return c.reply.fail(r.error());
            if (!c.context.page)
                return c.reply.fail(kWindowGone);
            // A QPointer turns null when the page is destroyed, which can happen while the dialog
            // is open; hence the second check before rendering.
            QPointer<QWebEnginePage> page = c.context.page;
            const Reply reply = c.reply;
            askPdfPath(*services.dialogs, cleanSuggestedName(*suggested), [page, reply, services](Result<std::optional<std::string>> chosen) {
                if (!chosen)
                    return reply.fail(chosen.error());
                if (!chosen.value())
                    return reply.ok(nullptr);
                const std::string path = *chosen.value();
                // A stat that fails, as for a new name, goes on to the write, which reports any
                // trouble itself.
                struct stat st {};
                // Only a new file or a regular one is replaced: a FIFO or a device is no PDF's place.
                if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
                    return reply.fail(files::notRegularFileText());
                if (!page)
                    return reply.fail(kWindowGone);
                // Rendered only after the choice, so a cancelled dialog costs no export.
                PagePdf::of(page, services.budget)->render([reply, path](Result<QByteArray> bytes) {
                    if (!bytes)
                        return reply.fail(bytes.error());
                    auto written = writePdf(path, bytes.value());
                    if (!written)
                        return reply.fail(written.error());
                    reply.ok(path);
                });
            });
        },
        Runs::Task);

    table.add(
        "print_pdf_dialog",
        [services](const CommandCall &c) {
            ArgReader r(c.name, c.args);
            auto path = r.text("path");
            auto pages = r.u32ListOrNull("pages");
            if (!r.ok())
                return c.reply.fail(r.error());
            printPdfDialog(services, *path, *pages, c.reply);
        },
        Runs::Task);

    // Replies before the handler returns: no dialog, calling page or job is involved.
    table.add("pdf_info", [](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto path = r.text("path");
        if (!r.ok())
            return c.reply.fail(r.error());
        auto info = pdfInfo(*path);
        if (!info)
            return c.reply.fail(info.error());
        ordered_json out;
        out["pages"] = info.value().pages;
        // Null stands for a size that was not finite, 0 for one that could not be read.
        out["width"] = info.value().width ? ordered_json(*info.value().width) : ordered_json(nullptr);
        out["height"] = info.value().height ? ordered_json(*info.value().height) : ordered_json(nullptr);
        c.reply.okRecord(out);
    });
}

} // namespace qb::print
