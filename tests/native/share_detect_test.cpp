// Finding chat applications in a fake tree of application folders and a fake PATH, and what
// share_to does without an X display.
#include "platform/start_environment.h"
#include "share/share_service.h"
#include "share/texts.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace qb::share {
// Readable failures.
void PrintTo(const ShareTarget &t, std::ostream *os) { *os << "{" << t.id << ", " << t.label << "}"; }
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LaunchPlan. An absent folder or window class prints as "-".
void PrintTo(const LaunchPlan &p, std::ostream *os)
{
    *os << "{" << p.program << ", [";
    for (const auto &a : p.args)
        *os << a << ";";
    *os << "], " << p.workingDir.value_or("-") << ", " << p.windowClass.value_or("-") << "}";
}
} // namespace qb::share

namespace {

namespace fs = std::filesystem;
using qb::share::DetectedTarget;
using qb::share::ShareTarget;

// Gives an empty string for a file that can't be opened, with no exception, so a report that did
// not come shows up as a failed comparison.
std::string readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeText(const fs::path &path, const std::string &text, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    // Set after the write and replacing the whole mode, so the umask has no say in which bits the
    // file ends up with.
    fs::permissions(path, mode);
}

constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

/// Two application folders (the user's, the machine's) and a folder of programs on PATH.
class ShareTree : public ::testing::Test {
protected:
    ShareTree()
    {
        fs::create_directories(root / "user");
        fs::create_directories(root / "system");
        fs::create_directories(root / "bin");
    }

    /// A program in bin/ that writes its working folder, its arguments and QB_LATER to OUT.
    std::string program(const std::string &name, fs::perms mode = kExecutable)
    {
        const fs::path path = root / "bin" / name;
        // The script takes the output file as its first argument and reports the remaining ones
        // one per line. It writes to a .tmp file and renames it at the end, because report() reads
        // as soon as the file exists and must not catch half of it. ${QB_LATER-unset} gives
        // "unset" just for a missing variable; an empty one would print nothing after the equals
        // sign.
        writeText(path,
                  "#!/bin/sh\n"
                  "out=\"$1\"; shift\n"
                  "{ pwd; printf '%s\\n' \"$@\"; printf 'QB_LATER=%s\\n' \"${QB_LATER-unset}\"; } > \"$out.tmp\"\n"
                  "mv \"$out.tmp\" \"$out\"\n",
                  mode);
        return path.string();
    }

    void entry(const std::string &folder, const std::string &file, const std::string &keys)
    {
        // The caller's keys come after Type=Application and a later key wins, so a case can pass
        // Type=Link to override it.
        writeText(root / folder / file, "[Desktop Entry]\nType=Application\n" + keys);
    }

    qb::share::ShareSources sources() const
    {
        // The user's folder is listed first, which is what lets its entries shadow the machine's.
        // PATH is bin alone, so chat programs installed on the computer running the tests can't
        // slip into a result. The limits keep their defaults.
        return {{(root / "user").string(), (root / "system").string()}, (root / "bin").string(), {}};
    }

    std::vector<ShareTarget> detect(const qb::share::ShareSources &s) const
    {
        std::vector<ShareTarget> out;
        for (const DetectedTarget &t : qb::share::detect_share_targets(s))
            out.push_back(t.target);
        return out;
    }
    std::vector<ShareTarget> detect() const { return detect(sources()); }

    std::string at(const std::string &relative) const { return (root / relative).string(); }

    // Has to stay above root, which is initialized from it in declaration order.
    qbtest::TempDir m_tmp{"qb-share-"};
    fs::path root = m_tmp.path();
};

TEST_F(ShareTree, AnEmptyTreeGivesNothing)
{
    EXPECT_EQ(detect(), std::vector<ShareTarget>{});
    EXPECT_EQ(qb::share::shareTargetsJson({}).dump(), "[]");
}

TEST_F(ShareTree, OrderShadowingOneTargetPerLabelAndPathLast)
{
    const std::string wechat = program("wechat");
    program("qq");
    program("dingtalk");
    program("launcher");
    // The user's entry shadows the machine's of the same ID, whatever the machine's says.
    entry("user", "wechat.desktop", "Name=WeChat\nExec=" + wechat + " %U\nPath=/tmp\nStartupWMClass=wechat\n");
    entry("system", "wechat.desktop", "Name=QQ\nExec=qq\n");
    // Found in name order within a folder; a second entry for a label adds nothing.
    entry("system", "b-wechat-beta.desktop", "Name=微信 (beta)\nExec=wechat --beta\n");
    entry("system", "a-qq.desktop", "Name=QQ\nExec=qq --from-entry\n");
    // In a subfolder: its ID is "kde-chat.desktop".
    entry("system", "kde/chat.desktop", "Name=Lark\nExec=dingtalk\n");
    // The slash of kde/chat.desktop turns into a dash in the ID, so this entry shadows it and 飞书
    // must not appear. Since Notes matches nothing itself, dingtalk is left to be found on PATH.
    entry("user", "kde-chat.desktop", "Name=Notes\nExec=launcher\n");

    const auto found = qb::share::detect_share_targets(sources());
    std::vector<ShareTarget> targets;
    for (const auto &t : found)
        targets.push_back(t.target);
    // wechat on PATH is not added: 微信 has its entry. dingtalk on PATH comes last.
    EXPECT_EQ(targets, (std::vector<ShareTarget>{
                           {at("user/wechat.desktop"), "微信"},
                           {at("system/a-qq.desktop"), "QQ"},
                           {at("bin/dingtalk"), "钉钉"},
                       }));
    ASSERT_EQ(found.size(), 3u);
    // The field code %U leaves no argument behind, and Path and StartupWMClass pass into the plan.
    EXPECT_EQ(found[0].launch, (qb::share::LaunchPlan{wechat, {}, "/tmp", "wechat"}));
    EXPECT_EQ(found[1].launch, (qb::share::LaunchPlan{at("bin/qq"), {"--from-entry"}, std::nullopt, std::nullopt}));
    EXPECT_EQ(found[2].launch, (qb::share::LaunchPlan{at("bin/dingtalk"), {}, std::nullopt, std::nullopt}));
    EXPECT_EQ(qb::share::shareTargetsJson(found).dump(),
              "[{\"id\":\"" + at("user/wechat.desktop") + "\",\"label\":\"微信\"},{\"id\":\"" + at("system/a-qq.desktop") +
                  "\",\"label\":\"QQ\"},{\"id\":\"" + at("bin/dingtalk") + "\",\"label\":\"钉钉\"}]");
}

TEST_F(ShareTree, MatchedOnLocalizedNamesWindowClassAndProgramName)
{
    program("feishu");
    program("launcher");
    // The plain name is unknown, so the match has to come from the zh_CN name, and launcher as the
    // program gives no hint.
    entry("user", "one.desktop", "Name=Some chat\nName[zh_CN]=微信\nExec=launcher one\n");
    entry("user", "two.desktop", "Name=Another chat\nStartupWMClass=DingTalk\nExec=launcher two\n");
    entry("user", "three.desktop", "Name=Office suite\nExec=feishu %U\n");
    // Entries come in file name order, which puts three.desktop before two.desktop, not in the
    // order they were written.
    EXPECT_EQ(detect(), (std::vector<ShareTarget>{
                            {at("user/one.desktop"), "微信"},
                            {at("user/three.desktop"), "飞书"},
                            {at("user/two.desktop"), "钉钉"},
                        }));
}

TEST_F(ShareTree, TheFirstMatchingRowSettlesTheEntryEvenWithoutProgram)
{
    program("launcher");
    // 企业微信 settles the entry before its WeChat name is tried; its program is missing.
    entry("user", "wecom.desktop", "Name=企业微信\nName[en]=WeChat\nExec=" + at("bin/missing") + "\n");
    // Here the two names belong to different rows: WeChat Work to 企业微信 and the zh_CN name to 微信.
    // The earlier row wins, and as its program exists the entry is offered.
    entry("user", "wecom2.desktop", "Name=WeChat Work\nName[zh_CN]=微信\nExec=launcher\n");
    EXPECT_EQ(detect(), (std::vector<ShareTarget>{{at("user/wecom2.desktop"), "企业微信"}}));
}

TEST_F(ShareTree, EntriesThatOfferNoTarget)
{
    // "app" is no program of CHAT_APPS, so only the entries can offer a target.
    const struct Case {
        const char *name;
        std::string user;   ///< keys of user/wechat.desktop
        std::string system; ///< keys of system/wechat.desktop; empty: no such file
        bool found;
    } kCases[] = {
        {"a plain entry (the fixture works)", "Name=WeChat\nExec=app\n", "", true},
        {"TryExec present", "Name=WeChat\nTryExec=app\nExec=app\n", "", true},
        {"not an application", "Name=WeChat\nExec=app\nType=Link\n", "", false},
        {"Hidden", "Name=WeChat\nExec=app\nHidden=true\n", "", false},
        {"a Hidden user entry hides the machine's", "Name=WeChat\nExec=app\nHidden=true\n", "Name=WeChat\nExec=app\n", false},
        {"TryExec missing", "Name=WeChat\nTryExec=no-such-program\nExec=app\n", "", false},
        {"no Exec", "Name=WeChat\n", "", false},
        {"bad quoting", "Name=WeChat\nExec=app \"open\n", "", false},
        {"an unknown field code", "Name=WeChat\nExec=app %z\n", "", false},
        {"not UTF-8", "Name=WeChat\nComment=\xc3\x28\nExec=app\n", "", false},
        {"over 64 KiB", "Name=WeChat\nExec=app\n#" + std::string(64 * 1024, 'x') + "\n", "", false},
        {"a program without execute bit", "Name=WeChat\nExec=" + at("bin/plain") + "\n", "", false},
        {"a folder as program", "Name=WeChat\nExec=" + at("bin") + "\n", "", false},
        {"a program that is not there", "Name=WeChat\nExec=" + at("bin/gone") + "\n", "", false},
        {"a relative program not on PATH", "Name=WeChat\nExec=gone\n", "", false},
        {"a relative path with a slash", "Name=WeChat\nExec=bin/app\n", "", false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Each case starts from an empty tree, or a system entry of an earlier case would still be
        // there. This removes bin too, so the programs are written again below.
        fs::remove_all(root, ec);
        writeText(root / "bin" / "app", "#!/bin/sh\n", kExecutable);
        writeText(root / "bin" / "plain", "#!/bin/sh\n");
        fs::create_directories(root / "system");
        entry("user", "wechat.desktop", c.user);
        if (!c.system.empty())
            entry("system", "wechat.desktop", c.system);
        EXPECT_EQ(!detect().empty(), c.found);
    }
}

TEST_F(ShareTree, PastTheLimitOfAFolderNothingIsRead)
{
    // The name wechat-app is not in the table, so the program adds no target of its own from PATH.
    program("wechat-app");
    for (const char *name : {"a", "b", "c", "d"})
        entry("user", std::string(name) + ".desktop", "Name=Notes\nExec=wechat-app\n");
    entry("user", "e.desktop", "Name=WeChat\nExec=wechat-app\n");
    entry("system", "a.desktop", "Name=QQ\nExec=wechat-app\n");
    auto s = sources();
    s.limits.maxPerFolder = 4;
    // e.desktop is the fifth of its folder; the machine's folder counts on its own, but a.desktop is shadowed.
    EXPECT_EQ(detect(s), std::vector<ShareTarget>{});
    // One more and e.desktop is read, so it was the limit that kept it out above. QQ stays out
    // because user/a.desktop shadows it.
    s.limits.maxPerFolder = 5;
    EXPECT_EQ(detect(s), (std::vector<ShareTarget>{{at("user/e.desktop"), "微信"}}));
}

/// share_to without an X display: nothing can be raised, so a listed target is started.
class ShareTo : public ShareTree {
protected:
    ShareTo() : service([this] { return sources(); })
    {
        // Copied into a string before unsetenv, since the pointer from getenv need not stay valid
        // afterwards.
        if (const char *d = std::getenv("DISPLAY"))
            savedDisplay = d;
        ::unsetenv("DISPLAY");
    }
    ~ShareTo() override
    {
        // Puts DISPLAY back for later tests in the same process; where it was unset at the start,
        // it stays unset.
        if (savedDisplay)
            ::setenv("DISPLAY", savedDisplay->c_str(), 1);
    }

    /// Waits for the started program's report.
    std::string report(const fs::path &out)
    {
        // Up to 200 waits of 25 ms, so about 5 s. If the file never comes, readText gives an empty
        // string and the caller's comparison fails.
        for (int i = 0; i < 200 && !fs::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return readText(out);
    }

    qb::share::ShareService service;
    std::optional<std::string> savedDisplay;
};

TEST_F(ShareTo, StartsTheEntryInItsFolderWithTheStartEnvironmentAndNoShell)
{
    // Must run before QB_LATER is set: the program gets the environment recorded here, so it has
    // to report the variable as unset.
    qb::platform::recordStartEnvironment();
    ::setenv("QB_LATER", "set after the start", 1);
    const std::string out = at("out.txt");
    const std::string work = at("work");
    fs::create_directories(work);
    program("wechat");
    // After the program name and the output file, the words are: two words, ;touch, marker,
    // $(touch, and marker2 with a closing parenthesis. %U goes. A shell would have run touch twice
    // instead.
    entry("user", "wechat.desktop",
          "Name=WeChat\nPath=" + work + "\nExec=wechat " + out + " \"two words\" %U ;touch " + at("marker") + " $(touch " +
              at("marker2") + ")\n");
    // Has to come before share_to, which accepts just the ids of the latest answer. One target,
    // because the wechat on PATH shares the entry's label.
    ASSERT_EQ(service.share_targets().size(), 1u);
    EXPECT_EQ(service.share_to(at("user/wechat.desktop")), qb::Result<std::string>(std::string("launched")));
    EXPECT_EQ(report(out), work + "\ntwo words\n;touch\n" + at("marker") + "\n$(touch\n" + at("marker2") + ")\nQB_LATER=unset\n");
    EXPECT_FALSE(fs::exists(at("marker")));
    EXPECT_FALSE(fs::exists(at("marker2")));
    ::unsetenv("QB_LATER");
}

TEST_F(ShareTo, RefusalsAndStartFailures)
{
    program("wechat");
    program("qq");
    entry("user", "wechat.desktop", "Name=WeChat\nExec=wechat\n");
    entry("user", "qq.desktop", "Name=QQ\nExec=qq\n");
    program("dingtalk");
    // The missing folder does not keep the entry off the list; it shows up as an error when the
    // target is started.
    entry("user", "dingtalk.desktop", "Name=DingTalk\nPath=" + at("no-such-folder") + "\nExec=dingtalk\n");
    ASSERT_EQ(service.share_targets().size(), 3u);

    const qb::Result<std::string> notAFile = qb::fail(qb::share::texts::kNotAValidFile);
    EXPECT_EQ(service.share_to("/bin/sh"), notAFile) << "an id of no answer starts nothing";
    EXPECT_EQ(service.share_to(at("user/WeChat.desktop")), notAFile) << "ids are compared exactly";
    fs::remove(at("user/wechat.desktop"));
    EXPECT_EQ(service.share_to(at("user/wechat.desktop")), notAFile) << "removed since";
    fs::create_directories(at("user/wechat.desktop"));
    EXPECT_EQ(service.share_to(at("user/wechat.desktop")), notAFile) << "a folder now";
    // The execute bit was set when the list was made, so the target is still known and the error
    // of the attempted start comes through.
    fs::permissions(at("bin/qq"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(service.share_to(at("user/qq.desktop")), qb::Result<std::string>(qb::fail("Permission denied (os error 13)")));
    EXPECT_EQ(service.share_to(at("user/dingtalk.desktop")),
              qb::Result<std::string>(qb::fail("No such file or directory (os error 2)")));
    // A later answer replaces the list: ids of the earlier one are refused. PATH's qq has no
    // execute bit now, so it is not offered either.
    fs::remove_all(at("user"));
    const auto &now = service.share_targets();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].target, (ShareTarget{at("bin/wechat"), "微信"}));
    EXPECT_EQ(now[1].target, (ShareTarget{at("bin/dingtalk"), "钉钉"}));
    EXPECT_EQ(service.share_to(at("user/dingtalk.desktop")), notAFile);
}

TEST_F(ShareTo, TheCommandsOnTheWire)
{
    qb::CommandTable table;
    service.registerCommands(table);
    auto call = [&](const std::string &name, const qb::json &args) {
        // Stays as it is if the command does not reply before body returns, so the text (none)
        // marks a missing answer.
        std::pair<bool, std::string> answer{false, "(none)"};
        qb::Reply reply([&](bool ok, const std::string &text) { answer = {ok, text}; });
        table.find(name)->body(qb::CommandCall{name, args, {}, reply});
        return answer;
    };
    EXPECT_EQ(call("share_targets", qb::json::object()), (std::pair<bool, std::string>{true, "[]"}));
    // Missing and wrongly typed targetId: the command has to reply with a failure instead of
    // letting a JSON exception out.
    EXPECT_FALSE(call("share_to", qb::json::object()).first);
    EXPECT_FALSE(call("share_to", {{"targetId", 7}}).first);
    // The failure text on the wire is the one share_to returns when called directly.
    EXPECT_EQ(call("share_to", {{"targetId", "/bin/sh"}}), (std::pair<bool, std::string>{false, qb::share::texts::kNotAValidFile}));
}

} // namespace
