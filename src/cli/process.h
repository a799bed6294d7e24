#pragma once

#include "lib/result.h"

#include <optional>
#include <string>
#include <vector>

namespace qb::cli {

/// How `startDetached` sets the program up besides its arguments.
struct DetachedStart {
    /// The folder it starts in; unset: ours.
    std::optional<std::string> workingDir;
    /// Its whole environment as NAME=value entries; unset: ours.
    std::optional<std::vector<std::string>> environment;
};

/// Starts `program` with `args` in a session of its own, its standard streams on /dev/null and no
/// other descriptor of ours, and does not wait for it. The start is done in two forks so that
/// the program is never our child: a long-lived bridge leaves no zombie behind when it exits.
/// `program` is a path (no search in PATH) and becomes the program's argv[0]; no shell is
/// involved. Every signal starts at its default and unblocked. Fails with the system's text when
/// the working folder cannot be entered or the program could not be executed.
Result<> startDetached(const std::string &program, const std::vector<std::string> &args, const DetachedStart &how = {});

} // namespace qb::cli
