/*
 * Sends a call to one body, chosen by the name's prefix, and turns an unknown name, a refused
 * permission or a thrown exception into a failed reply.
 */
#include "lib/dispatcher.h"

#include <exception>

namespace qb {

Dispatcher::Dispatcher(const PermissionTable *permissions, CommandTable *appCommands, CommandTable *frameworkCommands)
    : m_permissions(permissions), m_app(appCommands), m_framework(frameworkCommands)
{
}

void Dispatcher::run(const CommandTable::Entry &entry, const CommandCall &call)
{
    // A body that throws after answering changes nothing for the page, as Reply keeps the first
    // answer.
    try {
        entry.body(call);
    } catch (const std::exception &e) {
        call.reply.fail(e.what());
    } catch (...) {
        call.reply.fail("Command " + call.name + " failed");
    }
}

bool Dispatcher::invoke_dispatch(const CommandCall &call) const
{
    const auto *entry = m_app->find(call.name);
    if (!entry)
        return false;
    run(*entry, call);
    return true;
}

void Dispatcher::dispatch(const CommandCall &call) const
{
    if (call.name.rfind("plugin:", 0) == 0) {
        // Permission comes before lookup, so a name that is neither allowed nor known gets the
        // not-allowed text.
        if (!m_permissions->allows(call.name, call.context.windowLabel, call.context.origin)) {
            call.reply.fail(notAllowedText(call.name));
            return;
        }
        const auto *entry = m_framework->find(call.name);
        if (!entry) {
            call.reply.fail(notFoundText(call.name));
            return;
        }
        run(*entry, call);
        return;
    }
    if (!invoke_dispatch(call))
        call.reply.fail(notFoundText(call.name));
}

} // namespace qb
