/*
 * Checks that files are read as base64, that existence is answered as a plain yes or no, and that
 * base64 is decoded before anything is written. The tests work on real files, links, FIFOs and
 * sockets in a temporary folder, plus a few paths in /proc and /dev. Reads that could block run in
 * a forked child, which sends its result back through a pipe; the others call the function
 * directly. Error texts are mostly compared word for word, so a change of wording fails here too.
 */
#include "files/base64.h"
#include "files/errors.h"
#include "files/file_commands.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qbtest::TempDir;
using qbtest::slurp;
using qbtest::spit;
using namespace std::string_literals;
using qb::files::fileExists;
using qb::files::readFileBytes;
using qb::files::writeFileBytes;




// What came back from the child. ok is also false when the pipe or the child itself failed; text
// then holds the helper's own message, which matches no expected error.
struct ReadOutcome {
    bool ok;
    std::string text; // base64 or the failure text
};

// Runs readFileBytes in a child that a 10-second alarm ends, so a read that blocks (a FIFO
// without a writer) fails the test instead of hanging the run. nullopt: the child hung.
std::optional<ReadOutcome> readWithWatchdog(const std::string &path)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return ReadOutcome{false, "pipe failed"};
    const pid_t child = ::fork();
    // The default action of SIGALRM ends the child, which is how a blocked read stops. The child
    // leaves through _exit so that it neither runs the remaining tests nor flushes stdio buffers
    // copied from the parent.
    if (child == 0) {
        ::close(fds[0]);
        ::alarm(10);
        const auto r = readFileBytes(path);
        // The first byte carries the outcome and the rest the text: a file holding "A" is sent as
        // "1QQ==", a failure as "0" and its message.
        const std::string out = (r.ok() ? "1" : "0") + (r.ok() ? r.value() : r.error());
        std::size_t done = 0;
        // A pipe may take less than it was offered, so the loop goes on from the bytes already
        // written.
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                ::_exit(3);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent's write end has to be closed by now: read reports the end only when no write end
    // is left open, so an open copy here would block the loop below forever.
    std::string out;
    char buffer[4096];
    ssize_t n;
    // The pipe is drained before waitpid. In the other order, a child with more output than the
    // pipe holds would wait for a reader while the parent waited for the child.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return std::nullopt;
    // A child that finished has sent at least the outcome byte, so empty output counts as a
    // failure and out[0] below is valid.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty())
        return ReadOutcome{false, "child failed"};
    return ReadOutcome{out[0] == '1', out.substr(1)};
}

TEST(FilesReadFile, AnswersPaddedBase64)
{
    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.push_back(static_cast<char>(b));
    // The s suffix keeps the leading NUL in the text. Its bytes 00 FF FE split into the 6-bit
    // values 0, 15, 63 and 62, which are "AP/+", so both special symbols of the standard alphabet
    // are covered.
    const struct Case {
        const char *name;
        std::string bytes;
        std::string text;
    } kCases[] = {
        {"empty file", "", ""},
        {"one byte", "A", "QQ=="},
        {"two bytes", "AB", "QUI="},
        {"NUL and high bytes", "\0\xFF\xFE"s, "AP/+"},
        {"every byte value", allBytes, qb::files::base64Encode(allBytes)},
    };
    TempDir dir;
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        spit(dir / "f", c.bytes);
        const auto r = readFileBytes(dir / "f");
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value(), c.text);
    }
    // The link target is relative to the link's own folder. "f" still holds the bytes of the last
    // case, so the order of the cases matters for the comparison with allBytes.
    ASSERT_EQ(::symlink("f", (dir / "link").c_str()), 0);
    const auto viaLink = readFileBytes(dir / "link");
    ASSERT_TRUE(viaLink.ok()) << viaLink.error();
    EXPECT_EQ(qb::files::base64Decode(viaLink.value()).value(), allBytes);
}

// Files in /proc report a size of 0 but have contents: the read goes to the end of the file.
TEST(FilesReadFile, ReadsPastAZeroSize)
{
    const auto r = readFileBytes("/proc/self/status");
    ASSERT_TRUE(r.ok()) << r.error();
    const auto bytes = qb::files::base64Decode(r.value());
    ASSERT_TRUE(bytes.ok());
    EXPECT_TRUE(bytes.value().starts_with("Name:")) << bytes.value().substr(0, 40);
}

TEST(FilesReadFile, RefusesWhatIsNotARegularFileWithoutWaiting)
{
    TempDir dir;
    spit(dir / "file.txt", "x");
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("fifo", (dir / "fifo-link").c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = dir / "sock";
    // Strictly less leaves room for the final NUL, which the zeroed address already contains.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    // Binding alone creates the socket's entry in the folder; nothing has to listen on it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);

    const std::string notRegular = qb::files::notRegularFileText();
    // file.txt exists, so a path cut off at the embedded NUL would open it and succeed. The
    // expected error shows that the whole string is looked at.
    const struct Case {
        const char *name;
        std::string path;
        std::string error;
    } kCases[] = {
        {"folder", dir / "folder", "Is a directory (os error 21)"},
        {"missing file", dir / "missing.md", "No such file or directory (os error 2)"},
        {"missing folder", dir / "nowhere/missing.md", "No such file or directory (os error 2)"},
        {"file used as a folder", dir / "file.txt/x", "Not a directory (os error 20)"},
        {"NUL inside the path", dir / "file.txt\0x"s, "Invalid argument (os error 22)"},
        {"FIFO without a writer", dir / "fifo", notRegular},
        {"link to a FIFO", dir / "fifo-link", notRegular},
        {"socket", sockPath, notRegular},
        {"endless device", "/dev/zero", notRegular},
        {"null device", "/dev/null", notRegular},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto r = readWithWatchdog(c.path);
        ASSERT_TRUE(r.has_value()) << "the read hung";
        EXPECT_FALSE(r->ok);
        EXPECT_EQ(r->text, c.error);
    }
    ::close(sock);
}

// Sparse files reach any limit without using the disk.
TEST(FilesReadFile, SizeLimit)
{
    TempDir dir;
    const std::string path = dir / "big.bin";
    // Truncating to zero and then extending leaves one hole, which reads as zero bytes. An ASSERT
    // in here returns from the lambda, not from the test.
    const auto makeSparse = [&](std::uint64_t size) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
    };

    makeSparse(1001);
    auto r = readFileBytes(path, 1000);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "File too large: 1001 bytes, the limit is 1000 bytes (os error 27)");
    makeSparse(1000);
    r = readFileBytes(path, 1000);
    ASSERT_TRUE(r.ok()) << r.error();
    // 1000 zero bytes make 333 full groups, or 1332 symbols, and one byte over, which becomes
    // "AA==": 1334 times A and two padding signs. It also shows that a file exactly at the limit
    // is accepted.
    EXPECT_EQ(r.value(), std::string(1334, 'A') + "==");

    // The limit in force: one byte more is refused before anything is read.
    const std::uint64_t limit = qb::files::maxReadBytes();
    EXPECT_EQ(limit, qb::files::kMaxReadBytes);
    makeSparse(limit + 1);
    r = readFileBytes(path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), qb::files::fileTooLargeText(limit + 1, limit));
}

// A file that reports a size of 0 but keeps yielding bytes is still held to the limit.
TEST(FilesReadFile, LimitHoldsWhileReading)
{
    const auto r = readFileBytes("/proc/self/status", 10);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with("File too large: ")) << r.error();
}

TEST(FilesExists, AnswersWithoutFailing)
{
    TempDir dir;
    spit(dir / "file.txt", "x");
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::symlink("file.txt", (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir / "broken").c_str()), 0);
    // The broken link counts as missing because the answer is about the link's target, not the
    // link itself.
    const struct Case {
        const char *name;
        std::string path;
        bool exists;
    } kCases[] = {
        {"file", dir / "file.txt", true},
        {"folder", dir / "folder", true},
        {"link to a file", dir / "link", true},
        {"broken link", dir / "broken", false},
        {"missing", dir / "missing", false},
        {"file used as a folder", dir / "file.txt/x", false},
        {"empty path", "", false},
        {"NUL inside the path", dir / "file.txt\0x"s, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileExists(c.path), c.exists);
    }
}

TEST(FilesWriteBytes, DecodesFirstAndTouchesNothingOnBadData)
{
    TempDir dir;
    const std::string fresh = dir / "new/folder/a.bin";
    // "QQ" lacks its padding. That "new" does not exist afterwards shows that the parent folders
    // are not made until the data has been decoded.
    auto r = writeFileBytes(fresh, "QQ");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Invalid padding");
    EXPECT_FALSE(fs::exists(dir / "new"));

    r = writeFileBytes(fresh, "QQ==");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(slurp(fresh), "A");

    // R is value 17, binary 010001. One byte needs just the top two of those bits, so the low four
    // must be zero and are not. 82 is the character code of R. The contents written before must
    // survive the refusal.
    r = writeFileBytes(fresh, "QR==");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Invalid last symbol 82, offset 1.");
    EXPECT_EQ(slurp(fresh), "A");
    EXPECT_EQ(fs::directory_iterator(dir / "new/folder")->path().filename(), "a.bin");

    // Empty text is valid base64 for no bytes, so it empties the file instead of being refused.
    r = writeFileBytes(fresh, "");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(slurp(fresh), "");
}

} // namespace
