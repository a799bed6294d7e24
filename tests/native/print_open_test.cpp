#include "print/open_pdf.h"
#include "print/print_commands.h"

#include "qt_app.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using qb::fail;

// The PDF goes to the default viewer, else the file manager shows it, else its folder opens.
TEST(PrintOpen, TriesViewerThenFileManagerThenFolder)
{
    qbtest::ensureApp();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("Quillbook-1.pdf");
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    const struct Case {
        const char *name;
        bool viewer, fileManager;
        std::vector<std::string> calls;
    } kCases[] = {
        {"a viewer opens it", true, true, {"open " + pdf.toStdString()}},
        {"no viewer: the file manager shows it", false, true, {"open " + pdf.toStdString(), "show " + pdf.toStdString()}},
        {"neither: its folder opens",
         false,
         false,
         {"open " + pdf.toStdString(), "show " + pdf.toStdString(), "open " + dir.path().toStdString()}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        qb::print::PdfOpeners openers;
        openers.open = [&](const QString &target, qb::nav::OpenDone done) {
            calls.push_back("open " + target.toStdString());
            done(c.viewer || target != pdf ? qb::Result<>() : qb::Result<>(fail("no viewer")));
        };
        openers.showItem = [&](const QString &path, qb::nav::OpenDone done) {
            calls.push_back("show " + path.toStdString());
            done(c.fileManager ? qb::Result<>() : qb::Result<>(fail("no file manager")));
        };
        int finished = 0;
        qb::print::openPdfForPrinting(pdf, [&] { ++finished; }, openers);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(calls, c.calls);
    }

    // Without a session bus the file manager is not there to ask.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus").toLocal8Bit());
    std::optional<bool> shown;
    qb::print::showItemInFileManager(pdf, [&](qb::Result<> r) { shown = r.ok(); });
    for (int i = 0; i < 50 && !shown; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(shown, std::optional<bool>(false));
}

TEST(PrintOpen, SuggestedNamesNameAFileOnly)
{
    EXPECT_EQ(qb::print::cleanSuggestedName("notes.pdf"), "notes.pdf");
    EXPECT_EQ(qb::print::cleanSuggestedName("../../etc/x.pdf"), ".._.._etc_x.pdf");
    EXPECT_EQ(qb::print::cleanSuggestedName("a\nb:c*?.pdf"), "a_b_c__.pdf");
    EXPECT_EQ(qb::print::cleanSuggestedName("笔记 1.pdf"), "笔记 1.pdf");
}

} // namespace
