#include "platform/child_process.h"

#include "platform/os_error.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace qb::platform {

namespace {

// Without a process descriptor (kernels before 5.3) the child is polled instead.
constexpr std::chrono::milliseconds kPollWhileWaited{50};
constexpr std::chrono::milliseconds kPollAfterBound{1000};

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

/// Watches one started child until it ends, then reaps it and deletes itself. Owned by the
/// application object, so a child that outlives every caller is still reaped.
class ChildWatch : public QObject {
public:
    ChildWatch(pid_t pid, std::chrono::milliseconds bound, QObject *context, std::function<void(ChildOutcome)> done)
        : QObject(QCoreApplication::instance()), m_pid(pid), m_context(context), m_done(std::move(done))
    {
        m_pidFd = openPidFd(pid);
        if (m_pidFd >= 0) {
            // Readable once the child has ended, also when that happened before it was opened.
            auto *notifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this] { reap(); });
        } else {
            m_poll.setInterval(kPollWhileWaited);
            connect(&m_poll, &QTimer::timeout, this, [this] { reap(); });
            m_poll.start();
        }
        m_bound.setSingleShot(true);
        connect(&m_bound, &QTimer::timeout, this, [this] {
            report({ChildOutcome::Kind::StillRunning, 0});
            m_poll.setInterval(kPollAfterBound);
        });
        m_bound.start(bound);
    }

    ~ChildWatch() override
    {
        if (m_pidFd >= 0)
            ::close(m_pidFd);
    }

private:
    void reap()
    {
        if (m_ended)
            return;
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == 0 || (r < 0 && errno == EINTR))
            return;
        m_ended = true;
        if (r < 0)
            report({ChildOutcome::Kind::Unknown, 0});
        else if (WIFEXITED(status))
            report({ChildOutcome::Kind::Exited, WEXITSTATUS(status)});
        else
            report({ChildOutcome::Kind::Signalled, WIFSIGNALED(status) ? WTERMSIG(status) : 0});
        deleteLater();
    }

    void report(ChildOutcome outcome)
    {
        m_bound.stop();
        if (!m_done)
            return;
        auto done = std::move(m_done);
        m_done = nullptr;
        if (m_context)
            done(outcome);
    }

    pid_t m_pid;
    int m_pidFd = -1;
    QPointer<QObject> m_context;        ///< the caller; no report once it is gone
    std::function<void(ChildOutcome)> m_done; ///< empty once reported
    QTimer m_poll;                      ///< only without a process descriptor
    QTimer m_bound;
    bool m_ended = false;
};

/// posix_spawn's attributes and file actions, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup()
    {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
};

} // namespace

Result<> startWatched(const QString &program, const QStringList &args, std::chrono::milliseconds bound,
                      QObject *context, std::function<void(ChildOutcome)> done)
{
    const std::string path = program.toStdString();
    std::vector<std::string> storage{path};
    for (const QString &arg : args)
        storage.push_back(arg.toStdString());
    std::vector<char *> argv;
    for (std::string &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    // This process ignores SIGPIPE and the GUI threads block signals; the child must not inherit
    // either. Its own session keeps a terminal's Ctrl+C or hang-up meant for us away from it.
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    if (error != 0)
        return fail(osErrorText(error));
    new ChildWatch(pid, bound, context, std::move(done));
    return {};
}

} // namespace qb::platform
