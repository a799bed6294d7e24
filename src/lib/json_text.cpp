/*
 * Escapes text straight into the caller's buffer in one pass: stretches without special bytes are
 * copied in bulk, and ill-formed UTF-8 is left to the JSON library.
 */
#include "lib/json_text.h"

#include "lib/json.h"
#include "lib/text.h"

namespace qb {

void appendJsonString(std::string &out, std::string_view text)
{
    if (!text::isValidUtf8(text)) {
        // Rare (window titles, say), and the library's replacement rules are the ones to keep.
        out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t run = 0; // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, or bytes from 0x80 up could turn negative and pass for control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text, run, i - run);
        run = i + 1;
        out += '\\';
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '\b': out += 'b'; break;
        case '\f': out += 'f'; break;
        case '\n': out += 'n'; break;
        case '\r': out += 'r'; break;
        case '\t': out += 't'; break;
        default:
            out += "u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    // After an escaped last byte, run equals the text's size and this appends nothing.
    out.append(text, run, std::string_view::npos);
    out += '"';
}

} // namespace qb
