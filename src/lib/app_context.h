#pragma once

#include "lib/asset_store.h"
#include "lib/permissions.h"
#include "lib/result.h"

#include <QSizeF>
#include <QString>

#include <vector>

namespace qb {

/// One window that exists from the start.
struct WindowConfig {
    QString label;
    QString page;
    QString title;
    QSizeF innerSize;
    QSizeF minInnerSize;
    bool visibleAtCreation = false;
    /// Files dropped on the window reach the page only as the "drag-drop" event, never as a web drop.
    bool fileDrop = true;
    bool zoomHotkeys = false;
    bool incognito = false;
};

/// Fixed when the program is built; read-only afterwards.
struct AppContext {
    QString productName;
    QString version;
    QString identifier;
    QString description;
    std::vector<WindowConfig> windows;
    AssetStore assets;
    /// Runs in every page of the program's origin before the page's own scripts.
    QString globalApiScript;
    PermissionTable permissions;
    QString iconPath; ///< resource path of the window and tray icon; empty when it could not be loaded
};

inline constexpr char kProductName[] = "Quillbook";
inline constexpr char kVersion[] = "1.3.10";
inline constexpr char kIdentifier[] = "com.vexa.quillbook";

/// Framework commands granted to the program's own pages.
PermissionTable defaultPermissions();

Result<AppContext> build_app_context(AssetStore assets);

} // namespace qb
