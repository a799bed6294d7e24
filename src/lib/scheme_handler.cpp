#include "lib/scheme_handler.h"

#include "files/file_commands.h"
#include "lib/asset_store.h"
#include "lib/origin.h"
#include "lib/tickets.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <cstring>
#include <memory>

namespace qb {

namespace {

constexpr char kBytesType[] = "application/octet-stream";
constexpr char kJsonType[] = "application/json; charset=utf-8";
constexpr std::size_t kReleaseElsewhereBytes = std::size_t(16) << 20;
constexpr qint64 kUnpackElsewhereBytes = qint64(1) << 20;

/// A read-only device over bytes it owns, so a file read on a worker reaches the web engine
/// without another copy.
class BytesDevice : public QIODevice {
public:
    BytesDevice(std::string bytes, QObject *parent) : QIODevice(parent), m_bytes(std::move(bytes))
    {
        // Unbuffered, as QBuffer is: the bytes are in memory already, a buffer would copy them twice.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~BytesDevice() override
    {
        // Giving a few hundred MiB back to the system takes longer than the GUI thread may stall.
        if (m_bytes.size() >= kReleaseElsewhereBytes)
            QThreadPool::globalInstance()->start([bytes = std::make_shared<std::string>(std::move(m_bytes))]() mutable { bytes.reset(); });
    }
    qint64 size() const override { return static_cast<qint64>(m_bytes.size()); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, size() - pos());
        if (n <= 0)
            return 0;
        std::memcpy(data, m_bytes.data() + pos(), static_cast<std::size_t>(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::string m_bytes;
};

void replyBytes(QWebEngineUrlRequestJob *job, const char *type, std::string bytes)
{
    job->reply(type, new BytesDevice(std::move(bytes), job));
}

void replyAsset(QWebEngineUrlRequestJob *job, const QString &key, std::optional<QByteArray> bytes)
{
    if (!bytes) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *buffer = new QBuffer(job);
    buffer->setData(std::move(*bytes));
    buffer->open(QIODevice::ReadOnly);
    job->reply(contentTypeFor(key), buffer);
}

} // namespace

void registerAppScheme()
{
    QWebEngineUrlScheme scheme(kAppScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, or the page loses navigator.clipboard and crypto.subtle.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

SchemeHandler::SchemeHandler(const AssetStore *assets, Tickets *tickets, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_assets(assets), m_tickets(tickets)
{
}

SchemeHandler::~SchemeHandler()
{
    // A read still running would answer a handler that is gone; its queued answer is dropped
    // with this object.
    m_readers.waitForDone();
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (Tickets::isTicketUrl(url)) {
        serveTicket(job);
        return;
    }
    if (url.host() != QLatin1String(kAppHost) || (job->requestMethod() != "GET" && job->requestMethod() != "HEAD")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const auto key = m_assets->resolve(url.path(QUrl::FullyEncoded));
    if (!key) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (m_assets->sizeOf(*key) < kUnpackElsewhereBytes) {
        replyAsset(job, *key, m_assets->get(*key));
        return;
    }
    // A large stored file (the Chinese face) takes tens of milliseconds to unpack: not on the
    // GUI thread, which is also the web engine's own.
    QPointer<QWebEngineUrlRequestJob> target(job);
    m_readers.start([this, target, key = *key] {
        auto bytes = std::make_shared<std::optional<QByteArray>>(m_assets->get(key));
        QMetaObject::invokeMethod(
            this,
            [target, key, bytes] {
                if (target)
                    replyAsset(target, key, std::move(*bytes));
            },
            Qt::QueuedConnection);
    });
}

void SchemeHandler::serveTicket(QWebEngineUrlRequestJob *job)
{
    // Every ticket request is answered, refusals included: Chromium writes a failed load with its
    // address to the console, and the console goes to standard error, ticket and all.
    auto entry = m_tickets ? m_tickets->redeem(job->requestUrl(), job->initiator()) : Result<Tickets::Entry>(fail(ticketRefusedText()));
    if (entry && job->requestMethod() != "GET")
        entry = fail(ticketRefusedText());
    if (!entry) {
        replyBytes(job, kTicketRefusalType, entry.error());
        return;
    }
    if (auto *text = std::get_if<Tickets::Json>(&entry.value())) {
        auto *buffer = new QBuffer(job);
        buffer->setData(text->text);
        buffer->open(QIODevice::ReadOnly);
        job->reply(kJsonType, buffer);
        return;
    }
    readFile(job, std::get<Tickets::ReadFile>(std::move(entry).value()).path);
}

void SchemeHandler::readFile(QWebEngineUrlRequestJob *job, std::string path)
{
    // The whole read, with its checks made again on the opened file, runs on a worker: a large
    // file must not hold up the window. The job goes away if the page gives up on the request.
    QPointer<QWebEngineUrlRequestJob> target(job);
    m_readers.start([this, target, path = std::move(path)] {
        auto bytes = std::make_shared<Result<std::string>>(files::readRegularFile(path));
        QMetaObject::invokeMethod(
            this,
            [target, bytes] {
                if (!target)
                    return;
                if (*bytes)
                    replyBytes(target, kBytesType, std::move(*bytes).value());
                else
                    replyBytes(target, kTicketRefusalType, bytes->error());
            },
            Qt::QueuedConnection);
    });
}

} // namespace qb
