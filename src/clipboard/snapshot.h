#pragma once

#include "clipboard/capture.h"
#include "platform/clipboard.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::clipboard {

/// The most bytes of UTF-8 a capture's text may hold.
inline constexpr std::size_t kTextLimit = 2 * 1024 * 1024;
/// HTML beyond this is unreadable: it would be sent to every window and parsed there.
inline constexpr std::size_t kHtmlLimit = 8 * 1024 * 1024;

inline constexpr char kTooLong[] = "剪贴板文本超过 2MB，已忽略";
inline constexpr char kNoText[] = "剪贴板里没有文本";
inline constexpr char kFromPasswordManager[] = "剪贴板来自密码管理器";
inline constexpr char kMarkedNotWatched[] = "剪贴板被标记为不监视";

/// Formats whose mere presence marks the content as not to be watched.
inline constexpr std::string_view kMarkerFormats[] = {
    "ExcludeClipboardContentFromMonitorProcessing",
    "Clipboard Viewer Ignore",
    "x-kde-passwordManagerHint", // what KeePassXC and other password managers set on Linux
};

/// The file stem of this executable, ASCII lower case; "quillbook" when it cannot be told.
std::string own_app_id();
bool is_password_manager(const std::optional<std::string> &processName);
bool has_clipboard_format(const std::vector<std::string> &targets, std::string_view name);
/// The fragment without its tags (and without head, style and script contents), with the five
/// entities decoded in their order.
std::string strip_html_tags(std::string_view html);
std::uint64_t unixMillisNow();

/// Reads the clipboard into one record. Runs inside a clipboard job.
SnapshotOutcome snapshot_clipboard(platform::ClipboardSource &source, std::uint64_t now = unixMillisNow(),
                                   const std::string &ownAppId = own_app_id());

} // namespace qb::clipboard
