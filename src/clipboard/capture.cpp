#include "clipboard/capture.h"

#include "lib/json_text.h"

namespace qb::clipboard {

namespace {

ordered_json textOrNull(const std::optional<std::string> &text) { return text ? ordered_json(*text) : ordered_json(nullptr); }

void appendTextOrNull(std::string &out, const std::optional<std::string> &text)
{
    if (text)
        appendJsonString(out, *text);
    else
        out += "null";
}

} // namespace

ordered_json toRecord(const ClipboardCapture &c)
{
    ordered_json out = ordered_json::object();
    out["text"] = c.text;
    out["html"] = textOrNull(c.html);
    out["hasRtf"] = c.hasRtf;
    out["formats"] = c.formats;
    out["sourceProcess"] = textOrNull(c.sourceProcess);
    out["sourceTitle"] = textOrNull(c.sourceTitle);
    out["excluded"] = c.excluded;
    out["reason"] = textOrNull(c.reason);
    out["capturedAt"] = c.capturedAt;
    return out;
}

std::string recordJson(const ClipboardCapture &c)
{
    std::string out;
    out.reserve(c.text.size() + (c.html ? c.html->size() : 0) + 256);
    out += "{\"text\":";
    appendJsonString(out, c.text);
    out += ",\"html\":";
    appendTextOrNull(out, c.html);
    out += c.hasRtf ? ",\"hasRtf\":true" : ",\"hasRtf\":false";
    out += ",\"formats\":[";
    for (std::size_t i = 0; i < c.formats.size(); ++i) {
        if (i > 0)
            out += ',';
        appendJsonString(out, c.formats[i]);
    }
    out += "],\"sourceProcess\":";
    appendTextOrNull(out, c.sourceProcess);
    out += ",\"sourceTitle\":";
    appendTextOrNull(out, c.sourceTitle);
    out += c.excluded ? ",\"excluded\":true" : ",\"excluded\":false";
    out += ",\"reason\":";
    appendTextOrNull(out, c.reason);
    out += ",\"capturedAt\":";
    out += std::to_string(c.capturedAt);
    out += '}';
    return out;
}

} // namespace qb::clipboard
