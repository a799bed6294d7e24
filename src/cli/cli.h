#pragma once

#include <string>
#include <vector>

namespace qb::cli {

struct CliOutcome {
    bool handled = false;
    int exitCode = 0;
};

/// The command-line front end. Runs before any GUI object exists, so every subcommand works
/// without a display and beside a running desktop instance.
CliOutcome cli_main(const std::vector<std::string> &args);

/// The usage text written by `help`.
std::string helpText();

} // namespace qb::cli
