/*
 * Finds the path of the discovery file, writes the file and parses its text back. The writer
 * prepares the folder, puts the JSON into a temporary file beside the target and renames that over
 * the old one, so a reader opening the path gets either the previous record or the complete new
 * one. The parser reads back port, token and pid and ignores updatedAt. Failures travel as Result
 * texts; the one exception thrown by the JSON reader is caught here.
 */
#include "mcp_server/discovery.h"

#include "lib/json.h"
#include "platform/os_error.h"
#include "platform/paths.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::mcp {

namespace {

using platform::lastOsErrorText;

// Tries the full path first and climbs only on ENOENT. With only /a present, /a/b/c fails, the
// recursion creates /a/b, and the second mkdir then creates c. A path without a parent to climb to
// ends the recursion with the system's text.
Result<> makeFolder(const std::string &path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return {};
    if (errno == EEXIST)
        return {};
    if (errno != ENOENT)
        return fail(lastOsErrorText());
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return fail(lastOsErrorText());
    if (auto parent = makeFolder(path.substr(0, slash)); !parent)
        return parent;
    // Another process may have created the folder since the first attempt, so EEXIST counts as
    // success here too.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(lastOsErrorText());
    return {};
}

Result<> writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(lastOsErrorText());
        }
        // write may take fewer bytes than offered; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace

std::optional<std::string> mcp_config_path()
{
    const char *home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd *pw = ::getpwuid(::getuid());
        if (pw == nullptr || pw->pw_dir == nullptr || *pw->pw_dir == '\0')
            return std::nullopt;
    }
    // The lookup above only decides whether there is a home folder at all; the path itself comes
    // from platform::configDir.
    return platform::configDir().toStdString() + "/mcp.json";
}

std::string discoveryJson(const DiscoveryRecord &record)
{
    const json value = {
        {"pid", record.pid},
        {"port", record.port},
        {"token", record.token},
        {"updatedAt", record.updatedAt},
    };
    // With the replace handler, invalid UTF-8 in the token becomes U+FFFD instead of making dump
    // throw.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<> writeDiscoveryFile(const std::string &path, const DiscoveryRecord &record)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return fail("not an absolute path");
    const std::string folder = path.substr(0, slash);
    if (auto made = makeFolder(folder); !made)
        return made;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return fail(lastOsErrorText());
    // A folder made earlier by someone's umask, not by us, may let others list it.
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return fail(lastOsErrorText());

    static std::atomic<unsigned> writes{0};
    // The process id separates processes and the counter separates calls within one, so two
    // writers do not share a temporary file. It sits in the target's folder because rename cannot
    // cross file systems.
    const std::string temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++writes);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(lastOsErrorText());
    // The umask can only narrow the mode; a stale temporary file may carry a wider one.
    Result<> written = ::fchmod(fd, 0600) == 0 ? writeAll(fd, discoveryJson(record)) : fail(lastOsErrorText());
    // The data is flushed before the rename, so that after a crash the final name does not point
    // at content that never reached the disk.
    if (written && ::fsync(fd) != 0)
        written = fail(lastOsErrorText());
    // close runs whatever happened before, but its error is kept only when no earlier one is being
    // reported.
    if (::close(fd) != 0 && written)
        written = fail(lastOsErrorText());
    if (written && ::rename(temp.c_str(), path.c_str()) != 0)
        written = fail(lastOsErrorText());
    if (!written)
        ::unlink(temp.c_str());
    return written;
}

Result<Endpoint> parseEndpoint(std::string_view text)
{
    json value;
    try {
        value = json::parse(text);
    } catch (const json::exception &e) {
        std::string message = e.what();
        // The reader quotes the text around the error, and the text holds the token.
        if (const auto quoted = message.find("; last read"); quoted != std::string::npos)
            message.erase(quoted);
        // Drops the library's prefix: "[json.exception.parse_error.101] parse error ..." becomes
        // "parse error ...".
        if (message.starts_with("[json.exception.") && message.find("] ") != std::string::npos)
            message.erase(0, message.find("] ") + 2);
        return fail(message);
    }
    if (!value.is_object())
        return fail("expected an object");
    const auto port = value.find("port");
    if (port == value.end())
        return fail("missing field `port`");
    // An unsigned number above the int64 range turns negative in the conversion and so fails the
    // lower bound. 65535 passes; 65536, -1 and 80.0 do not.
    const bool portIsU16 = (port->is_number_unsigned() || port->is_number_integer()) && port->get<std::int64_t>() >= 0 &&
                           port->get<std::int64_t>() <= 65535;
    if (!portIsU16)
        return fail("invalid value for `port`: expected u16");
    const auto token = value.find("token");
    if (token == value.end())
        return fail("missing field `token`");
    if (!token->is_string())
        return fail("invalid type for `token`: expected a string");
    Endpoint endpoint{static_cast<std::uint16_t>(port->get<std::int64_t>()), token->get<std::string>(), std::nullopt};
    // Older or hand-written files may lack it; the client then cannot vouch for the listener.
    if (const auto pid = value.find("pid");
        pid != value.end() && pid->is_number_integer() && pid->get<std::int64_t>() > 0 && pid->get<std::int64_t>() <= INT32_MAX)
        endpoint.pid = static_cast<long>(pid->get<std::int64_t>());
    return endpoint;
}

} // namespace qb::mcp
