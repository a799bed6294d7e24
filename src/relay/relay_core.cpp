#include "relay/relay_core.h"

#include "lib/text.h"
#include "platform/os_error.h"
#include "relay/body_buffer.h"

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

namespace qb::relay {

namespace {

using Clock = std::chrono::steady_clock;
using platform::lastOsErrorText;
using platform::osErrorText;

constexpr std::size_t kReadChunk = 8192;
/// Bytes of an unread request discarded after an early answer, at most.
constexpr std::size_t kDrainCap = 1 << 20;

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

/// Some bytes, or 0 at the end of the stream, within `deadline`.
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
void reportConnectionError(std::string_view tag, const std::string &text)
{
    const std::string line = std::string(tag) + " connection error: " + text + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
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

struct CoreShared {
    std::shared_ptr<const RelayProtocol> protocol;
    RelayTimes times;
    std::optional<std::size_t> maxConnections;
    PendingReplies pending;

    std::shared_mutex emitMutex; ///< shared while emitting, exclusive to detach the emitter
    EventEmitter emit;

    mutable std::mutex connMutex;
    std::condition_variable connDone;
    std::unordered_set<int> openFds; ///< sockets of live connections, for shutdown
    std::size_t activeConnections = 0;
    bool closing = false;

    bool emitEvent(std::string_view name, const json &payload)
    {
        std::shared_lock lock(emitMutex);
        return emit && emit(std::string(name), payload);
    }

    /// Takes a new connection's socket; false once shutting down or when the live connections
    /// are at their limit.
    bool adopt(int fd)
    {
        std::lock_guard lock(connMutex);
        if (closing || (maxConnections && activeConnections >= *maxConnections))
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

struct CoreRun {
    int listenFd = -1;
    int wakeFd = -1; ///< an eventfd, written once to end this run's accept loop
    std::atomic<bool> stopped{false};
    std::thread acceptThread;
};

} // namespace detail

namespace {

using detail::CoreRun;
using detail::CoreShared;

Result<> answer(int fd, const Response &response, const CoreShared &shared)
{
    auto written = shared.protocol->write(fd, response);
    if (written)
        lingerClose(fd, shared.times.linger);
    return written;
}

/// The page's side of one request: a fresh id, the event, the wait. The body is handed over
/// here, and only here, for both relays.
RelayOutcome relayToPage(CoreShared &shared, std::string body, int route)
{
    const RelayProtocol &protocol = *shared.protocol;
    const std::string id = protocol.nextId();
    auto channel = makeReplyChannel();
    shared.pending.insert(id, std::move(channel.sender));
    if (!shared.emitEvent(protocol.eventName(), protocol.eventPayload(id, std::move(body), route))) {
        shared.pending.take(id);
        return outcome::EmitFailed{};
    }
    auto waited = channel.receiver.wait(shared.times.pageWait);
    shared.pending.take(id);
    if (auto *reply = std::get_if<PageAnswer>(&waited)) {
        if (*reply)
            return outcome::Reply{std::move(**reply)};
        return outcome::NoReply{};
    }
    return outcome::TimedOut{};
}

/// One request: read, check, relay, answer. The failures are the cases left without an answer.
Result<> serveConnection(int fd, const std::string &token, CoreShared &shared)
{
    const RelayProtocol &protocol = *shared.protocol;
    const RelayTimes &times = shared.times;
    if (auto set = setTimeouts(fd, times.io); !set)
        return set;
    const auto requestDeadline = Clock::now() + times.request;
    const auto readDeadline = [&] { return std::min(requestDeadline, Clock::now() + times.io); };

    {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        const bool known = ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) == 0;
        if (!protocol.admits(known ? &peer : nullptr))
            return answer(fd, Response{403}, shared);
    }

    // The head is read where the last read left it; the body grows as its bytes arrive.
    std::string buffer;
    bool atEnd = false;
    RequestHeadParser parser(protocol.limits());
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
            return answer(fd, Response{invalid->status}, shared);
        }
        char chunk[kReadChunk];
        auto n = receiveSome(fd, chunk, sizeof chunk, readDeadline());
        if (!n)
            return fail(n.error());
        if (n.value() == 0)
            atEnd = true;
        else
            buffer.append(chunk, n.value());
    }
    const HeadDecision decision = protocol.decide(request.head, token);
    if (const auto *refuse = std::get_if<Refuse>(&decision))
        return answer(fd, Response{refuse->status}, shared);
    const auto &forward = std::get<Forward>(decision);

    BodyBuffer body(forward.bodyLength);
    body.append(std::string_view(buffer).substr(std::min(request.consumed, buffer.size())));
    buffer = std::string();
    while (!body.complete()) {
        char chunk[kReadChunk];
        auto n = receiveSome(fd, chunk, std::min(sizeof chunk, body.remaining()), readDeadline());
        if (!n)
            return fail(n.error());
        if (n.value() == 0)
            return fail("the connection ended before the whole body arrived");
        body.append(std::string_view(chunk, n.value()));
    }
    std::string text = qb::text::decodeUtf8Lossy(body.bytes());
    body.clear();

    const RelayOutcome outcome = relayToPage(shared, std::move(text), forward.route);
    return answer(fd, protocol.answer(outcome, forward.route), shared);
}

void connectionThread(const std::shared_ptr<CoreShared> &shared, int fd, const std::string &token)
{
    auto served = serveConnection(fd, token, *shared);
    if (!served)
        reportConnectionError(shared->protocol->tag(), served.error());
    shared->release(fd);
}

void startConnection(const std::shared_ptr<CoreShared> &shared, int fd, const std::string &token)
{
    if (!shared->adopt(fd)) {
        ::close(fd);
        return;
    }
    try {
        std::thread([shared, fd, token] { connectionThread(shared, fd, token); }).detach();
    } catch (const std::system_error &e) {
        // Out of threads: this client is turned away unanswered; the relay goes on.
        reportConnectionError(shared->protocol->tag(), std::string("cannot start a connection thread: ") + e.what());
        shared->release(fd);
    }
}

/// Waits on the listener and on the run's wake-up, without spinning when accept keeps failing.
void acceptLoop(std::shared_ptr<CoreShared> shared, CoreRun &run, std::string token)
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

Result<int> listenTcp(std::uint32_t address, std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(lastOsErrorText());
    const int on = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(address);
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const std::string error = lastOsErrorText();
        ::close(fd);
        return fail(error);
    }
    return fd;
}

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
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 504:
        return "Gateway Timeout";
    default:
        return "Error";
    }
}

Result<> writeHttpResponse(int fd, int status, std::string_view reason, std::string_view contentType,
                           std::string_view body, std::string_view extraHeaders)
{
    std::string out = "HTTP/1.1 " + std::to_string(status) + " ";
    out.append(reason);
    out += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nContent-Type: ";
    out.append(contentType);
    out += "\r\n";
    out.append(extraHeaders);
    out += "Connection: close\r\n\r\n";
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

RelayCore::RelayCore(std::shared_ptr<const RelayProtocol> protocol, EventEmitter emit, CoreOptions options)
    : m_shared(std::make_shared<CoreShared>())
{
    m_shared->protocol = std::move(protocol);
    m_shared->times = options.times;
    m_shared->maxConnections = options.maxConnections;
    m_shared->emit = std::move(emit);
}

RelayCore::~RelayCore() { shutdown(); }

std::optional<std::uint16_t> RelayCore::port() const
{
    std::lock_guard lock(m_portMutex);
    return m_port;
}

std::size_t RelayCore::pendingCount() const { return m_shared->pending.size(); }

std::size_t RelayCore::connectionCount() const
{
    std::lock_guard lock(m_shared->connMutex);
    return m_shared->activeConnections;
}

RelayCore::StartOutcome RelayCore::start(const std::function<Result<int>()> &bind, const std::string &token)
{
    std::lock_guard lifecycle(m_lifecycle);
    if (m_running.load())
        return AlreadyRunning{port()};
    {
        std::lock_guard lock(m_shared->connMutex);
        if (m_shared->closing)
            return NotStarted{"the relay is shutting down"};
    }
    auto bound = bind();
    if (!bound)
        return NotStarted{bound.error()};

    auto run = std::make_unique<CoreRun>();
    run->listenFd = bound.value();
    run->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (run->wakeFd < 0) {
        const std::string error = lastOsErrorText();
        ::close(run->listenFd);
        return NotStarted{error};
    }
    const std::uint16_t port = boundPort(run->listenFd);
    try {
        run->acceptThread = std::thread(&acceptLoop, m_shared, std::ref(*run), token);
    } catch (const std::system_error &e) {
        ::close(run->listenFd);
        ::close(run->wakeFd);
        return NotStarted{e.what()};
    }
    m_running.store(true);
    {
        std::lock_guard lock(m_portMutex);
        m_port = port;
    }
    m_run = std::move(run);
    return PortInfo{port};
}

void RelayCore::stop()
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

Result<> RelayCore::respond(const std::string &id, PageAnswer payload)
{
    auto sender = m_shared->pending.take(id);
    if (!sender)
        return fail(m_shared->protocol->unknownIdText(id));
    if (!sender->send(std::move(payload)))
        return fail("sending on a closed channel");
    return {};
}

void RelayCore::shutdown()
{
    {
        // First, so that no start and no new connection slips in while the rest is taken down.
        // Reads end at once; answers can still be written.
        std::lock_guard lock(m_shared->connMutex);
        m_shared->closing = true;
        for (const int fd : m_shared->openFds)
            ::shutdown(fd, SHUT_RD);
    }
    stop();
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

} // namespace qb::relay
