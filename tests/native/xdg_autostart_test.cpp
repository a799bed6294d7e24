/*
 * Checks how LinuxDesktop reads and writes autostart entries, using real files in a temporary
 * folder. A test lays out a user's entry and a machine-wide entry of the same name with
 * writeText(), lets the desktop object read or change them, and looks at what is left with
 * readText(). The user's file decides whenever it exists, and changes go to that file while the
 * machine's stays as it was. Quoting of the Exec path is tested on its own, as is the path of the
 * running binary.
 */
#include "platform/linux/linux_desktop.h"
#include "platform/linux/xdg_autostart.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Returns nullopt when the file cannot be opened, so a missing entry stays distinct from an empty
// one and compares directly with a case's optional text.
std::optional<std::string> readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeText(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        home = fs::path(tmp.path().toStdString()) / "home";
        // Named but not created: SwitchingOnWritesTheUsersEntry needs the folder to be absent to
        // see that nothing was written there.
        system = fs::path(tmp.path().toStdString()) / "xdg-autostart";
        fs::create_directories(home);
    }
    fs::path userEntry() const { return home / ".config/autostart/quillbook.desktop"; }
    fs::path systemEntry() const { return system / "quillbook.desktop"; }
    // Hands over both folders and the executable path, which keeps these tests out of the real
    // ones. A new object per call means that a status comes from the files, not from something an
    // earlier object remembered.
    qb::platform::LinuxDesktop desktop(std::string exe = "/opt/quillbook/quillbook") const
    {
        return qb::platform::LinuxDesktop({home.string(), system.string(), exe});
    }

    QTemporaryDir tmp;
    fs::path home;
    fs::path system;
};

const char kOn[] = "[Desktop Entry]\nType=Application\nName=Quillbook\nExec=/usr/bin/quillbook --hidden\n";
// Hidden=true marks an entry as switched off, which lets a user's file cancel a machine-wide one
// without touching it.
const char kHidden[] = "[Desktop Entry]\nType=Application\nName=Quillbook\nHidden=true\n";

// The expected text has two layers of escaping. Inside the quotes a double quote, dollar, backtick
// or backslash gets a backslash, and the desktop file's string rules then double the backslashes:
// a quote ends up behind two of them, and a single backslash becomes two, then four. Line feed and
// tab turn into a backslash and a letter, which keeps the entry on one line, and percent is
// doubled so that %u is not expanded.
TEST(AutostartExec, QuotesThePathAsDesktopEntriesRequire)
{
    const struct Case {
        const char *name;
        std::string path;
        std::string exec;
    } kCases[] = {
        {"plain path", "/usr/bin/quillbook", R"("/usr/bin/quillbook")"},
        {"blank in a folder", "/opt/My Apps/quillbook", R"("/opt/My Apps/quillbook")"},
        {"double quote", "/opt/a\"b/quillbook", R"("/opt/a\\"b/quillbook")"},
        {"dollar", "/opt/$HOME/quillbook", R"("/opt/\\$HOME/quillbook")"},
        {"backtick", "/opt/`id`/quillbook", R"("/opt/\\`id\\`/quillbook")"},
        {"backslash becomes four", "/opt/a\\b/quillbook", R"("/opt/a\\\\b/quillbook")"},
        {"percent is no field code", "/opt/100%u/quillbook", R"("/opt/100%%u/quillbook")"},
        {"line feed", "/opt/a\nb/quillbook", R"("/opt/a\nb/quillbook")"},
        {"tab", "/opt/a\tb/quillbook", R"("/opt/a\tb/quillbook")"},
        {"other reserved characters stay inside the quotes", "/opt/a;b&c|d<e>f~g'h*?#()/q", R"("/opt/a;b&c|d<e>f~g'h*?#()/q")"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qb::platform::quoteExecArgument(c.path), c.exec);
    }
}

// A user's entry decides by itself: kOn over kHidden reads as enabled, kHidden over kOn as
// disabled. Within a file, Hidden does not count in a group other than Desktop Entry, and the
// carriage return of a CRLF line must not become part of the value.
TEST_F(AutostartTest, StatusFollowsTheUsersEntryOverTheMachines)
{
    const struct Case {
        const char *name;
        std::optional<std::string> user;
        std::optional<std::string> system;
        bool enabled;
    } kCases[] = {
        {"no entry", std::nullopt, std::nullopt, false},
        {"user entry", kOn, std::nullopt, true},
        {"user entry switched off", kHidden, std::nullopt, false},
        {"machine-wide entry", std::nullopt, kOn, true},
        {"machine-wide entry switched off by the user", kHidden, kOn, false},
        {"machine-wide entry switched off itself", std::nullopt, kHidden, false},
        {"user entry over a switched-off machine entry", kOn, kHidden, true},
        {"blanks around the equals sign", "[Desktop Entry]\nHidden = true\n", std::nullopt, false},
        {"Hidden=false", "[Desktop Entry]\nExec=q\nHidden=false\n", std::nullopt, true},
        {"Hidden in another group", "[Desktop Entry]\nExec=q\n[Desktop Action x]\nHidden=true\n", std::nullopt, true},
        {"commented out", "[Desktop Entry]\nExec=q\n# Hidden=true\n", std::nullopt, true},
        {"GNOME's switch off", "[Desktop Entry]\nExec=q\nX-GNOME-Autostart-enabled=false\n", std::nullopt, false},
        {"CRLF lines", "[Desktop Entry]\r\nHidden=true\r\n", std::nullopt, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove(userEntry());
        fs::remove(systemEntry());
        if (c.user)
            writeText(userEntry(), *c.user);
        if (c.system)
            writeText(systemEntry(), *c.system);
        auto enabled = desktop().autostartEnabled();
        ASSERT_TRUE(enabled) << enabled.error();
        EXPECT_EQ(enabled.value(), c.enabled);
    }
}

TEST_F(AutostartTest, SwitchingOnWritesTheUsersEntry)
{
    auto d = desktop("/opt/My Apps/quillbook");
    ASSERT_TRUE(d.setAutostartEnabled(true));
    const auto text = readText(userEntry());
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text->find("\nType=Application\n"), std::string::npos);
    // Just the path is quoted: the blank in the folder name would otherwise split it, while
    // --hidden has to stay outside as an argument of its own.
    EXPECT_NE(text->find("\nExec=\"/opt/My Apps/quillbook\" --hidden\n"), std::string::npos) << *text;
    EXPECT_EQ(text->find("Hidden=true"), std::string::npos);
    EXPECT_TRUE(d.autostartEnabled().value());
    EXPECT_FALSE(fs::exists(system)) << "the machine's folder is never written";
    // Only the entry: no temporary sibling is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(userEntry().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(AutostartTest, SwitchingOnOverridesASwitchedOffEntry)
{
    writeText(userEntry(), kHidden);
    writeText(systemEntry(), kOn);
    auto d = desktop();
    ASSERT_TRUE(d.setAutostartEnabled(true));
    EXPECT_TRUE(d.autostartEnabled().value());
    EXPECT_EQ(readText(systemEntry()), std::string(kOn));
}

TEST_F(AutostartTest, SwitchingOff)
{
    const struct Case {
        const char *name;
        std::optional<std::string> user;
        std::optional<std::string> system;
        // True when a machine-wide entry would start the program if the user's file were gone.
        // With kOn and kOn, deleting the user's file would expose the machine's, so it is replaced
        // by a hidden one; with kOn and kHidden, deleting is enough.
        bool userEntryRemains; ///< as a Hidden=true entry
    } kCases[] = {
        {"user entry is removed", kOn, std::nullopt, false},
        {"nothing to remove", std::nullopt, std::nullopt, false},
        {"machine-wide entry is overridden", std::nullopt, kOn, true},
        {"machine-wide and user entries", kOn, kOn, true},
        {"machine-wide entry already off", kOn, kHidden, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove(userEntry());
        fs::remove(systemEntry());
        if (c.user)
            writeText(userEntry(), *c.user);
        if (c.system)
            writeText(systemEntry(), *c.system);
        auto d = desktop();
        auto done = d.setAutostartEnabled(false);
        ASSERT_TRUE(done) << done.error();
        EXPECT_FALSE(d.autostartEnabled().value());
        const auto user = readText(userEntry());
        EXPECT_EQ(user.has_value(), c.userEntryRemains);
        if (user) {
            EXPECT_NE(user->find("\nHidden=true\n"), std::string::npos) << *user;
        }
        EXPECT_EQ(readText(systemEntry()), c.system) << "the machine's entry is left as it was";
    }
}

TEST_F(AutostartTest, FailuresReadAsTheSystemsText)
{
    // A plain file named .config makes it impossible to create the autostart folder below it,
    // which fails with ENOTDIR, number 20 on Linux.
    writeText(home / ".config", "a file where the folder should be");
    auto d = desktop();
    auto on = d.setAutostartEnabled(true);
    ASSERT_FALSE(on);
    EXPECT_EQ(on.error(), "Not a directory (os error 20)");
    // Reading finds no entry there; nothing was registered.
    auto status = d.autostartEnabled();
    ASSERT_TRUE(status) << status.error();
    EXPECT_FALSE(status.value());
    EXPECT_TRUE(d.setAutostartEnabled(false)) << "nothing to remove is no failure";
}

TEST_F(AutostartTest, UsesHomeButNoXdgVariables)
{
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const fs::path elsewhere = fs::path(tmp.path().toStdString()) / "xdg-config";
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(elsewhere.string()));
    qb::platform::LinuxDesktop d({"", system.string(), std::string("/usr/bin/quillbook")});
    const auto done = d.setAutostartEnabled(true);
    // Restored before the first ASSERT, which would return from the test and leave the changed
    // variables to later ones.
    qputenv("HOME", savedHome);
    // A null array means the variable was not set, as opposed to set but empty, so it is removed
    // again rather than assigned.
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
    ASSERT_TRUE(done) << done.error();
    EXPECT_TRUE(fs::exists(userEntry()));
    EXPECT_FALSE(fs::exists(elsewhere));
}

TEST(LinuxDesktop, ExecutablePathIsTheRunningBinary)
{
    qb::platform::LinuxDesktop d;
    auto path = d.executablePath();
    ASSERT_TRUE(path) << path.error();
    // canonical() resolves the link in /proc to the real file, so the path has to come back with
    // symbolic links resolved.
    EXPECT_EQ(fs::path(path.value()), fs::canonical("/proc/self/exe"));
}

} // namespace
