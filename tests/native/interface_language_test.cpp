/*
 * Checks that choosing an interface language also changes the texts that Qt itself supplies, with
 * the Cancel button as the sample. Translations are installed in the one application object that
 * the tests share, so a language object left alive affects what later lookups return. The tests
 * therefore keep each object in a narrow scope and look at both its current id and the visible
 * text. The last test goes through the registered command instead of calling the object.
 */
#include "lib/command_table.h"
#include "lib/interface_language.h"

#include "qt_app.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The button text that Qt's dialogs take from their translation.
QString cancelText() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

class InterfaceLanguageTest : public ::testing::Test {
protected:
    void SetUp() override { qbtest::ensureApp(); }
};

TEST_F(InterfaceLanguageTest, EachPageLanguageSwitchesQtsOwnTexts)
{
    // One object goes through the whole list. German comes twice, to show that a language can be
    // chosen again after others have replaced it.
    qb::InterfaceLanguage language;
    const struct Case {
        const char *id;
        const char *cancel;
    } kCases[] = {
        {"de", "Abbrechen"},
        {"fr", "Annuler"},
        {"zh-CN", "取消"},
        {"en", "Cancel"},
        {"de", "Abbrechen"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.id);
        // The second call, made for its error text, is evaluated only when the assertion fails.
        ASSERT_TRUE(language.set(c.id)) << language.set(c.id).error();
        EXPECT_EQ(cancelText(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(language.current(), c.id);
    }
}

TEST_F(InterfaceLanguageTest, AFailedSwitchKeepsTheLanguageInForce)
{
    QTemporaryDir empty;
    const struct Case {
        const char *name;
        QString dir;
        const char *id;
        const char *error;
    } kCases[] = {
        {"an id that is not one of the four", qb::InterfaceLanguage::defaultTranslationsDir(), "en-US", "不支持的界面语言: en-US"},
        {"a case that differs", qb::InterfaceLanguage::defaultTranslationsDir(), "zh-cn", "不支持的界面语言: zh-cn"},
        {"no translation installed", empty.path(), "fr", "无法加载 Qt 的界面翻译: "},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        qb::InterfaceLanguage language(c.dir);
        // A second object puts German in force first. The failed switch of the other one must
        // leave that translation installed, while its own current id stays empty because it never
        // had a language.
        qb::InterfaceLanguage german;
        ASSERT_TRUE(german.set("de"));
        auto done = language.set(c.id);
        ASSERT_FALSE(done);
        // rfind with position 0 tests for a prefix, so whatever follows the expected start, such
        // as details of the failed load, is not compared.
        EXPECT_EQ(done.error().rfind(c.error, 0), 0u) << done.error();
        EXPECT_EQ(language.current(), "");
        EXPECT_EQ(cancelText(), QStringLiteral("Abbrechen"));
    }
}

TEST_F(InterfaceLanguageTest, ItsTranslationLeavesWithIt)
{
    {
        qb::InterfaceLanguage language;
        ASSERT_TRUE(language.set("fr"));
        EXPECT_EQ(cancelText(), QStringLiteral("Annuler"));
    }
    // The object's destructor has run here; Qt falls back to the source text, which is English.
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
}

TEST_F(InterfaceLanguageTest, TheCommandTakesTheLanguageAndRefusesWhatIsNone)
{
    qb::InterfaceLanguage language;
    qb::CommandTable table;
    qb::registerLanguageCommands(table, language);
    // The order matters: the first row sets French, and the refused rows after it must leave it in
    // place for the final check.
    const struct Case {
        const char *name;
        qb::json args;
        bool ok;
        const char *text; ///< the answer, or the start of the failure text
    } kCases[] = {
        {"a language", {{"lang", "fr"}}, true, "null"},
        {"an unknown one", {{"lang", "xx"}}, false, "不支持的界面语言: xx"},
        {"no language", qb::json::object(), false, "invalid args `lang` for command `set_interface_language`"},
        {"not a text", {{"lang", 1}}, false, "invalid args `lang` for command `set_interface_language`"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        int count = 0;
        bool ok = false;
        std::string text;
        qb::Reply reply([&](bool o, const std::string &t) {
            ++count;
            ok = o;
            text = t;
        });
        table.find("set_interface_language")->body(qb::CommandCall{"set_interface_language", c.args, {}, reply});
        // Exactly one reply must have arrived by the time the body returns; none or a second one
        // fails here.
        ASSERT_EQ(count, 1);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
    }
    EXPECT_EQ(language.current(), "fr") << "refused calls change nothing";
}

} // namespace
