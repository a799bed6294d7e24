#pragma once

#include <functional>

class QObject;

namespace qb::platform {

/// Runs `onSignal` on the GUI thread when the session asks the process to end (SIGTERM, SIGINT,
/// SIGHUP), so the event loop ends normally and the web profile is written out. Also ignores
/// SIGPIPE: a peer that hangs up must never end the program.
void handleTerminationSignals(QObject *context, std::function<void()> onSignal);

} // namespace qb::platform
