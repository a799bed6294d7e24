#include "cli/process.h"

#include "platform/os_error.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qb::cli {

namespace {

/// Only async-signal-safe calls between fork and exec: the caller may have other threads.
[[noreturn]] void reportAndExit(int pipeFd, int error)
{
    [[maybe_unused]] const ssize_t n = ::write(pipeFd, &error, sizeof error);
    ::_exit(127);
}

} // namespace

Result<> startDetached(const std::string &program, const std::vector<std::string> &args, const DetachedStart &how)
{
    std::vector<std::string> store;
    store.reserve(args.size() + 1);
    store.push_back(program);
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &arg : store)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Everything the child uses is built before the fork: after it, only async-signal-safe calls.
    std::vector<char *> envp;
    if (how.environment) {
        for (const std::string &entry : *how.environment)
            envp.push_back(const_cast<char *>(entry.c_str()));
        envp.push_back(nullptr);
    }
    const char *workingDir = how.workingDir ? how.workingDir->c_str() : nullptr;
    sigset_t noSignals;
    sigemptyset(&noSignals);

    // The exec's errno comes back through this pipe; a successful exec closes it unwritten.
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0)
        return fail(platform::lastOsErrorText());
    const pid_t child = ::fork();
    if (child < 0) {
        const std::string error = platform::lastOsErrorText();
        ::close(status[0]);
        ::close(status[1]);
        return fail(error);
    }
    if (child == 0) {
        ::close(status[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0)
            reportAndExit(status[1], errno);
        if (grandchild > 0)
            ::_exit(0);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull < 0)
            reportAndExit(status[1], errno);
        for (int fd = 0; fd <= 2; ++fd)
            if (::dup2(devNull, fd) < 0)
                reportAndExit(status[1], errno);
        if (devNull > 2)
            ::close(devNull);
        // An MCP client's other pipes must not stay open in a process that outlives the bridge.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        // Ignored and blocked signals would be inherited across the exec.
        ::signal(SIGPIPE, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        if (workingDir && ::chdir(workingDir) != 0)
            reportAndExit(status[1], errno);
        if (how.environment)
            ::execve(argv[0], argv.data(), envp.data());
        else
            ::execv(argv[0], argv.data());
        reportAndExit(status[1], errno);
    }
    ::close(status[1]);
    int waitStatus = 0;
    while (::waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    while ((n = ::read(status[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(status[0]);
    if (n == static_cast<ssize_t>(sizeof error))
        return fail(platform::osErrorText(error));
    return {};
}

} // namespace qb::cli
