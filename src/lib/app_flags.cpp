/*
 * Defines the process-wide atomic flags for quitting and hiding, with their starting values.
 */
#include "lib/app_flags.h"

namespace qb {

std::atomic<bool> QUIT_REQUESTED{false};
std::atomic<bool> CLOSE_TO_TRAY{true};

} // namespace qb
