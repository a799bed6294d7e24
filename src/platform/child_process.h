#pragma once

#include "lib/result.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class QObject;

namespace qb::platform {

/// How a watched program ended, or that it was still running when the wait ran out.
struct ChildOutcome {
    enum class Kind {
        Exited,       ///< `code` is its exit status
        Signalled,    ///< `code` is the signal that ended it
        StillRunning, ///< the bound passed first; the program goes on
        Unknown,      ///< it ended, but its status was taken by someone else
    };
    Kind kind = Kind::Unknown;
    int code = 0;
};

/// Starts `program` (a full path) with `args`, no shell in between, standard input and output on
/// /dev/null, in a session of its own with every signal at its default, and reports how it ends.
/// `done` runs once on the event loop of `context`'s thread: when the program ends, or with
/// StillRunning once `bound` has passed. Nothing blocks on the program, and nothing ends it:
/// one still running after the bound is reaped whenever it finishes, also after this process
/// has stopped caring. Fails at once (without calling `done`) with the system's text when the
/// program cannot be started.
Result<> startWatched(const QString &program, const QStringList &args, std::chrono::milliseconds bound,
                      QObject *context, std::function<void(ChildOutcome)> done);

} // namespace qb::platform
