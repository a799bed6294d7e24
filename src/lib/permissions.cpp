/*
 * Answers whether a page may call a command by scanning the grants until one fits origin, command
 * and window label together, so an empty table allows nothing.
 */
#include "lib/permissions.h"

#include <QRegularExpression>

namespace qb {

void PermissionTable::addGrant(PermissionGrant grant) { m_grants.push_back(std::move(grant)); }

bool labelMatches(const QString &pattern, const QString &label)
{
    // Only "*" is special; everything else matches itself.
    const QStringList parts = pattern.split(QLatin1Char('*'));
    QStringList escaped;
    for (const QString &part : parts)
        escaped << QRegularExpression::escape(part);
    // Each "*" becomes ".*", and the anchoring below makes the whole label count: "doc*" matches
    // "doc" and "doc-2" but not "mydoc".
    const QString re = escaped.join(QStringLiteral(".*"));
    return QRegularExpression(QRegularExpression::anchoredPattern(re)).match(label).hasMatch();
}

bool PermissionTable::allows(const std::string &command, const QString &windowLabel, const QString &origin) const
{
    for (const auto &grant : m_grants) {
        // Grants add up: one that fails on origin, command or window leaves the later ones to
        // decide.
        if (grant.origin != origin || !grant.commands.count(command))
            continue;
        for (const auto &pattern : grant.windowPatterns)
            if (labelMatches(pattern, windowLabel))
                return true;
    }
    return false;
}

std::string notAllowedText(const std::string &command) { return "Command " + command + " not allowed by ACL"; }

std::string notFoundText(const std::string &command) { return "Command " + command + " not found"; }

} // namespace qb
