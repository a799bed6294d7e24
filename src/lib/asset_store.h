#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace qb {

/// The stored front end: every file of the built page, compressed into the executable's resources.
/// Keys are paths below the front end's root with one leading "/" ("/index.html").
class AssetStore {
public:
    /// Indexes every file below the resource folder `root` (":/web" in the program).
    static AssetStore fromResources(const QString &root);

    /// Exact, case-sensitive lookup; the whole file in a new buffer.
    std::optional<QByteArray> get(const QString &key) const;
    /// The file's size unpacked, without reading it; -1 when there is no such file.
    qint64 sizeOf(const QString &key) const;
    bool contains(const QString &key) const { return m_files.contains(key); }
    QList<QString> keys() const { return m_files.keys(); }
    qsizetype size() const { return m_files.size(); }

    /// The key a request path is answered with: trailing "/" dropped, percent escapes decoded,
    /// then the key itself, key + ".html", key + "/index.html" and last "/index.html".
    std::optional<QString> resolve(const QString &requestPath) const;

private:
    QHash<QString, QString> m_files; ///< key -> resource path
};

/// Content type by file extension; "application/octet-stream" when unknown.
QByteArray contentTypeFor(const QString &key);

} // namespace qb
