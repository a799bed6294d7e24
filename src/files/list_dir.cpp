#include "files/list_dir.h"

#include "files/path_text.h"
#include "lib/text.h"

#include "platform/os_error.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::files {

namespace {

using platform::osErrorText;

bool isDotOrDotDot(const char *name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// The sub-folder counts as having children when its first read yields anything: a tree
// shows an expander for a folder of hidden files too, and a read error is not proof of
// emptiness.
bool hasAnyEntry(int parentFd, const char *name)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool any = false;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            any = errno != 0;
            break;
        }
        if (!isDotOrDotDot(entry->d_name)) {
            any = true;
            break;
        }
    }
    ::closedir(dir);
    return any;
}

char32_t codePointBefore(const QString &s, qsizetype &i)
{
    const QChar c = s.at(--i);
    if (c.isLowSurrogate() && i > 0 && s.at(i - 1).isHighSurrogate()) {
        --i;
        return QChar::surrogateToUcs4(s.at(i), c);
    }
    return c.unicode();
}

char32_t codePointAt(const QString &s, qsizetype &i)
{
    const QChar c = s.at(i++);
    if (c.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i++));
    return c.unicode();
}

bool isCased(char32_t c) { return QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c); }

// Unicode's Case_Ignorable: marks, format characters, modifiers and the in-word punctuation.
bool isCaseIgnorable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        break;
    }
    switch (c) {
    case U'\'': case U'.': case U':': case U'\u00B7': case U'\u0387': case U'\u05F4': case U'\u2018':
    case U'\u2019': case U'\u2024': case U'\u2027': case U'\uFE13': case U'\uFE52': case U'\uFE55':
    case U'\uFF07': case U'\uFF0E': case U'\uFF1A':
        return true;
    default:
        return false;
    }
}

// Full lower-casing turns a capital sigma that ends a word into the final form; QString's
// mapping has no context, so that one rule is applied here.
bool isFinalSigma(const QString &s, qsizetype at)
{
    bool casedBefore = false;
    for (qsizetype i = at; i > 0;) {
        const char32_t c = codePointBefore(s, i);
        if (!isCaseIgnorable(c)) {
            casedBefore = isCased(c);
            break;
        }
    }
    if (!casedBefore)
        return false;
    for (qsizetype i = at + 1; i < s.size();) {
        const char32_t c = codePointAt(s, i);
        if (!isCaseIgnorable(c))
            return !isCased(c);
    }
    return true;
}

QString fullLower(const QString &s)
{
    constexpr char16_t kCapitalSigma = u'\u03A3';
    QString out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) != QChar(kCapitalSigma))
            continue;
        out += s.mid(start, i - start).toLower();
        out += QChar(isFinalSigma(s, i) ? u'\u03C2' : u'\u03C3');
        start = i + 1;
    }
    out += s.mid(start).toLower();
    return out;
}

std::string lowerKey(const std::string &utf8)
{
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii)
        return fullLower(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))).toStdString();
    std::string key = utf8;
    for (char &c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

struct Entry {
    std::string name;
    std::string key;
    bool isDir = false;
    bool hasChildren = false;
};

class DirCloser {
public:
    explicit DirCloser(DIR *dir) : m_dir(dir) {}
    ~DirCloser() { ::closedir(m_dir); }
    DirCloser(const DirCloser &) = delete;
    DirCloser &operator=(const DirCloser &) = delete;

private:
    DIR *m_dir;
};

} // namespace

std::string utf8Lossy(std::string_view bytes) { return text::decodeUtf8Lossy(bytes); }

Result<ordered_json> listDir(const std::string &path)
{
    if (path.find('\0') != std::string::npos)
        return fail(osErrorText(EINVAL));
    auto given = pathText(path);
    if (!given)
        return fail(given.error());
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return fail(platform::lastOsErrorText());
    const DirCloser closer(dir);
    const int dirFd = ::dirfd(dir);

    std::vector<Entry> entries;
    for (;;) {
        errno = 0;
        const dirent *d = ::readdir(dir);
        if (!d) {
            if (errno != 0)
                return fail(platform::lastOsErrorText());
            break;
        }
        if (d->d_name[0] == '.') // hidden names, and "." and ".."
            continue;
        // A name that is not UTF-8 has no text form that names it: with U+FFFD in it, it
        // would name another file.
        if (!text::isValidUtf8(d->d_name))
            continue;
        Entry entry;
        entry.name = d->d_name;
        struct stat st;
        if (::fstatat(dirFd, d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
            entry.isDir = true;
            entry.hasChildren = hasAnyEntry(dirFd, d->d_name);
        }
        entries.push_back(std::move(entry));
    }

    if (entries.size() > 1) {
        for (auto &entry : entries)
            entry.key = lowerKey(entry.name);
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            if (a.isDir != b.isDir)
                return a.isDir;
            return a.key < b.key;
        });
    }

    const std::string prefix = path.ends_with('/') ? path : path + "/";
    ordered_json list = ordered_json::array();
    for (auto &entry : entries) {
        const std::string entryPath = prefix + entry.name;
        list.push_back(ordered_json{
            {"name", std::move(entry.name)},
            {"path", entryPath},
            {"isDir", entry.isDir},
            {"hasChildren", entry.hasChildren},
        });
    }
    return list;
}

} // namespace qb::files
