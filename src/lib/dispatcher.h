#pragma once

#include "lib/command_table.h"
#include "lib/permissions.h"

namespace qb {

/// Routes each page call: "plugin:" names through the permission table to the framework's own
/// commands, every other name to the application's command table.
class Dispatcher {
public:
    Dispatcher(const PermissionTable *permissions, CommandTable *appCommands, CommandTable *frameworkCommands);

    /// Answers every call exactly once, at once or later.
    void dispatch(const CommandCall &call) const;

    /// The application's command handler: true when a command took the call (its body answers),
    /// false when the name is not a command (nothing ran).
    bool invoke_dispatch(const CommandCall &call) const;

private:
    static void run(const CommandTable::Entry &entry, const CommandCall &call);

    const PermissionTable *m_permissions;
    CommandTable *m_app;
    CommandTable *m_framework;
};

} // namespace qb
