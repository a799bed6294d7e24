/*
 * Runs the file commands by name through a command table, with JSON arguments, and checks the JSON
 * or failure text that comes back. The fixture registers the commands in two tables, one of them
 * with a ticket store, and its call() finds an entry, runs the body at once and captures the
 * reply. The tests cover refused arguments, base64 text against raw bytes, reads answered by a
 * ticket, and error texts that must reach the caller unchanged.
 */
#include "files/file_commands.h"

#include "files/errors.h"
#include "lib/command_table.h"
#include "lib/origin.h"
#include "lib/tickets.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qb::json;

// Holds one captured reply. While answered is false the other fields mean nothing, which keeps a
// missing reply apart from a failure.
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
        qb::files::registerFileCommands(m_withTickets, &m_tickets);
    }

    // Uses the table without tickets unless another is passed. gtest's ASSERT macros cannot be
    // used in a function that returns a value, so an unknown command is reported with EXPECT and
    // then handled by an early return.
    Answer call(const std::string &name, json args, qb::CommandTable *table = nullptr)
    {
        Answer answer;
        const auto *entry = (table ? *table : m_table).find(name);
        EXPECT_NE(entry, nullptr) << name;
        if (!entry)
            return answer;
        EXPECT_EQ(entry->runs, qb::CommandTable::Runs::Call);
        // The callback writes to a local variable by reference, so the reply must arrive before
        // this function returns. The check of answered after the body enforces that.
        qb::Reply reply([&answer](bool ok, const std::string &text) { answer = {true, ok, text}; });
        entry->body(qb::CommandCall{name, std::move(args), {}, reply});
        EXPECT_TRUE(answer.answered) << name << " did not answer before returning";
        return answer;
    }

    std::string path(const std::string &name) const { return m_tmp / name; }

    qb::CommandTable m_table;
    // Declared before m_withTickets, whose commands receive its address, so it is destroyed after
    // that table.
    qb::Tickets m_tickets;
    qb::CommandTable m_withTickets; ///< read_file_bytes may answer tickets of m_tickets
    qbtest::TempDir m_tmp;
    // Refers into m_tmp and therefore has to be declared after it.
    const std::string &m_dir = m_tmp.path();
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
        {"write_file_bytes", {{"path", path("x")}, {"data", json::array()}}, "invalid args `data` for command `write_file_bytes`: invalid type: a sequence, expected a string or bytes"},
        {"read_file_bytes", {{"path", path("x")}, {"ticket", "yes"}}, "invalid args `ticket` for command `read_file_bytes`: invalid type: string \"yes\", expected a boolean"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.refusal);
        const Answer a = call(c.command, c.args);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.text, c.refusal);
    }
    // Two of the refused writes carried a usable path, so an empty folder shows that arguments are
    // checked before anything is created.
    EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(FilesCommands, WriteReadExistsAndListThroughTheTable)
{
    // The folder sub does not exist yet, so the write has to create it. The read must return the
    // very text that was written, and its unknown key "extra" is ignored.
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

// Bytes handed over as bytes are written as they are; base64 text is still decoded.
TEST_F(FilesCommands, WritesBytesAsTheyAre)
{
    const std::string file = path("raw.bin");
    // The length is given because the text contains a NUL: two letters, the NUL, the byte 0xff and
    // two equals signs make 6.
    const std::string raw("QQ\0\xff==", 6); // not valid base64, so no decoding took place
    Answer a = call("write_file_bytes", {{"path", file}, {"data", json::binary(std::vector<std::uint8_t>(raw.begin(), raw.end()))}});
    ASSERT_TRUE(a.ok) << a.text;
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), raw);
}

TEST_F(FilesCommands, ATicketIsAnsweredOnlyForWhatCouldBeRead)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command reads it.
    std::ofstream(path("notes.md")) << "hello";
    Answer a = call("read_file_bytes", {{"path", path("notes.md")}, {"ticket", true}}, &m_withTickets);
    ASSERT_TRUE(a.ok) << a.text;
    // The answer is an object with a url instead of the contents. Redeeming it under the
    // application's origin yields an entry that names the file to read.
    const QUrl url(QString::fromStdString(json::parse(a.text).at("url").get<std::string>()));
    const auto entry = m_tickets.redeem(url, QUrl(qb::appOrigin()));
    ASSERT_TRUE(entry.ok()) << entry.error();
    EXPECT_EQ(std::get<qb::Tickets::ReadFile>(entry.value()).path, path("notes.md"));

    // Without the flag, or without tickets, the answer is the base64 text.
    EXPECT_EQ(call("read_file_bytes", {{"path", path("notes.md")}}, &m_withTickets).text, "\"aGVsbG8=\"");
    EXPECT_EQ(call("read_file_bytes", {{"path", path("notes.md")}, {"ticket", true}}).text, "\"aGVsbG8=\"");

    // Opening a FIFO for reading normally blocks until a writer appears, and here there is none.
    // The command has to refuse it without such a wait, or the test would hang.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    const int fd = ::open(path("big").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate sets the size to one byte over the limit without writing any data, so the test
    // stays fast whatever the limit is.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(qb::files::maxReadBytes() + 1)), 0);
    ::close(fd);
    const struct Case {
        const char *name;
        std::string path;
        std::string error;
    } kCases[] = {
        {"missing", path("missing.md"), "No such file or directory (os error 2)"},
        {"folder", m_dir, "Is a directory (os error 21)"},
        {"FIFO", path("fifo"), qb::files::notRegularFileText()},
        {"over the limit", path("big"), qb::files::fileTooLargeText(qb::files::maxReadBytes() + 1, qb::files::maxReadBytes())},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        a = call("read_file_bytes", {{"path", c.path}, {"ticket", true}}, &m_withTickets);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.text, c.error);
    }
    // The one ticket issued has been redeemed and the failed reads must not have issued others,
    // hence zero.
    EXPECT_EQ(m_tickets.outstanding(), 0u);
}

TEST_F(FilesCommands, FailureTextsPassUnchanged)
{
    // "QQ" lacks its padding, and the write reports that instead of anything about the path. The
    // data is thus decoded before folders are created, which the last check confirms.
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
