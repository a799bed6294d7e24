/*
 * Indexes the front end's files once and then answers lookups from that index. A request path is
 * first turned into a stored key by resolve, and that key is what get, sizeOf and contentTypeFor
 * work on. Paths starting with ":" are read through QResource, others as ordinary files.
 */
#include "lib/asset_store.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QUrl>

namespace qb {

AssetStore AssetStore::fromResources(const QString &root)
{
    AssetStore store;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Cutting off the root leaves the key: ":/web/index.html" with root ":/web" becomes
        // "/index.html". A root ending in "/" would cost the keys their leading slash and break
        // every lookup.
        store.m_files.insert(path.mid(root.size()), path);
    }
    return store;
}

std::optional<QByteArray> AssetStore::get(const QString &key) const
{
    auto it = m_files.constFind(key);
    if (it == m_files.constEnd())
        return std::nullopt;
    if (it->startsWith(QLatin1Char(':'))) {
        // Straight from the executable: stored files are used as they lie, compressed ones are
        // unpacked once, not unpacked and then copied again as a file read would.
        const QResource resource(*it);
        if (!resource.isValid())
            return std::nullopt;
        if (resource.compressionAlgorithm() != QResource::NoCompression)
            return resource.uncompressedData();
        // The array borrows the resource's memory instead of copying it, so it is valid only while
        // that resource stays registered.
        return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
    }
    QFile file(*it);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

qint64 AssetStore::sizeOf(const QString &key) const
{
    auto it = m_files.constFind(key);
    if (it == m_files.constEnd())
        return -1;
    if (it->startsWith(QLatin1Char(':')))
        return QResource(*it).uncompressedSize();
    return QFileInfo(*it).size();
}

std::optional<QString> AssetStore::resolve(const QString &requestPath) const
{
    QString path = requestPath;
    // Chopped before decoding, so only a literal slash counts here, not an escaped one. "/"
    // becomes empty and ends up as "index.html" below.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path = QUrl::fromPercentEncoding(path.toUtf8());
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        path = QStringLiteral("index.html");
    const QString key = QLatin1Char('/') + path;
    // The first stored candidate wins: "/docs/" tries "/docs", "/docs.html", "/docs/index.html"
    // and then "/index.html". An unknown path therefore still gets the index page, and the result
    // is empty only when the store lacks that page.
    for (const QString &candidate : {key, key + QLatin1String(".html"), key + QLatin1String("/index.html"),
                                     QStringLiteral("/index.html")}) {
        if (m_files.contains(candidate))
            return candidate;
    }
    return std::nullopt;
}

QByteArray contentTypeFor(const QString &key)
{
    static const QHash<QString, QByteArray> types = {
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wasm", "application/wasm"},
        {"txt", "text/plain"},
        {"bcmap", "application/octet-stream"},
        {"pfb", "application/octet-stream"},
        {"icc", "application/vnd.iccprofile"},
        {"aff", "text/plain"},
        {"dic", "text/plain"},
    };
    // Takes what follows the last dot, in lower case: "/a.min.JS" gives "js". A key without a dot
    // gives an empty suffix and so the default type.
    const QString suffix = QFileInfo(key).suffix().toLower();
    return types.value(suffix, QByteArrayLiteral("application/octet-stream"));
}

} // namespace qb
