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
