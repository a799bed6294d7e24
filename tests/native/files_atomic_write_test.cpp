/*
 * Exercises the atomic save on real temporary folders, from the names of its sibling files to
 * crashes, failing steps, links, modes and ownership. Most tests prepare a target in a fresh
 * TempDir, call writeFileAtomic and compare the bytes and the names left in the folder. They look
 * inside a save through WriteFaults, a callback that is told of a step before it is carried out:
 * returning 0 lets the step go on, returning an errno value makes it fail, and exiting inside it
 * imitates a killed process. Error texts and sibling names are compared literally, so new wording
 * or naming has to be changed here as well.
 */
#include "files/atomic_write.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qbtest::TempDir;
using qbtest::modeOf;
using qbtest::slurp;
using qbtest::spit;
using qb::files::WriteFaults;
using qb::files::WriteStep;
using qb::files::writeFileAtomic;

// The steps in the order a save passes them. The kill test runs once per entry and also compares
// steps with < and >, so the enumerators must be declared in this same order. A step left out of
// this list is never tried as a kill point.
constexpr WriteStep kSteps[] = {WriteStep::CreateDirs, WriteStep::CreateTemp, WriteStep::WriteTemp,
                                WriteStep::SyncTemp,   WriteStep::Backup,     WriteStep::NameBackup,
                                WriteStep::Rename,     WriteStep::SyncDir,    WriteStep::RemoveBackup,
                                WriteStep::Done};

// Turns a step into text for SCOPED_TRACE, so that a failure inside the loops tells which step was
// under test.
const char *stepName(WriteStep step)
{
    // Without a default label, compilers that check switches over enums can warn when a new step
    // has no case here. The "?" below is returned only for a value that matches no case.
    switch (step) {
    case WriteStep::CreateDirs: return "CreateDirs";
    case WriteStep::CreateTemp: return "CreateTemp";
    case WriteStep::WriteTemp: return "WriteTemp";
    case WriteStep::SyncTemp: return "SyncTemp";
    case WriteStep::Backup: return "Backup";
    case WriteStep::NameBackup: return "NameBackup";
    case WriteStep::Rename: return "Rename";
    case WriteStep::SyncDir: return "SyncDir";
    case WriteStep::RemoveBackup: return "RemoveBackup";
    case WriteStep::Done: return "Done";
    }
    return "?";
}




// Collects the bare names in one folder, dot files and subfolders included, without descending. A
// sorted set makes two listings comparable whatever order the system returns. The iterator throws
// when the folder is missing, so callers must know that it exists.
std::set<std::string> namesIn(const std::string &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Uses lstat, which does not follow links, so a dangling link counts as existing. Any failure of
// lstat reads as absent, not just a missing name.
bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Reads the wall clock in milliseconds since the epoch, the scale of the number that ends a
// temporary name. SiblingsBeforeTheMove takes one reading before the save and one after it and
// expects that number to lie between them, which a steady clock could not provide.
std::uint64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Pins the naming rule: the last extension is dropped and the suffix appended. With process 42 and
// millisecond 1700000000123, notes.md gives notes.quillbook.tmp.42.1700000000123 and
// notes.quillbook.bak. Since the extension is lost, notes.md and notes.txt in one folder share a
// single backup name.
TEST(FilesSiblingNames, LastExtensionReplacedOrAppended)
{
    const struct Case {
        const char *name;
        const char *target;
        const char *temp;
        const char *backup;
    } kCases[] = {
        {"extension", "notes.md", "notes.quillbook.tmp.42.1700000000123", "notes.quillbook.bak"},
        {"other extension, same backup", "/w/notes.txt", "/w/notes.quillbook.tmp.42.1700000000123", "/w/notes.quillbook.bak"},
        {"no extension", "/w/README", "/w/README.quillbook.tmp.42.1700000000123", "/w/README.quillbook.bak"},
        {"only the last extension", "archive.tar.gz", "archive.tar.quillbook.tmp.42.1700000000123", "archive.tar.quillbook.bak"},
        {"leading dot is no extension", "/w/.gitignore", "/w/.gitignore.quillbook.tmp.42.1700000000123", "/w/.gitignore.quillbook.bak"},
        {"leading dot and an extension", "/w/.config.json", "/w/.config.quillbook.tmp.42.1700000000123", "/w/.config.quillbook.bak"},
        {"dot in a folder name only", "/w/v1.2/README", "/w/v1.2/README.quillbook.tmp.42.1700000000123", "/w/v1.2/README.quillbook.bak"},
        {"empty extension", "/w/notes.", "/w/notes.quillbook.tmp.42.1700000000123", "/w/notes.quillbook.bak"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qb::files::tempSiblingPath(c.target, 42, 1700000000123), c.temp);
        EXPECT_EQ(qb::files::backupSiblingPath(c.target), c.backup);
    }
}

// None of a, b and c exists beforehand, so the save has to create three levels. Listing both the
// innermost folder and the top one shows that no sibling stays beside the target or at the top.
TEST(FilesAtomicWrite, NewFolderChainLeavesOnlyTheTarget)
{
    TempDir dir;
    const std::string target = dir / "a/b/c/notes.md";
    const auto r = writeFileAtomic(target, "hello");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(slurp(target), "hello");
    EXPECT_EQ(namesIn(dir / "a/b/c"), std::set<std::string>{"notes.md"});
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"a"});
}

TEST(FilesAtomicWrite, ReplacesAndLeavesNoSiblings)
{
    TempDir dir;
    spit(dir / "notes.md", "old md");
    spit(dir / "notes.txt", "old txt");
    // A backup left by an earlier failed move goes once a save succeeds.
    spit(dir / "notes.quillbook.bak", "stale");
    // 5 << 20 is 5 MiB, a size at which a write that stops short would show. The empty contents
    // for notes.txt cover the other end: the old text must give way to a file of zero bytes.
    const std::string big(5 << 20, 'x');
    // Two names replace an existing file and README is new. The saves of notes.md and notes.txt
    // use the same backup name in turn, so each must clear it for the next.
    for (const auto &[name, bytes] : {std::pair<std::string, std::string>{"notes.md", "new md"},
                                      {"notes.txt", ""},
                                      {"README", big}}) {
        SCOPED_TRACE(name);
        const auto r = writeFileAtomic(dir / name, bytes);
        ASSERT_TRUE(r.ok()) << r.error();
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of text.
        EXPECT_TRUE(slurp(dir / name) == bytes);
    }
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"README", "notes.md", "notes.txt"}));
}

// What lies beside the target just before the move: the old file, its backup copy and the
// temporary file named after this process and the current millisecond.
TEST(FilesAtomicWrite, SiblingsBeforeTheMove)
{
    TempDir dir;
    const std::string target = dir / "notes.md";
    spit(target, "old contents");
    ::chmod(target.c_str(), 0640);
    std::set<std::string> names;
    std::string backup, temp;
    // At Rename the temporary file is written, the backup has its final name and the target is
    // still the old file, which makes it the one moment to see all three. The names and the
    // backup's bytes are copied out here because a successful save removes both siblings before it
    // returns.
    WriteFaults faults{[&](WriteStep step) {
        if (step == WriteStep::Rename) {
            names = namesIn(dir.path());
            backup = slurp(dir / "notes.quillbook.bak");
            for (const auto &n : names)
                if (n.starts_with("notes.quillbook.tmp."))
                    temp = n;
        }
        return 0;
    }};
    const auto before = nowMs();
    ASSERT_TRUE(writeFileAtomic(target, "new contents", &faults).ok());
    const auto after = nowMs();

    // An assertion rather than an expectation, because the checks below take the captured
    // temporary name apart and mean nothing if the callback saw a different set.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(names.count("notes.md") && names.count("notes.quillbook.bak"));
    EXPECT_EQ(backup, "old contents");
    // For a process id of 4321 the prefix is "notes.quillbook.tmp.4321." and what follows must be
    // digits alone. That is checked before std::stoull, which throws on text without a leading
    // number and silently ignores anything after one.
    const std::string prefix = "notes.quillbook.tmp." + std::to_string(::getpid()) + ".";
    ASSERT_TRUE(temp.starts_with(prefix)) << temp;
    const std::string ms = temp.substr(prefix.size());
    ASSERT_TRUE(!ms.empty() && std::all_of(ms.begin(), ms.end(), ::isdigit)) << temp;
    EXPECT_GE(std::stoull(ms), before);
    EXPECT_LE(std::stoull(ms), after);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"notes.md"});
}

// A process killed at any step leaves the target with exactly its old contents (or still
// missing) up to the move and exactly the new ones after it, and never a backup that is cut
// short; a later save then succeeds and clears what the killed one left.
TEST(FilesAtomicWrite, KilledAtEveryStepLeavesOldOrNew)
{
    // Old and new contents are both 1 MiB long and differ in every byte, so neither a truncated
    // file nor a mixture of the two can pass for a whole one.
    const std::string old(1 << 20, 'o');
    for (const bool existed : {true, false}) {
        for (const WriteStep killAt : kSteps) {
            SCOPED_TRACE(std::string(stepName(killAt)) + (existed ? ", existing target" : ", new target"));
            TempDir dir;
            const std::string target = dir / "sub/notes.md";
            if (existed) {
                fs::create_directories(dir / "sub");
                spit(target, old);
            }
            // The save runs in a child so that it can be cut off at the chosen step. _exit ends
            // the process without unwinding, so no destructor or clean-up code in the save gets to
            // tidy the folder, while the parent keeps the TempDir and examines what is left.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                WriteFaults faults{[killAt](WriteStep step) {
                    if (step == killAt)
                        ::_exit(42);
                    return 0;
                }};
                (void)writeFileAtomic(target, std::string(1 << 20, 'n'), &faults);
                ::_exit(1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // Exit status 42 comes only from the callback at the chosen step. Status 1 means the
            // save returned without passing that step, in which case the checks below would
            // examine the wrong state.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "the step was never reached";

            // The callback runs before its step, so a kill at Rename still leaves the old file.
            // Only SyncDir, RemoveBackup and Done come after the move.
            const bool moved = killAt > WriteStep::Rename;
            if (moved)
                EXPECT_TRUE(slurp(target) == std::string(1 << 20, 'n'));
            else if (existed)
                EXPECT_TRUE(slurp(target) == old);
            else
                EXPECT_FALSE(exists(target));
            const std::string backup = dir / "sub/notes.quillbook.bak";
            // The backup bears its final name once NameBackup has been carried out and until
            // RemoveBackup has been. A kill at Rename, SyncDir or RemoveBackup therefore finds it,
            // a kill at NameBackup finds it not yet there, and one at Done finds it gone. A new
            // target has no old contents to back up.
            const bool named = existed && killAt > WriteStep::NameBackup && killAt < WriteStep::Done;
            EXPECT_EQ(exists(backup), named);
            if (exists(backup)) {
                EXPECT_TRUE(slurp(backup) == old) << "a backup that is not a whole copy";
            }
            // With a new target and a kill at CreateDirs the folder was never made, and listing it
            // would throw.
            if (exists(dir / "sub")) {
                // What the child leaves carries the child's process id, not that of the test. A
                // prefix check is enough because the millisecond and a possible further ending
                // vary.
                const std::string childTemp = "notes.quillbook.tmp." + std::to_string(child) + ".";
                for (const auto &name : namesIn(dir / "sub"))
                    EXPECT_TRUE(name == "notes.md" || name == "notes.quillbook.bak" || name.starts_with(childTemp)) << name;
            }

            // The parent saves under its own process id. The child has already been reaped by
            // waitpid, so its id no longer belongs to a running process and its leftovers can be
            // told apart from files still in use.
            const auto again = writeFileAtomic(target, "third");
            ASSERT_TRUE(again.ok()) << again.error();
            EXPECT_EQ(slurp(target), "third");
            EXPECT_EQ(namesIn(dir / "sub"), std::set<std::string>{"notes.md"});
        }
    }
}

// Only this target's temporaries of processes that have ended go; those of running
// processes may still be in use, and names that merely look alike are someone else's.
TEST(FilesAtomicWrite, SuccessfulSaveRemovesOnlyStaleTemporaries)
{
    // Obtains the id of a process that has certainly ended. The waitpid matters: until it is
    // reaped, an exited child remains as a zombie and its id still exists for the system.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended);
    const std::string self = std::to_string(::getpid());

    // A file goes only if its name has the full form: the target's stem, the tmp marker, the id of
    // an ended process and a number, with or without a final .bak. Another ending, a missing
    // number, a letter before the id or a different stem each keep it.
    const struct Case {
        std::string name;
        bool stays;
    } kCases[] = {
        {"notes.quillbook.tmp." + dead + ".1700000000123", false},
        {"notes.quillbook.tmp." + dead + ".1700000000123.bak", false},
        {"notes.quillbook.tmp." + self + ".1700000000123", true},
        {"notes.quillbook.tmp.1.1700000000123", true}, // init always runs
        {"notes.quillbook.tmp." + dead + ".1700000000123.old", true},
        {"notes.quillbook.tmp." + dead, true},
        {"notes.quillbook.tmp.x" + dead + ".1", true},
        {"other.quillbook.tmp." + dead + ".1700000000123", true},
        {"notes.quillbook.bak.tmp." + dead + ".1", true},
    };
    TempDir dir;
    spit(dir / "notes.md", "old");
    std::set<std::string> expected{"notes.md"};
    for (const auto &c : kCases) {
        spit(dir / c.name, "left over");
        if (c.stays)
            expected.insert(c.name);
    }
    // This name would match as a file, so it is the type of the entry alone that spares it.
    fs::create_directories(dir / ("notes.quillbook.tmp." + dead + ".5"));
    expected.insert("notes.quillbook.tmp." + dead + ".5"); // a folder is nothing a save leaves

    const auto r = writeFileAtomic(dir / "notes.md", "new");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(namesIn(dir.path()), expected);

    // A failed save sweeps nothing.
    spit(dir / kCases[0].name, "left over");
    // The save above removed the first case's file, so it has been put back. Failing at Rename
    // lets the save get as far as possible without moving anything, which shows that the sweep
    // waits for the move to succeed.
    WriteFaults faults{[](WriteStep step) { return step == WriteStep::Rename ? EIO : 0; }};
    ASSERT_FALSE(writeFileAtomic(dir / "notes.md", "newer", &faults).ok());
    EXPECT_TRUE(exists(dir / kCases[0].name));
}

// A step that fails ends the call with its text; the temporary file never stays, the backup
// stays only once the move was due.
TEST(FilesAtomicWrite, FailedStepCleansUp)
{
    // Each row gives the outcome when that one step reports an error: whether the call succeeds,
    // whether the target has the new bytes and whether the backup is still there. The last column
    // counts only when a target existed before. An error reported at Done changes nothing, as the
    // work is complete by then.
    const struct Case {
        WriteStep step;
        bool succeeds;
        bool moved;
        bool backupStays;
    } kCases[] = {
        {WriteStep::CreateDirs, false, false, false},
        {WriteStep::CreateTemp, false, false, false},
        {WriteStep::WriteTemp, false, false, false},
        {WriteStep::SyncTemp, false, false, false},
        {WriteStep::Backup, false, false, false},
        {WriteStep::NameBackup, false, false, false},
        {WriteStep::Rename, false, false, true},
        // Moved but not yet durable: the backup remains the fallback.
        {WriteStep::SyncDir, false, true, true},
        // Removing the backup is best effort.
        {WriteStep::RemoveBackup, true, true, true},
        {WriteStep::Done, true, true, false},
    };
    for (const bool existed : {true, false}) {
        for (const auto &c : kCases) {
            SCOPED_TRACE(std::string(stepName(c.step)) + (existed ? ", existing target" : ", new target"));
            TempDir dir;
            const std::string target = dir / "notes.md";
            if (existed)
                spit(target, "old contents");
            // Exactly one step fails, with EIO, and the others proceed. Because the error is the
            // same each time, one literal text serves every failing row.
            WriteFaults faults{[&c](WriteStep step) { return step == c.step ? EIO : 0; }};
            const auto r = writeFileAtomic(target, "new contents", &faults);
            EXPECT_EQ(r.ok(), c.succeeds);
            if (!r.ok()) {
                EXPECT_EQ(r.error(), "Input/output error (os error 5)");
            }
            if (c.moved)
                EXPECT_EQ(slurp(target), "new contents");
            else if (existed)
                EXPECT_EQ(slurp(target), "old contents");
            else
                EXPECT_FALSE(exists(target));
            // Builds the whole set of names allowed to remain, so a stray temporary file fails the
            // comparison too. A failure at Rename leaves notes.md and its backup when the target
            // existed, and an empty folder when it did not.
            std::set<std::string> expected;
            if (existed || c.moved)
                expected.insert("notes.md");
            if (existed && c.backupStays)
                expected.insert("notes.quillbook.bak");
            EXPECT_EQ(namesIn(dir.path()), expected);
            if (existed && c.backupStays) {
                EXPECT_EQ(slurp(dir / "notes.quillbook.bak"), "old contents");
            }
        }
    }
}

// The link must stay a link while the file it leads to receives the bytes. The siblings belong
// beside that file and not beside the link: rename works only within one file system, and a link
// may lead to another one.
TEST(FilesAtomicWrite, WritesThroughSymbolicLinks)
{
    const struct Case {
        const char *name;
        const char *link;     // what link.md points to; "{dir}" stands for the folder
        bool viaSecondLink;   // link.md -> link2.md -> `link`
        const char *resolved; // the file that must receive the bytes, relative to the folder
        bool existed;
    } kCases[] = {
        {"relative link", "real/notes.md", false, "real/notes.md", true},
        {"absolute link", "{dir}/real/notes.md", false, "real/notes.md", true},
        {"chain of links", "real/notes.md", true, "real/notes.md", true},
        {"dangling link", "real/new.md", false, "real/new.md", false},
        {"dangling link into a missing folder", "fresh/deep/new.md", false, "fresh/deep/new.md", false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir / "real");
        if (c.existed) {
            spit(dir / c.resolved, "old contents");
            ::chmod((dir / c.resolved).c_str(), 0640);
        }
        // The folder's path is not known until each case makes its TempDir, hence the placeholder.
        // "{dir}" is five characters long, so substr(5) leaves "/real/notes.md" to be appended to
        // the real path.
        std::string linkText = c.link;
        if (linkText.starts_with("{dir}"))
            linkText = dir.path() + linkText.substr(5);
        // symlink stores its text without checking that it leads anywhere, so the dangling cases
        // need no preparation. Relative text is resolved from the folder that holds the link, not
        // from the working directory.
        if (c.viaSecondLink) {
            ASSERT_EQ(::symlink(linkText.c_str(), (dir / "link2.md").c_str()), 0);
            ASSERT_EQ(::symlink("link2.md", (dir / "link.md").c_str()), 0);
        } else {
            ASSERT_EQ(::symlink(linkText.c_str(), (dir / "link.md").c_str()), 0);
        }
        const std::string resolvedDir = fs::path(dir / c.resolved).parent_path().string();
        const std::string stem = fs::path(c.resolved).stem().string();
        std::set<std::string> beside, top;
        // Both folders are listed just before the move, while the siblings still exist. For
        // fresh/deep/new.md the save itself must have created fresh/deep by then, or the listing
        // would throw.
        WriteFaults faults{[&](WriteStep step) {
            if (step == WriteStep::Rename) {
                beside = namesIn(resolvedDir);
                top = namesIn(dir.path());
            }
            return 0;
        }};
        const auto r = writeFileAtomic(dir / "link.md", "new contents", &faults);
        ASSERT_TRUE(r.ok()) << r.error();

        EXPECT_EQ(slurp(dir / c.resolved), "new contents");
        EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
        // In the chain, link.md holds "link2.md" and not linkText, so the stored text is compared
        // only for the direct links.
        if (!c.viaSecondLink) {
            EXPECT_EQ(fs::read_symlink(dir / "link.md").string(), linkText);
        }
        if (c.existed) {
            EXPECT_EQ(modeOf(dir / c.resolved), 0640u);
        }
        // A backup appears only if there was an old file to copy, whereas exactly one temporary
        // file is expected in each case.
        EXPECT_EQ(beside.count(stem + ".quillbook.bak"), c.existed ? 1u : 0u);
        EXPECT_EQ(std::count_if(beside.begin(), beside.end(),
                                [&](const std::string &n) { return n.starts_with(stem + ".quillbook.tmp."); }),
                  1);
        for (const auto &name : top)
            EXPECT_EQ(name.find("quillbook"), std::string::npos) << name;
        for (const auto &name : namesIn(resolvedDir))
            EXPECT_EQ(name.find("quillbook"), std::string::npos) << name;
    }
}

// Root may write any file, so the mode alone must stop a save over a file nobody may write.
TEST(FilesAtomicWrite, ReadOnlyTargetRefusedEvenForRoot)
{
    // None of these modes has a write bit, for the owner or anyone else. The trace prints the mode
    // in decimal, so 0444 shows up as 292.
    for (const unsigned mode : {0444u, 0400u, 0555u}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string target = dir / "notes.md";
        spit(target, "old contents");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        // Records the steps announced, so that the last entry tells how far a refused save came.
        std::vector<WriteStep> seen;
        WriteFaults faults{[&](WriteStep step) {
            seen.push_back(step);
            return 0;
        }};

        auto r = writeFileAtomic(target, "new contents", &faults);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "Permission denied (os error 13)");
        // The refusal comes at the move, after the backup has been made and named. That is why the
        // backup is expected to remain below, with the old bytes and the target's own mode.
        EXPECT_EQ(seen.back(), WriteStep::Rename);
        EXPECT_EQ(slurp(target), "old contents");
        EXPECT_EQ(modeOf(target), mode);
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"notes.md", "notes.quillbook.bak"}));
        EXPECT_EQ(slurp(dir / "notes.quillbook.bak"), "old contents");
        EXPECT_EQ(modeOf(dir / "notes.quillbook.bak"), mode);

        // The read-only backup of the first attempt cannot be overwritten either.
        seen.clear();
        r = writeFileAtomic(target, "new contents", &faults);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "Permission denied (os error 13)");
        // The second attempt ends earlier than the first. The backup left behind took over the
        // target's mode, so it has no write bits either and the Backup step is refused.
        EXPECT_EQ(seen.back(), WriteStep::Backup);
        EXPECT_EQ(slurp(target), "old contents");
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"notes.md", "notes.quillbook.bak"}));
        EXPECT_EQ(slurp(dir / "notes.quillbook.bak"), "old contents");

        // Once the user makes the file writable again, the stale read-only backup must not
        // block the save: it is replaced and removed like any backup.
        ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
        r = writeFileAtomic(target, "new contents");
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(slurp(target), "new contents");
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"notes.md"}));
    }
}

// The folder's mode counts as the file's does: root could create the temporary file in a
// folder without write bits, and the save must fail there as it does for everyone else.
TEST(FilesAtomicWrite, FolderWithoutWriteBitsRefusedEvenForRoot)
{
    for (const unsigned mode : {0555u, 0500u}) {
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::to_string(mode) + (existed ? ", existing target" : ", new target"));
            TempDir dir;
            fs::create_directories(dir / "locked");
            const std::string target = dir / "locked/notes.md";
            if (existed)
                spit(target, "old contents");
            // The folder is locked only after the target has been put into it, since an ordinary
            // user could not create the file afterwards.
            ASSERT_EQ(::chmod((dir / "locked").c_str(), mode), 0);
            const auto r = writeFileAtomic(target, "new contents");
            // The write bits return before the checks on the result, because a failed assertion
            // leaves the test at once and an ordinary user could not then delete what is in the
            // folder.
            ASSERT_EQ(::chmod((dir / "locked").c_str(), 0755), 0);
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), "Permission denied (os error 13)");
            if (existed) {
                EXPECT_EQ(slurp(target), "old contents");
            }
            EXPECT_EQ(namesIn(dir / "locked"), existed ? std::set<std::string>{"notes.md"} : std::set<std::string>{});
        }
    }
}

// The move puts a newly created file in the target's place, so the old mode survives only if it is
// carried over. The modes cover private files, execute bits and a group with fewer rights than
// others. They are set with chmod, which the umask does not affect.
TEST(FilesAtomicWrite, KeepsMode)
{
    for (const unsigned mode : {0600u, 0755u, 0640u, 0604u}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string target = dir / "script";
        spit(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(writeFileAtomic(target, "new").ok());
        EXPECT_EQ(modeOf(target), mode);
    }
}

// As with the mode, a new file would belong to whoever saves unless the owner and group are handed
// on. chown takes plain numbers, so 4321 and 8765 need no matching accounts.
TEST(FilesAtomicWrite, KeepsOwnerWhereAllowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner needs root";
    TempDir dir;
    const std::string target = dir / "notes.md";
    spit(target, "old");
    ASSERT_EQ(::chown(target.c_str(), 4321, 8765), 0);
    ASSERT_TRUE(writeFileAtomic(target, "new").ok());
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
}

TEST(FilesAtomicWrite, NewFileFollowsUmask)
{
    TempDir dir;
    // With a umask of 027, an ordinary new file asked for with 0666 ends up as 0640. The umask
    // belongs to the whole process, so it is put back before the assertion that could end the test
    // and leave it set for later ones.
    const mode_t saved = ::umask(027);
    const auto r = writeFileAtomic(dir / "notes.md", "x");
    ::umask(saved);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(modeOf(dir / "notes.md"), 0640u);
}

TEST(FilesAtomicWrite, RefusedTargetsTouchNothing)
{
    // The explicit length of 12 keeps the NUL in the last target: eight characters of "file.txt",
    // the NUL itself and three of ".md". System calls end a path at the NUL, so without a refusal
    // the save would hit the existing file.txt.
    const struct Case {
        const char *name;
        std::string target; // relative to the folder
        const char *error;
    } kCases[] = {
        {"target is a folder", "folder", "Is a directory (os error 21)"},
        {"parent is a file", "file.txt/notes.md", "File exists (os error 17)"},
        {"NUL inside the path", std::string("file.txt\0.md", 12), "Invalid argument (os error 22)"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir / "folder/inner");
        spit(dir / "file.txt", "keep");
        const auto r = writeFileAtomic(dir / c.target, "new");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
        // The complete listings show that no folder, temporary file or backup was created on the
        // way to the refusal, and that the existing entries are still there.
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"file.txt", "folder"}));
        EXPECT_EQ(namesIn(dir / "folder"), std::set<std::string>{"inner"});
        EXPECT_EQ(slurp(dir / "file.txt"), "keep");
    }
}

} // namespace
