#include "files/atomic_write.h"

#include "files/errors.h"
#include "platform/os_error.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace qb::files {

namespace {

using platform::osErrorText;

constexpr int kMaxLinkHops = 40; // the kernel's own limit before ELOOP

// Appended to the temporary file's name for the backup copy while it is being made.
constexpr char kStagedBackupSuffix[] = ".bak";

std::string withExtension(const std::string &path, const char *extension)
{
    const auto slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.rfind('.');
    // A dot at the start of the name (".gitignore") begins the name, not an extension.
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return (hasExtension ? path.substr(0, dot) : path) + "." + extension;
}

std::string parentOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    std::string parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    return parent.empty() ? "/" : parent;
}

bool isDir(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<> createDirAll(const std::string &dir)
{
    if (isDir(dir))
        return {};
    if (::mkdir(dir.c_str(), 0777) == 0)
        return {};
    int err = errno;
    if (err == ENOENT) {
        const std::string parent = parentOf(dir);
        if (parent != dir) {
            if (auto made = createDirAll(parent); !made)
                return made;
        }
        if (::mkdir(dir.c_str(), 0777) == 0)
            return {};
        err = errno;
    }
    if (isDir(dir)) // made meanwhile by someone else
        return {};
    return fail(osErrorText(err));
}

Result<std::string> readLink(const std::string &path)
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return fail(platform::lastOsErrorText());
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// A save through a symbolic link replaces the file it points to; replacing the link itself
// would silently turn it into a plain file and leave the real file stale.
Result<std::string> resolveTarget(const std::string &target)
{
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return target;
    if (char *real = ::realpath(target.c_str(), nullptr)) {
        std::string resolved(real);
        std::free(real);
        return resolved;
    }
    if (errno != ENOENT)
        return fail(platform::lastOsErrorText());
    // A dangling link: the save creates the file it names.
    std::string path = target;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? Result<std::string>(path) : fail(platform::lastOsErrorText());
        if (!S_ISLNK(st.st_mode))
            return path;
        auto link = readLink(path);
        if (!link)
            return link;
        const auto slash = path.rfind('/');
        path = link.value().starts_with('/') || slash == std::string::npos
                   ? link.value()
                   : path.substr(0, slash + 1) + link.value();
    }
    return fail(osErrorText(ELOOP));
}

std::uint64_t nowUnixMs()
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Root passes access(W_OK) for any mode, so the mode bits are tested as well: a file that
// nobody may write is not overwritten behind the user's back.
bool isWritable(const std::string &path, const struct stat &st)
{
    return (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

int writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::min<std::size_t>(size, std::size_t(1) << 30));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int syncFd(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// close() reports delayed write errors on some file systems; EINTR still closed the descriptor.
int closeFd(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

int syncDir(const std::string &dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES ? 0 : errno; // a folder we may write but not list cannot be flushed
    int err = syncFd(fd);
    if (err == EINVAL || err == ENOTSUP) // file systems that cannot flush a folder
        err = 0;
    ::close(fd);
    return err;
}

int copyContents(int in, int out)
{
    bool copied = false;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
        if (n > 0) {
            copied = true;
            continue;
        }
        if (n == 0)
            return 0;
        if (errno == EINTR)
            continue;
        // Not every file system pair supports it; fall back to plain reads before any byte moved.
        if (!copied && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM))
            break;
        return errno;
    }
    auto buffer = std::make_unique<char[]>(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), 256 * 1024);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (int err = writeAll(out, buffer.get(), static_cast<std::size_t>(n)))
            return err;
    }
}

/// Whether a backup may be written over `backup`: a folder there never, and a read-only
/// backup left by a failed save of a read-only file not while that file is read-only. Once
/// the user makes the file writable again the stale copy must not block every later save.
/// Answers 0 or an errno value.
int backupNameUsable(const std::string &backup, const std::string &source, const struct stat &st)
{
    struct stat existing;
    if (::lstat(backup.c_str(), &existing) != 0)
        return 0;
    if (S_ISDIR(existing.st_mode))
        return EISDIR;
    if (S_ISREG(existing.st_mode) && !isWritable(backup, existing) && !isWritable(source, st))
        return EACCES;
    return 0;
}

/// Copies the regular file `source` (described by `st`) to the new file `copy` with its mode,
/// owner and times. Answers 0 or an errno value; a failed copy is removed again.
int copyFile(const std::string &source, const struct stat &st, const std::string &copy)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0)
        return errno;
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    int err = copyContents(in, out);
    if (!err) {
        (void)!::fchown(out, st.st_uid, st.st_gid); // only root or the owner may; the copy is still good
        if (::fchmod(out, st.st_mode & 07777) != 0)
            err = errno;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    const int closeErr = closeFd(out);
    ::close(in);
    if (!err)
        err = closeErr;
    if (err)
        ::unlink(copy.c_str());
    return err;
}

std::string fileNameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// The process id in a temporary sibling's name "<stem>.quillbook.tmp.<pid>.<ms>", or of a
/// backup copy under way ("<...>.<ms>.bak"), once `prefix` ("<stem>.quillbook.tmp.") is
/// taken off; 0 for any other name.
pid_t temporaryOwner(std::string_view rest)
{
    if (rest.ends_with(kStagedBackupSuffix))
        rest.remove_suffix(std::string_view(kStagedBackupSuffix).size());
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos || !allDigits(rest.substr(0, dot)) || !allDigits(rest.substr(dot + 1)))
        return 0;
    const std::string_view pid = rest.substr(0, dot);
    if (pid.size() > 9) // beyond any pid_max the kernel allows
        return 0;
    return static_cast<pid_t>(std::stol(std::string(pid)));
}

bool processRuns(pid_t pid)
{
    // EPERM: it runs, under another user.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// A save that was killed leaves its temporary file (as large as the document) for good; the
// next successful save of the same target clears what ended processes left. Files of running
// processes, this one included, may still be in use and stay.
void removeStaleTemporaries(const std::string &target)
{
    const std::string prefix = fileNameOf(withExtension(target, "quillbook.tmp."));
    DIR *dir = ::opendir(parentOf(target).c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(prefix))
            continue;
        const pid_t owner = temporaryOwner(name.substr(prefix.size()));
        if (owner <= 0 || owner == ::getpid() || processRuns(owner))
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

class Hook {
public:
    explicit Hook(const WriteFaults *faults) : m_faults(faults) {}
    int operator()(WriteStep step) const { return m_faults && m_faults->beforeStep ? m_faults->beforeStep(step) : 0; }

private:
    const WriteFaults *m_faults;
};

} // namespace

std::string tempSiblingPath(const std::string &target, long pid, std::uint64_t unixMs)
{
    return withExtension(target, ("quillbook.tmp." + std::to_string(pid) + "." + std::to_string(unixMs)).c_str());
}

std::string backupSiblingPath(const std::string &target) { return withExtension(target, "quillbook.bak"); }

Result<> writeFileAtomic(const std::string &target, std::string_view bytes, const WriteFaults *faults)
{
    const Hook hook(faults);
    // The C calls would silently stop at the NUL and write to a shorter path.
    if (target.find('\0') != std::string::npos)
        return fail(osErrorText(EINVAL));

    if (int err = hook(WriteStep::CreateDirs))
        return fail(osErrorText(err));
    auto resolved = resolveTarget(target);
    if (!resolved)
        return fail(resolved.error());
    const std::string &path = resolved.value();
    const std::string dir = parentOf(path);
    if (auto made = createDirAll(dir); !made)
        return made;

    const std::string temp = tempSiblingPath(path, static_cast<long>(::getpid()), nowUnixMs());
    const std::string stagedBackup = temp + kStagedBackupSuffix;
    const std::string backup = backupSiblingPath(path);

    struct stat old;
    const bool exists = ::stat(path.c_str(), &old) == 0;
    const int statErr = exists ? 0 : errno;

    int fd = -1;
    auto failTemp = [&](int err) -> Result<> {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        ::unlink(stagedBackup.c_str());
        return fail(osErrorText(err));
    };

    if (int err = hook(WriteStep::CreateTemp))
        return failTemp(err);
    // As with a read-only file: root may create files in any folder, so the folder's own mode
    // bits must stop a save into a folder that nobody may write.
    struct stat folder;
    if (::stat(dir.c_str(), &folder) == 0 && !isWritable(dir, folder))
        return fail(osErrorText(EACCES));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0)
        return failTemp(errno);
    if (exists && S_ISREG(old.st_mode)) {
        // Owner before mode: a change of owner clears the set-id bits.
        (void)!::fchown(fd, old.st_uid, old.st_gid);
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            return failTemp(errno);
    }

    if (int err = hook(WriteStep::WriteTemp))
        return failTemp(err);
    if (int err = writeAll(fd, bytes.data(), bytes.size()))
        return failTemp(err);

    if (int err = hook(WriteStep::SyncTemp))
        return failTemp(err);
    if (int err = syncFd(fd))
        return failTemp(err);
    const int closeErr = closeFd(fd);
    fd = -1;
    if (closeErr)
        return failTemp(closeErr);

    if (int err = hook(WriteStep::Backup))
        return failTemp(err);
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return failTemp(EISDIR);
        if (!S_ISREG(old.st_mode)) {
            ::unlink(temp.c_str());
            return fail(notRegularFileText());
        }
        if (int err = backupNameUsable(backup, path, old))
            return failTemp(err);
        // Copied under a temporary name first: a save killed halfway through the copy must not
        // leave a backup that looks whole but is cut short.
        if (int err = copyFile(path, old, stagedBackup))
            return failTemp(err);
    } else if (statErr != ENOENT && statErr != ENOTDIR) {
        return failTemp(statErr);
    }
    if (int err = hook(WriteStep::NameBackup))
        return failTemp(err);
    if (exists && ::rename(stagedBackup.c_str(), backup.c_str()) != 0)
        return failTemp(errno);

    // From here on a failure keeps the backup beside the untouched target.
    if (int err = hook(WriteStep::Rename))
        return failTemp(err);
    if (exists && !isWritable(path, old))
        return failTemp(EACCES);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return failTemp(errno);

    // The rename is durable only once the folder is; until then the backup stays as the fallback.
    if (int err = hook(WriteStep::SyncDir))
        return fail(osErrorText(err));
    if (int err = syncDir(dir))
        return fail(osErrorText(err));

    if (hook(WriteStep::RemoveBackup) == 0) {
        ::unlink(backup.c_str());
        (void)syncDir(dir);
    }
    if (hook(WriteStep::Done) == 0)
        removeStaleTemporaries(path);
    return {};
}

} // namespace qb::files
