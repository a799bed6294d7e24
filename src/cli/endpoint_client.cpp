/*
 * Talks to the running application over loopback HTTP. post_mcp reads port and token from the
 * discovery file, connects, checks that the listener is the published relay, sends one request and
 * sorts the answer into a body or a PostError. call_tool wraps a tool call in JSON-RPC for it, and
 * tool_result_text unpacks the answer. ensure_app_running probes the same endpoint and starts the
 * application when it does not come up. The discovery file is read afresh for each probe and post;
 * what stays between calls is the last listener that isPublishedRelay confirmed.
 */
#include "cli/endpoint_client.h"

#include "cli/process.h"
#include "cli/texts.h"
#include "lib/text.h"
#include "platform/desktop.h"
#include "platform/display.h"
#include "platform/instance_socket.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/socket_owner.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qb::cli {

namespace {

using Clock = std::chrono::steady_clock;
using platform::lastOsErrorText;
using platform::osErrorText;
using platform::UniqueFd;

Result<std::string> readWholeFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(lastOsErrorText());
    // Taking ownership after the check means that a valid descriptor is held, and it is closed on
    // every return below.
    const UniqueFd closer(fd);
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that arrives before any byte was read is no failure; the read is simply
        // repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(lastOsErrorText());
        if (n == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

Result<> setTimeout(int fd, int option, milliseconds limit)
{
    // The limit is split because tv_usec must stay below one million: 65000 ms gives 65 s and 0
    // µs, 300 ms gives 0 s and 300000 µs. A limit of 0 would switch the time-out off, since the
    // kernel reads a zero timeval that way.
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
    if (::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0)
        return fail(lastOsErrorText());
    return {};
}

/// A socket time-out reads as "try again"; what the user needs to hear is that it timed out.
std::string socketErrorText(int error)
{
    return osErrorText(error == EAGAIN || error == EWOULDBLOCK ? ETIMEDOUT : error);
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    // A passed deadline must become 0, as poll takes a negative time-out as waiting forever. The
    // upper bound of 1 << 30 ms, about 12 days, keeps the cast within int.
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

/// Sends `bytes`, or stops early when an answer arrives first: the relay refuses a request it will
/// not take (too large, wrong path) as soon as it has read the head, then stops reading. A client
/// that only sent would meet a reset and report a broken connection instead of that answer.
/// `limit` bounds each wait for the socket.
Result<> sendUnlessAnswered(int fd, std::string_view bytes, milliseconds limit)
{
    while (!bytes.empty()) {
        pollfd p{fd, POLLIN | POLLOUT, 0};
        // The deadline is renewed for each chunk, so a large body may take longer than `limit` in
        // total as long as the socket keeps accepting bytes. The inner loop recomputes the rest,
        // so signals do not stretch a single wait.
        const auto deadline = Clock::now() + limit;
        int ready;
        do {
            ready = ::poll(&p, 1, remainingMs(deadline));
        } while (ready < 0 && errno == EINTR);
        if (ready < 0)
            return fail(socketErrorText(errno));
        if (ready == 0)
            return fail(socketErrorText(ETIMEDOUT));
        // This is tested before writability, because both can be reported at once and the answer
        // takes precedence. Success here means "go on and read", not that everything was sent; a
        // hang-up or error is left for receiveAll to find.
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            return {};
        // Writable means room for some bytes, not for all of them. MSG_DONTWAIT keeps the blocking
        // socket from waiting for the rest outside the poll's limit, and MSG_NOSIGNAL turns a
        // closed peer into EPIPE instead of a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        // A relay that answered and closed: its answer may still be waiting to be read.
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
            return {};
        if (n < 0)
            return fail(socketErrorText(errno));
        if (n == 0)
            return fail("failed to write whole buffer");
        // A partial send keeps the remainder for the next round: after 60 of 100 bytes, 40 are
        // left.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Reads until the peer closes, which works because post_mcp asks for "Connection: close". The
// socket's receive time-out bounds each recv, not the whole answer, and on an error the bytes
// gathered so far are dropped.
Result<std::string> receiveAll(int fd)
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(socketErrorText(errno));
        if (n == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::uint16_t> parseStatus(std::string_view token)
{
    // One leading plus sign is accepted, so "+200" reads as 200; a lone "+" is empty afterwards
    // and is refused.
    if (token.starts_with('+'))
        token.remove_prefix(1);
    // Five digits reach at most 99999, so the sum below cannot overflow, and the later test
    // against 65535 makes the narrowing exact.
    if (token.empty() || token.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

ClientEnv systemClientEnv()
{
    // env.times keeps the defaults from ClientTimes.
    ClientEnv env;
    env.executablePath = [] { return platform::makeDesktop()->executablePath(); };
    env.startDetached = [](const std::string &program, const std::vector<std::string> &args) {
        return startDetached(program, args);
    };
    env.getenv = [](const char *name) -> std::optional<std::string> {
        const char *value = std::getenv(name);
        if (value == nullptr)
            return std::nullopt;
        // The value is copied, since the pointer from getenv may stop being valid when the
        // environment changes.
        return std::string(value);
    };
    env.desktopRunning = [] {
        auto address = platform::instanceAddress(platform::homeDir().toStdString());
        if (!address)
            return false;
        auto held = platform::instanceLockHeld(address.value());
        // A lock that cannot be examined counts as no running instance, just like a missing
        // address.
        return held && held.value();
    };
    return env;
}

bool displayNamed(const ClientEnv &env) { return platform::environmentNamesDisplay(env.getenv); }

Result<int> connectLoopback(std::uint16_t port, milliseconds limit)
{
    // The socket starts non-blocking so that connect returns at once with EINPROGRESS and the poll
    // below can enforce `limit`. A blocking connect would wait as long as the system likes.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(lastOsErrorText());
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int ready;
            const auto deadline = Clock::now() + limit;
            do {
                const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
                ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
            } while (ready < 0 && errno == EINTR);
            // A writable socket only says that the attempt has ended. SO_ERROR tells how, and on
            // success it overwrites EINPROGRESS with 0.
            socklen_t len = sizeof error;
            if (ready == 0)
                error = ETIMEDOUT;
            else if (ready < 0)
                error = errno;
            else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                error = errno;
        }
    }
    // Blocking mode is restored because receiveAll relies on recv waiting; on a non-blocking
    // socket it would fail at once with EAGAIN, which reads as a time-out.
    if (error == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    // The error was saved in a variable, so the close cannot disturb it through errno. On success
    // the caller owns the descriptor and has to close it.
    if (error != 0) {
        ::close(fd);
        return fail(osErrorText(error));
    }
    return fd;
}

Result<Endpoint> read_endpoint()
{
    const auto path = mcp::mcp_config_path();
    if (!path)
        return fail(texts::kNoConfigDir);
    auto bytes = readWholeFile(*path);
    if (!bytes)
        return fail(texts::endpointUnreadable(*path, bytes.error()));
    // The encoding is checked before parsing, so a badly encoded file is reported as unreadable
    // and not as malformed.
    if (!text::isValidUtf8(bytes.value()))
        return fail(texts::endpointUnreadable(*path, texts::kNotUtf8));
    auto endpoint = mcp::parseEndpoint(bytes.value());
    if (!endpoint)
        return fail(texts::endpointMalformed(endpoint.error()));
    return endpoint;
}

bool isPublishedRelay(const Endpoint &endpoint)
{
    // The process's descriptors are searched once per listener; the kernel is asked every time,
    // since the port may change hands between two requests.
    static std::mutex mutex;
    // Holds the last confirmed pair of process id and socket inode. With the pid in the key, a
    // discovery file that names another process forces a new search even for the same socket.
    static std::optional<std::pair<long, std::uint64_t>> vouched;
    if (!endpoint.pid)
        return false;
    const auto listeners = platform::loopbackListeners(endpoint.port);
    // A failed lookup and a port without listeners both count as not published, so no token is
    // sent on a doubt.
    if (!listeners || listeners.value().empty())
        return false;
    // One listener that fails a test rejects the endpoint, since a connection could have gone to
    // any of them.
    for (const auto &listener : listeners.value()) {
        if (listener.uid != ::getuid())
            return false;
        const std::pair<long, std::uint64_t> key{*endpoint.pid, listener.inode};
        {
            // The lock covers only the cache and not the slow descriptor search. Two threads may
            // therefore search for the same listener at once, and both then store the same pair.
            std::lock_guard lock(mutex);
            if (vouched == key)
                continue;
        }
        if (!platform::processHoldsSocket(static_cast<pid_t>(*endpoint.pid), listener.inode))
            return false;
        std::lock_guard lock(mutex);
        vouched = key;
    }
    return true;
}

bool wait_for_endpoint(milliseconds limit, const ClientTimes &times)
{
    const auto start = Clock::now();
    // The limit is tested only before a try, so the last try and its pause can run past it. With
    // 600 ms, pauses of 200 ms and connections refused at once, tries start at about 0, 200 and
    // 400 ms. A limit of 0 makes no try.
    while (Clock::now() - start < limit) {
        if (auto endpoint = read_endpoint()) {
            // A connection alone is not enough: if another program holds the port, the loop goes
            // on and reads the file again.
            if (auto fd = connectLoopback(endpoint.value().port, times.probeConnect)) {
                ::close(fd.value());
                if (isPublishedRelay(endpoint.value()))
                    return true;
            }
        }
        std::this_thread::sleep_for(times.probePause);
    }
    return false;
}

Result<> ensure_app_running(const ClientEnv &env)
{
    // The short probe comes first, so an application that is already up is not started a second
    // time.
    if (wait_for_endpoint(env.times.firstProbe, env.times))
        return {};
    // Without a display the application cannot come up; waiting for it would only delay the
    // message. A running instance without its endpoint would not switch it on either.
    if (!displayNamed(env))
        return fail(texts::kNoDisplay);
    // The outcome of the start is not reported: the wait below decides, and a start that failed
    // ends in the same kEndpointDown message.
    if (auto program = env.executablePath())
        [[maybe_unused]] auto started = env.startDetached(program.value(), {});
    if (wait_for_endpoint(env.times.startWait, env.times))
        return {};
    return fail(texts::kEndpointDown);
}

PostOutcome post_mcp(std::string_view body, const ClientTimes &times)
{
    using namespace post_error;
    // Every failure up to the relay check is a ConnectFailed, because nothing has been sent by
    // then. From the time-out setting on it is a Transport, for which a caller cannot assume that
    // the request did not run.
    auto endpoint = read_endpoint();
    if (!endpoint)
        return PostError{ConnectFailed{endpoint.error()}};
    const std::uint16_t port = endpoint.value().port;
    auto connected = connectLoopback(port, times.postConnect);
    if (!connected)
        return PostError{ConnectFailed{texts::connectFailed(port, connected.error())}};
    const int fd = connected.value();
    const UniqueFd closer(fd);
    // After the application has quit, any local user, or another program, could take its port;
    // the token goes only to the relay that published it. Nothing was sent: a retry is safe.
    if (!isPublishedRelay(endpoint.value()))
        return PostError{ConnectFailed{texts::notThePublishedRelay(port)}};
    // Only receiving needs a socket time-out; sendUnlessAnswered bounds its waits with poll.
    if (auto set = setTimeout(fd, SO_RCVTIMEO, times.receive); !set)
        return PostError{Transport{set.error()}};

    // Content-Length counts the bytes of the body as sent. "Connection: close" makes the relay end
    // the connection after its answer, which is how receiveAll knows that it is complete.
    std::string request = "POST /mcp/" + endpoint.value().token + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                          std::to_string(port) + "\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    request.append(body);
    auto sent = sendUnlessAnswered(fd, request, times.send);
    if (!sent)
        return PostError{Transport{sent.error()}};
    auto received = receiveAll(fd);
    if (!received)
        return PostError{Transport{received.error()}};

    const std::string_view bytes = received.value();
    const auto headEnd = find_header_end(bytes);
    if (!headEnd)
        return PostError{Transport{texts::kIncompleteResponse}};
    // `head` must outlive statusLine and its token, which are views. Decoding can change lengths,
    // so the body below is cut from the raw bytes, where headEnd was measured.
    const std::string head = text::decodeUtf8Lossy(bytes.substr(0, *headEnd));
    // A head without any header fields has no line feed; find then gives npos and the whole head
    // is the status line.
    std::string_view statusLine = std::string_view(head).substr(0, head.find('\n'));
    if (statusLine.ends_with('\r'))
        statusLine.remove_suffix(1);
    const auto token = status_token(statusLine);
    // A missing or unreadable number becomes 0, which is no accepted status and so ends as an
    // HttpStatus error.
    const std::uint16_t status = token ? parseStatus(*token).value_or(0) : 0;
    // The 4 skips CR LF CR LF: in "HTTP/1.1 200 OK", blank line, "hi", headEnd is 15 and the body
    // starts at 19.
    std::string text = text::decodeUtf8Lossy(bytes.substr(*headEnd + 4));
    if (status == 200 || status == 202 || status == 204)
        return text;
    return PostError{HttpStatus{status, std::move(text)}};
}

std::string describe_post_error(const PostError &error)
{
    using namespace post_error;
    if (const auto *e = std::get_if<ConnectFailed>(&error))
        return e->text;
    if (const auto *e = std::get_if<Transport>(&error))
        return texts::transportBroken(e->text);
    // The two other alternatives have returned already, so this get cannot throw.
    const auto &e = std::get<HttpStatus>(error);
    return texts::httpStatus(e.status, e.body);
}

PostOutcome call_tool(const std::string &name, const json &arguments, const ClientTimes &times)
{
    // A fixed id is enough, as each request has its own connection and receives one answer.
    const json request = {
        {"id", 1},
        {"jsonrpc", "2.0"},
        {"method", "tools/call"},
        {"params", {{"arguments", arguments}, {"name", name}}},
    };
    // With the replace handler, invalid UTF-8 in the arguments becomes replacement characters; the
    // default handler would throw.
    return post_mcp(request.dump(-1, ' ', false, json::error_handler_t::replace), times);
}

std::optional<std::string> tool_result_text(std::string_view body)
{
    // With exceptions off, a body that is not JSON, such as an empty one, yields a discarded value
    // and so no result.
    const json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object() || value.contains("error"))
        return std::nullopt;
    const auto result = value.find("result");
    if (result == value.end() || !result->is_object())
        return std::nullopt;
    // Only a boolean true marks a tool error; a missing isError or another type lets the result
    // through.
    if (const auto isError = result->find("isError"); isError != result->end() && *isError == true)
        return std::nullopt;
    const auto content = result->find("content");
    if (content == result->end() || !content->is_array() || content->empty())
        return std::nullopt;
    // The array was found non-empty, so front() is valid. From a content of
    // [{"type":"text","text":"ok"}] the answer is "ok"; later items are ignored.
    const json &first = content->front();
    if (!first.is_object())
        return std::nullopt;
    const auto text = first.find("text");
    if (text == first.end() || !text->is_string())
        return std::nullopt;
    return text->get<std::string>();
}

std::optional<std::size_t> find_header_end(std::string_view bytes)
{
    const std::size_t at = bytes.find("\r\n\r\n");
    if (at == std::string_view::npos)
        return std::nullopt;
    // The offset is that of the first CR, so callers add 4 to reach the body.
    return at;
}

std::optional<std::string_view> status_token(std::string_view line)
{
    const auto words = text::splitWhitespace(line);
    // "HTTP/1.1 404 Not Found" gives "404"; a line with fewer than two words gives nothing.
    if (words.size() < 2)
        return std::nullopt;
    return words[1];
}

} // namespace qb::cli
