/*
 * Drives the dialog service without a user. A typical test opens a dialog, reads its state as JSON
 * with describeOpenDialog, answers it with answerOpenDialog and then runs the event loop so that
 * the reply is delivered. The service holds one dialog at a time, so a test has to answer its
 * dialog before opening the next. File and message dialogs reply with JSON text, the print dialog
 * with a bool and a changed QPrinter. The DialogFilters tests need no dialog and check how JSON
 * filters become name filters and default suffixes.
 */
#include "lib/dialogs.h"

#include "qt_app.h"

#include <QCoreApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using qb::json;

// Collects what a Reply delivers. The count exposes a reply that comes too early, twice or not at
// all.
struct Answer {
    int count = 0;
    bool ok = false;
    std::string text;
};

// The reply keeps a reference to the Answer, so the Answer must stay alive until the dialog has
// been answered.
qb::Reply recorder(Answer &a)
{
    return qb::Reply([&a](bool ok, const std::string &text) {
        ++a.count;
        a.ok = ok;
        a.text = text;
    });
}

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture's DialogService is built before SetUp runs, so its constructor cannot count
        // on this call having been made. Opening a dialog can.
        qbtest::ensureApp();
        // Set before a test describes or answers a dialog. It changes the environment of the whole
        // process and is not restored afterwards.
        qputenv("QUILLBOOK_TEST_HOOKS", "1");
    }
    qb::DialogService dialogs;
};

const json kTextFilters = json::array({{{"name", "Markdown / Text"}, {"extensions", {"md", "markdown", "mdown", "txt"}}}});

TEST_F(DialogsTest, OpenShowsFiltersAndAnswersNullWhenCancelled)
{
    Answer a;
    dialogs.open({{"options", {{"filters", kTextFilters}}}}, recorder(a));
    // Gives a premature reply the chance to arrive, which makes the zero count below meaningful.
    QCoreApplication::processEvents();
    EXPECT_EQ(a.count, 0) << "the answer must wait for the dialog";
    const json state = dialogs.describeOpenDialog();
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state["kind"], "open");
    EXPECT_EQ(state["filters"], json::array({"Markdown / Text (*.md *.markdown *.mdown *.txt)"}));
    ASSERT_TRUE(dialogs.answerOpenDialog(std::nullopt));
    QCoreApplication::processEvents();
    EXPECT_EQ(a.count, 1);
    // Cancelling is a success with the value null, so a caller can tell it from a refused request,
    // which fails.
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, "null");
}

TEST_F(DialogsTest, OpenAnswersTheChosenFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/notes.md";
    QFile f(path);
    // Creates the file, so that the path given to the open dialog exists.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Answer a;
    dialogs.open({{"options", {{"filters", kTextFilters}}}}, recorder(a));
    ASSERT_TRUE(dialogs.answerOpenDialog(path.toStdString()));
    QCoreApplication::processEvents();
    ASSERT_EQ(a.count, 1);
    // The reply is JSON, so the path arrives as a quoted string and has to be parsed before
    // comparing.
    EXPECT_EQ(json::parse(a.text), path.toStdString());
}

TEST_F(DialogsTest, SaveProposesTheNameAndOneDialogAtATime)
{
    QTemporaryDir dir;
    Answer a;
    dialogs.save({{"options", {{"defaultPath", "untitled.md"}, {"filters", json::array({{{"name", "Word"}, {"extensions", {"docx"}}}})}}}},
                 recorder(a));
    const json state = dialogs.describeOpenDialog();
    EXPECT_EQ(state["kind"], "save");
    EXPECT_EQ(state["proposedName"], "untitled.md");
    EXPECT_EQ(state["filters"], json::array({"Word (*.docx)"}));

    Answer second;
    // A second dialog is refused at once, without a turn of the event loop, and the first one
    // stays open and can still be answered below.
    dialogs.open(json::object(), recorder(second));
    EXPECT_EQ(second.count, 1);
    EXPECT_FALSE(second.ok);

    const std::string target = (dir.path() + "/new.docx").toStdString();
    ASSERT_TRUE(dialogs.answerOpenDialog(target));
    QCoreApplication::processEvents();
    ASSERT_EQ(a.count, 1);
    EXPECT_EQ(json::parse(a.text), target);
}

// What a save writes when the user types a name, after choosing a filter or not.
TEST_F(DialogsTest, SaveAddsTheChosenFiltersExtensionToABareName)
{
    QTemporaryDir dir;
    // The default extension is deliberately not the first in the list: "notes" must become
    // notes.txt, where taking the first would give notes.md.
    const json textAndAll = json::array({{{"name", "Markdown / Text"}, {"extensions", {"md", "markdown", "mdown", "txt"}}, {"defaultExtension", "txt"}},
                                         {{"name", "All files"}, {"extensions", {"*"}}}});
    const json word = json::array({{{"name", "Word"}, {"extensions", {"docx"}}}});
    const struct Case {
        const char *name;
        json filters;
        const char *typed;
        // Without a value the dialog keeps the filter it started with. A value has to be the full
        // name filter as the dialog shows it, patterns included.
        std::optional<std::string> filter;
        const char *written;
    } kCases[] = {
        {"a bare name gets the filter's default", textAndAll, "notes", std::nullopt, "notes.txt"},
        {"a name with an extension stays", textAndAll, "notes.md", std::nullopt, "notes.md"},
        {"all files keeps the name as typed", textAndAll, "Makefile", "All files (*)", "Makefile"},
        {"back to the document filter", textAndAll, "todo", "Markdown / Text (*.md *.markdown *.mdown *.txt)", "todo.txt"},
        {"a filter's first extension is its default", word, "report", std::nullopt, "report.docx"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Answer a;
        dialogs.save({{"options", {{"defaultPath", "untitled.md"}, {"filters", c.filters}}}}, recorder(a));
        // The typed name is joined to the temporary folder, and the reply must differ from it by
        // the added extension at most.
        ASSERT_TRUE(dialogs.answerOpenDialog((dir.path() + "/" + c.typed).toStdString(), c.filter));
        QCoreApplication::processEvents();
        ASSERT_EQ(a.count, 1);
        EXPECT_EQ(json::parse(a.text), (dir.path() + "/" + c.written).toStdString());
    }
}

TEST_F(DialogsTest, TheSeamRefusesAFilterTheDialogDoesNotHave)
{
    Answer a;
    dialogs.save({{"options", {{"filters", kTextFilters}}}}, recorder(a));
    // A refused answer must leave the dialog open and unanswered, which is why the same dialog can
    // still be cancelled below.
    auto refused = dialogs.answerOpenDialog("/tmp/x", std::string("PDF (*.pdf)"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the dialog has no filter PDF (*.pdf)");
    ASSERT_TRUE(dialogs.answerOpenDialog(std::nullopt));
    QCoreApplication::processEvents();
    EXPECT_EQ(a.text, "null");
}

TEST_F(DialogsTest, MessageTextIsPlain)
{
    Answer a;
    // Markup in a message has to reach the dialog as literal characters, so text from outside
    // cannot format it.
    dialogs.message({{"message", "<b>x</b>"}, {"title", "T"}}, recorder(a));
    const json state = dialogs.describeOpenDialog();
    EXPECT_EQ(state["message"], "<b>x</b>");
    ASSERT_TRUE(dialogs.answerOpenDialog(std::nullopt));
    QCoreApplication::processEvents();
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a.text, "null");
}

TEST(DialogFilters, DefaultSuffixes)
{
    const struct Case {
        const char *name;
        json filter;
        const char *nameFilter;
        // The requested default wins if it is usable, otherwise the first usable extension does.
        // With ".bashrc" and "txt" the result is "txt", although the name filter still lists both.
        // The pattern "*" gives an empty suffix, so names stay as typed.
        const char *suffix;
    } kCases[] = {
        {"the first extension", {{"name", "PDF"}, {"extensions", {"pdf"}}}, "PDF (*.pdf)", "pdf"},
        {"the one asked for", {{"name", "T"}, {"extensions", {"md", "txt"}}, {"defaultExtension", "txt"}}, "T (*.md *.txt)", "txt"},
        {"every file adds nothing", {{"name", "All files"}, {"extensions", {"*"}}}, "All files (*)", ""},
        {"a compound extension", {{"name", "Archive"}, {"extensions", {"tar.gz"}}}, "Archive (*.tar.gz)", "tar.gz"},
        // A separator in a suffix would move a typed name into another folder.
        {"a path is no extension", {{"name", "T"}, {"extensions", {"md"}}, {"defaultExtension", "../../x"}}, "T (*.md)", "md"},
        {"nor is a leading dot", {{"name", "T"}, {"extensions", {".bashrc", "txt"}}}, "T (*..bashrc *.txt)", "txt"},
        {"a default that is no text", {{"name", "T"}, {"extensions", {"md"}}, {"defaultExtension", 3}}, "T (*.md)", "md"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto filters = qb::dialogFiltersFromJson(json::array({c.filter}));
        // Stops here if the entry was skipped, since the lines below index element 0.
        ASSERT_EQ(filters.size(), 1u);
        EXPECT_EQ(filters[0].nameFilter, QString::fromUtf8(c.nameFilter));
        EXPECT_EQ(filters[0].defaultSuffix, QString::fromUtf8(c.suffix));
    }
}

TEST(DialogFilters, MalformedEntriesAreSkipped)
{
    // Each of the last three entries breaks one rule: a name that is no string, an empty extension
    // list, and an entry that is no object. They are dropped without affecting the valid one.
    const json filters = json::array({{{"name", "PDF"}, {"extensions", {"pdf"}}},
                                      {{"name", 3}, {"extensions", {"x"}}},
                                      {{"name", "Empty"}, {"extensions", json::array()}},
                                      "junk"});
    EXPECT_EQ(qb::nameFiltersFromJson(filters), QStringList{"PDF (*.pdf)"});
    // A JSON null in place of the list counts as no filters, not as an error.
    EXPECT_TRUE(qb::nameFiltersFromJson(nullptr).isEmpty());
}


// The print dialog as the print commands open it: preset, read back, answered as a user would.
TEST_F(DialogsTest, PrintDialogPresetAndAnswers)
{
    QTemporaryDir dir;
    const struct Case {
        const char *name;
        // For example {1, 5, true, 1, 3} has 5 as the highest page and presets the range 1 to 3.
        qb::PrintDialogSetup setup;
        const char *shownRange;
        // The user's answer; none keeps the preset. (This dialog's own page-list field refuses
        // every list, so a list of pages comes from the page's request instead.)
        std::optional<std::string> pages;
        std::optional<std::uint32_t> copies;
        // The range the printer must end up with. A preset of page 2 answered with "all" has to
        // turn back into AllPages, not keep the old range.
        QPrinter::PrintRange range;
        std::vector<std::pair<int, int>> spans;
        int copyCount;
    } kCases[] = {
        {"all pages, kept", {1, 5, false, 1, 5}, "all", std::nullopt, std::nullopt, QPrinter::AllPages, {}, 1},
        {"a preset range, kept", {1, 5, true, 1, 3}, "range", std::nullopt, std::nullopt, QPrinter::PageRange, {{1, 3}}, 1},
        {"a range typed in", {1, 5, false, 1, 5}, "all", "2-3", std::nullopt, QPrinter::PageRange, {{2, 3}}, 1},
        {"all again, with copies", {1, 5, true, 2, 2}, "range", "all", 2u, QPrinter::AllPages, {}, 2},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // A new printer for each row, so that no range or copy count carries over from the row
        // before.
        QPrinter printer(QPrinter::HighResolution);
        // Empty until the callback runs, which keeps "not called yet" apart from "cancelled".
        std::optional<bool> accepted;
        ASSERT_TRUE(dialogs.print(&printer, c.setup, [&](bool ok) { accepted = ok; }));
        // One dialog at a time.
        EXPECT_FALSE(dialogs.print(&printer, c.setup, [](bool) {}));
        QCoreApplication::processEvents();
        const json state = dialogs.describeOpenDialog();
        EXPECT_EQ(state["kind"], "print");
        EXPECT_EQ(state["maxPage"], c.setup.maxPage);
        EXPECT_EQ(state["range"], c.shownRange);
        // The page numbers are checked just for a preset range; without one the test expects
        // nothing of them.
        if (c.setup.range) {
            EXPECT_EQ(state["fromPage"], c.setup.fromPage);
            EXPECT_EQ(state["toPage"], c.setup.toPage);
        }
        ASSERT_TRUE(state["printers"].is_array());

        qb::DialogAnswer answer;
        // With the PDF entry chosen as printer, this path becomes the printer's output file, as
        // checked below.
        answer.path = dir.filePath("out.pdf").toStdString();
        answer.printer = "Print to File (PDF)";
        answer.pages = c.pages;
        answer.copies = c.copies;
        ASSERT_TRUE(dialogs.answerOpenDialog(answer));
        QCoreApplication::processEvents();
        ASSERT_EQ(accepted, std::optional<bool>(true));
        EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
        EXPECT_EQ(printer.outputFileName(), dir.filePath("out.pdf"));
        EXPECT_EQ(printer.printRange(), c.range);
        // Stays empty for AllPages, matching the empty spans in those rows.
        std::vector<std::pair<int, int>> spans;
        if (printer.printRange() == QPrinter::PageRange)
            for (const auto &r : printer.pageRanges().toRangeList())
                spans.emplace_back(r.from, r.to);
        EXPECT_EQ(spans, c.spans);
        EXPECT_EQ(printer.copyCount(), c.copyCount);
    }

    // An unknown printer name is refused and leaves the dialog open. Cancelling it then calls the
    // callback with false, so the caller hears back in that case too.
    QPrinter printer;
    std::optional<bool> accepted;
    ASSERT_TRUE(dialogs.print(&printer, {1, 2, false, 1, 2}, [&](bool ok) { accepted = ok; }));
    QCoreApplication::processEvents();
    qb::DialogAnswer unknown;
    unknown.path = "";
    unknown.printer = "no such printer";
    EXPECT_FALSE(dialogs.answerOpenDialog(unknown));
    ASSERT_TRUE(dialogs.answerOpenDialog(std::nullopt));
    QCoreApplication::processEvents();
    EXPECT_EQ(accepted, std::optional<bool>(false));
}

} // namespace
