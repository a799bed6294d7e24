#pragma once

#include "clipboard/capture.h"
#include "lib/result.h"
#include "platform/clipboard.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace qb::clipboard {

/// Watching is on; written by `set_clipboard_watch`.
extern std::atomic<bool> CLIPBOARD_WATCH_ENABLED;
/// The next poll only takes note of the clipboard; set when watching is switched on.
extern std::atomic<bool> CLIPBOARD_SKIP_NEXT;
/// Shorter watched texts give the event only; 0 switches the filter off.
extern std::atomic<std::uint64_t> CLIPBOARD_MIN_CHARS;

/// Switches watching on or off. On, the skip flag is set first, so that the loop never sees
/// watching on without it and offers what was copied before.
void set_clipboard_watch(bool enabled);

/// The clipboard watch thread: polls the clipboard's sequence, and after a change takes a
/// snapshot and hands it on. There is one per process; it ends when it is destroyed.
class ClipboardWatcher {
public:
    struct Timing {
        std::chrono::milliseconds poll{500};
        /// After a change, before the snapshot: owners often set several formats one by one.
        std::chrono::milliseconds settle{120};
    };
    /// Runs on the watcher's thread with each snapshot taken after a change.
    using Handler = std::function<void(const SnapshotOutcome &)>;

    ClipboardWatcher(platform::Clipboard &clipboard, Handler handler, Timing timing);
    ClipboardWatcher(platform::Clipboard &clipboard, Handler handler) : ClipboardWatcher(clipboard, std::move(handler), Timing{}) {}
    ~ClipboardWatcher();

    ClipboardWatcher(const ClipboardWatcher &) = delete;
    ClipboardWatcher &operator=(const ClipboardWatcher &) = delete;

    /// Starts the thread; fails when it cannot be created.
    Result<> start();

    /// Waits for the clipboard's thread to answer `ask`; none once the watcher is stopping.
    template <class T>
    std::optional<T> ask(std::function<void(std::function<void(T)>)> ask);

private:
    void clipboard_watch_loop();
    /// False when the watcher is stopping.
    bool sleepFor(std::chrono::milliseconds d);
    std::optional<SnapshotOutcome> snapshot();

    platform::Clipboard &m_clipboard;
    Handler m_handler;
    Timing m_timing;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false; ///< guarded by m_mutex
    std::thread m_thread;
};

template <class T>
std::optional<T> ClipboardWatcher::ask(std::function<void(std::function<void(T)>)> ask)
{
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        std::optional<T> value;
    };
    auto shared = std::make_shared<Shared>();
    ask([shared](T v) {
        {
            std::lock_guard lock(shared->m);
            shared->value = std::move(v);
        }
        shared->cv.notify_all();
    });
    std::unique_lock lock(shared->m);
    for (;;) {
        if (shared->value)
            return std::move(shared->value);
        {
            std::lock_guard stopLock(m_mutex);
            if (m_stop)
                return std::nullopt;
        }
        shared->cv.wait_for(lock, std::chrono::milliseconds(100));
    }
}

} // namespace qb::clipboard
