#pragma once

#include <atomic>

namespace qb {

/// Set once the application is quitting, never cleared: no close request is turned into hiding
/// any more. Set by `close_app`, by a quit request that cannot reach the page, by the quit
/// fallback and by a second termination signal.
extern std::atomic<bool> QUIT_REQUESTED;

/// Whether closing the main window hides it instead; the page sends its preference at start.
extern std::atomic<bool> CLOSE_TO_TRAY;

} // namespace qb
