#pragma once

// A stand-in for the running application's relay: a tiny HTTP server on 127.0.0.1 that records
// each request and answers it as told, and a temporary HOME whose mcp.json points at it.

#include "cli/stdio_bridge.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qbtest {

using namespace std::chrono_literals;

inline std::string httpResponse(int status, const std::string &body, const char *reason = "X")
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

struct SeenRequest {
    std::string head;
    std::string body;
};

class FakeRelay {
public:
    /// Answers a request body with a whole raw HTTP response.
    using Handler = std::function<std::string(const std::string &body)>;

    explicit FakeRelay(Handler handler) : m_handler(std::move(handler))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_listen, 16), 0);
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        EXPECT_EQ(::pipe2(m_wake, O_CLOEXEC), 0);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeRelay() { stop(); }

    /// Closes the listener: later connections are refused.
    void stop()
    {
        if (!m_thread.joinable())
            return;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], "x", 1);
        m_thread.join();
        ::close(m_listen);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    std::uint16_t port() const { return m_port; }

    std::vector<SeenRequest> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void serve()
    {
        for (;;) {
            pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) <= 0 || fds[1].revents != 0)
                return;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            handle(fd);
            ::close(fd);
        }
    }

    /// Probes connect and close at once; those are not requests.
    void handle(int fd)
    {
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string bytes;
        char buffer[65536];
        std::size_t headEnd = std::string::npos;
        std::size_t length = 0;
        for (;;) {
            if (headEnd == std::string::npos && (headEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
                const auto at = bytes.find("Content-Length: ");
                length = at < headEnd ? std::stoul(bytes.substr(at + 16)) : 0;
            }
            if (headEnd != std::string::npos && bytes.size() >= headEnd + 4 + length)
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        SeenRequest seen{bytes.substr(0, headEnd), bytes.substr(headEnd + 4, length)};
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(seen);
        }
        const std::string answer = m_handler(seen.body);
        std::string_view rest = answer;
        while (!rest.empty()) {
            const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    Handler m_handler;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::mutex m_mutex;
    std::vector<SeenRequest> m_requests;
    std::thread m_thread;
};

/// HOME pointed into a temporary folder for one test, restored afterwards.
class TemporaryHome {
public:
    TemporaryHome()
    {
        const char *old = std::getenv("HOME");
        m_saved = old ? std::optional<std::string>(old) : std::nullopt;
        home = m_dir.path().toStdString() + "/home";
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
    }
    ~TemporaryHome() { m_saved ? ::setenv("HOME", m_saved->c_str(), 1) : ::unsetenv("HOME"); }

    std::string discoveryFile() const { return home + "/.config/Quillbook/mcp.json"; }

    void writeDiscovery(const std::string &content) const
    {
        std::filesystem::create_directories(home + "/.config/Quillbook");
        std::ofstream(discoveryFile(), std::ios::binary | std::ios::trunc) << content;
    }
    /// An mcp.json naming `port`, published by `pid`: by default this process, which holds the
    /// fake relays' listeners.
    void pointAt(std::uint16_t port, const std::string &token = "tok", long pid = ::getpid()) const
    {
        writeDiscovery("{\"pid\":" + std::to_string(pid) + ",\"port\":" + std::to_string(port) + ",\"token\":\"" +
                       token + "\",\"updatedAt\":0}");
    }

    std::string path() const { return m_dir.path().toStdString(); }

    std::string home;

private:
    QTemporaryDir m_dir;
    std::optional<std::string> m_saved;
};

/// Standard input holding `text`, then its end. A socket pair rather than a pipe: a command
/// that never reads its input must not kill the tests with SIGPIPE.
class InputPipe {
public:
    explicit InputPipe(const std::string &text)
    {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds), 0);
        // Larger inputs than the socket holds are written from a thread.
        m_writer = std::thread([fd = m_fds[1], text] {
            std::string_view rest = text;
            while (!rest.empty()) {
                const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                rest.remove_prefix(static_cast<std::size_t>(n));
            }
            ::close(fd);
        });
    }
    ~InputPipe()
    {
        ::close(m_fds[0]);
        m_writer.join();
    }
    int fd() const { return m_fds[0]; }

private:
    int m_fds[2] = {-1, -1};
    std::thread m_writer;
};

/// What the command line did to the system, and the streams it wrote.
struct FakeSystem {
    std::ostringstream out;
    std::ostringstream err;
    std::vector<std::vector<std::string>> starts; ///< program and arguments of each start
    std::map<std::string, std::string> environment{{"DISPLAY", ":0"}};
    std::optional<std::string> executable = std::string("/opt/quillbook/bin/quillbook");
    std::string startFailure; ///< non-empty: starting fails with this text
    std::function<void()> onStart;
    bool desktopRunning = false; ///< a desktop instance holds its lock

    qb::cli::CliIo io(int in)
    {
        qb::cli::CliIo io;
        io.in = in;
        io.out = &out;
        io.err = &err;
        io.env.times = {100ms, 300ms, 100ms, 10ms, 500ms, 2000ms, 3000ms};
        io.env.executablePath = [this]() -> qb::Result<std::string> {
            if (!executable)
                return qb::fail("No such file or directory (os error 2)");
            return *executable;
        };
        io.env.startDetached = [this](const std::string &program, const std::vector<std::string> &args) -> qb::Result<> {
            std::vector<std::string> call{program};
            call.insert(call.end(), args.begin(), args.end());
            starts.push_back(call);
            if (!startFailure.empty())
                return qb::fail(startFailure);
            if (onStart)
                onStart();
            return {};
        };
        io.env.getenv = [this](const char *name) -> std::optional<std::string> {
            auto it = environment.find(name);
            if (it == environment.end())
                return std::nullopt;
            return it->second;
        };
        io.env.desktopRunning = [this] { return desktopRunning; };
        return io;
    }
};

/// The JSON-RPC answer a page gives to a tool call whose result is `text`.
inline std::string toolResult(const std::string &text, bool isError = false)
{
    return R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":)" + qb::json(text).dump() +
           R"(,"type":"text"}],"isError":)" + (isError ? "true" : "false") + "}}";
}

} // namespace qbtest
