/*
 * Checks the folder listing against real folders: which entries appear, in what order, and what
 * each says about being a folder and having children. Listings come back as ordered JSON, which
 * namesOf and find take apart, while a few checks compare the dumped text to pin the order of
 * keys. Permission checks go through a helper that lists as an ordinary user even when the tests
 * run as root. The last test covers the replacement of bytes that are not UTF-8.
 */
#include "files/list_dir.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qbtest::TempDir;
using qbtest::touch;
using namespace std::string_literals;
using qb::ordered_json;
using qb::files::listDir;



// Keeps the order of the listing, so comparing the result with a vector checks the sorting as well
// as the names.
std::vector<std::string> namesOf(const ordered_json &list)
{
    std::vector<std::string> names;
    for (const auto &e : list)
        names.push_back(e["name"].get<std::string>());
    return names;
}

// Returns a pointer into the given list, valid only as long as that list lives, or null when no
// entry has the name.
const ordered_json *find(const ordered_json &list, const std::string &name)
{
    for (const auto &e : list)
        if (e["name"] == name)
            return &e;
    return nullptr;
}

TEST(FilesListDir, FoldersFirstThenByLowerCaseNameWithoutHiddenNames)
{
    TempDir dir;
    for (const char *f : {"b.md", "A.md", "a.txt", ".hidden.md"})
        touch(dir / f);
    fs::create_directories(dir / ".git/objects");
    fs::create_directories(dir / "Docs");
    fs::create_directories(dir / "assets");
    const auto r = listDir(dir.path());
    ASSERT_TRUE(r.ok()) << r.error();
    // Plain byte order would put Docs before assets, because capitals come first in ASCII.
    // Compared in lower case, assets precedes Docs and "a.md" precedes "a.txt".
    EXPECT_EQ(namesOf(r.value()), (std::vector<std::string>{"assets", "Docs", "A.md", "a.txt", "b.md"}));
    // Keys in this order, path joined with "/".
    EXPECT_EQ(r.value()[1].dump(),
              R"({"name":"Docs","path":")" + dir.path() + R"(/Docs","isDir":true,"hasChildren":false})");
    EXPECT_EQ(r.value()[2].dump(),
              R"({"name":"A.md","path":")" + dir.path() + R"(/A.md","isDir":false,"hasChildren":false})");
}

// Lower-casing beyond ASCII, compared as UTF-8 bytes: "É" sorts as "é", which comes after
// every ASCII letter.
TEST(FilesListDir, UnicodeLowerCaseOrder)
{
    TempDir dir;
    for (const char *f : {"éclair.md", "Zebra.md", "Éa.md", "apple.md", "ÄB.md", "Ωmega.md", "ωa.md"})
        touch(dir / f);
    const auto r = listDir(dir.path());
    ASSERT_TRUE(r.ok()) << r.error();
    // In UTF-8 the lower-case keys begin with C3 A4 for ä, C3 A9 for é and CF 89 for ω, which
    // gives the order of the groups. Within a group the next letter decides: "éa" comes before
    // "éclair" although its name is written with a capital.
    EXPECT_EQ(namesOf(r.value()),
              (std::vector<std::string>{"apple.md", "Zebra.md", "ÄB.md", "Éa.md", "éclair.md", "ωa.md", "Ωmega.md"}));
}

// A capital sigma at the end of a word lower-cases to the final form, which sorts before the
// ordinary one; inside a word, at its start, or before "." and a letter it stays ordinary.
TEST(FilesListDir, FinalSigmaInTheSortKey)
{
    // The final form is CF 82 in UTF-8 and the ordinary one CF 83. In the first two rows the final
    // sigma must win although y comes after x. In the others both names have the same sigma, so
    // the closing a or b decides, and a wrongly chosen final form would reverse the pair.
    const struct Case {
        const char *name;
        const char *first;
        const char *second;
    } kCases[] = {
        {"word end", "ΟΣ y", "Οσ x"},
        {"after a combining mark", "Α\u0301Σ y", "Α\u0301σ x"},
        {"word start", "σα a", "ΣΑ b"},
        {"inside a word", "ασα a", "ΑΣΑ b"},
        {"before a dot and a letter", "ασ.a", "ΑΣ.b"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The name expected second is created first, so a listing that merely followed the order
        // of creation would tend to fail.
        touch(dir / c.second);
        touch(dir / c.first);
        const auto r = listDir(dir.path());
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(namesOf(r.value()), (std::vector<std::string>{c.first, c.second}));
    }
}

// Names equal after lower-casing keep the order in which the system listed them.
TEST(FilesListDir, CaseTiesKeepTheSystemOrder)
{
    TempDir dir;
    for (const char *f : {"README", "readme", "ReadMe", "rEADME"})
        touch(dir / f);
    // The order depends on the file system, so the test reads it with readdir instead of assuming
    // one. All four names have the same key, and only a stable sort returns them in exactly this
    // order.
    std::vector<std::string> systemOrder;
    DIR *d = ::opendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    while (const dirent *e = ::readdir(d))
        if (e->d_name[0] != '.')
            systemOrder.push_back(e->d_name);
    ::closedir(d);
    const auto r = listDir(dir.path());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(namesOf(r.value()), systemOrder);
}

TEST(FilesListDir, HasChildrenLooksOneLevelDown)
{
    TempDir dir;
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "dotfile-only");
    touch(dir / "dotfile-only/.gitignore");
    fs::create_directories(dir / "with-file");
    touch(dir / "with-file/a.md");
    fs::create_directories(dir / "with-folder/inner");
    touch(dir / "plain.md");
    ASSERT_EQ(::symlink("with-file", (dir / "link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("empty", (dir / "link-to-empty").c_str()), 0);
    ASSERT_EQ(::symlink("plain.md", (dir / "link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir / "broken-link").c_str()), 0);
    // A link to itself can never be resolved, so like the broken link it must be listed as
    // something that is not a folder, without failing the whole call.
    ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);

    // A dot file counts as a child although a listing would hide it. Links are judged by what they
    // lead to, so link-to-folder has children and link-to-empty has none.
    const struct Case {
        const char *name;
        bool isDir;
        bool hasChildren;
    } kCases[] = {
        {"empty", true, false},
        {"dotfile-only", true, true},
        {"with-file", true, true},
        {"with-folder", true, true},
        {"plain.md", false, false},
        {"link-to-folder", true, true},
        {"link-to-empty", true, false},
        {"link-to-file", false, false},
        {"broken-link", false, false},
        {"loop", false, false},
    };
    // The trailing slash is deliberate: the path check in the loop fails if a second one is added
    // when names are joined.
    const auto r = listDir(dir.path() + "/");
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r.value().size(), std::size(kCases));
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const ordered_json *e = find(r.value(), c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ((*e)["isDir"], c.isDir);
        EXPECT_EQ((*e)["hasChildren"], c.hasChildren);
        EXPECT_EQ((*e)["path"], dir.path() + "/" + c.name); // no doubled separator
    }
}

// Root reads every folder, so as root the listing runs in a child that has dropped to an
// ordinary uid; the mode bits then hold as they do for the user.
std::string listAsOrdinaryUser(const std::string &path)
{
    // An ordinary user needs no child process. Both ways return the same kind of text, either the
    // dumped listing or a message that starts with "error".
    if (::geteuid() != 0) {
        const auto r = listDir(path);
        return r.ok() ? r.value().dump() : "error: " + r.error();
    }
    int fds[2];
    if (::pipe(fds) != 0)
        return "error: pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Stands until the privileges have been dropped, so a failure to do so reaches the parent
        // as an error and not as a listing made by root.
        std::string out = "error: setuid";
        // Groups and group id go first, because after setuid the process no longer has the right
        // to change them.
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
            const auto r = listDir(path);
            out = r.ok() ? r.value().dump() : "error: " + r.error();
        }
        [[maybe_unused]] ssize_t n = ::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    // The parent has closed its own write end, since otherwise read would never report the end of
    // the data. It reads everything before waiting for the child: a child with more output than
    // the pipe holds would block in write while the parent blocked in waitpid.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return out;
}

TEST(FilesListDir, UnreadableSubFolderHasNoChildren)
{
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    fs::create_directories(dir / "locked");
    touch(dir / "locked/a.md");
    ::chmod((dir / "locked").c_str(), 0);
    // The top folder was opened to 0755 so that the other uid can list it, and only the subfolder
    // is closed. Its mode is restored right after the call, before an assertion can end the test.
    const std::string text = listAsOrdinaryUser(dir.path());
    ::chmod((dir / "locked").c_str(), 0755);
    ASSERT_EQ(text.rfind("error", 0), std::string::npos) << text;
    const auto listing = ordered_json::parse(text);
    EXPECT_EQ(listing[0]["isDir"], true);
    EXPECT_EQ(listing[0]["hasChildren"], false);
}

// A name that is not UTF-8 has no text that names it: with U+FFFD it would name the decoy
// beside it. Such entries are left out; the decoy itself is an ordinary name.
TEST(FilesListDir, NonUtf8NamesLeftOut)
{
    TempDir dir;
    // E9 opens a three-byte form that the dot does not continue, and the C3 that ends the folder's
    // name below lacks its second byte. Neither name is valid UTF-8.
    touch(dir / "caf\xE9.txt");
    touch(dir / "caf\xEF\xBF\xBD.txt");
    fs::create_directories(dir / "dir\xC3");
    touch(dir / "dir\xC3/inside.md");
    touch(dir / "ok.md");
    const auto r = listDir(dir.path());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(namesOf(r.value()), (std::vector<std::string>{"caf\xEF\xBF\xBD.txt", "ok.md"}));
    EXPECT_EQ(r.value()[0]["path"], dir.path() + "/caf\xEF\xBF\xBD.txt");
    // Dumping JSON throws on a string that is not UTF-8, so one bad name let through would spoil
    // the answer for the entire folder.
    EXPECT_NO_THROW((void)r.value().dump());
}

TEST(FilesListDir, FailuresAndEmptyFolder)
{
    TempDir dir;
    touch(dir / "file.md");
    fs::create_directories(dir / "empty");
    // The s suffix keeps the NUL and the x after it in the string. Cut off at the NUL, the path
    // would name the existing folder "empty" and the call would wrongly succeed.
    const struct Case {
        const char *name;
        std::string path;
        const char *error; // nullptr: an empty list
    } kCases[] = {
        {"path is a file", dir / "file.md", "Not a directory (os error 20)"},
        {"missing", dir / "missing", "No such file or directory (os error 2)"},
        {"empty path", "", "No such file or directory (os error 2)"},
        {"NUL inside the path", dir / "empty\0x"s, "Invalid argument (os error 22)"},
        {"empty folder", dir / "empty", nullptr},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto r = listDir(c.path);
        if (c.error) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
        } else {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(r.value().dump(), "[]");
        }
    }
}

// A replacement covers the longest run that could still begin a valid character. E2 82 is such a
// beginning, so the pair becomes one replacement and the z after it survives. In E0 80 AF the
// second byte can never follow E0, so nothing joins up and each of the three bytes is replaced on
// its own; the surrogate and the value above the limit work the same way.
TEST(FilesUtf8Lossy, EachMaximalBadSequenceBecomesOneReplacement)
{
    const std::string R = "\xEF\xBF\xBD";
    const struct Case {
        const char *name;
        std::string bytes;
        std::string text;
    } kCases[] = {
        {"valid text unchanged", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lone continuation byte", "a\x80z", "a" + R + "z"},
        {"truncated two-byte form at the end", "a\xC3", "a" + R},
        {"truncated three-byte form", "\xE2\x82z", R + "z"},
        {"truncated four-byte form", "\xF0\x9F\x98z", R + "z"},
        {"overlong form", "\xC0\xAF", R + R},
        {"overlong three-byte form", "\xE0\x80\xAF", R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"invalid lead bytes", "\xFE\xFF", R + R},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qb::files::utf8Lossy(c.bytes), c.text);
    }
}

} // namespace
