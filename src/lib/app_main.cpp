#include "lib/app_main.h"

#include "cli/cli.h"
#include "lib/app_context.h"
#include "lib/origin.h"
#include "lib/shell.h"
#include "lib/single_instance.h"
#include "lib/startup.h"
#include "lib/window_control.h"
#include "platform/display.h"
#include "platform/signals.h"
#include "platform/start_environment.h"

#include <QApplication>
#include <QDir>

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

namespace qb {

namespace {

constexpr size_t kConfigStackBytes = 8 * 1024 * 1024;

// Qt would abort with advice to reinstall; the real cause is the environment.
constexpr char kNoDisplay[] =
    "[app] 无法打开窗口：环境里没有 DISPLAY、WAYLAND_DISPLAY 或 QT_QPA_PLATFORM。请在桌面会话里启动 Quillbook。";

struct ConfigJob {
    std::optional<Result<AppContext>> result;
};

void *buildConfig(void *arg)
{
    auto *job = static_cast<ConfigJob *>(arg);
    job->result = build_app_context(AssetStore::fromResources(QStringLiteral(":/web")));
    return nullptr;
}

[[noreturn]] void die(const std::string &message)
{
    std::cerr << message << '\n';
    std::cerr.flush();
    std::_Exit(101);
}

Result<AppContext> buildConfigOnBigStack()
{
    pthread_attr_t attr;
    pthread_t thread;
    ConfigJob job;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kConfigStackBytes) != 0 ||
        pthread_create(&thread, &attr, &buildConfig, &job) != 0)
        die("unable to create thread with 8MiB stack");
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    return std::move(*job.result);
}

} // namespace

int app_main(int argc, char **argv)
{
    // Before anything is set for ourselves: programs started for the user get what we got.
    platform::recordStartEnvironment();
    std::vector<std::string> args;
    args.reserve(argc);
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i]);

    if (auto outcome = cli::cli_main(args); outcome.handled)
        return outcome.exitCode;

    const auto startupFile = startupFileOf(args);
    if (startupFile && !startupFile->ok())
        std::cerr << "[app] " << startupFile->error() << std::endl;
    StartupFileSlot::instance().set(startupFile);
    const bool hidden = decideHidden(args);

    auto context = buildConfigOnBigStack();
    if (!context)
        die("[app] building the configuration failed: " + context.error());

    // Before any GUI object: a second start, also one without a display, hands over and ends.
    // A start without a display only hands over: it could not become the instance.
    const bool display = platform::environmentNamesDisplay();
    std::error_code noCwd;
    const std::string cwd = std::filesystem::current_path(noCwd).string();
    InstanceDecision guard = guardSingleInstance(SecondStart{args, cwd}, {},
                                                 display ? ClaimRule::MayClaim : ClaimRule::HandOverOnly);
    switch (guard.role) {
    case InstanceDecision::Role::HandedOff:
        return 0;
    case InstanceDecision::Role::Unconfirmed:
        std::cerr << "[instance] " << guard.diagnostic << std::endl;
        return 1;
    case InstanceDecision::Role::NoInstance:
        std::cerr << kNoDisplay << std::endl;
        return 1;
    case InstanceDecision::Role::Alone:
        if (!display) {
            std::cerr << kNoDisplay << std::endl;
            return 1;
        }
        std::cerr << "[instance] running without the single-instance guard: " << guard.diagnostic << std::endl;
        break;
    case InstanceDecision::Role::First:
        break;
    }

    // Chromium refuses to start as root with its sandbox on; ordinary users keep it.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    registerAppScheme();
    QCoreApplication::setApplicationName(QString::fromLatin1(kProductName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    QCoreApplication::setOrganizationName(QString::fromLatin1(kProductName));

    // Under Wayland the shortcut, the clipboard owner and the window in front are known only
    // through XWayland.
    if (qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // Qt and Chromium read options from the arguments: give them only the program path.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    Shell shell(std::move(context).value(), hidden);
    // What a logout sends goes through the page's quit like every other way out.
    platform::handleTerminationSignals(&shell, [&shell] { shell.windows().on_termination_signal(); });
    if (auto started = shell.start(); !started)
        die("[app] " + started.error());
    std::unique_ptr<InstanceServer> instance;
    if (guard.claim) {
        instance = std::make_unique<InstanceServer>(std::move(*guard.claim),
                                                    [&shell](const SecondStart &start) { shell.on_second_instance(start); });
        if (auto listening = instance->start(); !listening)
            std::cerr << "[instance] " << listening.error() << std::endl;
    }
    shell.setup_app();
    return app.exec();
}

} // namespace qb
