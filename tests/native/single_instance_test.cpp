/*
 * Checks how several starts of the program agree on one running instance, using real sockets and
 * lock files in a temporary folder. The fixture turns a home and a run folder into an address;
 * decideInstance either claims that address, and the claim moves into an InstanceServer, or sends
 * its arguments to the holder. The server works through the Qt event loop of the test's thread
 * while decideInstance blocks, so a start that needs an answer from it runs on another thread.
 * Some tests put a silent, dropping, killed or socketless holder in the server's place.
 */
#include "lib/single_instance.h"
#include "lib/startup.h"
#include "platform/instance_socket.h"

#include "qt_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <barrier>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qb::InstanceDecision;
using qb::SecondStart;
using Role = InstanceDecision::Role;

// lstat looks at the path itself and not through a link. The mask drops the file type and keeps
// permission, set-id and sticky bits; a failed lstat fails the test and gives 0.
mode_t modeOf(const std::string &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

void serveFor(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
}

/// Runs `work` on its own thread while this one serves the event loop, as the running instance's
/// loop would; bounded so that a lost message fails instead of hanging.
void runWhileServing(const std::function<void()> &work, const std::function<bool()> &alsoWaitFor = [] { return true; })
{
    std::atomic<bool> done{false};
    std::thread t([&] {
        work();
        done = true;
    });
    const auto limit = std::chrono::steady_clock::now() + 20s;
    // The end of the work does not by itself say that the server's handler has run, so both are
    // awaited. alsoWaitFor runs on this thread, like that handler, so it may read received without
    // a lock.
    while ((!done || !alsoWaitFor()) && std::chrono::steady_clock::now() < limit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    // Joins even after the limit, so the work needs time limits of its own, and its references
    // stay valid until it ends.
    t.join();
}

// Short waits: no test here depends on them expiring except where it says so.
const qb::InstanceTimes kFast{2000ms, 2000ms, 2000ms};

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qbtest::ensureApp();
        ASSERT_TRUE(tmp.isValid());
        home = tmp.path().toStdString() + "/home";
        runUser = tmp.path().toStdString() + "/run-user"; // empty: the folder under HOME is used
        fs::create_directories(home);
        fs::create_directories(runUser);
        auto a = qb::platform::instanceAddress(home, runUser);
        ASSERT_TRUE(a) << a.error();
        address = a.value();
    }

    QTemporaryDir tmp;
    std::string home;
    std::string runUser;
    qb::platform::InstanceAddress address;
};

TEST_F(InstanceTest, AddressComesFromTheUidAndHomeAlone)
{
    const std::string uid = std::to_string(::geteuid());
    const std::string fallback = home + "/.cache/Quillbook/instance";
    const struct Case {
        const char *name;
        std::function<void(const std::string &root)> prepare;
        bool inRunUser;
    } kCases[] = {
        {"no folder for the uid", [](const std::string &) {}, false},
        {"the user's private folder", [&](const std::string &root) { fs::create_directory(root + "/" + uid); ::chmod((root + "/" + uid).c_str(), 0700); }, true},
        {"a folder others can enter", [&](const std::string &root) { fs::create_directory(root + "/" + uid); ::chmod((root + "/" + uid).c_str(), 0755); }, false},
        {"a link to a private folder", [&](const std::string &root) {
             // The folder behind the link is private itself, so the link is the sole reason to
             // refuse it.
             fs::create_directory(root + "/real");
             ::chmod((root + "/real").c_str(), 0700);
             fs::create_directory_symlink(root + "/real", root + "/" + uid);
         }, false},
    };
    int n = 0;
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string root = tmp.path().toStdString() + "/root" + std::to_string(n++);
        fs::create_directories(root);
        c.prepare(root);
        auto a = qb::platform::instanceAddress(home, root);
        ASSERT_TRUE(a) << a.error();
        EXPECT_EQ(a.value().folder, c.inRunUser ? root + "/" + uid : fallback);
        EXPECT_EQ(modeOf(a.value().folder), 0700u);
        EXPECT_EQ(fs::path(a.value().socketPath).parent_path(), a.value().folder);
        EXPECT_EQ(fs::path(a.value().lockPath).parent_path(), a.value().folder);
    }

    // A loose fallback folder is made private again.
    ::chmod(fallback.c_str(), 0755);
    // The call itself tightens the mode; its result is just checked for success.
    ASSERT_TRUE(qb::platform::instanceAddress(home, runUser));
    EXPECT_EQ(modeOf(fallback), 0700u);

    // The same HOME names the same socket whatever else the environment holds; another HOME,
    // another one.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(tmp.path().toStdString()));
    // address was made in SetUp, before the variable was set here, so equal paths show that its
    // value makes no difference.
    EXPECT_EQ(qb::platform::instanceAddress(home, runUser).value().socketPath, address.socketPath);
    qunsetenv("XDG_RUNTIME_DIR");
    const std::string otherHome = tmp.path().toStdString() + "/other";
    fs::create_directories(otherHome);
    // Both homes use this one uid folder, so their socket paths can differ only in the file name,
    // which therefore has to depend on HOME.
    const std::string uidRoot = tmp.path().toStdString() + "/shared";
    fs::create_directories(uidRoot + "/" + uid);
    ::chmod((uidRoot + "/" + uid).c_str(), 0700);
    EXPECT_NE(qb::platform::instanceAddress(home, uidRoot).value().socketPath,
              qb::platform::instanceAddress(otherHome, uidRoot).value().socketPath);
}

TEST_F(InstanceTest, HandOffReachesTheRunningInstance)
{
    // The second argument is a SecondStart: the arguments and the working folder. This start finds
    // nobody and claims the address.
    InstanceDecision first = qb::decideInstance(address, {{"quillbook"}, "/"}, kFast);
    ASSERT_EQ(first.role, Role::First) << first.diagnostic;
    EXPECT_EQ(modeOf(address.socketPath), 0600u);
    EXPECT_EQ(modeOf(address.lockPath), 0600u);

    std::vector<SecondStart> received;
    // The claim moves into the server, which keeps the address taken while it lives. received is
    // declared before the server and so outlives the handler that writes to it.
    qb::InstanceServer server(std::move(*first.claim), [&](const SecondStart &s) { received.push_back(s); }, 2000ms);
    ASSERT_TRUE(server.start());

    const struct Case {
        const char *name;
        SecondStart start;
        // The first argument after the program name that is no dash option, joined to the start's
        // folder if relative: notes/c.md from /home/u/docs gives /home/u/docs/notes/c.md. An empty
        // argument counts, so d.md after it is not looked at.
        std::optional<std::string> file; ///< in the slot and the "open-file" event
        bool shown;
    } kCases[] = {
        {"absolute path", {{"/usr/bin/quillbook", "/tmp/a.md"}, "/home/u"}, "/tmp/a.md", true},
        {"hidden and a file", {{"quillbook", "--hidden", "/tmp/b.md"}, "/home/u"}, "/tmp/b.md", false},
        {"relative path is the second start's", {{"quillbook", "notes/c.md"}, "/home/u/docs"}, "/home/u/docs/notes/c.md", true},
        {"relative path from the root folder", {{"quillbook", "c.md"}, "/"}, "/c.md", true},
        {"empty argument stays empty", {{"quillbook", "", "d.md"}, "/home/u"}, "", true},
        {"dash options are skipped", {{"quillbook", "--verbose", "e.md"}, "/w"}, "/w/e.md", true},
        {"no arguments: only the window", {{"quillbook"}, "/w"}, std::nullopt, true},
        {"hidden alone: nothing", {{"quillbook", "--hidden"}, "/w"}, std::nullopt, false},
        {"an empty list shows the window", {{}, "/w"}, std::nullopt, true},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        received.clear();
        InstanceDecision second;
        // decideInstance blocks until it is answered, and the answer comes from this thread's
        // event loop; calling it here directly would wait in vain.
        runWhileServing([&] { second = qb::decideInstance(address, c.start, kFast); }, [&] { return !received.empty(); });
        EXPECT_EQ(second.role, Role::HandedOff);
        EXPECT_EQ(second.diagnostic, "") << "the running instance confirms";
        ASSERT_EQ(received.size(), 1u);
        // The message carries the start as it was; the relative path is resolved later, by
        // on_second_instance.
        EXPECT_EQ(received[0], c.start);

        // A known value shows whether the slot is written: starts without a file must leave
        // "earlier" in place.
        qb::StartupFileSlot::instance().set(std::string("earlier"));
        std::vector<std::pair<std::string, qb::json>> events;
        bool shown = false;
        qb::on_second_instance(
            received[0],
            [&](const std::string &name, const qb::json &payload) {
                events.emplace_back(name, payload);
                return true;
            },
            [&] { shown = true; });
        EXPECT_EQ(shown, c.shown);
        if (c.file) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].first, "open-file");
            EXPECT_EQ(events[0].second, qb::json(*c.file));
            EXPECT_EQ(qb::StartupFileSlot::instance().take(), c.file);
        } else {
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(qb::StartupFileSlot::instance().take(), std::optional<std::string>("earlier"));
        }
    }
    // The slot is shared by the whole process, so it is cleared for the tests that follow.
    qb::StartupFileSlot::instance().set(std::nullopt);
}

TEST_F(InstanceTest, SimultaneousStartsLeaveOneInstance)
{
    constexpr int kStarts = 6;
    std::vector<InstanceDecision> decisions(kStarts);
    // Holds the threads back until all six are there, so the starts really compete for the claim.
    std::barrier gate(kStarts);
    std::mutex mutex;
    std::optional<qb::platform::InstanceClaim> claim;
    std::atomic<int> finished{0};
    const qb::InstanceTimes times{2000ms, 5000ms, 2000ms};
    std::vector<std::thread> threads;
    for (int i = 0; i < kStarts; ++i)
        threads.emplace_back([&, i] {
            gate.arrive_and_wait();
            InstanceDecision d = qb::decideInstance(address, {{"quillbook", "f" + std::to_string(i) + ".md"}, "/w"}, times);
            {
                // Guards claim, which the main thread polls. The claim is taken out before d is
                // moved into the list, so decisions keeps the role but no usable claim.
                std::lock_guard lock(mutex);
                if (d.role == Role::First)
                    claim = std::move(d.claim);
                decisions[i] = std::move(d);
            }
            ++finished;
        });

    // The instance serves only once a start has claimed it; the others' messages wait in its
    // socket meanwhile, as they do while a real instance is still starting.
    std::unique_ptr<qb::InstanceServer> server;
    std::vector<SecondStart> received;
    const auto limit = std::chrono::steady_clock::now() + 20s;
    // Six starts give one claim and five messages; the loop needs all six threads finished and all
    // five messages in.
    while ((finished < kStarts || received.size() < kStarts - 1) && std::chrono::steady_clock::now() < limit) {
        if (!server) {
            std::lock_guard lock(mutex);
            if (claim) {
                // Built on this thread and not by the winning start, because the server is driven
                // by the event loop served here.
                server = std::make_unique<qb::InstanceServer>(std::move(*claim), [&](const SecondStart &s) { received.push_back(s); }, 2000ms);
                ASSERT_TRUE(server->start());
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    for (auto &t : threads)
        t.join();

    int firsts = 0;
    for (const auto &d : decisions) {
        if (d.role == Role::First)
            ++firsts;
        else
            EXPECT_EQ(d.role, Role::HandedOff) << d.diagnostic;
    }
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(received.size(), static_cast<size_t>(kStarts - 1)) << "no hand-off is lost";
}

TEST_F(InstanceTest, ADroppedHandOffIsSentAgainUntilTheDeadline)
{
    InstanceDecision first = qb::decideInstance(address, {{"quillbook"}, "/"}, kFast);
    ASSERT_EQ(first.role, Role::First);
    std::vector<SecondStart> received;
    // Idle connections are dropped after 300 ms, well inside the start's 3 s.
    qb::InstanceServer server(std::move(*first.claim), [&](const SecondStart &s) { received.push_back(s); }, 300ms);
    ASSERT_TRUE(server.start());

    // Eight starts that never finish their message take every slot the instance has.
    std::vector<qb::platform::UniqueFd> idle;
    for (int i = 0; i < 8; ++i) {
        auto connection = qb::platform::connectInstance(address.socketPath);
        ASSERT_TRUE(connection && connection.value());
        // Kept open on this side, so it is the server that has to end the connection.
        idle.push_back(std::move(*connection.value()));
    }
    // Lets the server accept the eight before the late start knocks. The 50 ms spent here come off
    // their 300 ms, which is why the check below asks for 250 ms and not 300.
    serveFor(50ms);

    InstanceDecision late;
    const auto began = std::chrono::steady_clock::now();
    runWhileServing([&] { late = qb::decideInstance(address, {{"quillbook", "/tmp/late.md"}, "/w"}, {3000ms, 2000ms, 2000ms}); },
                    [&] { return !received.empty(); });
    EXPECT_EQ(late.role, Role::HandedOff) << late.diagnostic;
    ASSERT_EQ(received.size(), 1u) << "the file reaches the instance";
    EXPECT_EQ(received[0].args.back(), "/tmp/late.md");
    EXPECT_GE(std::chrono::steady_clock::now() - began, 250ms) << "it got in only once the idle ones were dropped";
}

/// A stand-in for a running instance on the claim's socket: it takes each connection and then
/// drops it, or keeps it without a word.
class KnockedInstance {
public:
    enum class Manner { Drop, Ignore };
    KnockedInstance(qb::platform::InstanceClaim claim, Manner manner) : m_claim(std::move(claim))
    {
        m_thread = std::thread([this, manner] {
            while (!m_stop) {
                pollfd p{m_claim.listener.get(), POLLIN, 0};
                // The wait of 10 ms bounds how late m_stop is noticed; timeouts and errors both
                // lead back to the check of it.
                if (::poll(&p, 1, 10) <= 0)
                    continue;
                const int fd = ::accept(m_claim.listener.get(), nullptr, nullptr);
                if (fd < 0)
                    continue;
                ++accepted;
                // A close tells the start that its message was not taken. A kept descriptor leaves
                // it waiting for an answer until its own time runs out.
                if (manner == Manner::Drop)
                    ::close(fd);
                else
                    m_kept.emplace_back(fd);
            }
        });
    }
    ~KnockedInstance()
    {
        // The thread has to end before the members it uses are destroyed, above all the listener
        // in m_claim.
        m_stop = true;
        m_thread.join();
    }
    std::atomic<int> accepted{0};

private:
    qb::platform::InstanceClaim m_claim;
    std::atomic<bool> m_stop{false};
    // Holds the ignored connections open; a closed one would look dropped.
    std::vector<qb::platform::UniqueFd> m_kept;
    std::thread m_thread;
};

TEST_F(InstanceTest, AHandOffTheInstanceNeverTakesFails)
{
    const struct Case {
        const char *name;
        KnockedInstance::Manner manner;
        const char *diagnostic;
        bool sentAgain; ///< dropped messages go again; one that may still be read never does
    } kCases[] = {
        {"every connection dropped", KnockedInstance::Manner::Drop, qb::kHandOffNotTaken, true},
        {"no answer in time", KnockedInstance::Manner::Ignore, qb::kHandOffNoAnswer, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // The instance of the case before is destroyed with its loop turn, which frees the address
        // for this claim.
        InstanceDecision first = qb::decideInstance(address, {{"quillbook"}, "/"}, kFast);
        ASSERT_EQ(first.role, Role::First);
        KnockedInstance instance(std::move(*first.claim), c.manner);
        const auto began = std::chrono::steady_clock::now();
        // The first time is the deadline up to which dropped messages are sent again; the check
        // below measures it.
        InstanceDecision second = qb::decideInstance(address, {{"quillbook", "a.md"}, "/w"}, {300ms, 100ms, 2000ms});
        EXPECT_EQ(second.role, Role::Unconfirmed);
        EXPECT_EQ(second.diagnostic, c.diagnostic);
        EXPECT_FALSE(second.claim);
        if (c.sentAgain) {
            EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms) << "retried until the deadline";
            EXPECT_GT(instance.accepted.load(), 1);
        } else {
            EXPECT_EQ(instance.accepted.load(), 1);
        }
    }
}

TEST_F(InstanceTest, AStartThatMayNotClaimOnlyHandsOver)
{
    // No instance runs yet. Under the default rule this start would become First; under
    // HandOverOnly it must leave the address unclaimed, and the next start shows that it did.
    InstanceDecision alone = qb::decideInstance(address, {{"quillbook", "a.md"}, "/w"}, kFast, qb::ClaimRule::HandOverOnly);
    EXPECT_EQ(alone.role, Role::NoInstance);
    EXPECT_FALSE(fs::exists(address.socketPath)) << "no socket is left behind";

    InstanceDecision first = qb::decideInstance(address, {{"quillbook"}, "/"}, kFast);
    ASSERT_EQ(first.role, Role::First);
    std::vector<SecondStart> received;
    qb::InstanceServer server(std::move(*first.claim), [&](const SecondStart &s) { received.push_back(s); }, 2000ms);
    ASSERT_TRUE(server.start());
    InstanceDecision handed;
    runWhileServing([&] { handed = qb::decideInstance(address, {{"quillbook", "b.md"}, "/w"}, kFast, qb::ClaimRule::HandOverOnly); },
                    [&] { return !received.empty(); });
    EXPECT_EQ(handed.role, Role::HandedOff) << handed.diagnostic;
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].args.back(), "b.md");
}

TEST_F(InstanceTest, KilledInstanceIsTakenOver)
{
    // A forked child (the default death-test style) shares this test's address; it claims the instance and is killed holding it: its socket file stays behind.
    EXPECT_EXIT(
        {
            InstanceDecision d = qb::decideInstance(address, {{"quillbook"}, "/"}, kFast);
            if (d.role != Role::First)
                std::_Exit(2);
            ::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // SIGKILL leaves no chance to clean up. The lock goes with the process but the socket file
    // stays, so a file at this path does not prove that an instance runs.
    ASSERT_TRUE(fs::is_socket(address.socketPath)) << "the killed instance's socket is left";

    InstanceDecision next = qb::decideInstance(address, {{"quillbook"}, "/"}, kFast);
    ASSERT_EQ(next.role, Role::First) << next.diagnostic;
    std::vector<SecondStart> received;
    qb::InstanceServer server(std::move(*next.claim), [&](const SecondStart &s) { received.push_back(s); }, 2000ms);
    ASSERT_TRUE(server.start());
    InstanceDecision later;
    // A new claim is not enough: this checks that later starts reach the new owner at the old
    // path.
    runWhileServing([&] { later = qb::decideInstance(address, {{"quillbook", "x.md"}, "/w"}, kFast); },
                    [&] { return !received.empty(); });
    EXPECT_EQ(later.role, Role::HandedOff);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(InstanceTest, MalformedMessagesAreDroppedAndTheServerGoesOn)
{
    InstanceDecision first = qb::decideInstance(address, {{"quillbook"}, "/"}, kFast);
    ASSERT_EQ(first.role, Role::First);
    std::vector<SecondStart> received;
    qb::InstanceServer server(std::move(*first.claim), [&](const SecondStart &s) { received.push_back(s); }, 2000ms);
    ASSERT_TRUE(server.start());

    std::string huge = "QBH1";
    // The explicit length of 4 is needed, since the literal holds zero bytes and a plain C string
    // would stop at the first.
    huge += std::string("\x00\x10\x00\x00", 4); // announces 1 MiB
    huge += std::string(200000, 'a');
    const struct Case {
        const char *name;
        std::string bytes;
    } kCases[] = {
        {"not a message", "hello, instance\n"},
        {"over the size cap", huge},
        {"a byte past the end", *qb::encodeHandoff({{"quillbook", "a.md"}, "/w"}) + "!"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of what is expected, so a worker that stops early at its ASSERT
        // can't pass by chance.
        auto answer = qb::platform::HandOffAnswer::Confirmed;
        runWhileServing([&] {
            auto connection = qb::platform::connectInstance(address.socketPath);
            ASSERT_TRUE(connection && connection.value());
            answer = qb::platform::sendToInstance(std::move(*connection.value()), c.bytes, 2000ms);
        });
        // The connection is dropped, whether or not the write got through.
        EXPECT_EQ(answer, qb::platform::HandOffAnswer::NotTaken);
        EXPECT_TRUE(received.empty());
    }

    // The same server as above: three bad messages must not keep a good one out.
    InstanceDecision good;
    runWhileServing([&] { good = qb::decideInstance(address, {{"quillbook", "ok.md"}, "/w"}, kFast); },
                    [&] { return !received.empty(); });
    EXPECT_EQ(good.role, Role::HandedOff);
    EXPECT_EQ(good.diagnostic, "");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].args.back(), "ok.md");
}

TEST_F(InstanceTest, AnInstanceThatNeverListensLetsTheStartRunAlone)
{
    // Holding the lock without a socket is what a hung or broken instance looks like.
    InstanceDecision first = qb::decideInstance(address, {{"quillbook"}, "/"}, kFast);
    ASSERT_EQ(first.role, Role::First);
    // Closes the listening socket while first.claim goes on holding the lock. The start below thus
    // can neither claim nor connect.
    first.claim->listener = qb::platform::UniqueFd();
    ::unlink(address.socketPath.c_str());
    InstanceDecision second = qb::decideInstance(address, {{"quillbook"}, "/"}, {30ms, 30ms, 30ms});
    // Alone is not First: the start goes on although another holds the lock, and says why in the
    // diagnostic.
    EXPECT_EQ(second.role, Role::Alone);
    EXPECT_FALSE(second.diagnostic.empty());
}

} // namespace
