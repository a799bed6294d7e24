#pragma once

#include "cli/stdio_bridge.h"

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

/// cli_main with its streams and system services given: what the tests call.
CliOutcome run_cli(const std::vector<std::string> &args, CliIo &io);

/// The usage text written by `help`.
std::string helpText();

/// The "$schema" of OpenCode's configuration file.
inline constexpr char kOpencodeSchema[] = "https://opencode.ai/config.json";

} // namespace qb::cli
