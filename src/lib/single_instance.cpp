#include "lib/single_instance.h"

#include "files/path_text.h"
#include "lib/startup.h"
#include "platform/paths.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <memory>
#include <thread>

namespace qb {

namespace {

// A second start writes one small message; more than a few at once is nobody's start.
constexpr int kMaxOpenConnections = 8;
constexpr std::chrono::milliseconds kRetryPause{10};

} // namespace

InstanceDecision decideInstance(const platform::InstanceAddress &address, const SecondStart &start,
                                const InstanceTimes &times, ClaimRule rule)
{
    using Role = InstanceDecision::Role;
    using platform::HandOffAnswer;
    const std::string message = handoffMessage(start);
    const auto deadline = std::chrono::steady_clock::now() + times.answerWithin;
    std::string lastError = "the running instance does not answer";
    bool reached = false; // an instance listened, but dropped the message
    // The lock decides who is the instance; its holder binds the socket right after taking it,
    // so a start that finds the lock held keeps knocking until the socket answers, and takes the
    // lock itself when the holder has ended meanwhile.
    for (;;) {
        if (rule == ClaimRule::MayClaim) {
            auto claim = platform::claimInstance(address);
            if (!claim)
                return {Role::Alone, std::nullopt, claim.error()};
            if (claim.value())
                return {Role::First, std::move(claim).value(), {}};
        } else {
            auto held = platform::instanceLockHeld(address);
            if (!held)
                return {Role::Alone, std::nullopt, held.error()};
            if (!held.value())
                return {Role::NoInstance, std::nullopt, {}};
        }

        auto connection = platform::connectInstance(address.socketPath);
        if (!connection)
            return {Role::Alone, std::nullopt, connection.error()};
        if (connection.value()) {
            switch (platform::sendToInstance(std::move(*connection.value()), message, times.confirmWithin)) {
            case HandOffAnswer::Confirmed:
                return {Role::HandedOff, std::nullopt, {}};
            case HandOffAnswer::NoAnswer:
                // Sending again could open the file twice once the instance catches up.
                return {Role::Unconfirmed, std::nullopt, kHandOffNoAnswer};
            case HandOffAnswer::NotTaken:
                reached = true;
                break;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (reached)
                return {Role::Unconfirmed, std::nullopt, kHandOffNotTaken};
            return {Role::Alone, std::nullopt, lastError};
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

InstanceDecision guardSingleInstance(const SecondStart &start, const InstanceTimes &times, ClaimRule rule)
{
    auto address = platform::instanceAddress(platform::homeDir().toStdString());
    if (!address)
        return {InstanceDecision::Role::Alone, std::nullopt, address.error()};
    return decideInstance(address.value(), start, times, rule);
}

InstanceServer::InstanceServer(platform::InstanceClaim claim, Handler handler, std::chrono::milliseconds readWithin,
                               QObject *parent)
    : QObject(parent), m_claim(std::move(claim)), m_handler(std::move(handler)), m_readWithin(readWithin)
{
}

InstanceServer::~InstanceServer()
{
    // The server removes the socket file when it closes; that must happen while the lock is still
    // held, or it could remove the socket of an instance that started meanwhile.
    delete m_server;
}

Result<> InstanceServer::start()
{
    if (m_server)
        return {};
    if (!m_claim.listener)
        return fail("the instance socket is not open");
    m_server = new QLocalServer();
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::takeConnections);
    const int fd = m_claim.listener.get();
    if (!m_server->listen(fd))
        return fail("cannot take connections: " + m_server->errorString().toStdString());
    (void)m_claim.listener.release(); // the server owns it now
    return {};
}

void InstanceServer::takeConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (m_open >= kMaxOpenConnections || !platform::peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        take(socket);
    }
}

void InstanceServer::take(QLocalSocket *socket)
{
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(m_readWithin, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });

    auto buffer = std::make_shared<std::string>();
    auto done = std::make_shared<bool>(false);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, done] {
        if (*done) {
            socket->readAll();
            return;
        }
        // Never more than one message's worth, however much the peer sends.
        const QByteArray chunk = socket->read(static_cast<qint64>(kHandoffMaxBytes + 1 - buffer->size()));
        buffer->append(chunk.constData(), static_cast<size_t>(chunk.size()));
        const HandoffParse parsed = parseHandoff(*buffer);
        if (parsed.status == HandoffParse::Status::Partial && buffer->size() <= kHandoffMaxBytes)
            return;
        *done = true;
        if (parsed.status != HandoffParse::Status::Complete) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->write(&platform::kInstanceConfirmation, 1);
        socket->disconnectFromServer();
        if (m_handler)
            m_handler(parsed.start);
    });
}

std::string resolveHandedPath(const std::string &path, const std::string &cwd)
{
    if (path.empty() || path.front() == '/' || cwd.empty())
        return path;
    return cwd.back() == '/' ? cwd + path : cwd + "/" + path;
}

void on_second_instance(const SecondStart &start, const EmitEvent &emitEvent, const std::function<void()> &showMainWindow)
{
    if (auto file = decideStartupFile(start.args)) {
        const StartupFile path = files::pathText(resolveHandedPath(*file, start.cwd));
        StartupFileSlot::instance().set(path);
        // A page that cannot take it reads the slot at its start.
        if (path)
            (void)emitEvent("open-file", path.value());
        else
            (void)emitEvent("open-file", json{{"refused", path.error()}});
    }
    if (!decideHidden(start.args))
        showMainWindow();
}

} // namespace qb
