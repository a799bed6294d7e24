/*
 * Registers the commands by which the page reaches the main window, the quit handshake and start
 * at logon. Handlers answer through c.reply, with an error's text on failure. They capture windows
 * and desktop by reference, so both must outlive the handlers.
 */
#include "lib/window_commands.h"

#include "lib/app_flags.h"
#include "lib/command_table.h"
#include "lib/window_control.h"
#include "platform/desktop.h"

#include <QString>

namespace qb {

void registerWindowCommands(CommandTable &table, WindowControl &windows, platform::Desktop &desktop)
{
    table.add("app_path", [&desktop](const CommandCall &c) {
        // A failed lookup answers with an empty string, not an error.
        auto path = desktop.executablePath();
        // Bytes that are not UTF-8 become U+FFFD; the page only shows the path.
        c.reply.ok(path ? QString::fromUtf8(path.value()).toStdString() : std::string());
    });
    table.add("hide_app", [&windows](const CommandCall &c) {
        auto hidden = windows.hide_main_window();
        if (!hidden)
            return c.reply.fail(hidden.error());
        c.reply.ok();
    });
    table.add("close_app", [&windows](const CommandCall &c) {
        // Without a main window this fails, yet by then QUIT_REQUESTED is set and the tray icon
        // removed.
        auto closed = windows.close_app();
        if (!closed)
            return c.reply.fail(closed.error());
        c.reply.ok();
    });
    // A page that stopped its quit: the window comes back and is not closed behind its back.
    table.add("cancel_quit", [&windows](const CommandCall &c) {
        windows.cancel_quit();
        c.reply.ok();
    });
    table.add("set_close_to_tray", [](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto enabled = r.boolean("enabled");
        // Must precede the dereference of enabled.
        if (!r.ok())
            return c.reply.fail(r.error());
        // Read at the window's next close, which hides it only if a tray icon is also shown.
        CLOSE_TO_TRAY.store(*enabled);
        c.reply.ok();
    });
    // A failed query answers false, the same as switched off.
    table.add("autostart_status", [&desktop](const CommandCall &c) { c.reply.ok(autostart_enabled(desktop)); });
    table.add("set_autostart", [&desktop](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto enabled = r.boolean("enabled");
        if (!r.ok())
            return c.reply.fail(r.error());
        auto done = desktop.setAutostartEnabled(*enabled);
        if (!done)
            return c.reply.fail(done.error());
        c.reply.ok();
    });
}

} // namespace qb
