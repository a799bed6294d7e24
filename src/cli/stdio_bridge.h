#pragma once

#include "cli/endpoint_client.h"

#include <iosfwd>
#include <string>
#include <string_view>

namespace qb::cli {

/// Where the command line reads and writes; tests pass pipes and string streams.
struct CliIo {
    int in = 0; ///< standard input's descriptor
    std::ostream *out = nullptr;
    std::ostream *err = nullptr;
    ClientEnv env;
};

/// The text and an LF on `out`, flushed; false when either failed.
bool write_stdout_line(std::ostream &out, std::string_view text);

/// For a request line that carries an id (null included), the JSON-RPC error -32000 with
/// `message`, so the client is not left waiting; notifications and lines that are not a JSON
/// object get nothing.
void reply_rpc_error(std::ostream &out, std::string_view line, const std::string &message);

/// The `mcp` subcommand: an MCP server on standard input and output that forwards each line to the
/// running application, one at a time, and writes each answer as one line. The exit code.
int run_stdio_bridge(CliIo &io);

} // namespace qb::cli
