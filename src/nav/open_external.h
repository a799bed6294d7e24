#pragma once

#include "lib/result.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>

namespace qb {
class CommandTable;
}

namespace qb::nav {

/// Hands an address to the system's default handler. Fails with a text for the user.
using UrlOpener = std::function<Result<>(const QString &url)>;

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
Result<> openExternal(const std::string &url, const UrlOpener &opener);

/// The system opener: `xdg-open` found on PATH, started detached with the address as its one
/// argument (no shell). Succeeds once the opener has started; what it does afterwards is its own.
Result<> openWithXdgOpen(const QString &url);

/// open_external {url}. The opener is a parameter so tests can record instead of opening.
void registerNavCommands(CommandTable &table, UrlOpener opener = openWithXdgOpen);

} // namespace qb::nav
