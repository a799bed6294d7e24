#pragma once

// A raw HTTP client for the relay tests: bytes exactly as given, the answer exactly as sent.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rawhttp {

using namespace std::chrono_literals;

inline int connectTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return; // the relay may answer and close before all of an oversized request is sent
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

/// Everything the relay sends until it closes; bounded so that a relay that never closes fails.
inline std::string readToEnd(int fd, std::chrono::milliseconds limit = 5s)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ADD_FAILURE() << "the relay did not close the connection";
            return out;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

enum class Then { HalfClose, KeepOpen };

/// Sends `request` and reads the whole answer ("" when the relay closed without one).
inline std::string roundTrip(std::uint16_t port, std::string_view request, Then then = Then::HalfClose)
{
    const int fd = connectTo(port);
    if (fd < 0) {
        ADD_FAILURE() << "cannot connect";
        return {};
    }
    sendAll(fd, request);
    if (then == Then::HalfClose)
        ::shutdown(fd, SHUT_WR);
    std::string answer = readToEnd(fd);
    ::close(fd);
    return answer;
}

inline int statusOf(const std::string &answer)
{
    if (!answer.starts_with("HTTP/1.1 "))
        return 0;
    return std::stoi(answer.substr(9, 3));
}

inline std::string headOf(const std::string &answer)
{
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? answer : answer.substr(0, end + 4);
}

inline std::string bodyOf(const std::string &answer)
{
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

} // namespace rawhttp
