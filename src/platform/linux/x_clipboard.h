#pragma once

#include "platform/clipboard.h"
#include "platform/linux/xcb_connection.h"

#include <xcb/xcb_keysyms.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace qb::platform {

/// The X clipboard, the global shortcut and the few window-manager requests of the capture,
/// served by one thread with its own connection. XFixes notices about CLIPBOARD advance the
/// sequence; every conversion waits at most `kReadTimeout` for its owner.
class XClipboard final : public Clipboard {
public:
    static constexpr std::chrono::milliseconds kReadTimeout{2000};

    static Result<std::unique_ptr<XClipboard>> start();
    ~XClipboard() override;

    bool watchable() const override { return m_watchable; }
    std::uint64_t sequence() const override { return m_sequence.load(); }
    void post(Job job) override;
    void foregroundIsOwn(std::function<void(bool)> done) override;
    void grabCaptureShortcut(std::function<void()> pressed, std::function<void(Result<>)> result) override;
    bool compositorRunning() const override { return m_compositor.load(); }
    void skipTaskbar(std::uint64_t nativeWindow) override;

private:
    class Source;
    friend class Source;

    explicit XClipboard(std::unique_ptr<XcbConnection> x);
    void run();
    void queue(std::function<void()> task);
    void handleEvent(xcb_generic_event_t *event);
    void onKey(bool press, xcb_keycode_t key, std::uint16_t state, xcb_timestamp_t time);
    Result<> grab();
    void ungrab();

    ClipboardOwner owner();
    std::vector<std::string> targets();
    ClipboardData read(const std::string &target, std::size_t budget);

    std::unique_ptr<XcbConnection> m_x;
    xcb_window_t m_window = XCB_WINDOW_NONE; ///< receives the XFixes notices
    xcb_atom_t m_clipboardAtom = XCB_ATOM_NONE;
    xcb_atom_t m_cmAtom = XCB_ATOM_NONE;
    bool m_watchable = false;
    std::atomic<std::uint64_t> m_sequence{0};
    std::atomic<bool> m_compositor{false};

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks; ///< guarded by m_mutex
    int m_wake[2] = {-1, -1};                  ///< a pipe that wakes the thread for new tasks
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    // The shortcut; touched on the clipboard's thread only.
    xcb_key_symbols_t *m_keySymbols = nullptr;
    std::vector<std::pair<xcb_keycode_t, std::uint16_t>> m_grabbed;
    std::function<void()> m_pressed;
    std::function<void(Result<>)> m_grabResult;
    std::uint16_t m_numLock = 0;
    bool m_keyDown = false;
    xcb_timestamp_t m_releaseTime = 0;
    xcb_keycode_t m_releaseKey = 0;
};

} // namespace qb::platform
