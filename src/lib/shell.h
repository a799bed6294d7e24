#pragma once

#include "lib/app_context.h"
#include "lib/command_table.h"
#include "lib/dialogs.h"
#include "lib/dispatcher.h"
#include "lib/event_hub.h"
#include "lib/handoff.h"
#include "lib/interface_language.h"
#include "lib/main_window.h"
#include "lib/tickets.h"
#include "platform/color_scheme.h"
#include "platform/desktop.h"
#include "share/share_service.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWebEngineProfile;
class QWebEnginePage;

namespace qb {

class Bridge;
class SchemeHandler;
class StallProbe;
namespace print {
class PrintJobs;
}
class WindowControl;
namespace clipboard {
class ClipboardService;
}

/// The running desktop application: the web profile and origin, the windows with their bridges,
/// the command tables and the services behind them. Lives on the GUI thread.
class Shell : public QObject {
    Q_OBJECT
public:
    Shell(AppContext context, bool hidden, QObject *parent = nullptr);
    ~Shell() override;

    /// Creates the profile and the windows of the configuration (hidden) and loads their pages.
    Result<> start();
    /// Runs once the windows exist: tray, shortcut, clipboard watch, then shows the main window
    /// unless the start asked to stay hidden.
    void setup_app();

    const AppContext &context() const { return m_context; }
    EventHub &events() { return m_events; }
    CommandTable &commands() { return m_commands; }
    CommandTable &frameworkCommands() { return m_framework; }
    const Dispatcher &dispatcher() const { return m_dispatcher; }
    DialogService &dialogs() { return m_dialogs; }
    MainWindow *mainWindow() const { return m_main; }
    QWebEngineProfile *profile() const { return m_profile; }
    WindowControl &windows() { return *m_windows; }
    clipboard::ClipboardService &clipboard() { return *m_clipboard; }

    void show_main_window();
    /// A later start of the program handed over its arguments.
    void on_second_instance(const SecondStart &start);

private:
    void registerFrameworkCommands();
    void registerAppCommands();
    void registerTestCommands();
    void watchColorScheme();
    EmitEvent emitter();

    AppContext m_context;
    bool m_hidden;
    CommandTable m_commands;
    CommandTable m_framework;
    Dispatcher m_dispatcher;
    EventHub m_events;
    DialogService m_dialogs;
    InterfaceLanguage m_language;
    Tickets m_tickets; ///< the page's one-time addresses; outlives the bridges and the scheme handler's use
    share::ShareService m_share;
    std::unique_ptr<platform::Desktop> m_desktop;
    std::unique_ptr<platform::ColorSchemeWatch> m_colorScheme;
    WindowControl *m_windows;                ///< child of this shell
    print::PrintJobs *m_printJobs;           ///< child of this shell
    clipboard::ClipboardService *m_clipboard; ///< child of this shell
    QWebEngineProfile *m_profile = nullptr;  ///< child of this shell
    SchemeHandler *m_scheme = nullptr;       ///< child of this shell
    StallProbe *m_stallProbe = nullptr;      ///< child of this shell; test runs only, made on first use
    QPointer<MainWindow> m_main;             ///< top-level; deleted with the shell
};

} // namespace qb
