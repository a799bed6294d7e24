#pragma once

#include <functional>

class QObject;

namespace qb::platform {

/// Runs `onSignal` on the GUI thread, once for each signal, when the session asks the process to
/// end (SIGTERM, SIGINT, SIGHUP), so the program can quit as it does from its own menu. Also
/// ignores SIGPIPE: a peer that hangs up must never end the program.
void handleTerminationSignals(QObject *context, std::function<void()> onSignal);

} // namespace qb::platform
