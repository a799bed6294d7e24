/*
 * Turns what the clipboard offers at one moment into a capture record, an error text or an empty
 * outcome. The owner and the list of targets are fetched first, and they alone decide whether the
 * content is excluded; only after that are contents read, HTML before plain text. HTML comes first
 * because its stripped form stands in when the plain text is blank. The byte limits are applied
 * both to what was read and to the text that results from decoding it.
 */
#include "clipboard/snapshot.h"

#include "clipboard/text_rules.h"
#include "lib/text.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>

namespace qb::clipboard {

namespace {

// The offered targets that carry each format, best first.
constexpr std::array<std::string_view, 5> kTextTargets = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING",
                                                         "TEXT"};
constexpr std::string_view kHtmlTarget = "text/html";
constexpr std::array<std::string_view, 3> kRtfTargets = {"text/rtf", "application/rtf", "text/richtext"};

// Searched for as substrings of a lower-cased process name, so entries have to be lower case, and
// each also covers longer names that contain it.
constexpr std::array<std::string_view, 8> kPasswordManagers = {"keepass",  "1password", "bitwarden", "lastpass",
                                                              "dashlane", "keeper",    "enpass",    "roboform"};

bool offersAny(const std::vector<std::string> &targets, const auto &names)
{
    return std::any_of(std::begin(names), std::end(names), [&](std::string_view n) { return has_clipboard_format(targets, n); });
}

bool offersImage(const std::vector<std::string> &targets)
{
    return std::any_of(targets.begin(), targets.end(), [](const std::string &t) { return t.starts_with("image/"); });
}

void replaceAll(std::string &text, std::string_view from, std::string_view to)
{
    // The result is built apart from the input, so replaced text is not searched again within one
    // call. `from` must not be empty, or the search would keep hitting the same place.
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out.append(to);
    }
    out.append(text, at, std::string::npos);
    text.swap(out);
}

/// The name of the tag that begins right after '<' at `at`, lower-cased (ASCII).
std::string tagName(std::string_view html, std::size_t at)
{
    // A closing tag yields an empty name, because '/' is not alphanumeric. That is how
    // strip_html_tags can meet "</style>" without starting another skip.
    std::size_t end = at;
    while (end < html.size() && (std::isalnum(static_cast<unsigned char>(html[end])) != 0))
        ++end;
    return text::asciiLower(html.substr(at, end - at));
}

/// Where "</name" begins at or after `from`, ignoring letter case; npos when nowhere.
std::size_t findClosingTag(std::string_view html, std::size_t from, const std::string &name)
{
    // `name` has to be lower case already, as tagName returns it, since only the HTML side is
    // lowered here.
    const std::string needle = "</" + name;
    for (std::size_t i = html.find("</", from); i != std::string_view::npos; i = html.find("</", i + 2))
        if (text::asciiLower(html.substr(i, needle.size())) == needle)
            return i;
    return std::string_view::npos;
}

} // namespace

std::string own_app_id()
{
    auto stem = platform::processStem(static_cast<long>(::getpid()));
    if (!stem || stem->empty())
        return "quillbook";
    return text::asciiLower(*stem);
}

bool is_password_manager(const std::optional<std::string> &processName)
{
    // An unknown process does not count as a password manager; the marker formats can still
    // exclude its content.
    if (!processName)
        return false;
    const std::string lower = text::asciiLower(*processName);
    return std::any_of(kPasswordManagers.begin(), kPasswordManagers.end(),
                       [&](std::string_view m) { return lower.find(m) != std::string::npos; });
}

bool has_clipboard_format(const std::vector<std::string> &targets, std::string_view name)
{
    // Exact and case-sensitive. It serves both the raw targets and the short names in
    // ClipboardCapture::formats.
    return std::find(targets.begin(), targets.end(), name) != targets.end();
}

// One forward pass in which each tag becomes a space, so "a<br>b" gives "a b" and words on either
// side of a tag do not run together.
std::string strip_html_tags(std::string_view html)
{
    std::string out;
    out.reserve(html.size());
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '>') {
            out += ' ';
            continue;
        }
        if (c != '<') {
            out += c;
            continue;
        }
        const std::string name = tagName(html, i + 1);
        const std::size_t close = html.find('>', i + 1);
        if (close == std::string_view::npos)
            break; // an unclosed tag swallows the rest
        out += ' ';
        // The loop's own increment then steps past the '>'.
        i = close;
        // Linux puts whole pages on the clipboard: their head, styles and scripts are no text.
        if ((name == "head" || name == "style" || name == "script") && html[close - 1] != '/') {
            // For "<style>x</style>y" the opening tag closes at 6 and the closing tag starts at 8,
            // so `i` becomes 7 and the next turn begins at 8. The result is two spaces and "y".
            // Without a closing tag the rest is dropped, but the text gathered so far still has
            // its entities decoded.
            const std::size_t end = findClosingTag(html, close + 1, name);
            if (end == std::string_view::npos)
                break;
            i = end - 1; // the closing tag is read as a tag on the next turn
        }
    }
    // Entities are decoded after the tags are gone, so a decoded '<' is not taken for markup. Each
    // pass works on the result of the one before: "&amp;lt;" ends as "<", while "&amp;nbsp;" ends
    // as "&nbsp;".
    replaceAll(out, "&nbsp;", " ");
    replaceAll(out, "&amp;", "&");
    replaceAll(out, "&lt;", "<");
    replaceAll(out, "&gt;", ">");
    replaceAll(out, "&quot;", "\"");
    return out;
}

std::uint64_t unixMillisNow()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned value.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

SnapshotOutcome snapshot_clipboard(platform::ClipboardSource &source, std::uint64_t now, const std::string &ownAppId)
{
    ClipboardCapture capture;

    const platform::ClipboardOwner owner = source.owner();
    switch (owner.kind) {
    case platform::ClipboardOwner::Kind::Own:
        // evaluate_watched_capture compares this id with its rules to drop the application's own
        // copies.
        capture.sourceProcess = ownAppId;
        capture.sourceTitle = "Quillbook";
        break;
    case platform::ClipboardOwner::Kind::Other:
    case platform::ClipboardOwner::Kind::None:
        capture.sourceProcess = owner.processName;
        capture.sourceTitle = owner.title;
        break;
    }

    const std::vector<std::string> targets = source.targets();
    // The list records what was offered, not what could be read: "html" stays in it even when the
    // HTML turns out too large and capture.html remains unset.
    if (offersAny(targets, kTextTargets))
        capture.formats.push_back("text");
    if (has_clipboard_format(targets, kHtmlTarget))
        capture.formats.push_back("html");
    if (offersAny(targets, kRtfTargets))
        capture.formats.push_back("rtf");
    if (offersImage(targets))
        capture.formats.push_back("image");

    // Both checks need only the owner and the targets, which is why they can stand before the
    // first read. When both hold, the password manager is the reason given.
    const bool passwordManager = is_password_manager(capture.sourceProcess);
    const bool marked = offersAny(targets, kMarkerFormats);
    capture.capturedAt = now;

    if (passwordManager || marked) {
        // Marked content is never read.
        capture.excluded = true;
        capture.reason = passwordManager ? kFromPasswordManager : kMarkedNotWatched;
        return {capture, std::nullopt};
    }

    if (has_clipboard_format(targets, kHtmlTarget)) {
        // One byte above the limit is requested so that content of exactly the limit can be told
        // from content beyond it. Oversized HTML is just left out, whereas oversized text ends the
        // snapshot with kTooLong.
        platform::ClipboardData html = source.read(std::string(kHtmlTarget), kHtmlLimit + 1);
        if (html.bytes && !html.overBudget && html.bytes->size() <= kHtmlLimit)
            capture.html = decodeHtmlBytes(*html.bytes);
    }
    // The first offered target in order of preference is the only one read. If that read brings no
    // bytes, the text stays empty and the HTML may fill it below.
    for (std::string_view target : kTextTargets) {
        if (!has_clipboard_format(targets, target))
            continue;
        platform::ClipboardData text = source.read(std::string(target), kTextLimit + 1);
        if (text.overBudget || (text.bytes && text.bytes->size() > kTextLimit))
            return {std::nullopt, kTooLong};
        // The type of the reply, not the target asked for, selects the decoding.
        if (text.bytes)
            capture.text = text.type == "STRING" ? latin1ToUtf8(*text.bytes) : sanitizeUtf8(std::move(*text.bytes));
        break;
    }

    if (isBlank(capture.text) && capture.html)
        capture.text = strip_html_tags(*capture.html);
    // Checked again because the size may have changed: a Latin-1 byte above 0x7F takes two bytes
    // in UTF-8, a replaced bad byte takes three, and stripped HTML may come from up to 8 MiB.
    if (capture.text.size() > kTextLimit)
        return {std::nullopt, kTooLong};

    // Text taken from HTML adds "text" here although no text target was offered.
    const bool hasText = !isBlank(capture.text);
    const auto listed = [&](const char *f) { return has_clipboard_format(capture.formats, f); };
    if (hasText && !listed("text"))
        capture.formats.push_back("text");
    if (capture.html && !listed("html"))
        capture.formats.push_back("html");
    capture.hasRtf = listed("rtf");

    // RTF counts by being offered, so it yields a capture even with blank text. An image alone
    // does not, and gives the empty outcome.
    if (!hasText && !capture.html && !capture.hasRtf)
        return {};
    return {std::move(capture), std::nullopt};
}

} // namespace qb::clipboard
