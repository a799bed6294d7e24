#include "lib/scheme_handler.h"

#include "lib/asset_store.h"
#include "lib/origin.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace qb {

void registerAppScheme()
{
    QWebEngineUrlScheme scheme(kAppScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, or the page loses navigator.clipboard and crypto.subtle.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

SchemeHandler::SchemeHandler(const AssetStore *assets, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_assets(assets)
{
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(kAppHost) || (job->requestMethod() != "GET" && job->requestMethod() != "HEAD")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const auto key = m_assets->resolve(url.path(QUrl::FullyEncoded));
    if (!key) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto bytes = m_assets->get(*key);
    if (!bytes) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *buffer = new QBuffer(job);
    buffer->setData(std::move(*bytes));
    buffer->open(QIODevice::ReadOnly);
    job->reply(contentTypeFor(*key), buffer);
}

} // namespace qb
