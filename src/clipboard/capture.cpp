#include "clipboard/capture.h"

namespace qb::clipboard {

namespace {

ordered_json textOrNull(const std::optional<std::string> &text) { return text ? ordered_json(*text) : ordered_json(nullptr); }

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

} // namespace qb::clipboard
