#pragma once

// Runs qb_test_listener (built beside the tests): a process that listens on 127.0.0.1 and is not
// the relay, either as ourselves or, for root, as another user through util-linux's setpriv.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace qbtest {

/// The user that root runs the foreign listener as ("nobody" on Debian).
inline constexpr uid_t kOtherUid = 65534;

class ListenerProcess {
public:
    /// Starts the listener; with `asOtherUser`, as kOtherUid. Fails the test (and answers none)
    /// when it does not come up.
    static std::unique_ptr<ListenerProcess> start(bool asOtherUser)
    {
        auto process = std::unique_ptr<ListenerProcess>(new ListenerProcess);
        if (!process->spawn(asOtherUser))
            return nullptr;
        return process;
    }

    ~ListenerProcess() { finish(); }
    ListenerProcess(const ListenerProcess &) = delete;
    ListenerProcess &operator=(const ListenerProcess &) = delete;

    std::uint16_t port() const { return m_port; }
    pid_t pid() const { return m_pid; }

    /// Ends the listener; the number of bytes its callers sent it.
    unsigned long finish()
    {
        if (m_pid <= 0)
            return m_received;
        ::close(m_in);
        const std::string tail = readLine(5000);
        int status = 0;
        if (tail.empty())
            ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        ::close(m_out);
        m_pid = -1;
        m_received = tail.empty() ? 0 : std::stoul(tail);
        return m_received;
    }

    /// Why a foreign listener cannot be had here, or none. Under CI every tool must be present.
    static std::optional<std::string> whyNoOtherUser()
    {
        if (::geteuid() != 0)
            return "running a listener as another user needs root";
        if (!std::filesystem::exists("/usr/bin/setpriv")) {
            const char *ci = std::getenv("CI");
            if (ci != nullptr && std::string(ci) == "true")
                ADD_FAILURE() << "setpriv (util-linux) is missing";
            return "setpriv (util-linux) is missing";
        }
        return std::nullopt;
    }

private:
    ListenerProcess() = default;

    bool spawn(bool asOtherUser)
    {
        const auto self = std::filesystem::read_symlink("/proc/self/exe");
        std::string program = (self.parent_path() / "qb_test_listener").string();
        if (!std::filesystem::exists(program)) {
            ADD_FAILURE() << "qb_test_listener is not built beside the tests";
            return false;
        }
        std::vector<std::string> args;
        if (asOtherUser) {
            // The build folder may sit where the other user cannot reach (root's home): run a copy.
            const std::string copy = m_dir.path().toStdString() + "/qb_test_listener";
            std::filesystem::copy_file(program, copy);
            ::chmod(m_dir.path().toLocal8Bit().constData(), 0755);
            ::chmod(copy.c_str(), 0755);
            program = copy;
            args = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kOtherUid), "--regid=" + std::to_string(kOtherUid),
                    "--clear-groups", program};
        } else {
            args = {program};
        }
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            m_pid = -1;
            return false;
        }
        const std::string first = readLine(10000);
        if (first.empty()) {
            ADD_FAILURE() << "the listener did not come up";
            return false;
        }
        m_port = static_cast<std::uint16_t>(std::stoul(first));
        return true;
    }

    /// One line of the listener's output without its LF; empty on time-out or end.
    std::string readLine(int limitMs)
    {
        std::string line;
        for (;;) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, limitMs) <= 0)
                return {};
            char c;
            if (::read(m_out, &c, 1) != 1)
                return {};
            if (c == '\n')
                return line;
            line.push_back(c);
        }
    }

    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::uint16_t m_port = 0;
    unsigned long m_received = 0;
};

} // namespace qbtest
