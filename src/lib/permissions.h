#pragma once

#include <QString>

#include <set>
#include <string>
#include <vector>

namespace qb {

/// Which framework commands ("plugin:<area>|<command>") a window's page may call. Application
/// commands carry no entries: they pass without this test.
struct PermissionGrant {
    std::vector<QString> windowPatterns; ///< window labels; "*" matches any run of characters
    QString origin;                      ///< scheme://host of the pages the grant applies to
    std::set<std::string> commands;      ///< full wire names, e.g. "plugin:dialog|open"
};

class PermissionTable {
public:
    void addGrant(PermissionGrant grant);
    bool allows(const std::string &command, const QString &windowLabel, const QString &origin) const;

private:
    std::vector<PermissionGrant> m_grants;
};

/// "Command X not allowed by ACL"
std::string notAllowedText(const std::string &command);
/// "Command X not found"
std::string notFoundText(const std::string &command);

bool labelMatches(const QString &pattern, const QString &label);

} // namespace qb
