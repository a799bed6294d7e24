#pragma once

#include "lib/json.h"
#include "lib/result.h"
#include "mcp_server/discovery.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qb::cli {

using mcp::Endpoint;
using std::chrono::milliseconds;

/// The client's time limits; parameters so that tests run in milliseconds.
struct ClientTimes {
    milliseconds firstProbe{600};   ///< is the application already up?
    milliseconds startWait{8000};   ///< for a started application's endpoint
    milliseconds probeConnect{300}; ///< one probing connection
    milliseconds probePause{200};   ///< between probes
    milliseconds postConnect{2000};
    milliseconds send{10000};
    /// Longer than the relay's wait for the page, so a silent page comes back as its 504.
    milliseconds receive{65000};
};

/// What the client needs from the system besides sockets; tests replace it.
struct ClientEnv {
    ClientTimes times;
    std::function<Result<std::string>()> executablePath;
    /// Starts `program` with `args`, detached, standard streams on /dev/null.
    std::function<Result<>(const std::string &program, const std::vector<std::string> &args)> startDetached;
    std::function<std::optional<std::string>(const char *name)> getenv;
    /// Whether a desktop instance runs for this user and HOME (it takes a start's hand-off even
    /// where no display is named).
    std::function<bool()> desktopRunning;
};

/// Whether `env` names a display that a started application could show its window on.
bool displayNamed(const ClientEnv &env);

/// The running executable, the real spawner, the process environment and the instance lock.
ClientEnv systemClientEnv();

namespace post_error {
/// The request never reached the application: retrying is safe.
struct ConnectFailed {
    std::string text;
};
/// Sending or receiving failed after connecting, or the answer was cut short: it may have run.
struct Transport {
    std::string text;
};
/// The relay answered with a status other than 200, 202 or 204 (0: no number in its status line).
struct HttpStatus {
    std::uint16_t status = 0;
    std::string body;
};
} // namespace post_error

using PostError = std::variant<post_error::ConnectFailed, post_error::Transport, post_error::HttpStatus>;
/// The answer's body, or why there is none.
using PostOutcome = std::variant<std::string, PostError>;

/// The endpoint from the discovery file, read afresh on every call.
Result<Endpoint> read_endpoint();

/// Whether the endpoint's port is served by the application that published it: every listener
/// that takes connections to 127.0.0.1 there belongs to this user and sits in the process that the
/// file names. A stale file whose port another user's program, or another program of ours, holds
/// counts as no endpoint at all. The process's descriptors are searched once per listener.
bool isPublishedRelay(const Endpoint &endpoint);

/// True when the endpoint took a connection within `limit` and is the published relay; the file is read again on every try,
/// so a relay that moved to another port is found.
bool wait_for_endpoint(milliseconds limit, const ClientTimes &times);

/// Makes sure the application runs with its endpoint up, starting it when it does not.
Result<> ensure_app_running(const ClientEnv &env);

/// One POST of `body` to the endpoint, on a connection of its own.
PostOutcome post_mcp(std::string_view body, const ClientTimes &times);

std::string describe_post_error(const PostError &error);

/// A JSON-RPC tools/call of `name` with `arguments`, posted.
PostOutcome call_tool(const std::string &name, const json &arguments, const ClientTimes &times);

/// The first text item of a successful tool result; none for errors and other shapes.
std::optional<std::string> tool_result_text(std::string_view body);

/// The offset of the first CR LF CR LF.
std::optional<std::size_t> find_header_end(std::string_view bytes);

/// The second white-space-separated word of `line`.
std::optional<std::string_view> status_token(std::string_view line);

/// A TCP connection to 127.0.0.1:`port` within `limit`: the socket, or the system's text.
Result<int> connectLoopback(std::uint16_t port, milliseconds limit);

} // namespace qb::cli
