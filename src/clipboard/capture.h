#pragma once

#include "lib/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qb::clipboard {

/// One clipboard snapshot as the page receives it.
struct ClipboardCapture {
    std::string text;
    std::optional<std::string> html;
    bool hasRtf = false;
    /// From "text", "html", "rtf", "image" in that order, then the completions.
    std::vector<std::string> formats;
    std::optional<std::string> sourceProcess;
    std::optional<std::string> sourceTitle;
    bool excluded = false;
    std::optional<std::string> reason;
    /// Unix time in milliseconds.
    std::uint64_t capturedAt = 0;
};

/// The record with its keys in declaration order.
ordered_json toRecord(const ClipboardCapture &capture);
/// The same record as JSON text, as `toRecord(capture).dump()` writes it, without the tree in
/// between: a capture's text and HTML run to megabytes.
std::string recordJson(const ClipboardCapture &capture);

/// The outcome of one snapshot: a capture, nothing to offer, or a failure text.
struct SnapshotOutcome {
    std::optional<ClipboardCapture> capture;
    std::optional<std::string> failure;

    bool nothing() const { return !capture && !failure; }
};

} // namespace qb::clipboard
