#include "files/file_commands.h"

#include "files/atomic_write.h"
#include "files/base64.h"
#include "files/errors.h"
#include "files/list_dir.h"
#include "lib/command_table.h"
#include "lib/tickets.h"
#include "platform/os_error.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::files {

namespace {

using platform::osErrorText;

Result<> checkReadable(const struct stat &st, std::uint64_t limit)
{
    if (S_ISDIR(st.st_mode))
        return fail(osErrorText(EISDIR));
    if (!S_ISREG(st.st_mode))
        return fail(notRegularFileText());
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        return fail(fileTooLargeText(static_cast<std::uint64_t>(st.st_size), limit));
    return {};
}

} // namespace

std::uint64_t maxReadBytes() { return kMaxReadBytes; }

Result<> checkReadablePath(const std::string &path, std::uint64_t limit)
{
    if (path.find('\0') != std::string::npos)
        return fail(osErrorText(EINVAL));
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return fail(platform::lastOsErrorText());
    return checkReadable(st, limit);
}

Result<std::string> readRegularFile(const std::string &path, std::uint64_t limit)
{
    // Looking before opening keeps devices from seeing an open() at all (a serial line or tape
    // reacts to one); the second look at the open file closes the race with a swapped path.
    if (auto ok = checkReadablePath(path, limit); !ok)
        return fail(ok.error());
    struct stat st;
    // O_NONBLOCK: a path swapped for a FIFO in between must not wait for a writer.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return fail(platform::lastOsErrorText());
    if (::fstat(fd.get(), &st) != 0)
        return fail(platform::lastOsErrorText());
    if (auto ok = checkReadable(st, limit); !ok)
        return fail(ok.error());

    // Read to the end rather than trusting st_size: files in /proc say 0, and a growing file
    // may pass the limit meanwhile. One byte of headroom notices growth without a copy.
    std::string data;
    data.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            if (got > limit)
                return fail(fileTooLargeText(got, limit));
            data.resize(std::min<std::uint64_t>(std::max<std::size_t>(data.size() * 2, 64 * 1024), limit + 1));
        }
        const ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(platform::lastOsErrorText());
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit)
        return fail(fileTooLargeText(got, limit));
    data.resize(got);
    return data;
}

Result<std::string> readFileBytes(const std::string &path, std::uint64_t limit)
{
    auto bytes = readRegularFile(path, limit);
    if (!bytes)
        return fail(bytes.error());
    return base64Encode(bytes.value());
}

Result<> writeFileBytes(const std::string &path, std::string_view base64)
{
    auto bytes = base64Decode(base64);
    if (!bytes)
        return fail(bytes.error());
    return writeFileAtomic(path, bytes.value());
}

bool fileExists(const std::string &path)
{
    struct stat st;
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0;
}

void registerFileCommands(CommandTable &table, Tickets *tickets)
{
    table.add("read_file_bytes", [tickets](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto path = r.text("path");
        const bool wantTicket = c.args.is_object() && c.args.contains("ticket") && r.boolean("ticket").value_or(false);
        if (!r.ok())
            return c.reply.fail(r.error());
        if (wantTicket && tickets) {
            // What can be told now is told now, with the texts of a read; the read itself, with
            // every check made again, runs when the page fetches the address.
            if (auto readable = checkReadablePath(*path); !readable)
                return c.reply.fail(readable.error());
            const QUrl url = tickets->issue(Tickets::ReadFile{*path});
            return c.reply.ok(json{{"url", url.toString(QUrl::FullyEncoded).toStdString()}});
        }
        auto text = readFileBytes(*path);
        if (!text)
            return c.reply.fail(text.error());
        c.reply.ok(json(std::move(text).value()));
    });
    table.add("write_file_bytes", [](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto path = r.text("path");
        auto data = r.textOrBytes("data");
        if (!r.ok())
            return c.reply.fail(r.error());
        auto written = data->bytes ? writeFileAtomic(*path, *data->bytes) : writeFileBytes(*path, data->text);
        if (!written)
            return c.reply.fail(written.error());
        c.reply.ok();
    });
    table.add("file_exists", [](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto path = r.text("path");
        if (!r.ok())
            return c.reply.fail(r.error());
        c.reply.ok(fileExists(*path));
    });
    table.add("list_dir", [](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto path = r.text("path");
        if (!r.ok())
            return c.reply.fail(r.error());
        auto entries = listDir(*path);
        if (!entries)
            return c.reply.fail(entries.error());
        c.reply.okRecord(entries.value());
    });
}

} // namespace qb::files
