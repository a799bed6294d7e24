#pragma once

#include "lib/result.h"

#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace qb {
class CommandTable;
}

namespace qb::nav {

/// Called once with the outcome of an open: success, or a text for the user.
using OpenDone = std::function<void(Result<>)>;
/// Hands an address to the system's default handler and reports through `done`, possibly later.
using UrlOpener = std::function<void(const QString &url, OpenDone done)>;

/// How long the opener's exit status is waited for. xdg-open hands the address to the desktop's
/// opener and exits within a moment; one still running then has started a program in the
/// foreground (a browser, say) and counts as started.
inline constexpr std::chrono::milliseconds kOpenerBound{3000};

/// The longest address handed on: far above any real link, well below the system's limit for
/// one program argument.
inline constexpr std::size_t kMaxExternalUrlBytes = 32 * 1024;

/// True when `url` begins, ignoring case, with "http:", "https:" or "mailto:".
bool isExternalAddress(std::string_view url);

/// The refusal text for an address that is not a web or mail address; names the address's start.
std::string notExternalText(std::string_view url);
/// The refusal text for an address holding control characters (line feeds and the like).
std::string controlCharacterText();
/// The refusal text for an address above kMaxExternalUrlBytes.
std::string urlTooLongText(std::size_t size);

/// Checks `url` and hands it to `opener`: only web and mail addresses, nothing else is opened.
/// `done` gets the refusal or the opener's outcome.
void openExternal(const std::string &url, const UrlOpener &opener, OpenDone done);

/// The failure text for an xdg-open that ended with exit status `code`.
std::string xdgOpenExitText(int code);

/// The system opener for addresses, files and folders alike: `xdg-open` found on PATH, started
/// with `target` as its one argument (no shell). `done` runs on the event loop once xdg-open has
/// exited (success for status 0, else its failure text) or is still running after `bound`
/// (success: it is showing what it opened). Never waits on the GUI thread and never ends the
/// opener. Call it on the GUI thread.
void openWithXdgOpen(const QString &target, OpenDone done, std::chrono::milliseconds bound = kOpenerBound);

/// open_external {url}, answered once the opener has reported. Without an opener it is
/// openWithXdgOpen; tests pass one that records instead of opening.
void registerNavCommands(CommandTable &table, UrlOpener opener = {});

} // namespace qb::nav
