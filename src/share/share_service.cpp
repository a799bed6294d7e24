#include "share/share_service.h"

#include "cli/process.h"
#include "platform/app_windows.h"
#include "platform/paths.h"
#include "platform/start_environment.h"
#include "share/texts.h"

#include <sys/stat.h>

namespace qb::share {

Result<std::string> focus_or_launch(const DetectedTarget &target)
{
    struct stat st {};
    if (::stat(target.target.id.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return fail(texts::kNotAValidFile);
    const LaunchPlan &plan = target.launch;
    if (platform::raiseProgramWindow(plan.program, plan.windowClass) == platform::RaiseOutcome::Raised)
        return std::string("focused");
    // Without a window to raise (a program in the tray, no X display, a window manager that
    // refuses) a second start lets the program show itself; chat programs hand it to the first.
    cli::DetachedStart how;
    how.workingDir = plan.workingDir;
    how.environment = platform::startEnvironment();
    if (auto started = cli::startDetached(plan.program, plan.args, how); !started)
        return fail(started.error());
    return std::string("launched");
}

ShareService::ShareService(Sources sources) : m_sources(std::move(sources))
{
    if (!m_sources)
        m_sources = [] { return defaultShareSources(platform::homeDir().toStdString()); };
}

void ShareService::registerCommands(CommandTable &table)
{
    table.add("share_targets", [this](const CommandCall &c) { c.reply.okRecord(shareTargetsJson(share_targets())); });
    table.add("share_to", [this](const CommandCall &c) {
        ArgReader r(c.name, c.args);
        auto id = r.text("targetId");
        if (!r.ok())
            return c.reply.fail(r.error());
        auto outcome = share_to(*id);
        if (!outcome)
            return c.reply.fail(outcome.error());
        c.reply.ok(outcome.value());
    });
}

const std::vector<DetectedTarget> &ShareService::share_targets()
{
    m_last = detect_share_targets(m_sources());
    return m_last;
}

Result<std::string> ShareService::share_to(const std::string &targetId)
{
    for (const DetectedTarget &t : m_last)
        if (t.target.id == targetId)
            return focus_or_launch(t);
    return fail(texts::kNotAValidFile);
}

} // namespace qb::share
