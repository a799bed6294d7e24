#include "platform/socket_owner.h"

#include "platform/os_error.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qb::platform {

namespace {

bool v6OnlyOf(const nlmsghdr *header, const inet_diag_msg *message)
{
    auto length = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *message));
    for (auto *attribute = reinterpret_cast<const rtattr *>(message + 1); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD(attribute) >= 1)
            return *static_cast<const std::uint8_t *>(RTA_DATA(attribute)) != 0;
    }
    return false;
}

/// Whether a listener bound to this address takes a connection to 127.0.0.1.
bool takesLoopbackConnections(const nlmsghdr *header, const inet_diag_msg *message)
{
    const __be32 *address = message->id.idiag_src;
    const __be32 loopback = htonl(INADDR_LOOPBACK);
    if (message->idiag_family == AF_INET)
        return address[0] == loopback || address[0] == 0;
    if (message->idiag_family != AF_INET6)
        return false;
    if (address[0] != 0 || address[1] != 0)
        return false;
    // An IPv4-mapped address is an IPv4 listener in IPv6 clothing.
    if (address[2] == htonl(0xffff))
        return address[3] == loopback || address[3] == 0;
    return address[2] == 0 && address[3] == 0 && !v6OnlyOf(header, message);
}

/// Appends the listeners of one address family on `port` to `found`.
Result<> dumpListeners(int fd, std::uint8_t family, std::uint16_t port, std::vector<LoopbackListener> &found)
{
    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.body.sdiag_family = family;
    request.body.sdiag_protocol = IPPROTO_TCP;
    // LISTEN alone: the kernel then walks only its table of listeners, never the connections.
    request.body.idiag_states = 1u << TCP_LISTEN;
    request.body.id.idiag_sport = htons(port);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = ::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return fail(lastOsErrorText());

    const unsigned loopbackDevice = ::if_nametoindex("lo");
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(lastOsErrorText());
        if (n == 0)
            return fail("the kernel's socket diagnostics ended without an answer");
        auto left = static_cast<unsigned>(n);
        for (auto *header = reinterpret_cast<const nlmsghdr *>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_type == NLMSG_DONE)
                return {};
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(header));
                return fail(osErrorText(-error->error));
            }
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto *message = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
            // The kernel filters by port and state already; a kernel that did not must not widen
            // the answer.
            if (message->idiag_state != TCP_LISTEN || ntohs(message->id.idiag_sport) != port)
                continue;
            if (message->id.idiag_if != 0 && message->id.idiag_if != loopbackDevice)
                continue;
            if (takesLoopbackConnections(header, message))
                found.push_back({static_cast<uid_t>(message->idiag_uid), message->idiag_inode});
        }
    }
}

} // namespace

Result<std::vector<LoopbackListener>> loopbackListeners(std::uint16_t port)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return fail(lastOsErrorText());
    const UniqueFd guard(fd);
    std::vector<LoopbackListener> found;
    for (const std::uint8_t family : {AF_INET, AF_INET6})
        if (auto dumped = dumpListeners(fd, family, port, found); !dumped)
            return fail(dumped.error());
    return found;
}

bool processHoldsSocket(pid_t pid, std::uint64_t inode)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool held = false;
    while (!held) {
        const dirent *entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        char target[64];
        const ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target);
        held = n == static_cast<ssize_t>(wanted.size()) && std::memcmp(target, wanted.data(), wanted.size()) == 0;
    }
    ::closedir(dir);
    return held;
}

} // namespace qb::platform
