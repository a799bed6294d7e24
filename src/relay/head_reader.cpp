#include "relay/head_reader.h"

#include "lib/text.h"

#include <algorithm>

namespace qb::relay {

namespace {

constexpr int kBadRequest = 400;
constexpr int kHeadTooLarge = 431;

/// Control bytes have no place in a request line or a header: a lone CR or a NUL is how a
/// request is smuggled past a reader that splits lines differently.
bool hasControlByte(std::string_view line)
{
    std::string_view content = line;
    if (content.ends_with('\n'))
        content.remove_suffix(1);
    if (content.ends_with('\r'))
        content.remove_suffix(1);
    return std::any_of(content.begin(), content.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
}

head_step::Refused notUtf8() { return {0, "the request head is not valid UTF-8"}; }
head_step::Refused tooLarge() { return {kHeadTooLarge, "the request head is too large"}; }

} // namespace

HeadStep HeadReader::next(std::string_view bytes, bool atEnd)
{
    using namespace head_step;
    if (const auto *end = std::get_if<End>(&m_final))
        return *end;
    if (const auto *refused = std::get_if<Refused>(&m_final))
        return *refused;
    const auto finish = [this](auto step) -> HeadStep {
        m_final = step;
        return step;
    };

    for (;;) {
        if (m_lineStart == bytes.size() && atEnd) {
            if (m_lineStart == 0)
                return finish(Refused{kBadRequest, "closed before sending a request"});
            return finish(End{m_lineStart});
        }
        // The search goes on where the last one stopped: a line that arrives in pieces is
        // searched once, not once per piece.
        const std::size_t lf = bytes.find('\n', m_scanned);
        const std::size_t searchedTo = lf == std::string_view::npos ? bytes.size() : lf + 1;
        m_examined += searchedTo - m_scanned;
        m_scanned = searchedTo;

        std::string_view line;
        if (lf == std::string_view::npos) {
            const std::string_view pending = bytes.substr(m_lineStart);
            if (!atEnd) {
                // Stop buffering a line that can no longer fit: the answer is 431 whatever follows.
                if (bytes.size() <= m_maxHeadBytes)
                    return NeedMore{};
                m_examined += pending.size();
                return finish(text::isValidUtf8Prefix(pending) ? tooLarge() : notUtf8());
            }
            line = pending;
        } else {
            line = bytes.substr(m_lineStart, lf + 1 - m_lineStart);
        }
        m_lineStart += line.size();
        m_scanned = m_lineStart;
        m_examined += line.size();

        if (!text::isValidUtf8(line))
            return finish(notUtf8());
        if (m_lineStart > m_maxHeadBytes)
            return finish(tooLarge());
        if (hasControlByte(line))
            return finish(Refused{kBadRequest, "control byte in the request head"});

        const std::string_view content = text::trimEndWhitespace(line);
        if (!m_requestLineRead) {
            m_requestLineRead = true;
            const auto words = text::splitWhitespace(content);
            RequestLine first;
            if (words.size() > 0)
                first.method = words[0];
            if (words.size() > 1)
                first.path = words[1];
            return first;
        }
        if (content.empty())
            return finish(End{m_lineStart});
        const std::size_t colon = content.find(':');
        if (colon == std::string_view::npos)
            continue;
        return Field{text::trimWhitespace(content.substr(0, colon)), text::trimWhitespace(content.substr(colon + 1))};
    }
}

} // namespace qb::relay
