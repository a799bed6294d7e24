#include "mcp_server/relay.h"

#include "mcp_server/body_buffer.h"

#include "lib/text.h"
#include "platform/os_error.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qb::mcp {

std::atomic<std::uint64_t> NEXT_MCP_REQUEST_ID{1};

namespace {

using Clock = std::chrono::steady_clock;
using platform::lastOsErrorText;
using platform::osErrorText;

constexpr std::size_t kReadChunk = 8192;
/// Bytes of an unread request discarded after an early answer, at most.
constexpr std::size_t kDrainCap = 1 << 20;

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 500:
        return "Internal Server Error";
    case 504:
        return "Gateway Timeout";
    default:
        return "Error";
    }
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

/// Some bytes, or 0 at the end of the stream. The deadline covers the whole request, so a peer
/// that trickles a byte now and then cannot hold the thread longer than one slow read.
Result<std::size_t> receiveSome(int fd, char *buffer, std::size_t size, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return fail(lastOsErrorText());
        if (ready == 0)
            return fail(osErrorText(ETIMEDOUT));
        const ssize_t n = ::recv(fd, buffer, size, 0);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return fail(osErrorText(ETIMEDOUT));
        return fail(lastOsErrorText());
    }
}

Result<> setTimeouts(int fd, std::chrono::milliseconds limit)
{
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
        return fail(lastOsErrorText());
    return {};
}

/// Ends our side and reads what the peer still sends, briefly: closing a socket with unread
/// bytes resets the connection, and a reset can destroy the answer before the peer reads it.
void lingerClose(int fd, std::chrono::milliseconds limit)
{
    ::shutdown(fd, SHUT_WR);
    const auto deadline = Clock::now() + limit;
    char sink[kReadChunk];
    std::size_t drained = 0;
    while (drained < kDrainCap) {
        auto n = receiveSome(fd, sink, sizeof sink, deadline);
        if (!n || n.value() == 0)
            return;
        drained += n.value();
    }
}

/// One line, one write: lines of several threads do not interleave. A failure to write it has
/// nowhere to be reported and is ignored.
void reportConnectionError(const std::string &text)
{
    const std::string line = "[mcp] connection error: " + text + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

Result<int> bindLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(lastOsErrorText());
    const int on = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const std::string error = lastOsErrorText();
        ::close(fd);
        return fail(error);
    }
    return fd;
}

std::uint16_t boundPort(int fd)
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

} // namespace


namespace detail {

struct RelayShared {
    RelayTimes times;
    Limits limits;
    PendingReplies pending;

    std::shared_mutex emitMutex; ///< shared while emitting, exclusive to detach the emitter
    EventEmitter emit;

    std::mutex connMutex;
    std::condition_variable connDone;
    std::unordered_set<int> openFds; ///< sockets of live connections, for shutdown
    std::size_t activeConnections = 0;
    bool closing = false;

    bool emitEvent(const std::string &name, const json &payload)
    {
        std::shared_lock lock(emitMutex);
        return emit && emit(name, payload);
    }

    /// Takes a new connection's socket; false once shutting down.
    bool adopt(int fd)
    {
        std::lock_guard lock(connMutex);
        if (closing)
            return false;
        openFds.insert(fd);
        ++activeConnections;
        return true;
    }

    void release(int fd)
    {
        {
            std::lock_guard lock(connMutex);
            // Out of the set before it is closed, so shutdown never touches a reused number.
            openFds.erase(fd);
        }
        ::close(fd);
        {
            std::lock_guard lock(connMutex);
            --activeConnections;
        }
        connDone.notify_all();
    }
};

struct RelayRun {
    int listenFd = -1;
    int wakeFd = -1; ///< an eventfd, written once to end this run's accept loop
    std::atomic<bool> stopped{false};
    std::thread acceptThread;
};

} // namespace detail

namespace {

using detail::RelayRun;
using detail::RelayShared;

Result<> answer(int fd, int status, std::string_view body, const RelayTimes &times)
{
    auto written = write_mcp_response(fd, status, body);
    if (written)
        lingerClose(fd, times.linger);
    return written;
}

/// One request: read, check, relay, answer. The failures are the cases left without an answer.
Result<> serve_mcp_connection(int fd, const std::string &token, RelayShared &shared)
{
    const RelayTimes &times = shared.times;
    if (auto set = setTimeouts(fd, times.io); !set)
        return set;
    const auto deadline = Clock::now() + times.io;

    // The head is read where the last read left it; the body grows as its bytes arrive.
    std::string buffer;
    bool atEnd = false;
    RequestHeadParser parser(shared.limits);
    parse::Complete request;
    for (;;) {
        HeadOutcome outcome = parser.feed(buffer, atEnd);
        if (auto *complete = std::get_if<parse::Complete>(&outcome)) {
            request = std::move(*complete);
            break;
        }
        if (auto *invalid = std::get_if<parse::Invalid>(&outcome)) {
            if (invalid->status == 0)
                return fail(invalid->reason);
            return answer(fd, invalid->status, {}, times);
        }
        char chunk[kReadChunk];
        auto n = receiveSome(fd, chunk, sizeof chunk, deadline);
        if (!n)
            return fail(n.error());
        if (n.value() == 0)
            atEnd = true;
        else
            buffer.append(chunk, n.value());
    }
    if (const int refused = checkRequestHead(request.head, token); refused != 0)
        return answer(fd, refused, {}, times);

    BodyBuffer body(static_cast<std::size_t>(*request.head.contentLength));
    body.append(std::string_view(buffer).substr(std::min(request.consumed, buffer.size())));
    buffer = std::string();
    while (!body.complete()) {
        char chunk[kReadChunk];
        auto n = receiveSome(fd, chunk, std::min(sizeof chunk, body.remaining()), deadline);
        if (!n)
            return fail(n.error());
        if (n.value() == 0)
            return fail("the connection ended before the whole body arrived");
        body.append(std::string_view(chunk, n.value()));
    }
    std::string text = qb::text::decodeUtf8Lossy(body.bytes());
    body.clear();

    const std::string id = "m" + std::to_string(NEXT_MCP_REQUEST_ID.fetch_add(1));
    auto channel = makeReplyChannel();
    shared.pending.insert(id, std::move(channel.sender));
    if (!shared.emitEvent(kMcpInvokeEvent, McpInvokeEvent{id, std::move(text)}.toJson())) {
        shared.pending.take(id);
        return answer(fd, 500, {}, times);
    }
    auto outcome = channel.receiver.wait(times.pageWait);
    shared.pending.take(id);
    if (auto *reply = std::get_if<PageAnswer>(&outcome)) {
        if (*reply)
            return answer(fd, 200, **reply, times);
        return answer(fd, 202, {}, times);
    }
    return answer(fd, 504, {}, times);
}

void mcp_connection_thread(const std::shared_ptr<RelayShared> &shared, int fd, const std::string &token)
{
    auto served = serve_mcp_connection(fd, token, *shared);
    if (!served)
        reportConnectionError(served.error());
    shared->release(fd);
}

void startConnection(const std::shared_ptr<RelayShared> &shared, int fd, const std::string &token)
{
    if (!shared->adopt(fd)) {
        ::close(fd);
        return;
    }
    try {
        std::thread([shared, fd, token] { mcp_connection_thread(shared, fd, token); }).detach();
    } catch (const std::system_error &e) {
        // Out of threads: this client is turned away unanswered; the relay goes on.
        reportConnectionError(std::string("cannot start a connection thread: ") + e.what());
        shared->release(fd);
    }
}

/// Waits on the listener and on the run's wake-up, without spinning when accept keeps failing.
void mcp_accept_loop(std::shared_ptr<RelayShared> shared, RelayRun &run, std::string token)
{
    for (;;) {
        pollfd fds[2] = {{run.listenFd, POLLIN, 0}, {run.wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (run.stopped.load() || (ready > 0 && fds[1].revents != 0))
            return;
        if (ready < 0) {
            if (errno != EINTR)
                ::poll(&fds[1], 1, 50);
            continue;
        }
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const int fd = ::accept4(run.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory: the pending connection stays queued and poll would
            // report it again at once.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                ::poll(&fds[1], 1, 50);
            continue;
        }
        if (run.stopped.load()) {
            ::close(fd);
            return;
        }
        startConnection(shared, fd, token);
    }
}

} // namespace

Result<> write_mcp_response(int fd, int status, std::string_view body)
{
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
                      "\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\n\r\n";
    out.append(body);
    std::string_view rest = out;
    while (!rest.empty()) {
        // MSG_NOSIGNAL: a peer that hung up costs this thread an error, not the process a signal.
        const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return fail(osErrorText(ETIMEDOUT));
            return fail(lastOsErrorText());
        }
        if (n == 0)
            return fail("failed to write whole buffer");
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

McpState::McpState(EventEmitter emit, McpOptions options)
    : m_shared(std::make_shared<RelayShared>()), m_discoveryPath(std::move(options.discoveryPath))
{
    m_shared->times = options.times;
    m_shared->limits = options.limits;
    m_shared->emit = std::move(emit);
}

McpState::~McpState() { shutdown(); }

std::optional<std::uint16_t> McpState::port() const
{
    std::lock_guard lock(m_portMutex);
    return m_port;
}

std::size_t McpState::pendingCount() const { return m_shared->pending.size(); }

std::optional<PortInfo> McpState::start_mcp_server(std::uint16_t port, const std::string &token)
{
    std::lock_guard lifecycle(m_lifecycle);
    if (m_running.load()) {
        // The run in force keeps its token: clients configured with it keep working.
        if (auto current = this->port())
            return PortInfo{*current};
        return std::nullopt;
    }
    {
        std::lock_guard lock(m_shared->connMutex);
        if (m_shared->closing)
            return std::nullopt;
    }

    int listenFd = -1;
    for (unsigned step = 0; step < 10 && listenFd < 0; ++step) {
        const auto candidate = static_cast<std::uint16_t>(std::min<unsigned>(port + step, 65535));
        if (auto bound = bindLoopback(candidate))
            listenFd = bound.value();
    }
    if (listenFd < 0)
        return std::nullopt;
    const std::uint16_t bound = boundPort(listenFd);

    auto run = std::make_unique<RelayRun>();
    run->listenFd = listenFd;
    run->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (run->wakeFd < 0) {
        ::close(listenFd);
        return std::nullopt;
    }

    m_running.store(true);
    {
        std::lock_guard lock(m_portMutex);
        m_port = bound;
    }
    if (auto path = m_discoveryPath ? m_discoveryPath() : std::nullopt) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // Without the file the relay still serves; clients configured with the URL reach it.
        [[maybe_unused]] auto written = writeDiscoveryFile(
            *path, DiscoveryRecord{static_cast<long>(::getpid()), bound, token,
                                   now > 0 ? static_cast<std::uint64_t>(now) : 0});
    }
    try {
        run->acceptThread = std::thread(&mcp_accept_loop, m_shared, std::ref(*run), token);
    } catch (const std::system_error &) {
        ::close(run->listenFd);
        ::close(run->wakeFd);
        m_running.store(false);
        std::lock_guard lock(m_portMutex);
        m_port.reset();
        return std::nullopt;
    }
    m_run = std::move(run);
    return PortInfo{bound};
}

void McpState::stop_mcp_server()
{
    std::lock_guard lifecycle(m_lifecycle);
    if (!m_running.exchange(false))
        return;
    if (m_run) {
        // The run's own wake-up, not a connection: the loop ends and the listener is closed here,
        // before stop answers, so a start right after may bind the same port again.
        m_run->stopped.store(true);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_run->wakeFd, &one, sizeof one);
        if (m_run->acceptThread.joinable())
            m_run->acceptThread.join();
        ::close(m_run->listenFd);
        ::close(m_run->wakeFd);
        m_run.reset();
    }
    std::lock_guard lock(m_portMutex);
    m_port.reset();
}

Result<> McpState::mcp_respond(const std::string &id, PageAnswer payload)
{
    auto sender = m_shared->pending.take(id);
    if (!sender)
        return fail("unknown MCP request id: " + id);
    if (!sender->send(std::move(payload)))
        return fail("sending on a closed channel");
    return {};
}

void McpState::shutdown()
{
    {
        // First, so that no start and no new connection slips in while the rest is taken down.
        // Reads end at once; answers can still be written.
        std::lock_guard lock(m_shared->connMutex);
        m_shared->closing = true;
        for (const int fd : m_shared->openFds)
            ::shutdown(fd, SHUT_RD);
    }
    stop_mcp_server();
    {
        // Waits for emits in progress; every later one fails, so its request answers 500.
        std::unique_lock lock(m_shared->emitMutex);
        m_shared->emit = nullptr;
    }
    // Waiting requests wake with a closed channel and answer 504.
    m_shared->pending.closeAll();
    std::unique_lock lock(m_shared->connMutex);
    if (m_shared->connDone.wait_for(lock, m_shared->times.shutdownGrace,
                                    [&] { return m_shared->activeConnections == 0; }))
        return;
    // A client that does not read its answer holds a send; it gets no more time.
    for (const int fd : m_shared->openFds)
        ::shutdown(fd, SHUT_RDWR);
    m_shared->connDone.wait(lock, [&] { return m_shared->activeConnections == 0; });
}

} // namespace qb::mcp
