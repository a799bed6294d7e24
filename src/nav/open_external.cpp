/*
 * Opens web and mail addresses in the user's default program. The open_external command passes its
 * address through openExternal, which refuses by scheme, then length, then control characters, and
 * gives what is left to an opener. The default opener starts xdg-open and watches it. Each
 * outcome, refusal or result, comes back through the done callback, which sends the command's
 * reply. A refusal calls done before openExternal returns, while an opener may call it later.
 */
#include "nav/open_external.h"

#include "lib/command_table.h"
#include "platform/child_process.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <array>
#include <cctype>

namespace qb::nav {

namespace {

// Only text is lowered, so prefix must already be in lower case. The cast matters because tolower
// is undefined for the negative values that a char of a non-ASCII byte can have.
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
    // Control characters become spaces, so a refused address cannot break the message into several
    // lines.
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

void openExternal(const std::string &url, const UrlOpener &opener, OpenDone done)
{
    if (!isExternalAddress(url))
        return done(fail(notExternalText(url)));
    // The limit itself is allowed: 32768 bytes pass, 32769 are refused.
    if (url.size() > kMaxExternalUrlBytes)
        return done(fail(urlTooLongText(url.size())));
    // A line feed or NUL could make the opener's own scripts see two arguments or a cut one.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f)
            return done(fail(controlCharacterText()));
    opener(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), std::move(done));
}

std::string xdgOpenExitText(int code)
{
    // The statuses xdg-open documents.
    switch (code) {
    case 1:
        return "xdg-open refused what it was given (exit status 1)";
    case 2:
        return "xdg-open did not find what it was asked to open (exit status 2)";
    case 3:
        return "xdg-open found no program to open it with (exit status 3)";
    case 4:
        return "xdg-open could not open it (exit status 4)";
    default:
        return "xdg-open failed with exit status " + std::to_string(code);
    }
}

void openWithXdgOpen(const QString &target, OpenDone done, std::chrono::milliseconds bound)
{
    // Looked up on PATH each time, so a user who installs xdg-utils needs no restart.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return done(fail("xdg-open was not found on PATH, so no browser or mail program can be started"));
    // The callback takes a copy of done, so the original can still be called below when starting
    // fails.
    auto started = platform::startWatched(
        program, {target}, bound, QCoreApplication::instance(), [done](platform::ChildOutcome outcome) {
            using Kind = platform::ChildOutcome::Kind;
            switch (outcome.kind) {
            case Kind::Exited:
                return outcome.code == 0 ? done({}) : done(fail(xdgOpenExitText(outcome.code)));
            case Kind::Signalled:
                return done(fail("xdg-open was ended by signal " + std::to_string(outcome.code)));
            // Unknown counts as success just like StillRunning. Once xdg-open has started, only a
            // nonzero exit status or a signal is reported as a failure.
            case Kind::StillRunning:
            case Kind::Unknown:
                return done({});
            }
        });
    if (!started)
        done(fail("xdg-open could not be started: " + started.error()));
}

void registerNavCommands(CommandTable &table, UrlOpener opener)
{
    // Replaced before the handler captures it, because calling an empty std::function throws. The
    // wrapper leaves out the bound, so kOpenerBound applies.
    if (!opener)
        opener = [](const QString &url, OpenDone done) { openWithXdgOpen(url, std::move(done)); };
    table.add("open_external", [opener = std::move(opener)](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        // url holds a value to dereference only after r.ok() has been checked.
        auto url = r.text("url");
        if (!r.ok())
            return c.reply.fail(r.error());
        // The reply waits for the opener's report; other calls are served meanwhile.
        openExternal(*url, opener, [reply = c.reply](const Result<> &opened) {
            // The callback has its own copy of the reply, as it may run after this handler has
            // returned and must not rely on c. Success is answered with true, failure with the
            // text from the check or the opener.
            if (opened)
                reply.ok(true);
            else
                reply.fail(opened.error());
        });
    });
}

} // namespace qb::nav
