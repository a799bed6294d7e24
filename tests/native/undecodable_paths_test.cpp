// A path whose bytes are not UTF-8 has no text form: read with U+FFFD it names another file
// (caf\xE9.txt becomes the decoy caf\uFFFD.txt). Every way a path enters refuses it instead.
#include "files/path_text.h"
#include "lib/dialogs.h"
#include "lib/main_window.h"
#include "lib/single_instance.h"
#include "lib/startup.h"

#include "qt_app.h"

#include <QCoreApplication>

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qbtest::TempDir;
using qbtest::touch;
using qb::json;
using qb::StartupFile;

// EF BF BD is U+FFFD in UTF-8, so this name is itself valid text and must not be refused merely
// for containing that character.
const std::string kDecoy = "caf\xEF\xBF\xBD.txt"; // what caf\xE9.txt reads as

// Takes the name as it is shown, with escapes written out as text, so callers double the
// backslash: "caf\\xE9.txt" is the four characters \xE9 and not the byte.
std::string refusal(const std::string &escaped) { return "File name is not valid UTF-8: " + escaped + " (os error 84)"; }



TEST(UndecodablePaths, PathTextKeepsUtf8AndRefusesTheRestByName)
{
    const struct Case {
        const char *name;
        // A hex escape in C++ takes every hex digit that follows, so a literal is split where the
        // next letter is one: "\xAF" "b" is two characters, "\xAFb" a single escape.
        std::string bytes;
        std::optional<std::string> escaped; ///< nullopt: accepted unchanged
    } kCases[] = {
        {"ASCII", "/tmp/notes.md", std::nullopt},
        {"UTF-8", "/tmp/\xE4\xB8\xAD\xE6\x96\x87.md", std::nullopt},
        {"the decoy itself is a name", "/tmp/" + kDecoy, std::nullopt},
        {"empty", "", std::nullopt},
        {"Latin-1", "/tmp/caf\xE9.txt", "/tmp/caf\\xE9.txt"},
        {"a cut-off sequence", "/tmp/\xE4\xB8.md", "/tmp/\\xE4\\xB8.md"},
        {"an overlong slash", "/tmp/a\xC0\xAF" "b", "/tmp/a\\xC0\\xAFb"},
        {"valid parts stay readable", "/tmp/\xE4\xB8\xAD\xFF", "/tmp/\xE4\xB8\xAD\\xFF"},
        {"a backslash cannot pass for an escape", "/tmp/a\\xE9\xE9", "/tmp/a\\x5CxE9\\xE9"},
        {"line breaks stay on the line", "/tmp/a\nb\xE9", "/tmp/a\\x0Ab\\xE9"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto text = qb::files::pathText(c.bytes);
        if (!c.escaped) {
            ASSERT_TRUE(text.ok()) << text.error();
            // Accepted text comes back byte for byte, without normalising; the empty path passes
            // too.
            EXPECT_EQ(text.value(), c.bytes);
        } else {
            ASSERT_FALSE(text.ok());
            // Once a path is refused, backslashes and line breaks in it are escaped along with the
            // bad bytes. A typed \xE9 followed by the real byte therefore shows as \x5CxE9\xE9,
            // and the two stay distinguishable.
            EXPECT_EQ(text.error(), refusal(*c.escaped));
        }
    }
}

TEST(UndecodablePaths, CommandLineAndSecondStartHandTheRefusalToThePage)
{
    // Three outcomes are kept apart: a refusal, a path, and nullopt when no file was named. A
    // refusal still counts as a startup file, so the page gets to hear of it.
    EXPECT_EQ(qb::startupFileOf({"q", "--hidden", "caf\xE9.txt"}), std::optional<StartupFile>(qb::fail(refusal("caf\\xE9.txt"))));
    EXPECT_EQ(qb::startupFileOf({"q", "caf\xC3\xA9.txt"}), std::optional<StartupFile>("caf\xC3\xA9.txt"));
    EXPECT_EQ(qb::startupFileOf({"q"}), std::nullopt);

    const struct Case {
        const char *name;
        // The arguments and the folder the second start ran in. A relative name is joined to that
        // folder before the check, so a valid a.md in /d\xE9 is refused as a whole path.
        qb::SecondStart start;
        // A plain string for a path to open, or an object with "refused" holding the message.
        json event;
    } kCases[] = {
        {"absolute", {{"q", "/d/caf\xE9.txt"}, "/home/u"}, {{"refused", refusal("/d/caf\\xE9.txt")}}},
        {"relative, named with the folder", {{"q", "caf\xE9.txt"}, "/d"}, {{"refused", refusal("/d/caf\\xE9.txt")}}},
        {"a folder that is not UTF-8", {{"q", "a.md"}, "/d\xE9"}, {{"refused", refusal("/d\\xE9/a.md")}}},
        {"the decoy opens", {{"q", "/d/" + kDecoy}, "/"}, "/d/" + kDecoy},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, json>> events;
        bool shown = false;
        qb::on_second_instance(
            c.start,
            [&](const std::string &name, const json &payload) {
                events.emplace_back(name, payload);
                return true;
            },
            [&] { shown = true; });
        // The window is brought up for a refusal as well, not only for a file that opens.
        EXPECT_TRUE(shown);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].first, "open-file");
        EXPECT_EQ(events[0].second, c.event);
        // The slot is filled even though the event was also sent. Taking the value empties the
        // shared slot, so the next case cannot pass on a leftover.
        const auto slot = qb::StartupFileSlot::instance().take();
        ASSERT_TRUE(slot.has_value());
        if (c.event.is_string()) {
            EXPECT_EQ(*slot, StartupFile(c.event.get<std::string>()));
        } else {
            EXPECT_EQ(*slot, StartupFile(qb::fail(c.event["refused"].get<std::string>())));
        }
    }
}

TEST(UndecodablePaths, DropsKeepTheEncodedBytes)
{
    // fromEncoded keeps %E9 as a raw byte, which a detour through QString would already have
    // replaced with U+FFFD.
    const QList<QUrl> urls{
        QUrl::fromEncoded("file:///d/caf%E9.txt"),
        QUrl::fromEncoded("file:///d/%E4%B8%AD%20a.md"),
        QUrl::fromLocalFile(QString::fromStdString("/d/" + kDecoy)),
        QUrl::fromEncoded("https://example.com/caf%E9.txt"),
        QUrl::fromEncoded("file:///d%FF/b.md"),
    };
    const qb::DroppedFiles files = qb::droppedFiles(urls);
    // The accepted path is decoded, %20 to a space, and the decoy passes as a name of its own. The
    // https address lands in neither list.
    EXPECT_EQ(files.paths, (QStringList{QString::fromUtf8("/d/\xE4\xB8\xAD a.md"), QString::fromStdString("/d/" + kDecoy)}));
    EXPECT_EQ(files.refused,
              (QStringList{QString::fromStdString(refusal("/d/caf\\xE9.txt")), QString::fromStdString(refusal("/d\\xFF/b.md"))}));
}

TEST(UndecodablePaths, DialogAnswerThatStandsForSuchANameIsRefused)
{
    // The folder holds the Latin-1 file and its decoy side by side, a Latin-1 folder without a
    // decoy, and a decoy alone in "only". The verdicts below depend on these neighbours, because a
    // path with U+FFFD does not reveal which file was meant.
    TempDir dir{"qb-paths-"};
    touch(dir / "caf\xE9.txt");
    touch(dir / kDecoy);
    touch(dir / "ok.md");
    fs::create_directories(dir / "sub\xE9");
    touch(dir / "sub\xE9/x.md");
    fs::create_directories(dir / "only");
    touch(dir / ("only/" + kDecoy));
    const std::string R = "\xEF\xBF\xBD";
    const struct Case {
        const char *name;
        std::string path;
        std::optional<std::string> refusedAs;
    } kCases[] = {
        {"a plain name", dir / "ok.md", std::nullopt},
        {"the shown name of a Latin-1 file", dir / kDecoy, dir.path() + "/caf\\xE9.txt"},
        {"a folder shown with U+FFFD", dir / ("sub" + R + "/x.md"), dir.path() + "/sub\\xE9/x.md"},
        {"a U+FFFD name with no such twin", dir / ("only/" + kDecoy), std::nullopt},
        {"a new name to save as", dir / ("new" + R + ".md"), std::nullopt},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // A U+FFFD in the path is refused only if a name on disk would be shown the same way. So
        // the existing decoy is refused beside caf\xE9.txt but accepted in "only", and an unused
        // name with no twin may be saved.
        const auto checked = qb::files::checkDialogPath(c.path);
        if (!c.refusedAs) {
            ASSERT_TRUE(checked.ok()) << checked.error();
            EXPECT_EQ(checked.value(), c.path);
        } else {
            ASSERT_FALSE(checked.ok());
            // The message names the undecodable twin and not the path that came in, including when
            // the twin is a folder further up, as with sub\xE9/x.md.
            EXPECT_EQ(checked.error(), refusal(*c.refusedAs));
        }
    }

    // Through the dialogs themselves, as the user's pick in the list comes back. The save goes
    // to a folder without the decoy: replacing a file would ask first.
    qbtest::ensureApp();
    qputenv("QUILLBOOK_TEST_HOOKS", "1");
    TempDir bare{"qb-paths-"};
    touch(bare / "caf\xE9.txt");
    for (const bool save : {false, true}) {
        const TempDir &folder = save ? bare : dir;
        SCOPED_TRACE(save ? "save dialog" : "open dialog");
        qb::DialogService dialogs;
        // ok starts as true, so the check for false below proves that the reply set it.
        bool answered = false, ok = true;
        std::string text;
        // The callback writes to these locals by reference, so they have to live until the answer
        // has arrived.
        const qb::Reply reply([&](bool success, const std::string &t) {
            answered = true;
            ok = success;
            text = t;
        });
        if (save)
            dialogs.save(json::object(), reply);
        else
            dialogs.open(json::object(), reply);
        ASSERT_TRUE(dialogs.answerOpenDialog(folder / kDecoy));
        // Lets events queued by the answer run before the flag is read.
        QCoreApplication::processEvents();
        ASSERT_TRUE(answered);
        EXPECT_FALSE(ok);
        EXPECT_EQ(text, refusal(folder.path() + "/caf\\xE9.txt"));
    }
}

} // namespace
