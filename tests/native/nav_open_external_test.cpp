#include "lib/command_table.h"
#include "nav/open_external.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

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
        qb::nav::registerNavCommands(table, [this](const QString &url) -> qb::Result<> {
            opened.push_back(url.toStdString());
            if (openerFails)
                return qb::fail("no default browser");
            return {};
        });
    }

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
};

TEST_F(OpenExternalTest, OpensOnlyWebAndMailAddresses)
{
    const std::string longUrl = "https://example.com/?q=" + std::string(qb::nav::kMaxExternalUrlBytes, 'a');
    const struct Case {
        const char *name;
        json args;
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
        opened.clear();
        const Answer a = call(c.args);
        if (!c.refusal) {
            EXPECT_TRUE(a.ok) << a.text;
            EXPECT_EQ(a.text, "true");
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

TEST(NavRefusalText, QuotesOnlyTheStartOfALongAddress)
{
    const std::string text = qb::nav::notExternalText("file:///" + std::string(500, 'x'));
    EXPECT_LT(text.size(), 200u);
    EXPECT_NE(text.find("file:///xxx"), std::string::npos);
}

// The real opener with a stand-in xdg-open first on PATH: one argument, passed unchanged, no shell
// in between (the address holds characters a shell would act on).
TEST(XdgOpen, StartsTheOpenerFoundOnPathWithTheAddressAsOneArgument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("args.log"));
    const QString done = dir.filePath(QStringLiteral("done"));
    QFile script(dir.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '%1'\n: > '%2'\n").arg(log, done).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8() + ":" + oldPath);
    const QString url = QStringLiteral("https://example.com/?a=1&b=$(touch pwned);`id` 'q'");
    const auto started = qb::nav::openWithXdgOpen(url);
    qputenv("PATH", oldPath);
    ASSERT_TRUE(started) << started.error();

    // The stand-in writes its record before it marks itself done.
    for (int i = 0; i < 500 && !QFile::exists(done); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(QFile::exists(done)) << "the stand-in never ran";
    QFile record(log);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(record.readAll()), QStringLiteral("1|") + url + QStringLiteral("|"));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

TEST(XdgOpen, MissingOpenerIsAClearFailure)
{
    const QByteArray oldPath = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toUtf8());
    const auto started = qb::nav::openWithXdgOpen(QStringLiteral("https://example.com/"));
    qputenv("PATH", oldPath);
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find("xdg-open"), std::string::npos) << started.error();
}

} // namespace
