#include "platform/linux/x_clipboard.h"

#include <xcb/xfixes.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace qb::platform {

namespace {

constexpr xcb_keysym_t kKeyM = 0x006d;
constexpr xcb_keysym_t kKeyNumLock = 0xff7f;
constexpr std::uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
constexpr std::size_t kTargetsBudget = 64 * 1024;
constexpr std::uint8_t kBadAccess = 10;

struct EventFree {
    void operator()(xcb_generic_event_t *e) const { std::free(e); }
};
using Event = std::unique_ptr<xcb_generic_event_t, EventFree>;

std::uint8_t eventType(const xcb_generic_event_t *e) { return e->response_type & 0x7f; }

} // namespace

/// What a job sees: the thread's own connection, used only while the job runs.
class XClipboard::Source final : public ClipboardSource {
public:
    explicit Source(XClipboard &owner) : m_owner(owner) {}
    ClipboardOwner owner() override { return m_owner.owner(); }
    std::vector<std::string> targets() override { return m_owner.targets(); }
    ClipboardData read(const std::string &target, std::size_t budget) override { return m_owner.read(target, budget); }

private:
    XClipboard &m_owner;
};

Result<std::unique_ptr<XClipboard>> XClipboard::start()
{
    auto x = XcbConnection::open();
    if (!x)
        return fail(x.error());
    std::unique_ptr<XClipboard> clipboard(new XClipboard(std::move(x).value()));
    if (::pipe2(clipboard->m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(std::string("cannot create the clipboard thread's pipe: ") + std::strerror(errno));
    clipboard->m_thread = std::thread([c = clipboard.get()] { c->run(); });
    return clipboard;
}

XClipboard::XClipboard(std::unique_ptr<XcbConnection> x) : m_x(std::move(x))
{
    xcb_connection_t *c = m_x->raw();
    m_window = xcb_generate_id(c);
    xcb_create_window(c, 0, m_window, m_x->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    m_clipboardAtom = m_x->atom("CLIPBOARD");
    m_cmAtom = m_x->atom("_NET_WM_CM_S" + std::to_string(m_x->screenNumber()));
    if (m_x->hasXfixes()) {
        const uint32_t mask = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
        xcb_xfixes_select_selection_input(c, m_window, m_clipboardAtom, mask);
        xcb_xfixes_select_selection_input(c, m_window, m_cmAtom, mask);
        m_watchable = true;
    }
    m_compositor = m_x->compositorRunning();
    m_x->flush();
}

XClipboard::~XClipboard()
{
    m_stop = true;
    if (m_wake[1] >= 0)
        (void)::write(m_wake[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    if (m_keySymbols)
        xcb_key_symbols_free(m_keySymbols);
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

void XClipboard::queue(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    (void)::write(m_wake[1], "x", 1);
}

void XClipboard::post(Job job)
{
    queue([this, job = std::move(job)] {
        Source source(*this);
        job(source);
    });
}

void XClipboard::foregroundIsOwn(std::function<void(bool)> done)
{
    queue([this, done = std::move(done)] {
        auto active = m_x->activeWindow();
        auto pid = active ? m_x->windowPid(*active) : std::nullopt;
        done(pid && inOwnProcessTree(*pid));
    });
}

void XClipboard::skipTaskbar(std::uint64_t nativeWindow)
{
    queue([this, nativeWindow] {
        constexpr std::uint32_t kAdd = 1, kFromApplication = 1;
        const auto skip = m_x->atoms({"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
        m_x->sendRootMessage(static_cast<xcb_window_t>(nativeWindow), "_NET_WM_STATE",
                             {kAdd, skip[0], skip[1], kFromApplication, 0});
    });
}

void XClipboard::grabCaptureShortcut(std::function<void()> pressed, std::function<void(Result<>)> result)
{
    queue([this, pressed = std::move(pressed), result = std::move(result)]() mutable {
        m_pressed = std::move(pressed);
        m_grabResult = std::move(result);
        auto grabbed = grab();
        if (m_grabResult)
            m_grabResult(grabbed);
    });
}

void XClipboard::run()
{
    while (!m_stop) {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(m_mutex);
                if (m_tasks.empty())
                    break;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            if (m_stop)
                return;
            task();
        }
        while (Event e{xcb_poll_for_event(m_x->raw())})
            handleEvent(e.get());
        m_x->flush();
        if (m_x->broken()) {
            // The display went away; nothing more can change. Jobs still run and find nothing.
            pollfd p{m_wake[0], POLLIN, 0};
            ::poll(&p, 1, 1000);
        } else {
            pollfd p[2] = {{m_x->fd(), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            ::poll(p, 2, 1000);
        }
        char drain[64];
        while (::read(m_wake[0], drain, sizeof drain) > 0) {
        }
    }
}

void XClipboard::handleEvent(xcb_generic_event_t *event)
{
    const std::uint8_t type = eventType(event);
    if (m_x->hasXfixes() && type == m_x->xfixesFirstEvent() + XCB_XFIXES_SELECTION_NOTIFY) {
        auto *n = reinterpret_cast<xcb_xfixes_selection_notify_event_t *>(event);
        if (n->selection == m_clipboardAtom)
            ++m_sequence;
        else if (n->selection == m_cmAtom)
            m_compositor = n->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && n->owner != XCB_WINDOW_NONE;
        return;
    }
    switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        auto *k = reinterpret_cast<xcb_key_press_event_t *>(event);
        onKey(type == XCB_KEY_PRESS, k->detail, k->state, k->time);
        break;
    }
    case XCB_MAPPING_NOTIFY: {
        auto *m = reinterpret_cast<xcb_mapping_notify_event_t *>(event);
        if (m_keySymbols && m->request != XCB_MAPPING_POINTER) {
            xcb_refresh_keyboard_mapping(m_keySymbols, m);
            if (!m_grabbed.empty()) {
                // M may sit on another key now; the old grab would catch the wrong one.
                ungrab();
                auto grabbed = grab();
                if (!grabbed && m_grabResult)
                    m_grabResult(grabbed);
            }
        }
        break;
    }
    default:
        break;
    }
}

void XClipboard::onKey(bool press, xcb_keycode_t key, std::uint16_t state, xcb_timestamp_t time)
{
    bool ours = false;
    for (const auto &[code, mods] : m_grabbed)
        ours = ours || code == key;
    if (!ours)
        return;
    if (!press) {
        m_keyDown = false;
        m_releaseTime = time;
        m_releaseKey = key;
        return;
    }
    // The server's auto-repeat sends a release and a press with one time stamp; a held key
    // captures once.
    const bool repeat = m_keyDown || (m_releaseKey == key && m_releaseTime == time);
    m_keyDown = true;
    if (repeat)
        return;
    const std::uint16_t held = state & 0xff & ~(XCB_MOD_MASK_LOCK | m_numLock);
    if (held == kCtrlAlt && m_pressed)
        m_pressed();
}

Result<> XClipboard::grab()
{
    xcb_connection_t *c = m_x->raw();
    if (!m_keySymbols)
        m_keySymbols = xcb_key_symbols_alloc(c);
    if (!m_keySymbols)
        return fail("cannot read the keyboard map");

    m_numLock = 0;
    if (xcb_keycode_t *numLock = xcb_key_symbols_get_keycode(m_keySymbols, kKeyNumLock)) {
        auto *map = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
        if (map) {
            const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map);
            const int per = map->keycodes_per_modifier;
            for (int mod = 0; mod < 8; ++mod)
                for (int i = 0; i < per; ++i)
                    for (xcb_keycode_t *n = numLock; *n != XCB_NO_SYMBOL; ++n)
                        if (codes[mod * per + i] == *n)
                            m_numLock = static_cast<std::uint16_t>(1u << mod);
            std::free(map);
        }
        std::free(numLock);
    }

    std::vector<xcb_keycode_t> keys;
    if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_keySymbols, kKeyM)) {
        for (xcb_keycode_t *k = codes; *k != XCB_NO_SYMBOL; ++k)
            keys.push_back(*k);
        std::free(codes);
    }
    if (keys.empty())
        return fail("the keyboard map has no key for M");

    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (m_numLock)
        variants.insert(variants.end(), {m_numLock, static_cast<std::uint16_t>(m_numLock | XCB_MOD_MASK_LOCK)});
    std::vector<std::pair<xcb_void_cookie_t, std::pair<xcb_keycode_t, std::uint16_t>>> cookies;
    for (xcb_keycode_t key : keys)
        for (std::uint16_t extra : variants) {
            const std::uint16_t mods = kCtrlAlt | extra;
            cookies.push_back({xcb_grab_key_checked(c, 1, m_x->root(), mods, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                               {key, mods}});
        }
    std::string failure;
    for (auto &[cookie, grab] : cookies) {
        xcb_generic_error_t *error = xcb_request_check(c, cookie);
        if (!error) {
            m_grabbed.push_back(grab);
            continue;
        }
        if (failure.empty())
            failure = error->error_code == kBadAccess
                          ? "Ctrl+Alt+M is already taken by another program (X error BadAccess)"
                          : "the X server refused the key grab (X error " + std::to_string(error->error_code) + ")";
        std::free(error);
    }
    if (!failure.empty()) {
        ungrab();
        return fail(failure);
    }
    return {};
}

void XClipboard::ungrab()
{
    for (const auto &[key, mods] : m_grabbed)
        xcb_ungrab_key(m_x->raw(), key, m_x->root(), mods);
    m_grabbed.clear();
    m_keyDown = false;
    m_x->flush();
}

ClipboardOwner XClipboard::owner()
{
    ClipboardOwner o;
    auto window = m_x->selectionOwner("CLIPBOARD");
    auto active = m_x->activeWindow();
    if (!window) {
        if (active)
            o.title = m_x->title(*active);
        return o;
    }
    auto pid = m_x->windowPid(*window);
    if (pid && inOwnProcessTree(*pid)) {
        o.kind = ClipboardOwner::Kind::Own;
        return o;
    }
    o.kind = ClipboardOwner::Kind::Other;
    if (pid)
        o.processName = processStem(*pid);
    // Owner windows of clipboard tools and toolkits are unmapped and untitled; the window in
    // front names the application when it belongs to the same process.
    if (active && pid && m_x->windowPid(*active) == pid)
        o.title = m_x->title(*active);
    else if (m_x->isViewable(*window))
        o.title = m_x->title(*window);
    return o;
}

std::vector<std::string> XClipboard::targets()
{
    if (!m_x->selectionOwner("CLIPBOARD"))
        return {};
    ClipboardData data = read("TARGETS", kTargetsBudget);
    if (!data.bytes || data.bytes->size() % 4 != 0)
        return {};
    std::vector<xcb_atom_t> atoms(data.bytes->size() / 4);
    std::memcpy(atoms.data(), data.bytes->data(), data.bytes->size());
    std::vector<std::string> names;
    for (std::string &name : m_x->atomNames(atoms))
        if (!name.empty())
            names.push_back(std::move(name));
    return names;
}

ClipboardData XClipboard::read(const std::string &target, std::size_t budget)
{
    ClipboardData out;
    xcb_connection_t *c = m_x->raw();
    const auto a = m_x->atoms({target, "QB_CLIPBOARD_DATA", "INCR"});
    const xcb_atom_t targetAtom = a[0], prop = a[1], incr = a[2];
    if (targetAtom == XCB_ATOM_NONE || prop == XCB_ATOM_NONE || m_x->broken())
        return out;

    // A window of its own for each transfer: an owner still busy with an abandoned INCR transfer
    // then writes to a window that is gone, never into the next transfer.
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, w, m_x->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &events);
    xcb_convert_selection(c, w, m_clipboardAtom, targetAtom, prop, XCB_CURRENT_TIME);
    m_x->flush();
    const auto deadline = std::chrono::steady_clock::now() + kReadTimeout;
    struct Done {
        XcbConnection &x;
        xcb_window_t w;
        ~Done()
        {
            xcb_destroy_window(x.raw(), w);
            x.flush();
        }
    } done{*m_x, w};

    xcb_atom_t answered = XCB_ATOM_NONE;
    for (;;) {
        Event e{m_x->waitForEvent(deadline)};
        if (!e)
            return out; // a silent owner counts as absent
        if (eventType(e.get()) == XCB_SELECTION_NOTIFY) {
            auto *n = reinterpret_cast<xcb_selection_notify_event_t *>(e.get());
            if (n->requestor == w) {
                answered = n->property;
                break;
            }
        } else if (eventType(e.get()) == XCB_PROPERTY_NOTIFY &&
                   reinterpret_cast<xcb_property_notify_event_t *>(e.get())->window == w) {
            continue;
        } else {
            handleEvent(e.get());
        }
    }
    if (answered == XCB_ATOM_NONE)
        return out;

    auto first = m_x->property(w, answered, budget);
    if (!first)
        return out;
    if (first->type != incr) {
        out.type = m_x->atomName(first->type);
        out.overBudget = first->truncated;
        out.bytes = std::move(first->bytes);
        return out;
    }

    // INCR: deleting the property asks for the first chunk; an empty chunk ends the transfer.
    xcb_delete_property(c, w, answered);
    m_x->flush();
    std::string bytes;
    for (;;) {
        Event e{m_x->waitForEvent(deadline)};
        if (!e)
            return out;
        if (eventType(e.get()) != XCB_PROPERTY_NOTIFY) {
            if (eventType(e.get()) != XCB_SELECTION_NOTIFY)
                handleEvent(e.get());
            continue;
        }
        auto *n = reinterpret_cast<xcb_property_notify_event_t *>(e.get());
        if (n->window != w || n->atom != answered || n->state != XCB_PROPERTY_NEW_VALUE)
            continue;
        auto chunk = m_x->property(w, answered, budget - std::min(budget, bytes.size()) + 1, true);
        if (!chunk)
            return out;
        if (chunk->bytes.empty()) {
            out.bytes = std::move(bytes);
            return out;
        }
        if (out.type.empty())
            out.type = m_x->atomName(chunk->type);
        bytes += chunk->bytes;
        if (bytes.size() > budget || chunk->truncated) {
            bytes.resize(std::min(bytes.size(), budget));
            out.overBudget = true;
            out.bytes = std::move(bytes);
            return out;
        }
        m_x->flush();
    }
}

} // namespace qb::platform
