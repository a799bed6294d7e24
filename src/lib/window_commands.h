#pragma once

namespace qb {

class CommandTable;
class WindowControl;

namespace platform {
class Desktop;
}

/// app_path, hide_app, close_app, cancel_quit, set_close_to_tray, autostart_status and set_autostart.
void registerWindowCommands(CommandTable &table, WindowControl &windows, platform::Desktop &desktop);

} // namespace qb
