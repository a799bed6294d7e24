#pragma once

#include "lib/result.h"

#include <string>
#include <vector>

namespace qb::cli {

/// Starts `program` with `args` in a session of its own, its standard streams on /dev/null and no
/// other descriptor of ours, and does not wait for it. The start is done in two forks so that
/// the program is never our child: a long-lived bridge leaves no zombie behind when it exits.
/// Fails with the system's text when the program could not be executed.
Result<> startDetached(const std::string &program, const std::vector<std::string> &args);

} // namespace qb::cli
