/*
 * Opens real listening sockets, in this process and in a helper process, and compares what
 * loopbackListeners reports for their port with what the kernel says through fstat and getuid. A
 * test first gets a port, then looks it up, then checks the single entry; processHoldsSocket takes
 * the entry's inode and a process id to tie the socket to its holder. The lookup returns a result
 * to be tested before its value is read, and a port without a matching listener gives an empty
 * list, not an error. The socket has to stay open until the lookup is done.
 */
#include "platform/socket_owner.h"

#include "listener_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qb::platform::LoopbackListener;

// The inode identifies the socket itself, whatever its descriptor number. A failing fstat is
// recorded without stopping the test.
std::uint64_t inodeOf(int fd)
{
    struct stat st{};
    EXPECT_EQ(::fstat(fd, &st), 0);
    return st.st_ino;
}

/// A listening socket of this process, bound as told on a port of the system's choice.
struct BoundListener {
    // -1 means nothing to close. A test that closes the descriptor itself must put -1 back, or the
    // destructor closes that number again.
    int fd = -1;
    std::uint16_t port = 0;
    ~BoundListener()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A failed ASSERT returns from this function only, so the caller has to look at fd and port. The
// descriptor is stored first, so the destructor closes it whichever later step fails.
void bindAndListen(BoundListener &l, int family, const char *address, bool v6only)
{
    l.fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(l.fd, 0);
    // The port stays zero from this initialisation, which makes bind pick a free one; getsockname
    // reads it back below.
    sockaddr_storage storage{};
    socklen_t len = 0;
    if (family == AF_INET) {
        auto *a = reinterpret_cast<sockaddr_in *>(&storage);
        a->sin_family = AF_INET;
        ASSERT_EQ(::inet_pton(AF_INET, address, &a->sin_addr), 1);
        len = sizeof *a;
    } else {
        // Set both ways, because the system default can differ, and before bind. With 0, a socket
        // on :: takes IPv4 connections too.
        const int on = v6only ? 1 : 0;
        ASSERT_EQ(::setsockopt(l.fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on), 0);
        auto *a = reinterpret_cast<sockaddr_in6 *>(&storage);
        a->sin6_family = AF_INET6;
        ASSERT_EQ(::inet_pton(AF_INET6, address, &a->sin6_addr), 1);
        len = sizeof *a;
    }
    ASSERT_EQ(::bind(l.fd, reinterpret_cast<sockaddr *>(&storage), len), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(l.fd, 4), 0);
    ASSERT_EQ(::getsockname(l.fd, reinterpret_cast<sockaddr *>(&storage), &len), 0);
    l.port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in *>(&storage)->sin_port
                                     : reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port);
}

TEST(SocketOwner, FindsTheListenersThatTakeLoopbackConnections)
{
    const struct Case {
        const char *name;
        int family;
        const char *address;
        bool v6only;
        bool found;
    } kCases[] = {
        {"127.0.0.1", AF_INET, "127.0.0.1", false, true},
        {"every IPv4 address", AF_INET, "0.0.0.0", false, true},
        {"every address, IPv4 too", AF_INET6, "::", false, true},
        {"IPv4-mapped loopback", AF_INET6, "::ffff:127.0.0.1", false, true},
        {"every IPv6 address only", AF_INET6, "::", true, false},
        {"IPv6 loopback", AF_INET6, "::1", true, false},
        {"another loopback address", AF_INET, "127.0.0.2", false, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        BoundListener l;
        bindAndListen(l, c.family, c.address, c.v6only);
        if (l.fd < 0 || l.port == 0)
            continue;
        const auto found = qb::platform::loopbackListeners(l.port);
        ASSERT_TRUE(found) << found.error();
        if (!c.found) {
            EXPECT_TRUE(found.value().empty());
            continue;
        }
        ASSERT_EQ(found.value().size(), 1u);
        EXPECT_EQ(found.value()[0].uid, ::getuid());
        EXPECT_EQ(found.value()[0].inode, inodeOf(l.fd));
        EXPECT_TRUE(qb::platform::processHoldsSocket(::getpid(), inodeOf(l.fd)));
    }
}

TEST(SocketOwner, ConnectionsOnThePortAreNoListeners)
{
    BoundListener l;
    bindAndListen(l, AF_INET, "127.0.0.1", false);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(l.port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The backlog completes the connection before accept is called, so one thread is enough.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    const int served = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(served, 0);
    const auto found = qb::platform::loopbackListeners(l.port);
    ASSERT_TRUE(found) << found.error();
    // The accepted socket has the listener's local port too, so a lookup by port alone would count
    // it.
    ASSERT_EQ(found.value().size(), 1u);
    EXPECT_EQ(found.value()[0].inode, inodeOf(l.fd));
    ::close(served);
    ::close(client);
    // Read before the close, since the descriptor no longer leads to the inode afterwards.
    const std::uint64_t gone = inodeOf(l.fd);
    ::close(l.fd);
    l.fd = -1;
    EXPECT_TRUE(qb::platform::loopbackListeners(l.port).value().empty());
    EXPECT_FALSE(qb::platform::processHoldsSocket(::getpid(), gone));
}

TEST(SocketOwner, AnotherProcessHoldsItsOwnListener)
{
    auto other = qbtest::ListenerProcess::start(false);
    ASSERT_TRUE(other);
    const auto found = qb::platform::loopbackListeners(other->port());
    ASSERT_TRUE(found) << found.error();
    ASSERT_EQ(found.value().size(), 1u);
    EXPECT_EQ(found.value()[0].uid, ::getuid());
    EXPECT_TRUE(qb::platform::processHoldsSocket(other->pid(), found.value()[0].inode));
    EXPECT_FALSE(qb::platform::processHoldsSocket(::getpid(), found.value()[0].inode));
}

TEST(SocketOwner, AnotherUsersListenerIsTheirs)
{
    if (const auto why = qbtest::ListenerProcess::whyNoOtherUser())
        GTEST_SKIP() << *why;
    auto foreign = qbtest::ListenerProcess::start(true);
    ASSERT_TRUE(foreign);
    const auto found = qb::platform::loopbackListeners(foreign->port());
    ASSERT_TRUE(found) << found.error();
    ASSERT_EQ(found.value().size(), 1u);
    EXPECT_EQ(found.value()[0].uid, qbtest::kOtherUid);
}

} // namespace
