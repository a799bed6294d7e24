/*
 * Checks the asset store on a small folder tree that each lookup test first writes to its own
 * temporary directory: which stored key a request path resolves to, what an exact `get` returns,
 * and which content type follows from a file name.
 */
#include "lib/asset_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile::open creates the file but not its folders, so "docs" has to exist before
    // "docs/index.html" is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(AssetStore, LookupWithFallbacks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.path() + "/index.html", "main");
    writeFile(dir.path() + "/capture-toast.html", "toast");
    writeFile(dir.path() + "/assets/index-AB12.js", "js");
    writeFile(dir.path() + "/docs/index.html", "docs");
    writeFile(dir.path() + "/a b.txt", "spaced");
    const auto store = qb::AssetStore::fromResources(dir.path());

    const struct Case {
        const char *name;
        QString request;
        QString key;
    } kCases[] = {
        {"root", "/", "/index.html"},
        {"empty", "", "/index.html"},
        {"exact", "/assets/index-AB12.js", "/assets/index-AB12.js"},
        {"html appended", "/capture-toast", "/capture-toast.html"},
        {"folder index", "/docs/", "/docs/index.html"},
        {"folder without slash", "/docs", "/docs/index.html"},
        {"folder without index falls back", "/assets/", "/index.html"},
        {"unknown path falls back", "/nowhere/at/all", "/index.html"},
        {"percent escapes decoded", "/a%20b.txt", "/a b.txt"},
        {"case sensitive", "/Assets/index-AB12.js", "/index.html"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.resolve(c.request), std::optional<QString>(c.key));
    }
    EXPECT_EQ(store.get("/assets/index-AB12.js"), std::optional<QByteArray>("js"));
    // `get` takes the key as it stands: a key in the wrong letter case finds nothing, where
    // `resolve` above answers "/index.html" for a path in the wrong case.
    EXPECT_EQ(store.get("/assets/index-ab12.js"), std::nullopt);
}

TEST(AssetStore, NoIndexMeansNotFound)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/other.js", "x");
    const auto store = qb::AssetStore::fromResources(dir.path());
    // The fallback is itself a stored file, so a tree without "/index.html" leaves an unknown path
    // with no key.
    EXPECT_EQ(store.resolve("/missing"), std::nullopt);
}

TEST(AssetStore, ContentTypes)
{
    EXPECT_EQ(qb::contentTypeFor("/index.html"), "text/html");
    EXPECT_EQ(qb::contentTypeFor("/assets/x.mjs"), "text/javascript");
    EXPECT_EQ(qb::contentTypeFor("/pdfjs/wasm/a.wasm"), "application/wasm");
    EXPECT_EQ(qb::contentTypeFor("/fonts/k.woff2"), "font/woff2");
    EXPECT_EQ(qb::contentTypeFor("/unknown.zzz"), "application/octet-stream");
}

} // namespace
