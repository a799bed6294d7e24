#include "clipboard/watcher.h"

#include "clipboard/snapshot.h"

#include <pthread.h>

namespace qb::clipboard {

std::atomic<bool> CLIPBOARD_WATCH_ENABLED{false};
std::atomic<bool> CLIPBOARD_SKIP_NEXT{false};
std::atomic<std::uint64_t> CLIPBOARD_MIN_CHARS{20};

void set_clipboard_watch(bool enabled)
{
    if (enabled)
        CLIPBOARD_SKIP_NEXT.store(true);
    CLIPBOARD_WATCH_ENABLED.store(enabled);
}

ClipboardWatcher::ClipboardWatcher(platform::Clipboard &clipboard, Handler handler, Timing timing)
    : m_clipboard(clipboard), m_handler(std::move(handler)), m_timing(timing)
{
}

ClipboardWatcher::~ClipboardWatcher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

Result<> ClipboardWatcher::start()
{
    try {
        m_thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "qb-clip-watch");
            clipboard_watch_loop();
        });
    } catch (const std::system_error &e) {
        return fail(std::string("cannot start the clipboard watch thread: ") + e.what());
    }
    return {};
}

bool ClipboardWatcher::sleepFor(std::chrono::milliseconds d)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, d, [this] { return m_stop; });
}

std::optional<SnapshotOutcome> ClipboardWatcher::snapshot()
{
    return ask<SnapshotOutcome>([this](std::function<void(SnapshotOutcome)> done) {
        m_clipboard.post([done = std::move(done)](platform::ClipboardSource &source) { done(snapshot_clipboard(source)); });
    });
}

void ClipboardWatcher::clipboard_watch_loop()
{
    std::uint64_t last = m_clipboard.sequence();
    while (sleepFor(m_timing.poll)) {
        const std::uint64_t now = m_clipboard.sequence();
        if (!CLIPBOARD_WATCH_ENABLED.load() || CLIPBOARD_SKIP_NEXT.exchange(false)) {
            last = now;
            continue;
        }
        if (now == last)
            continue;
        last = now;
        if (!sleepFor(m_timing.settle))
            return;
        auto outcome = snapshot();
        if (!outcome)
            return;
        m_handler(*outcome);
    }
}

} // namespace qb::clipboard
