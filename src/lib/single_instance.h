#pragma once

#include "lib/event_hub.h"
#include "lib/handoff.h"
#include "lib/result.h"
#include "platform/instance_socket.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace qb {

struct InstanceTimes {
    /// How long a second start keeps trying to reach an instance that holds the lock but does not
    /// listen (it is just starting, or ending), or that drops the connection unanswered (too
    /// many starts at once).
    std::chrono::milliseconds answerWithin{3000};
    /// How long a second start waits for the running instance to confirm the hand-off; the
    /// running instance confirms once its event loop runs, which can take a while at its start.
    std::chrono::milliseconds confirmWithin{5000};
    /// How long the running instance gives a connection to deliver its whole message.
    std::chrono::milliseconds readWithin{2000};
};

/// The single-instance guard's decision, taken before any GUI object exists.
struct InstanceDecision {
    enum class Role {
        First,       ///< this process is the instance: keep `claim` for its life
        HandedOff,   ///< the running instance has the arguments: exit with 0
        Alone,       ///< no instance could be reached or claimed: run unguarded
        Unconfirmed, ///< an instance runs but did not confirm the hand-off: exit non-zero
        NoInstance,  ///< none runs, and this start was not to become one
    };
    Role role = Role::Alone;
    std::optional<platform::InstanceClaim> claim;
    /// Why the process runs alone, or why the hand-off failed.
    std::string diagnostic;
};

/// Whether a start that finds no running instance becomes it. A start that cannot show a window
/// only hands over: claiming would leave a socket behind that nobody answers.
enum class ClaimRule { MayClaim, HandOverOnly };

/// Claims the instance at `address`, or hands `start` to the process that holds it.
InstanceDecision decideInstance(const platform::InstanceAddress &address, const SecondStart &start,
                                const InstanceTimes &times = {}, ClaimRule rule = ClaimRule::MayClaim);

/// decideInstance at this user's and this HOME's address.
InstanceDecision guardSingleInstance(const SecondStart &start, const InstanceTimes &times = {},
                                     ClaimRule rule = ClaimRule::MayClaim);

/// The diagnostics of a failed hand-off.
inline constexpr char kHandOffNotTaken[] = "the running instance did not take the hand-off; nothing was opened";
inline constexpr char kHandOffNoAnswer[] =
    "the running instance did not confirm the hand-off in time; it may still open the file later";

/// The running instance's end: takes the second starts' messages on the event loop's thread.
/// Connections of other users, beyond a few at a time, too slow, or with a malformed message are
/// dropped without an answer.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const SecondStart &)>;

    InstanceServer(platform::InstanceClaim claim, Handler handler,
                   std::chrono::milliseconds readWithin = InstanceTimes{}.readWithin, QObject *parent = nullptr);
    ~InstanceServer() override;

    /// Starts taking connections; needs the application object.
    Result<> start();

private:
    void takeConnections();
    void take(QLocalSocket *socket);

    platform::InstanceClaim m_claim;
    QLocalServer *m_server = nullptr; ///< deleted before the lock is released
    Handler m_handler;
    std::chrono::milliseconds m_readWithin;
    int m_open = 0; ///< connections being read
};

/// `path` as the running instance should open it: a relative one is taken against the second
/// start's working directory, since the running instance's own is unrelated to it.
std::string resolveHandedPath(const std::string &path, const std::string &cwd);

/// The running instance's answer to a second start: the file it names goes to the startup slot
/// and, as "open-file", to the pages; a path whose bytes are not UTF-8 goes as its refusal
/// ({"refused": text}). The main window comes to the front unless "--hidden" is among the
/// arguments.
void on_second_instance(const SecondStart &start, const EmitEvent &emitEvent, const std::function<void()> &showMainWindow);

} // namespace qb
