#include "lib/interface_language.h"

#include "lib/command_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <array>
#include <iostream>
#include <utility>

namespace qb {

namespace {

struct QtLocaleOf {
    std::string_view page; ///< the page's language id
    const char *qt;        ///< the suffix of Qt's file, or null: Qt's own texts are English
};

constexpr std::array<QtLocaleOf, 4> kLanguages{{
    {"zh-CN", "zh_CN"},
    {"en", nullptr},
    {"de", "de"},
    {"fr", "fr"},
}};

} // namespace

QString InterfaceLanguage::defaultTranslationsDir() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

InterfaceLanguage::InterfaceLanguage(QString translationsDir) : m_dir(std::move(translationsDir)) {}

InterfaceLanguage::~InterfaceLanguage()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

Result<> InterfaceLanguage::set(std::string_view id)
{
    const QtLocaleOf *language = nullptr;
    for (const QtLocaleOf &l : kLanguages)
        if (l.page == id)
            language = &l;
    if (!language)
        return fail("不支持的界面语言: " + std::string(id));

    std::unique_ptr<QTranslator> next;
    if (language->qt) {
        const QString file = QStringLiteral("qtbase_%1.qm").arg(QLatin1String(language->qt));
        next = std::make_unique<QTranslator>();
        if (!next->load(file, m_dir))
            return fail("无法加载 Qt 的界面翻译: " + QDir(m_dir).filePath(file).toStdString());
    }
    // The new translation is in place before the old one goes, so no dialog flips to English
    // in between.
    if (next)
        QCoreApplication::installTranslator(next.get());
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
    m_translator = std::move(next);
    m_current = std::string(id);
    return {};
}

void registerLanguageCommands(CommandTable &table, InterfaceLanguage &language)
{
    table.add("set_interface_language", [&language](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto lang = r.text("lang");
        if (!r.ok())
            return c.reply.fail(r.error());
        auto done = language.set(*lang);
        if (!done) {
            // The page goes on without it; the dialogs then keep their previous language.
            std::cerr << "[i18n] " << done.error() << std::endl;
            return c.reply.fail(done.error());
        }
        c.reply.ok();
    });
}

} // namespace qb
