#include "share/chat_apps.h"

#include "lib/text.h"

#include <QString>

#include <algorithm>

namespace qb::share {

const std::array<ChatApp, 6> CHAT_APPS = {{
    {"企业微信", {"企业微信", "wechat work", "wxwork"}, {"wxwork"}},
    {"微信", {"微信", "wechat", "weixin"}, {"weixin", "wechat"}},
    {"QQ", {"qq", "qqnt"}, {"qq", "qqnt"}},
    {"TIM", {"tim"}, {"tim"}},
    {"钉钉", {"钉钉", "dingtalk"}, {"dingtalk"}},
    {"飞书", {"飞书", "feishu", "lark"}, {"feishu", "lark"}},
}};

namespace {

/// Whether a UTF-8 keyword holds a character from U+4E00 to U+9FFF: E4 B8 80 up to E9 BF BF.
bool holdsIdeograph(std::string_view keyword)
{
    for (size_t i = 0; i + 2 < keyword.size(); ++i) {
        const auto lead = static_cast<unsigned char>(keyword[i]);
        const auto next = static_cast<unsigned char>(keyword[i + 1]);
        if ((lead == 0xE4 && next >= 0xB8) || (lead >= 0xE5 && lead <= 0xE9))
            return true;
    }
    return false;
}

bool matches(std::string_view keyword, const std::string &name)
{
    return holdsIdeograph(keyword) ? name.find(keyword) != std::string::npos : name == keyword;
}

} // namespace

std::string normalizeAppName(std::string_view name)
{
    const std::string_view trimmed = text::trimWhitespace(name);
    if (std::all_of(trimmed.begin(), trimmed.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        return text::asciiLower(trimmed);
    return QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size())).toLower().toStdString();
}

std::optional<std::size_t> matchChatApp(const std::vector<std::string> &names)
{
    for (std::size_t row = 0; row < CHAT_APPS.size(); ++row)
        for (std::string_view keyword : CHAT_APPS[row].keywords)
            for (const std::string &name : names)
                if (matches(keyword, name))
                    return row;
    return std::nullopt;
}

} // namespace qb::share
