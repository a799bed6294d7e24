#include "platform/linux/xdg_autostart.h"

#include "platform/os_error.h"

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::platform {

namespace {

constexpr char kEntryName[] = "quillbook.desktop";
// An autostart entry is a few lines; a larger file is no entry of ours worth parsing whole.
constexpr size_t kMaxEntryBytes = 256 * 1024;

std::string trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

/// Whether a desktop entry, as the session's autostart reads it, starts its program.
bool entryStartsProgram(const std::string &content)
{
    bool inMainGroup = false;
    size_t pos = 0;
    while (pos <= content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            end = content.size();
        const std::string line = trim(std::string_view(content).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trim(std::string_view(line).substr(0, eq));
        const std::string value = trim(std::string_view(line).substr(eq + 1));
        if (key == "Hidden" && value == "true")
            return false;
        // GNOME's own switch for entries it shows in its start-up settings.
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            return false;
    }
    return true;
}

/// The file's bytes; none when it does not exist.
Result<std::optional<std::string>> readEntry(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::optional<std::string>();
        return fail(lastOsErrorText());
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return fail(osErrorText(error));
        }
        if (n == 0 || content.size() >= kMaxEntryBytes)
            break;
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return std::optional<std::string>(std::move(content));
}

Result<> makeFolders(const std::string &path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return fail(lastOsErrorText());
        if (slash == std::string::npos)
            break;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(lastOsErrorText());
    if (!S_ISDIR(st.st_mode))
        return fail(osErrorText(ENOTDIR));
    return {};
}

Result<> writeAll(int fd, const std::string &content)
{
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(lastOsErrorText());
        done += static_cast<size_t>(n);
    }
    return {};
}

} // namespace

std::string quoteExecArgument(const std::string &arg)
{
    // Quoting comes first and the string escapes last, as a reader undoes them in the
    // opposite order; so a backslash in the path becomes four.
    std::string quoted = "\"";
    for (char ch : arg) {
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\')
            quoted += '\\';
        quoted += ch;
    }
    quoted += '"';
    std::string out;
    for (char ch : quoted) {
        switch (ch) {
        case '%': out += "%%"; break; // no field code may come out of the path
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += ch; break;
        }
    }
    return out;
}

XdgAutostart::XdgAutostart(std::string userDir, std::string systemDir)
    : m_userDir(std::move(userDir)),
      m_userEntry(m_userDir + "/" + kEntryName),
      m_systemEntry(std::move(systemDir) + "/" + kEntryName)
{
}

Result<bool> XdgAutostart::enabled() const
{
    auto user = readEntry(m_userEntry);
    if (!user)
        return fail(user.error());
    if (user.value())
        return entryStartsProgram(*user.value());
    auto system = readEntry(m_systemEntry);
    if (!system)
        return fail(system.error());
    return system.value() && entryStartsProgram(*system.value());
}

Result<> XdgAutostart::enable(const std::string &program)
{
    return writeUserEntry("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quillbook\n"
                          "Exec=" + quoteExecArgument(program) + " --hidden\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n");
}

Result<> XdgAutostart::disable()
{
    auto system = readEntry(m_systemEntry);
    if (system && system.value() && entryStartsProgram(*system.value()))
        return writeUserEntry("[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Quillbook\n"
                              "Hidden=true\n");
    if (::unlink(m_userEntry.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        return fail(lastOsErrorText());
    return {};
}

Result<> XdgAutostart::writeUserEntry(const std::string &content)
{
    if (auto made = makeFolders(m_userDir); !made)
        return made;
    // Written beside the entry and renamed over it, so the session never reads half an entry.
    const std::string temp = m_userEntry + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return fail(lastOsErrorText());
    auto written = writeAll(fd, content);
    if (written && ::fsync(fd) != 0)
        written = fail(lastOsErrorText());
    if (::close(fd) != 0 && written)
        written = fail(lastOsErrorText());
    if (written && ::rename(temp.c_str(), m_userEntry.c_str()) != 0)
        written = fail(lastOsErrorText());
    if (!written)
        ::unlink(temp.c_str());
    return written;
}

} // namespace qb::platform
