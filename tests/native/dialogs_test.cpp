#include "lib/dialogs.h"

#include "qt_app.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using qb::json;

struct Answer {
    int count = 0;
    bool ok = false;
    std::string text;
};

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
        qbtest::ensureApp();
        qputenv("QUILLBOOK_TEST_HOOKS", "1");
    }
    qb::DialogService dialogs;
};

const json kTextFilters = json::array({{{"name", "Markdown / Text"}, {"extensions", {"md", "markdown", "mdown", "txt"}}}});

TEST_F(DialogsTest, OpenShowsFiltersAndAnswersNullWhenCancelled)
{
    Answer a;
    dialogs.open({{"options", {{"filters", kTextFilters}}}}, recorder(a));
    QCoreApplication::processEvents();
    EXPECT_EQ(a.count, 0) << "the answer must wait for the dialog";
    const json state = dialogs.describeOpenDialog();
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state["kind"], "open");
    EXPECT_EQ(state["filters"], json::array({"Markdown / Text (*.md *.markdown *.mdown *.txt)"}));
    ASSERT_TRUE(dialogs.answerOpenDialog(std::nullopt));
    QCoreApplication::processEvents();
    EXPECT_EQ(a.count, 1);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, "null");
}

TEST_F(DialogsTest, OpenAnswersTheChosenFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/notes.md";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Answer a;
    dialogs.open({{"options", {{"filters", kTextFilters}}}}, recorder(a));
    ASSERT_TRUE(dialogs.answerOpenDialog(path.toStdString()));
    QCoreApplication::processEvents();
    ASSERT_EQ(a.count, 1);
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
    const json textAndAll = json::array({{{"name", "Markdown / Text"}, {"extensions", {"md", "markdown", "mdown", "txt"}}, {"defaultExtension", "txt"}},
                                         {{"name", "All files"}, {"extensions", {"*"}}}});
    const json word = json::array({{{"name", "Word"}, {"extensions", {"docx"}}}});
    const struct Case {
        const char *name;
        json filters;
        const char *typed;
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
        ASSERT_EQ(filters.size(), 1u);
        EXPECT_EQ(filters[0].nameFilter, QString::fromUtf8(c.nameFilter));
        EXPECT_EQ(filters[0].defaultSuffix, QString::fromUtf8(c.suffix));
    }
}

TEST(DialogFilters, MalformedEntriesAreSkipped)
{
    const json filters = json::array({{{"name", "PDF"}, {"extensions", {"pdf"}}},
                                      {{"name", 3}, {"extensions", {"x"}}},
                                      {{"name", "Empty"}, {"extensions", json::array()}},
                                      "junk"});
    EXPECT_EQ(qb::nameFiltersFromJson(filters), QStringList{"PDF (*.pdf)"});
    EXPECT_TRUE(qb::nameFiltersFromJson(nullptr).isEmpty());
}

} // namespace
