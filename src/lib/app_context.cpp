/*
 * Assembles the fixed startup configuration: names, the main window, the front-end store, the
 * script for the pages, permissions and the icon. The builder runs straight through and returns an
 * error at the first required piece that is missing, so a finished context has its index page and
 * both script resources. A missing icon only leaves its path empty.
 */
#include "lib/app_context.h"

#include "lib/origin.h"

#include <QFile>

namespace qb {

namespace {

Result<QString> readResourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail("missing built-in resource " + path.toStdString());
    // Only a failed open is an error; an empty resource comes back as an empty string.
    return QString::fromUtf8(file.readAll());
}

} // namespace

PermissionTable defaultPermissions()
{
    PermissionTable table;
    // Event subscription and the file dialogs are all the pages use; the dialog's message is
    // granted as well. Nothing of the window-changing, opener or global-shortcut commands is.
    table.addGrant(PermissionGrant{
        {QStringLiteral("main"), QStringLiteral("capture-toast")},
        appOrigin(),
        {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to",
         "plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|message",
         "plugin:app|version", "plugin:app|name"},
    });
    return table;
}

Result<AppContext> build_app_context(AssetStore assets)
{
    AppContext ctx;
    ctx.productName = QString::fromLatin1(kProductName);
    ctx.version = QString::fromLatin1(kVersion);
    ctx.identifier = QString::fromLatin1(kIdentifier);
    ctx.description = QStringLiteral("Quillbook desktop shell");

    WindowConfig main;
    // Has to match a label in defaultPermissions, or the grant would not name this window.
    main.label = QStringLiteral("main");
    main.page = QStringLiteral("index.html");
    main.title = ctx.productName;
    main.innerSize = QSizeF(1100, 760);
    main.minInnerSize = QSizeF(640, 420);
    ctx.windows.push_back(main);

    // Checked before the move below, after which `assets` can no longer be relied on for lookups.
    if (!assets.contains(QStringLiteral("/index.html")))
        return fail("the stored front end has no /index.html");
    ctx.assets = std::move(assets);

    auto channel = readResourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channel)
        return fail(channel.error());
    auto shell = readResourceText(QStringLiteral(":/shell/bridge.js"));
    if (!shell)
        return fail(shell.error());
    // The newline keeps a trailing line comment in the first script from swallowing the start of
    // the second.
    ctx.globalApiScript = channel.value() + QLatin1Char('\n') + shell.value();

    ctx.permissions = defaultPermissions();
    if (QFile::exists(QStringLiteral(":/icons/quillbook.svg")))
        ctx.iconPath = QStringLiteral(":/icons/quillbook.svg");
    return ctx;
}

} // namespace qb
