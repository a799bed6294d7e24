#pragma once

#include "lib/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qb::platform {

/// Who holds the clipboard, as far as the system can tell.
struct ClipboardOwner {
    enum class Kind {
        None,  ///< nobody owns it
        Own,   ///< this process or one of its descendants
        Other, ///< another program
    };
    Kind kind = Kind::None;
    /// The file stem of the owner's executable (Other only); none when it cannot be told.
    std::optional<std::string> processName;
    /// Other: the owner's window title by the platform's rule; None: the foreground window's
    /// title. Empty titles are none.
    std::optional<std::string> title;
};

/// One conversion of the clipboard into a target.
struct ClipboardData {
    /// The bytes, none when the owner refused, stayed silent or answered garbage.
    std::optional<std::string> bytes;
    /// The transfer was stopped at the byte budget; `bytes` then holds what came until then.
    bool overBudget = false;
    /// The type the owner answered with ("UTF8_STRING", "STRING", ...), when it named one.
    std::string type;
};

/// The clipboard as one job sees it. Used only inside a job run by `Clipboard::post`, on the
/// clipboard's own thread; nothing of it may be kept past the job.
class ClipboardSource {
public:
    virtual ~ClipboardSource() = default;

    virtual ClipboardOwner owner() = 0;
    /// The formats offered, by name ("UTF8_STRING", "text/html", "image/png", ...); empty when
    /// there is no owner or it does not answer.
    virtual std::vector<std::string> targets() = 0;
    /// Converts the clipboard into `target`, taking at most `budget` bytes.
    virtual ClipboardData read(const std::string &target, std::size_t budget) = 0;
};

/// The system clipboard and the global shortcut. Work that talks to other programs runs on a
/// thread of the implementation's own, so that no caller waits on an owner that hangs.
class Clipboard {
public:
    using Job = std::function<void(ClipboardSource &)>;

    virtual ~Clipboard() = default;

    /// Whether changes are noticed (`sequence` advances) and the shortcut can be grabbed.
    virtual bool watchable() const = 0;
    /// Advances on every change of the clipboard's owner; any thread.
    virtual std::uint64_t sequence() const = 0;
    /// Runs `job` on the clipboard's thread, after the jobs posted before it. Jobs still waiting
    /// when the clipboard goes away are dropped.
    virtual void post(Job job) = 0;
    /// Whether the foreground window belongs to this process or one of its descendants. Runs like
    /// a job; `done` is called on the clipboard's thread.
    virtual void foregroundIsOwn(std::function<void(bool)> done) = 0;

    /// Grabs Ctrl+Alt+M for the whole desktop. `pressed` runs on the clipboard's thread once per
    /// press (a held key counts once); `result` once, with the outcome of the grab.
    /// After a change of the keyboard map the grab is made again, and `result` runs again.
    virtual void grabCaptureShortcut(std::function<void()> pressed, std::function<void(Result<>)> result) = 0;

    /// Whether a compositing manager runs, so that a window may be translucent; any thread.
    virtual bool compositorRunning() const = 0;
    /// Asks the window manager to keep a mapped window out of the taskbar and the pager.
    virtual void skipTaskbar(std::uint64_t nativeWindow) = 0;
};

/// The clipboard of the X display in $DISPLAY, on a thread of its own; without a display, Qt's
/// clipboard on the GUI thread (no watching, no shortcut, no source). `why` receives the reason
/// for the second.
std::unique_ptr<Clipboard> makeClipboard(std::string *why = nullptr);

/// Parent process id of `pid` from /proc, or none.
std::optional<long> parentProcess(long pid);
/// Whether `pid` is this process or a descendant of it at most `maxSteps` generations down.
bool inOwnProcessTree(long pid, int maxSteps = 3);
/// The file stem of the executable of process `pid` (/proc/PID/exe), case kept: the file name
/// without its last extension, unless that dot is the name's first character.
std::optional<std::string> processStem(long pid);
/// The stem rule on its own, for a path.
std::optional<std::string> fileStem(const std::string &path);

} // namespace qb::platform
