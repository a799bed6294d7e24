#pragma once

#include "lib/result.h"

#include <QString>

#include <memory>
#include <string>
#include <string_view>

class QTranslator;

namespace qb {

class CommandTable;

/// The language of the native dialogs (file, message, print): Qt's own translations of its
/// widgets, switched to the page's interface language whenever the page reports it. The native
/// side's own texts stay as they are.
class InterfaceLanguage {
public:
    /// `translationsDir` holds Qt's qtbase_*.qm files; by default Qt's installed translations.
    explicit InterfaceLanguage(QString translationsDir = defaultTranslationsDir());
    ~InterfaceLanguage();
    InterfaceLanguage(const InterfaceLanguage &) = delete;
    InterfaceLanguage &operator=(const InterfaceLanguage &) = delete;

    /// Switches to one of the page's language ids ("zh-CN", "en", "de", "fr"). An unknown id or
    /// a translation that cannot be loaded fails and leaves the current language in place.
    Result<> set(std::string_view id);
    /// The id last set, or empty before the page reported one (Qt's built-in English).
    const std::string &current() const { return m_current; }

    static QString defaultTranslationsDir();

private:
    QString m_dir;
    std::unique_ptr<QTranslator> m_translator; ///< installed on the application while set
    std::string m_current;
};

/// set_interface_language {lang}.
void registerLanguageCommands(CommandTable &table, InterfaceLanguage &language);

} // namespace qb
