#include "platform/socket_owner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char kTable[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:B853 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1 0\n"
    "   1: 0100007F:B854 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1001        0 2 1 0\n"
    "   2: 00000000:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 3 1 0\n"
    "   3: 0200007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1002        0 4 1 0\n";

TEST(SocketOwner, ReadsTheListenerOfThePort)
{
    const struct Case {
        const char *name;
        std::uint16_t port;
        std::optional<uid_t> owner;
    } kCases[] = {
        {"loopback listener", 47187, 1000},
        {"connected socket is no listener", 47188, std::nullopt},
        {"any-address listener", 22, 0},
        {"other loopback address", 8080, std::nullopt},
        {"nobody there", 47123, std::nullopt},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qb::platform::listenerOwnerFromTable(kTable, c.port), c.owner);
    }
}

TEST(SocketOwner, FindsOurOwnListener)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    EXPECT_EQ(qb::platform::loopbackListenerOwner(ntohs(addr.sin_port)), std::optional<uid_t>(::getuid()));
    ::close(fd);
}

} // namespace
