#include "nav/open_external.h"

#include "lib/command_table.h"

#include <QProcess>
#include <QStandardPaths>

#include <array>
#include <cctype>

namespace qb::nav {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// What the refusal quotes of a refused address: enough to recognise it, never a whole document.
constexpr std::size_t kQuotedChars = 60;

} // namespace

bool isExternalAddress(std::string_view url)
{
    constexpr std::array<std::string_view, 3> kPrefixes{"http:", "https:", "mailto:"};
    for (std::string_view prefix : kPrefixes)
        if (startsWithIgnoringCase(url, prefix))
            return true;
    return false;
}

std::string notExternalText(std::string_view url)
{
    std::string quoted(url.substr(0, kQuotedChars));
    for (char &c : quoted)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    if (url.size() > kQuotedChars)
        quoted += "…";
    return "open_external opens only http:, https: and mailto: addresses, not \"" + quoted + "\"";
}

std::string controlCharacterText() { return "open_external refuses an address that holds control characters"; }

std::string urlTooLongText(std::size_t size)
{
    return "open_external refuses an address of " + std::to_string(size) + " bytes (at most " +
           std::to_string(kMaxExternalUrlBytes) + ")";
}

Result<> openExternal(const std::string &url, const UrlOpener &opener)
{
    if (!isExternalAddress(url))
        return fail(notExternalText(url));
    if (url.size() > kMaxExternalUrlBytes)
        return fail(urlTooLongText(url.size()));
    // A line feed or NUL could make the opener's own scripts see two arguments or a cut one.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f)
            return fail(controlCharacterText());
    return opener(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
}

Result<> openWithXdgOpen(const QString &url)
{
    // Looked up on PATH each time, so a user who installs xdg-utils needs no restart.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return fail("xdg-open was not found on PATH, so no browser or mail program can be started");
    QProcess process;
    process.setProgram(program);
    process.setArguments({url});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return fail("xdg-open could not be started: " + process.errorString().toStdString());
    return {};
}

void registerNavCommands(CommandTable &table, UrlOpener opener)
{
    table.add("open_external", [opener = std::move(opener)](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto url = r.text("url");
        if (!r.ok())
            return c.reply.fail(r.error());
        auto opened = openExternal(*url, opener);
        if (!opened)
            return c.reply.fail(opened.error());
        c.reply.ok(true);
    });
}

} // namespace qb::nav
