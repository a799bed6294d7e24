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

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

/// One name prepared for the comparisons: every entry has dozens of localized names, so an
/// ASCII name is compared in place and only the others are lower-cased into a copy.
class AppName {
public:
    explicit AppName(std::string_view raw) : m_raw(raw), m_trimmed(text::trimWhitespace(raw))
    {
        if (!isAscii(m_trimmed)) {
            m_lowered = normalizeAppName(m_trimmed);
            m_trimmed = *m_lowered;
        }
    }

    bool matches(std::string_view keyword, bool contained) const
    {
        // Lower-casing never makes or breaks an ideograph, so containment is tested as written.
        if (contained)
            return m_raw.find(keyword) != std::string_view::npos;
        if (m_trimmed.size() != keyword.size())
            return false;
        if (m_lowered)
            return m_trimmed == keyword;
        for (size_t i = 0; i < keyword.size(); ++i) {
            char ch = m_trimmed[i];
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
            if (ch != keyword[i])
                return false;
        }
        return true;
    }

private:
    std::string_view m_raw;
    std::string_view m_trimmed;
    std::optional<std::string> m_lowered;
};

} // namespace

std::string normalizeAppName(std::string_view name)
{
    const std::string_view trimmed = text::trimWhitespace(name);
    if (std::all_of(trimmed.begin(), trimmed.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        return text::asciiLower(trimmed);
    return QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size())).toLower().toStdString();
}

std::optional<std::size_t> matchChatApp(const std::vector<std::string_view> &names)
{
    std::vector<AppName> prepared;
    prepared.reserve(names.size());
    for (std::string_view name : names)
        prepared.emplace_back(name);
    for (std::size_t row = 0; row < CHAT_APPS.size(); ++row)
        for (std::string_view keyword : CHAT_APPS[row].keywords) {
            const bool contained = holdsIdeograph(keyword);
            for (const AppName &name : prepared)
                if (name.matches(keyword, contained))
                    return row;
        }
    return std::nullopt;
}

} // namespace qb::share
