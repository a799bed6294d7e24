/*
 * Checks the file through which a running relay tells its port, token and process id, from both
 * ends: writing it and reading it back. Tests that write it first build a TemporaryHome, because
 * the path is derived from HOME, and so the real home of whoever runs the tests stays untouched. A
 * start of McpState exercises the whole path, writeDiscoveryFile is also called on its own against
 * a folder with wrong modes, and parseEndpoint is fed a table of texts.
 */
#include "mcp_server/discovery.h"
#include "mcp_server/relay.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qbtest::modeOf;
using qbtest::slurp;

/// HOME (and a misleading XDG_CONFIG_HOME) pointed into a temporary folder for one test.
class TemporaryHome {
public:
    TemporaryHome()
    {
        // Both values must be saved before the first setenv below, or the destructor would restore
        // the temporary ones.
        remember("HOME");
        remember("XDG_CONFIG_HOME");
        home = dir.path().toStdString() + "/home";
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path().toStdString() + "/xdg").c_str(), 1);
    }
    ~TemporaryHome()
    {
        // Runs before the members are destroyed, so the environment no longer points into the
        // folder when QTemporaryDir removes it. A variable that was unset is unset again rather
        // than left as an empty string.
        for (const auto &[name, value] : saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    std::string discoveryFile() const { return home + "/.config/Quillbook/mcp.json"; }

    QTemporaryDir dir;
    std::string home;

private:
    void remember(const char *name)
    {
        const char *v = std::getenv(name);
        // Copies the text, because a later setenv may invalidate the pointer that getenv gave. A
        // null pointer is kept as nullopt, which stays distinct from a variable set to "".
        saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST(McpDiscovery, StartWritesAPrivateFileUnderHome)
{
    TemporaryHome home;
    ::umask(022);
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    qb::mcp::McpState relay([](const std::string &, const qb::json &) { return true; });
    const auto info = relay.start_mcp_server(0, "0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(info);
    relay.stop_mcp_server();

    const std::string file = home.discoveryFile();
    EXPECT_EQ(qb::mcp::mcp_config_path(), file);
    // With the umask of 022 set above, default creation would give 0644 and 0755, so these modes
    // show that the writer narrows access itself.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(fs::path(file).parent_path()), 0700u);
    EXPECT_FALSE(fs::exists(home.dir.path().toStdString() + "/xdg"));
    // Left in place by the stop; no temporary sibling stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(file).parent_path()), fs::directory_iterator()), 1);

    const std::string text = slurp(file);
    const auto value = qb::json::parse(text);
    const auto at = value.at("updatedAt").get<long long>();
    // Both times are whole milliseconds, so a fast start may land in the same one; hence "not
    // earlier" instead of "later".
    EXPECT_GE(at, before);
    const std::string expected = "{\"pid\":" + std::to_string(::getpid()) + ",\"port\":" + std::to_string(info->port) +
                                 ",\"token\":\"0123456789abcdef0123456789abcdef\",\"updatedAt\":" +
                                 std::to_string(at) + "}";
    // Compared as text and not as parsed JSON, so key order and the absence of spaces count too.
    EXPECT_EQ(text, expected);

    const auto endpoint = qb::mcp::parseEndpoint(text);
    ASSERT_TRUE(endpoint) << endpoint.error();
    EXPECT_EQ(endpoint.value().port, info->port);
}

TEST(McpDiscovery, AWiderFolderIsNarrowedAndAnOldFileReplaced)
{
    TemporaryHome home;
    const fs::path folder = fs::path(home.discoveryFile()).parent_path();
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    { std::ofstream(home.discoveryFile()) << "old"; }
    ::chmod(home.discoveryFile().c_str(), 0644);

    // The four values are pid, port, token and updatedAt, as the expected text below shows. Folder
    // and file already exist with wider modes here, so a writer that set modes only on creation
    // would fail.
    ASSERT_TRUE(qb::mcp::writeDiscoveryFile(home.discoveryFile(), {42, 47125, "t", 7}));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(home.discoveryFile()), 0600u);
    EXPECT_EQ(slurp(home.discoveryFile()), R"({"pid":42,"port":47125,"token":"t","updatedAt":7})");
}

TEST(McpDiscovery, ARelayWithoutAWritableFolderStillServes)
{
    // A plain file in the folder's place blocks its creation even for root, whom permission bits
    // would not stop.
    TemporaryHome home;
    // A file where the folder should be.
    fs::create_directories(home.home + "/.config");
    { std::ofstream(home.home + "/.config/Quillbook") << "x"; }
    qb::mcp::McpState relay([](const std::string &, const qb::json &) { return true; });
    EXPECT_TRUE(relay.start_mcp_server(0, "t"));
}

TEST(McpDiscovery, EndpointFormat)
{
    // A case without a port must be refused as a whole; a case with a port but no pid must be read
    // with the pid left empty. For example, 65536 is one above the largest 16-bit port and fails,
    // while a pid of 0 still yields port 1.
    const struct Case {
        const char *name;
        const char *text;
        std::optional<std::uint16_t> port;
        std::optional<long> pid = std::nullopt;
    } kCases[] = {
        {"written form", R"({"pid":4242,"port":47123,"token":"abc","updatedAt":5})", 47123, 4242},
        {"other keys ignored", R"({"port":1,"token":"","extra":[1]})", 1},
        // The process id only vouches for the listener; a file without a usable one still reads.
        {"pid as text", R"({"pid":"4242","port":1,"token":"a"})", 1},
        {"pid zero", R"({"pid":0,"port":1,"token":"a"})", 1},
        {"pid beyond any process", R"({"pid":99999999999,"port":1,"token":"a"})", 1},
        {"port missing", R"({"token":"abc"})", std::nullopt},
        {"token missing", R"({"port":1})", std::nullopt},
        {"port too large", R"({"port":65536,"token":"a"})", std::nullopt},
        {"port negative", R"({"port":-1,"token":"a"})", std::nullopt},
        {"port as text", R"({"port":"47123","token":"a"})", std::nullopt},
        {"port with a fraction", R"({"port":1.5,"token":"a"})", std::nullopt},
        {"token as number", R"({"port":1,"token":5})", std::nullopt},
        {"a list", R"([1])", std::nullopt},
        {"truncated", R"({"port":1,"token":"secret)", std::nullopt},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto endpoint = qb::mcp::parseEndpoint(c.text);
        EXPECT_EQ(endpoint.ok(), c.port.has_value());
        // Both sides are tested so that a mismatch reported above does not lead to reading an
        // empty optional or a failed result.
        if (endpoint && c.port) {
            EXPECT_EQ(endpoint.value().port, *c.port);
            EXPECT_EQ(endpoint.value().pid, c.pid);
        }
        // The text goes to standard error: it must not quote the token.
        if (!endpoint) {
            // Only the "truncated" case holds this word, inside a string that never closes, where
            // a parser's message could easily repeat the input it stopped at.
            EXPECT_EQ(endpoint.error().find("secret"), std::string::npos) << endpoint.error();
        }
    }
}

} // namespace
