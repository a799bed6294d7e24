#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::share {

/// One known chat application: the label the page shows, the keywords its names are matched
/// against (lower case) and the names of its program on PATH.
struct ChatApp {
    std::string_view label;
    std::vector<std::string_view> keywords;
    std::vector<std::string_view> programs;
};

/// The known chat applications. The order settles ties: a name that holds both "企业微信" and
/// "微信" belongs to the first row.
extern const std::array<ChatApp, 6> CHAT_APPS;

/// `name` trimmed of white space and in lower case (full Unicode lower-casing), as names are
/// compared with the keywords. `name` must be valid UTF-8.
std::string normalizeAppName(std::string_view name);

/// The row of CHAT_APPS that one of `names` (as written) belongs to: rows in order, each row's
/// keywords in order; a keyword holding a CJK ideograph matches a name that contains it, any
/// other keyword only a name that normalises to it. Names must be valid UTF-8.
std::optional<std::size_t> matchChatApp(const std::vector<std::string_view> &names);

} // namespace qb::share
