#include "platform/desktop_entries.h"

#include "lib/text.h"

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::platform {

namespace {

constexpr std::string_view kMainGroup = "Desktop Entry";
// Folders below an application folder are rare and shallow; the bound also ends a loop of links.
constexpr int kMaxFolderDepth = 4;

std::string_view trimBlanks(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

/// A key as it stands before "=": the name and the locale of "Name[de_DE]" (empty without one).
struct Key {
    std::string_view name;
    std::string_view locale;
};

std::optional<Key> parseKey(std::string_view text)
{
    Key key;
    const auto open = text.find('[');
    key.name = text.substr(0, open);
    // As lenient as the desktops' own readers: anything but brackets, "=" and control characters.
    if (key.name.empty() || key.name.find(']') != std::string_view::npos ||
        std::any_of(key.name.begin(), key.name.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
        return std::nullopt;
    if (open != std::string_view::npos) {
        if (text.back() != ']' || text.size() - open < 3)
            return std::nullopt;
        key.locale = text.substr(open + 1, text.size() - open - 2);
        if (key.locale.find_first_of("[] \t") != std::string_view::npos)
            return std::nullopt;
    }
    return key;
}

/// The escapes of string values; an unknown one is kept as it stands.
std::string unescape(std::string_view value)
{
    if (value.find('\\') == std::string_view::npos)
        return std::string(value);
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char ch = value[i];
        if (ch != '\\' || i + 1 == value.size()) {
            out += ch;
            continue;
        }
        switch (value[i + 1]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default:
            out += ch;
            out += value[i + 1];
            break;
        }
        ++i;
    }
    return out;
}

bool isTrue(std::string_view value) { return value == "true" || value == "1"; }

bool isExecutableFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

/// Reads the file into `bytes` when it is a regular file of at most `maxBytes`.
bool readSmallFile(const std::string &path, std::size_t maxBytes, std::string &bytes)
{
    // Non-blocking, so that a named pipe called "x.desktop" cannot hold the walk up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return false;
    }
    // Sized by fstat; one byte more tells a file that grew since, which may still be small enough.
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
        if (n == 0 || done > maxBytes)
            break;
        if (done == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
    }
    ::close(fd);
    bytes.resize(std::min(done, bytes.size()));
    return done <= maxBytes;
}

/// The ".desktop" files below `folder`, as paths relative to it.
void listEntryFiles(const std::string &folder, const std::string &relative, int depth, std::vector<std::string> &out)
{
    DIR *dir = ::opendir((relative.empty() ? folder : folder + "/" + relative).c_str());
    if (!dir)
        return;
    while (const dirent *d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string rel = relative.empty() ? std::string(name) : relative + "/" + std::string(name);
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat((folder + "/" + rel).c_str(), &st) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            if (depth < kMaxFolderDepth)
                listEntryFiles(folder, rel, depth + 1, out);
        } else if (name.size() > 8 && name.ends_with(".desktop")) {
            out.push_back(rel);
        }
    }
    ::closedir(dir);
}

} // namespace

std::optional<DesktopEntry> parseDesktopEntry(std::string_view bytes)
{
    DesktopEntry entry;
    if (!parseDesktopEntry(bytes, entry))
        return std::nullopt;
    return entry;
}

bool parseDesktopEntry(std::string_view bytes, DesktopEntry &entry)
{
    if (!text::isValidUtf8(bytes))
        return false;
    entry.type.clear();
    entry.name.clear();
    entry.localizedNames.clear();
    entry.exec.reset();
    entry.tryExec.reset();
    entry.path.reset();
    entry.startupWmClass.reset();
    entry.hidden = false;
    bool anyGroup = false;
    bool inMain = false;
    bool sawMain = false;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = line.substr(std::min(line.size(), line.find_first_not_of(" \t")));
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const std::string_view group = trimBlanks(line);
            if (group.back() != ']' || group.size() < 3)
                return false;
            const std::string_view name = group.substr(1, group.size() - 2);
            if (name.find_first_of("[]") != std::string_view::npos)
                return false;
            // The main group must come first; a second one of that name starts nothing new.
            if (!anyGroup && name != kMainGroup)
                return false;
            anyGroup = true;
            inMain = name == kMainGroup && !sawMain;
            sawMain = true;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || !anyGroup)
            return false;
        const auto key = parseKey(trimBlanks(line.substr(0, eq)));
        if (!key)
            return false;
        if (!inMain)
            continue;
        std::string_view raw = line.substr(eq + 1);
        raw = raw.substr(std::min(raw.size(), raw.find_first_not_of(" \t")));
        // Later keys of the same name win, as the desktops' own readers have it.
        if (!key->locale.empty()) {
            if (key->name == "Name")
                entry.localizedNames.push_back(unescape(raw));
        } else if (key->name == "Type") {
            entry.type = unescape(raw);
        } else if (key->name == "Name") {
            entry.name = unescape(raw);
        } else if (key->name == "Exec") {
            entry.exec = unescape(raw);
        } else if (key->name == "TryExec") {
            entry.tryExec = unescape(raw);
        } else if (key->name == "Path") {
            entry.path = unescape(raw);
        } else if (key->name == "StartupWMClass") {
            entry.startupWmClass = unescape(raw);
        } else if (key->name == "Hidden") {
            entry.hidden = isTrue(raw);
        }
    }
    return sawMain;
}

std::optional<std::vector<std::string>> splitExec(std::string_view exec)
{
    std::vector<std::string> words;
    std::string word;
    // Whether the word holds anything but field codes: an empty "" is a word, a lone %U is not.
    bool hasText = false;
    auto finish = [&] {
        if (hasText)
            words.push_back(word);
        word.clear();
        hasText = false;
    };
    auto fieldCode = [&](size_t &i) -> bool {
        if (i + 1 >= exec.size())
            return false;
        const char code = exec[++i];
        if (code == '%') {
            word += '%';
            hasText = true;
            return true;
        }
        static constexpr std::string_view kCodes = "fFuUdDnNickvm";
        return kCodes.find(code) != std::string_view::npos;
    };
    for (size_t i = 0; i < exec.size(); ++i) {
        const char ch = exec[i];
        if (ch == ' ' || ch == '\t' || ch == '\n') {
            finish();
        } else if (ch == '"') {
            hasText = true;
            for (++i;; ++i) {
                if (i >= exec.size())
                    return std::nullopt;
                const char q = exec[i];
                if (q == '"')
                    break;
                if (q == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                    word += exec[++i];
                else if (q == '%') {
                    if (!fieldCode(i))
                        return std::nullopt;
                } else
                    word += q;
            }
        } else if (ch == '\'') {
            // Not in the standard, but written in entries and read by the desktops like a shell.
            const auto close = exec.find('\'', i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            word.append(exec.substr(i + 1, close - i - 1));
            hasText = true;
            i = close;
        } else if (ch == '\\' && i + 1 < exec.size()) {
            word += exec[++i];
            hasText = true;
        } else if (ch == '%') {
            if (!fieldCode(i))
                return std::nullopt;
        } else {
            word += ch;
            hasText = true;
        }
    }
    finish();
    if (words.empty() || words.front().empty())
        return std::nullopt;
    return words;
}

std::optional<std::string> findProgram(const std::string &program, std::string_view searchPath)
{
    if (program.empty())
        return std::nullopt;
    if (program.find('/') != std::string::npos) {
        if (program.front() != '/' || !isExecutableFile(program))
            return std::nullopt;
        return program;
    }
    size_t pos = 0;
    while (pos <= searchPath.size()) {
        size_t end = searchPath.find(':', pos);
        if (end == std::string_view::npos)
            end = searchPath.size();
        const std::string_view folder = searchPath.substr(pos, end - pos);
        pos = end + 1;
        // An empty or relative part would mean the working folder, which is nobody's choice here.
        if (folder.empty() || folder.front() != '/')
            continue;
        std::string candidate(folder);
        if (candidate.back() != '/')
            candidate += '/';
        candidate += program;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

void forEachDesktopEntry(const std::vector<std::string> &folders, const DesktopEntryLimits &limits,
                         const std::function<void(const DesktopEntryFile &)> &visit)
{
    std::unordered_set<std::string> seen;
    // One record and one buffer for all files: thousands of entries pass through here.
    DesktopEntryFile file;
    std::string bytes;
    for (const std::string &folder : folders) {
        std::vector<std::string> files;
        listEntryFiles(folder, {}, 0, files);
        std::sort(files.begin(), files.end());
        if (files.size() > limits.maxPerFolder)
            files.resize(limits.maxPerFolder);
        for (const std::string &rel : files) {
            file.id = rel;
            std::replace(file.id.begin(), file.id.end(), '/', '-');
            if (!seen.insert(file.id).second)
                continue;
            file.path = folder + "/" + rel;
            if (readSmallFile(file.path, limits.maxFileBytes, bytes) && parseDesktopEntry(bytes, file.entry))
                visit(file);
        }
    }
}

std::vector<std::string> applicationFolders(const std::string &home)
{
    return {
        home + "/.local/share/applications",
        home + "/.local/share/flatpak/exports/share/applications",
        "/usr/local/share/applications",
        "/usr/share/applications",
        "/var/lib/flatpak/exports/share/applications",
        "/var/lib/snapd/desktop/applications",
    };
}

} // namespace qb::platform
