#pragma once

#include <QString>
#include <QUrl>

namespace qb {

/// The page's own origin. Local storage and IndexedDB are keyed by it, so neither the scheme nor
/// the host may ever change. Not "quillbook": that scheme belongs to the pairing link.
inline constexpr char kAppScheme[] = "quillbook-app";
inline constexpr char kAppHost[] = "local";

inline QString appOrigin() { return QStringLiteral("%1://%2").arg(QLatin1String(kAppScheme), QLatin1String(kAppHost)); }

inline QUrl appUrl(const QString &page) { return QUrl(appOrigin() + QLatin1Char('/') + page); }

/// True for URLs of the program's own origin.
inline bool isAppOrigin(const QUrl &url)
{
    return url.scheme() == QLatin1String(kAppScheme) && url.host() == QLatin1String(kAppHost) && url.port() == -1;
}

/// Must run before the QApplication exists.
void registerAppScheme();

} // namespace qb
