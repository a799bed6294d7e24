#include "platform/instance_socket.h"

#include "platform/os_error.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qb::platform {

namespace {

std::string homeHash(const std::string &home)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(home), QCryptographicHash::Sha256);
    return digest.toHex().left(12).toStdString();
}

/// A folder that only this user can enter: a real directory (not a link), ours, mode 0700.
bool isPrivateFolder(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

Result<std::string> makePrivateFolder(const std::string &path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return fail("cannot create " + part + ": " + lastOsErrorText());
        if (slash == std::string::npos)
            break;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return fail("cannot use " + path + ": " + lastOsErrorText());
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return fail(path + " is not a folder of this user");
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return fail("cannot make " + path + " private: " + lastOsErrorText());
    return path;
}

bool fillAddress(sockaddr_un &addr, const std::string &path)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

Result<InstanceAddress> instanceAddress(const std::string &home, const std::string &runUserRoot)
{
    if (home.empty() || home[0] != '/')
        return fail("no usable home folder for the instance socket");
    std::string folder = runUserRoot + "/" + std::to_string(::geteuid());
    if (!isPrivateFolder(folder)) {
        auto made = makePrivateFolder(home + "/.cache/Quillbook/instance");
        if (!made)
            return fail(made.error());
        folder = made.value();
    }
    const std::string base = folder + "/quillbook-" + homeHash(home);
    InstanceAddress address{folder, base + ".sock", base + ".lock"};
    sockaddr_un probe;
    if (!fillAddress(probe, address.socketPath))
        return fail("the instance socket path is too long: " + address.socketPath);
    return address;
}

Result<std::optional<InstanceClaim>> claimInstance(const InstanceAddress &address)
{
    UniqueFd lock(::open(address.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock)
        return fail("cannot open " + address.lockPath + ": " + lastOsErrorText());
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return std::optional<InstanceClaim>();
        if (errno != EINTR)
            return fail("cannot lock " + address.lockPath + ": " + lastOsErrorText());
    }

    // Only the lock's holder binds, so whatever sits at the path now is left over from an
    // instance that was killed before it could remove it.
    struct stat st {};
    if (::lstat(address.socketPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return fail(address.socketPath + " is a folder");
        if (::unlink(address.socketPath.c_str()) != 0)
            return fail("cannot replace " + address.socketPath + ": " + lastOsErrorText());
    }

    sockaddr_un addr;
    if (!fillAddress(addr, address.socketPath))
        return fail("the instance socket path is too long: " + address.socketPath);
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener)
        return fail("cannot create the instance socket: " + lastOsErrorText());
    // The socket file takes its mode from the socket's inode on Linux; the chmod after the bind
    // covers systems that ignore it. The folder is private either way.
    (void)::fchmod(listener.get(), 0600);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
        return fail("cannot bind " + address.socketPath + ": " + lastOsErrorText());
    if (::chmod(address.socketPath.c_str(), 0600) != 0 || ::listen(listener.get(), SOMAXCONN) != 0) {
        const std::string error = lastOsErrorText();
        ::unlink(address.socketPath.c_str());
        return fail("cannot listen on " + address.socketPath + ": " + error);
    }
    return std::optional<InstanceClaim>(InstanceClaim{std::move(lock), std::move(listener)});
}

Result<bool> instanceLockHeld(const InstanceAddress &address)
{
    UniqueFd lock(::open(address.lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!lock) {
        if (errno == ENOENT)
            return false; // no instance has ever run for this HOME
        return fail("cannot open " + address.lockPath + ": " + lastOsErrorText());
    }
    // A shared lock conflicts only with the instance's exclusive one; closing the file drops it.
    while (::flock(lock.get(), LOCK_SH | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return true;
        if (errno != EINTR)
            return fail("cannot lock " + address.lockPath + ": " + lastOsErrorText());
    }
    return false;
}

Result<std::optional<UniqueFd>> connectInstance(const std::string &socketPath)
{
    sockaddr_un addr;
    if (!fillAddress(addr, socketPath))
        return fail("the instance socket path is too long: " + socketPath);
    // Non-blocking, so a full backlog (an instance that no longer accepts) answers at once.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return fail("cannot create a socket: " + lastOsErrorText());
    int rc;
    do
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN)
            return std::optional<UniqueFd>();
        return fail("cannot reach the running instance: " + lastOsErrorText());
    }
    return std::optional<UniqueFd>(std::move(fd));
}

HandOffAnswer sendToInstance(UniqueFd connection, std::string_view message, std::chrono::milliseconds confirmWithin)
{
    const int fd = connection.get();
    const int timeoutMs = static_cast<int>(confirmWithin.count());
    size_t sent = 0;
    // A message that did not go out whole cannot be parsed by the instance, so it is not taken.
    while (sent < message.size()) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return HandOffAnswer::NotTaken;
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return HandOffAnswer::NotTaken;
        sent += static_cast<size_t>(n);
    }
    // The write side stays open: the message carries its length, and a half-closed connection
    // reads as a closed one to the server, which would then not answer.
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return HandOffAnswer::NoAnswer;
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // The instance confirms before it acts, so an end of the connection without the byte
        // (a reset, or a close because too many starts knock at once) means it did not act.
        return n == 1 && answer == kInstanceConfirmation ? HandOffAnswer::Confirmed : HandOffAnswer::NotTaken;
    }
}

bool peerIsThisUser(std::intptr_t socketDescriptor)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
           cred.uid == ::geteuid();
}

} // namespace qb::platform
