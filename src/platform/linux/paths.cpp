/*
 * Derives the data, config and cache folders from one home folder, without consulting the XDG
 * variables or creating anything.
 */
#include "platform/paths.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace qb::platform {

QString homeDir()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(home));
    // getpwuid gives null for a user without an entry; the root folder is then the last resort.
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
        return QDir::cleanPath(QString::fromLocal8Bit(pw->pw_dir));
    return QDir::rootPath();
}

QString dataDir() { return homeDir() + QStringLiteral("/.local/share/Quillbook"); }

QString configDir() { return homeDir() + QStringLiteral("/.config/Quillbook"); }

QString cacheDir() { return homeDir() + QStringLiteral("/.cache/Quillbook"); }

} // namespace qb::platform
