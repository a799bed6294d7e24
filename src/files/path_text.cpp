#include "files/path_text.h"

#include "lib/text.h"
#include "platform/os_error.h"

#include <cerrno>
#include <optional>

#include <dirent.h>

namespace qb::files {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

/// The entry of `dir` whose name is not UTF-8 and reads as `shown` with U+FFFD in place of
/// its bad bytes.
std::optional<std::string> undecodableEntry(const std::string &dir, std::string_view shown)
{
    DIR *listing = ::opendir(dir.c_str());
    if (!listing)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (!text::isValidUtf8(name) && text::decodeUtf8Lossy(name) == shown) {
            found = std::string(name);
            break;
        }
    }
    ::closedir(listing);
    return found;
}

} // namespace

std::string undecodablePathText(std::string_view bytes)
{
    return "File name is not valid UTF-8: " + text::escapeBytes(bytes) + " (os error " + std::to_string(EILSEQ) + ")";
}

Result<std::string> pathText(std::string_view bytes)
{
    if (!text::isValidUtf8(bytes))
        return fail(undecodablePathText(bytes));
    return std::string(bytes);
}

Result<std::string> checkDialogPath(const std::string &path)
{
    if (path.find(kReplacement) == std::string::npos)
        return path;
    // Walked part by part: the folder of each part is the path up to it, as given.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view part = std::string_view(path).substr(start, end - start);
        if (part.find(kReplacement) != std::string_view::npos) {
            const std::string dir = start == 0 ? "." : start == 1 ? "/" : path.substr(0, start - 1);
            if (auto real = undecodableEntry(dir, part))
                return fail(undecodablePathText(path.substr(0, start) + *real + path.substr(end)));
        }
        start = end + 1;
    }
    return path;
}

} // namespace qb::files
