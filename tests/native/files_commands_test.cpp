#include "files/file_commands.h"

#include "lib/command_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qb::json;

struct Answer {
    bool answered = false;
    bool ok = false;
    std::string text; // JSON text of the value, or the failure text
};

class FilesCommands : public ::testing::Test {
protected:
    FilesCommands()
    {
        qb::files::registerFileCommands(m_table);
        std::string pattern = (fs::temp_directory_path() / "qb-files-XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data());
    }
    ~FilesCommands() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    Answer call(const std::string &name, json args)
    {
        Answer answer;
        const auto *entry = m_table.find(name);
        EXPECT_NE(entry, nullptr) << name;
        if (!entry)
            return answer;
        EXPECT_EQ(entry->runs, qb::CommandTable::Runs::Call);
        qb::Reply reply([&answer](bool ok, const std::string &text) { answer = {true, ok, text}; });
        entry->body(qb::CommandCall{name, std::move(args), {}, reply});
        EXPECT_TRUE(answer.answered) << name << " did not answer before returning";
        return answer;
    }

    std::string path(const std::string &name) const { return m_dir + "/" + name; }

    qb::CommandTable m_table;
    std::string m_dir;
};

TEST_F(FilesCommands, RefusesMissingOrNonTextArguments)
{
    const struct Case {
        const char *command;
        json args;
        const char *refusal;
    } kCases[] = {
        {"read_file_bytes", json::object(), "invalid args `path` for command `read_file_bytes`: command read_file_bytes missing required key path"},
        {"file_exists", {{"path", 1}}, "invalid args `path` for command `file_exists`: invalid type: integer `1`, expected a string"},
        {"list_dir", {{"path", nullptr}}, "invalid args `path` for command `list_dir`: invalid type: null, expected a string"},
        {"write_file_bytes", {{"path", path("x")}}, "invalid args `data` for command `write_file_bytes`: command write_file_bytes missing required key data"},
        {"write_file_bytes", {{"path", path("x")}, {"data", json::array()}}, "invalid args `data` for command `write_file_bytes`: invalid type: a sequence, expected a string"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.refusal);
        const Answer a = call(c.command, c.args);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.text, c.refusal);
    }
    EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(FilesCommands, WriteReadExistsAndListThroughTheTable)
{
    const std::string file = path("sub/notes.md");
    Answer a = call("write_file_bytes", {{"path", file}, {"data", "aGVsbG8="}});
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, "null");

    a = call("read_file_bytes", {{"path", file}, {"extra", true}});
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, "\"aGVsbG8=\"");

    EXPECT_EQ(call("file_exists", {{"path", file}}).text, "true");
    EXPECT_EQ(call("file_exists", {{"path", path("nope")}}).text, "false");

    a = call("list_dir", {{"path", path("sub")}});
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, R"([{"name":"notes.md","path":")" + file + R"(","isDir":false,"hasChildren":false}])");
}

TEST_F(FilesCommands, FailureTextsPassUnchanged)
{
    const struct Case {
        const char *command;
        json args;
        const char *error;
    } kCases[] = {
        {"read_file_bytes", {{"path", "/nonexistent/qb/file"}}, "No such file or directory (os error 2)"},
        {"list_dir", {{"path", "/nonexistent/qb"}}, "No such file or directory (os error 2)"},
        {"write_file_bytes", {{"path", "/nonexistent/qb/file"}, {"data", "QQ"}}, "Invalid padding"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.command);
        const Answer a = call(c.command, c.args);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.text, c.error);
    }
    EXPECT_FALSE(fs::exists("/nonexistent/qb"));
}

} // namespace
