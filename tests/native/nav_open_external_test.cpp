/*
 * Tests the open_external command in two layers. OpenExternalTest registers the command with an
 * opener that only records, and covers which addresses pass, the refusal texts and the moment of
 * the reply. XdgOpen runs the real openWithXdgOpen, but puts a shell script named xdg-open first
 * on PATH; some scripts leave files in a temporary folder, which the test reads once the report
 * has arrived. PATH belongs to the whole process, so the fixture puts the old value back after
 * each test.
 */
#include "lib/command_table.h"
#include "nav/open_external.h"
#include "qt_app.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <vector>

namespace {

using qb::json;

struct Answer {
    bool ok = false;
    std::string text;
};

/// open_external with an opener that records instead of opening.
class OpenExternalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads the flags when an address is opened, not when it is registered, so a
        // test can set them after SetUp. deferred is looked at first and wins over openerFails.
        qb::nav::registerNavCommands(table, [this](const QString &url, qb::nav::OpenDone done) {
            opened.push_back(url.toStdString());
            if (deferred)
                pending = std::move(done);
            else if (openerFails)
                done(qb::fail("no default browser"));
            else
                done({});
        });
    }

    // Runs the command and returns its answer. The reply callback writes to locals of this method,
    // so it fits only openers that report at once; a test that sets deferred builds its own Reply.
    Answer call(json args)
    {
        Answer a;
        int count = 0;
        qb::Reply reply([&](bool ok, const std::string &text) {
            ++count;
            a.ok = ok;
            a.text = text;
        });
        table.find("open_external")->body(qb::CommandCall{"open_external", std::move(args), {}, reply});
        EXPECT_EQ(count, 1) << "answers once, before it returns";
        return a;
    }

    qb::CommandTable table;
    std::vector<std::string> opened;
    bool openerFails = false;
    bool deferred = false;           ///< keep the opener's report in `pending`
    qb::nav::OpenDone pending;
};

TEST_F(OpenExternalTest, OpensOnlyWebAndMailAddresses)
{
    // The prefix adds 23 bytes to a query that already has the full permitted length, so the
    // address is over the limit by 23.
    const std::string longUrl = "https://example.com/?q=" + std::string(qb::nav::kMaxExternalUrlBytes, 'a');
    const struct Case {
        const char *name;
        json args;
        // An empty text marks a third kind of case: the arguments themselves are refused, and only
        // a mention of the key "url" is required, not the exact wording.
        std::optional<std::string> refusal; // nullopt: opened as given
    } kCases[] = {
        {"https", {{"url", "https://example.com/a?b=c#d"}}, std::nullopt},
        {"http in capitals", {{"url", "HTTP://EXAMPLE.COM/"}}, std::nullopt},
        {"mail", {{"url", "mailto:someone@example.com?subject=Hi%20there"}}, std::nullopt},
        {"mixed-case mail", {{"url", "MailTo:someone@example.com"}}, std::nullopt},
        {"a local file", {{"url", "file:///etc/passwd"}}, qb::nav::notExternalText("file:///etc/passwd")},
        {"a program path", {{"url", "/usr/bin/xterm"}}, qb::nav::notExternalText("/usr/bin/xterm")},
        {"script", {{"url", "javascript:alert(1)"}}, qb::nav::notExternalText("javascript:alert(1)")},
        {"inline data", {{"url", "data:text/html,x"}}, qb::nav::notExternalText("data:text/html,x")},
        {"the page's own scheme", {{"url", "quillbook-app://local/"}}, qb::nav::notExternalText("quillbook-app://local/")},
        {"a look-alike scheme", {{"url", "https-evil:x"}}, qb::nav::notExternalText("https-evil:x")},
        {"leading blank", {{"url", " https://example.com/"}}, qb::nav::notExternalText(" https://example.com/")},
        {"an option for the opener", {{"url", "--help"}}, qb::nav::notExternalText("--help")},
        {"empty", {{"url", ""}}, qb::nav::notExternalText("")},
        {"a line feed", {{"url", "https://example.com/\n--help"}}, qb::nav::controlCharacterText()},
        {"a NUL", {{"url", std::string("https://a\0b", 11)}}, qb::nav::controlCharacterText()},
        {"too long", {{"url", longUrl}}, qb::nav::urlTooLongText(longUrl.size())},
        {"missing url", json::object(), std::string()},
        {"url not a text", {{"url", 42}}, std::string()},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the record of the previous case has to go first.
        opened.clear();
        const Answer a = call(c.args);
        if (!c.refusal) {
            EXPECT_TRUE(a.ok) << a.text;
            EXPECT_EQ(a.text, "true");
            // Compared with the text as given: an address in capitals must reach the opener with
            // its capitals.
            EXPECT_EQ(opened, std::vector<std::string>{c.args["url"].get<std::string>()});
            continue;
        }
        EXPECT_FALSE(a.ok);
        EXPECT_TRUE(opened.empty()) << "nothing is opened";
        if (c.refusal->empty())
            EXPECT_NE(a.text.find("url"), std::string::npos) << "the argument error names the key: " << a.text;
        else
            EXPECT_EQ(a.text, *c.refusal);
    }
}

TEST_F(OpenExternalTest, TheOpenersFailureIsTheAnswer)
{
    openerFails = true;
    const Answer a = call({{"url", "https://example.com/"}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "no default browser");
}

// The command may return without an answer, and the reply must stay usable until the opener
// reports.
TEST_F(OpenExternalTest, TheAnswerWaitsForTheOpenersReport)
{
    deferred = true;
    std::vector<std::pair<bool, std::string>> answers;
    qb::Reply reply([&](bool ok, const std::string &text) { answers.emplace_back(ok, text); });
    table.find("open_external")->body(qb::CommandCall{"open_external", {{"url", "https://example.com/"}}, {}, reply});
    EXPECT_TRUE(answers.empty()) << "no answer before the opener has reported";
    // pending is filled only if the command got as far as the opener; without it there is nothing
    // to report through.
    ASSERT_TRUE(pending);
    pending(qb::fail(qb::nav::xdgOpenExitText(4)));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].first);
    EXPECT_EQ(answers[0].second, qb::nav::xdgOpenExitText(4));
}

TEST(NavRefusalText, QuotesOnlyTheStartOfALongAddress)
{
    // The address has 508 bytes, so a text below 200 can hold only its beginning.
    const std::string text = qb::nav::notExternalText("file:///" + std::string(500, 'x'));
    EXPECT_LT(text.size(), 200u);
    EXPECT_NE(text.find("file:///xxx"), std::string::npos);
}

/// The real opener with a stand-in xdg-open first on PATH, for one test.
class XdgOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before the event loop and timers that open() uses.
        qbtest::ensureApp();
        ASSERT_TRUE(dir.isValid());
        oldPath = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8() + ":" + oldPath);
    }
    void TearDown() override { qputenv("PATH", oldPath); }

    /// Writes the stand-in: `body` runs under /bin/sh; %1 is this test's folder.
    void standIn(const QString &body)
    {
        QFile script(dir.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // QString::arg replaces %1 and leaves other percent signs alone, so a script can use the
        // %s of printf.
        script.write(("#!/bin/sh\n" + body.arg(dir.path()) + "\n").toUtf8());
        // Closing writes out the buffered text before the script is started.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    struct Run {
        bool answered = false;
        bool answeredBeforeReturn = false;
        // Starts as a failure, so a run that was never answered cannot pass for a success.
        qb::Result<> result = qb::fail("no answer");
        qint64 afterMs = 0;
    };

    /// Opens `url` and runs the event loop until the opener reports (at most 10 s).
    Run open(const QString &url, std::chrono::milliseconds bound = std::chrono::milliseconds(400))
    {
        Run run;
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        qb::nav::openWithXdgOpen(
            url,
            [&](qb::Result<> r) {
                run.answered = true;
                run.result = std::move(r);
                run.afterMs = clock.elapsed();
                loop.quit();
            },
            bound);
        // Recorded before the loop starts. A report made during the call has already used up its
        // quit(), which does nothing on a loop that is not running, so exec() would then wait for
        // the full 10 s.
        run.answeredBeforeReturn = run.answered;
        if (!run.answered) {
            // The loop is the timer's context object, so the timer is dropped with it when this
            // method returns.
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return run;
    }

    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QString readFile(const char *name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    QByteArray oldPath;
};

// One argument, passed unchanged, no shell in between (the address holds characters a shell
// would act on).
TEST_F(XdgOpen, StartsTheOpenerFoundOnPathWithTheAddressAsOneArgument)
{
    // printf repeats its format for each argument, so the log holds the argument count and then
    // the arguments, each closed by a bar. One unchanged address gives "1|", the address and "|".
    standIn(QStringLiteral("printf '%s|' \"$#\" \"$@\" > '%1/args.log'"));
    const QString url = QStringLiteral("https://example.com/?a=1&b=$(touch pwned);`id` 'q'");
    const Run run = open(url);
    ASSERT_TRUE(run.answered);
    EXPECT_TRUE(run.result) << run.result.error();
    EXPECT_EQ(readFile("args.log"), QStringLiteral("1|") + url + QStringLiteral("|"));
    // A shell would have run the touch inside the address and left this file in the working
    // directory.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

TEST_F(XdgOpen, SucceedsOnlyWhenTheOpenerDoes)
{
    const struct Case {
        const char *name;
        const char *body;
        std::optional<std::string> failure; // nullopt: success
    } kCases[] = {
        {"opened", "exit 0", std::nullopt},
        {"malformed", "exit 1", qb::nav::xdgOpenExitText(1)},
        {"no such file", "exit 2", qb::nav::xdgOpenExitText(2)},
        {"no program for it", "exit 3", qb::nav::xdgOpenExitText(3)},
        {"the open failed", "exit 4", qb::nav::xdgOpenExitText(4)},
        {"another status", "exit 70", "xdg-open failed with exit status 70"},
        {"killed", "kill -9 $$", "xdg-open was ended by signal 9"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        standIn(QString::fromLatin1(c.body));
        const Run run = open(QStringLiteral("https://example.com/"));
        ASSERT_TRUE(run.answered);
        EXPECT_FALSE(run.answeredBeforeReturn) << "the exit is waited for on the event loop";
        // 400 ms is the default bound of open(), so a smaller time shows that the exit itself
        // brought the answer.
        EXPECT_LT(run.afterMs, 400) << "an opener that exits is answered at once, not at the bound";
        if (!c.failure) {
            EXPECT_TRUE(run.result) << run.result.error();
            continue;
        }
        ASSERT_FALSE(run.result);
        EXPECT_EQ(run.result.error(), *c.failure);
    }
}

// Some openers run the browser in the foreground: still running at the bound is started, and it
// goes on running (nothing ends it); once it ends, it is reaped.
TEST_F(XdgOpen, StillRunningAtTheBoundCountsAsStartedAndIsLeftRunning)
{
    // exec replaces the shell with sleep under the same process id, so the id in the file is that
    // of the process still running, and killing it ends the whole opener.
    standIn(QStringLiteral("echo $$ > '%1/pid'\nexec sleep 30"));
    const Run run = open(QStringLiteral("https://example.com/"), std::chrono::milliseconds(300));
    ASSERT_TRUE(run.answered);
    EXPECT_FALSE(run.answeredBeforeReturn);
    EXPECT_TRUE(run.result) << run.result.error();
    // Below the bound of 300 ms, because Qt's coarse timers may fire a little early.
    EXPECT_GE(run.afterMs, 250);
    const pid_t pid = readFile("pid").trimmed().toInt();
    ASSERT_GT(pid, 0);
    // An ended process keeps its /proc entry until its parent has reaped it, so the disappearance
    // of the entry proves more than the end of the process.
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    EXPECT_TRUE(QFile::exists(proc)) << "the opener still runs";
    ::kill(pid, SIGKILL);
    QElapsedTimer clock;
    clock.start();
    // Events are processed while waiting so that reaping driven by the event loop can take place;
    // after 5 s the test gives up.
    while (QFile::exists(proc) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(QFile::exists(proc)) << "the ended opener is reaped, no zombie is left";
}

// This process ignores SIGPIPE; a browser started through the opener must not inherit that.
TEST_F(XdgOpen, TheOpenerStartsWithDefaultSignalsAndNoInput)
{
    // The first command saves the mask of ignored signals of the shell itself. read succeeds only
    // if a line arrives, so the second file appears only when there is input.
    standIn(QStringLiteral("grep '^SigIgn:' /proc/$$/status > '%1/ignored'\nif read line; then echo input > '%1/stdin'; fi"));
    // An ignored signal stays ignored across exec, so this sets up the state the opener must not
    // inherit.
    auto *previous = std::signal(SIGPIPE, SIG_IGN);
    const Run run = open(QStringLiteral("https://example.com/"));
    // Put back before the assertions, since a failed ASSERT leaves the test at once.
    std::signal(SIGPIPE, previous);
    ASSERT_TRUE(run.answered);
    EXPECT_TRUE(run.result) << run.result.error();
    const QString ignored = readFile("ignored").section(QLatin1Char(':'), 1).trimmed();
    ASSERT_FALSE(ignored.isEmpty());
    bool ok = false;
    const qulonglong mask = ignored.toULongLong(&ok, 16);
    ASSERT_TRUE(ok) << ignored.toStdString();
    // The mask is hexadecimal with signal n at bit n - 1. SIGPIPE is 13 on Linux, which is bit 12,
    // or 0x1000.
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE is at its default in the opener";
    EXPECT_FALSE(QFile::exists(file("stdin"))) << "the opener reads nothing";
}

TEST_F(XdgOpen, MissingOpenerIsAClearFailure)
{
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toUtf8());
    const Run run = open(QStringLiteral("https://example.com/"));
    ASSERT_TRUE(run.answered);
    ASSERT_FALSE(run.result);
    EXPECT_NE(run.result.error().find("xdg-open was not found"), std::string::npos) << run.result.error();
}

} // namespace
