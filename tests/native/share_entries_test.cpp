// Reading desktop entries and matching their names with the known chat applications.
#include "platform/desktop_entries.h"
#include "platform/linux/xdg_autostart.h"
#include "share/chat_apps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using qb::platform::parseDesktopEntry;
using qb::platform::splitExec;
using Words = std::vector<std::string>;

TEST(DesktopEntryParse, KeysOfTheMainGroup)
{
    const struct Case {
        const char *name;
        std::string text;
        std::string expectName;
        Words expectLocalized;
        // nullopt stands for a file without the key, so a missing Exec or StartupWMClass can be
        // told from an empty value.
        std::optional<std::string> expectExec;
        std::optional<std::string> expectWmClass;
        bool expectHidden;
    } kCases[] = {
        {"localized names in file order; keys of actions are not the entry's",
         "[Desktop Entry]\nType=Application\nName=WeChat\nName[zh_CN]=微信\nName[zh_TW]=微信 (繁)\nExec=wechat\n"
         "[Desktop Action new]\nName=New chat\nExec=wechat --new\n",
         "WeChat", {"微信", "微信 (繁)"}, "wechat", std::nullopt, false},
        {"comments, blank lines, CR LF and blanks around the equals sign",
         "# written by hand\r\n\r\n[Desktop Entry]\r\n  Name = QQ\r\nExec= /opt/qq/qq %U\r\nStartupWMClass=QQ\r\n",
         "QQ", {}, "/opt/qq/qq %U", "QQ", false},
        {"string escapes undone; unknown ones kept",
         "[Desktop Entry]\nName=a\\sb\\tc\\\\d\\;e\nExec=x\\n\nHidden=true\n", "a b\tc\\d\\;e", {}, "x\n", std::nullopt, true},
        {"a later key of the same name wins", "[Desktop Entry]\nName=First\nName=Second\nHidden=1\n", "Second", {}, std::nullopt,
         std::nullopt, true},
    };
    // An ASSERT in the loop leaves the whole test, so cases after a failing one do not run;
    // SCOPED_TRACE names the case.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto entry = parseDesktopEntry(c.text);
        ASSERT_TRUE(entry);
        // The escape case reads a\sb\tc\\d\;e as a, blank, b, tab, c, backslash, d, and then \;
        // unchanged, because \; is not an escape this parser undoes.
        EXPECT_EQ(entry->name, c.expectName);
        EXPECT_EQ(entry->localizedNames, c.expectLocalized);
        EXPECT_EQ(entry->exec, c.expectExec);
        EXPECT_EQ(entry->startupWmClass, c.expectWmClass);
        EXPECT_EQ(entry->hidden, c.expectHidden);
    }
}

// One bad line rejects the whole file: the parser gives no entry, not the keys it could read
// before it. Comments alone are no entry either, as [Desktop Entry] has to be the first group.
TEST(DesktopEntryParse, MalformedFilesAreNoEntry)
{
    const struct Case {
        const char *name;
        std::string text;
    } kCases[] = {
        {"not UTF-8", "[Desktop Entry]\nName=We\xff" "Chat\n"},
        {"a line that is neither key nor group", "[Desktop Entry]\nName=WeChat\njust words\n"},
        {"a key before any group", "Name=WeChat\n[Desktop Entry]\nType=Application\n"},
        {"another group first", "[Desktop Action x]\nName=y\n[Desktop Entry]\nName=WeChat\n"},
        {"an unclosed group header", "[Desktop Entry\nName=WeChat\n"},
        {"a bracket in a key", "[Desktop Entry]\nNa]me=WeChat\n"},
        {"an empty locale", "[Desktop Entry]\nName[]=WeChat\n"},
        {"no group at all", "# nothing\n"},
        {"empty", ""},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parseDesktopEntry(c.text));
    }
}

// Quoting decides what is special. Inside double quotes a backslash goes before a quote, dollar,
// backtick or backslash but stays before n, so \n there remains two characters. A percent sign
// made from %% is not read again: %%U ends as %U and not as nothing.
TEST(DesktopEntryExec, SplitsLikeTheDesktops)
{
    const struct Case {
        const char *name;
        std::string exec;
        // nullopt refuses the line as a whole. An empty quoted argument is different: app "" end
        // keeps three words, whereas a field code standing alone takes its word with it.
        std::optional<Words> expected;
    } kCases[] = {
        {"a field code as a whole word goes", "/usr/bin/wechat %U", Words{"/usr/bin/wechat"}},
        {"every field code goes", "app %f %F %u %d %D %n %N %i %c %k %v %m", Words{"app"}},
        {"a quoted path with a blank", "\"/opt/with space/app\" --flag %f", Words{"/opt/with space/app", "--flag"}},
        {"a field code inside a word goes alone", "app --file=%f", Words{"app", "--file="}},
        {"%% is a percent sign", "app 100%% %%U", Words{"app", "100%", "%U"}},
        {"escapes inside quotes", "app \"a \\\"q\\\" \\$HOME \\`x\\` \\\\b \\n\"", Words{"app", "a \"q\" $HOME `x` \\b \\n"}},
        {"no shell: separators, substitutions and pipes are plain words", "app ;touch /tmp/x $(id) `id` | cat &",
         Words{"app", ";touch", "/tmp/x", "$(id)", "`id`", "|", "cat", "&"}},
        {"an empty quoted word stays", "app \"\" end", Words{"app", "", "end"}},
        {"quotes join a word", "app --name=\"a b\"c", Words{"app", "--name=a bc"}},
        {"single quotes as the desktops read them", "sh -c 'echo \"hi\" $x'", Words{"sh", "-c", "echo \"hi\" $x"}},
        {"a backslash outside quotes keeps the next character", "a\\ b c", Words{"a b", "c"}},
        {"runs of blanks and tabs", "  app \t  x  ", Words{"app", "x"}},
        {"an unclosed double quote", "app \"open", std::nullopt},
        {"an unclosed single quote", "app 'open", std::nullopt},
        {"an unknown field code", "app %x", std::nullopt},
        {"a lone percent sign at the end", "app %", std::nullopt},
        {"only field codes", "%U", std::nullopt},
        {"an empty program", "\"\" x", std::nullopt},
        {"blank", "   ", std::nullopt},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitExec(c.exec), c.expected);
    }
}

TEST(DesktopEntryExec, ReadsBackWhatTheAutostartEntryWrites)
{
    for (const std::string path : {"/usr/bin/quillbook", "/opt/My Apps/q\"b", "/opt/$HOME/`id`/a\\b", "/opt/100%u/q", "/opt/a\tb;c|d"}) {
        SCOPED_TRACE(path);
        // Two layers are undone in turn: parseDesktopEntry removes the string escapes of the file
        // and splitExec the quoting of the command line. A change to quoteExecArgument that only
        // one of them follows breaks the round trip.
        const auto entry = parseDesktopEntry("[Desktop Entry]\nExec=" + qb::platform::quoteExecArgument(path) + " --hidden\n");
        ASSERT_TRUE(entry && entry->exec);
        EXPECT_EQ(splitExec(*entry->exec), (Words{path, "--hidden"}));
    }
}

// Latin keywords must equal the whole trimmed, lower-cased name, while Chinese ones may stand
// anywhere in it. So QQ音乐 matches nothing, but 微信（测试版） is 微信.
TEST(ChatAppMatch, NamesAgainstTheTable)
{
    const struct Case {
        const char *name;
        // These are the names of one entry. The row order of the table decides between them, not
        // their order here: {WeChat, 企业微信} gives 企业微信.
        Words names;
        std::optional<std::string> label;
    } kCases[] = {
        {"Latin name in another letter case", {"WeChat"}, "微信"},
        {"a non-ASCII letter that lower-cases to ASCII (KELVIN SIGN)", {"LAR\u212A"}, "飞书"},
        {"full lower-casing: İ becomes i and a combining dot", {"WEİXIN"}, std::nullopt},
        {"Latin letters beside a non-ASCII blank", {"\u00A0WECHAT\u2003"}, "微信"},
        {"surrounding blanks", {" wechat "}, "微信"},
        {"Unicode white space is trimmed too", {"\u3000Lark\u3000"}, "飞书"},
        {"a company name before a Latin keyword matches nothing", {"Tencent WeChat"}, std::nullopt},
        {"a Latin keyword is no prefix", {"QQ音乐"}, std::nullopt},
        {"nor a part of a word", {"Timer"}, std::nullopt},
        {"a CJK keyword is contained", {"微信（测试版）"}, "微信"},
        {"企业微信 is never 微信", {"企业微信"}, "企业微信"},
        {"the work edition by its Latin name", {"WeChat Work"}, "企业微信"},
        {"the earlier row wins among one entry's names", {"WeChat", "企业微信"}, "企业微信"},
        {"a program name", {"qqnt"}, "QQ"},
        {"TIM", {"TIM"}, "TIM"},
        {"钉钉 by its Latin name", {"DingTalk"}, "钉钉"},
        {"飞书 by its Chinese name inside a longer one", {"飞书 Feishu"}, "飞书"},
        {"nothing known", {"Firefox", "firefox"}, std::nullopt},
        {"an empty name", {""}, std::nullopt},
    };
    // LAR with the Kelvin sign lower-cases to lark and matches, whereas WEİXIN gains a combining
    // dot and so differs from weixin.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto row = qb::share::matchChatApp(std::vector<std::string_view>(c.names.begin(), c.names.end()));
        if (!c.label) {
            EXPECT_FALSE(row);
            continue;
        }
        ASSERT_TRUE(row);
        // The match is an index into CHAT_APPS, so reordering the rows changes the index and, for
        // names that fit two rows, the label.
        EXPECT_EQ(qb::share::CHAT_APPS[*row].label, *c.label);
    }
}

TEST(ChatAppMatch, LowerCasingIsFullUnicode)
{
    // The outer blanks are trimmed and the ones inside stay; the accented and Greek letters are
    // lowered too, which a lower-casing limited to ASCII would leave alone.
    EXPECT_EQ(qb::share::normalizeAppName("  ÀÉÎ WeChat Ω "), "àéî wechat ω");
    EXPECT_EQ(qb::share::normalizeAppName("微信"), "微信");
}

} // namespace
