#pragma once

#include "lib/result.h"

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qb::platform {

/// One connection to the X server of $DISPLAY, with the small queries that the desktop code
/// needs (atoms, window properties, owning process, titles, the active window, EWMH client
/// messages). Not thread-safe: each thread that talks to X keeps a connection of its own.
class XcbConnection {
public:
    /// Fails when $DISPLAY is unset or the server cannot be reached.
    static Result<std::unique_ptr<XcbConnection>> open();
    ~XcbConnection();

    XcbConnection(const XcbConnection &) = delete;
    XcbConnection &operator=(const XcbConnection &) = delete;

    xcb_connection_t *raw() const { return m_conn; }
    xcb_window_t root() const { return m_screen->root; }
    int screenNumber() const { return m_screenNumber; }
    int fd() const;
    void flush();

    /// Interned once per name; XCB_ATOM_NONE when the server refused.
    xcb_atom_t atom(const std::string &name);
    /// Many at once, in one round trip for those not known yet.
    std::vector<xcb_atom_t> atoms(const std::vector<std::string> &names);
    /// The name of an atom; empty for none or an unknown atom.
    std::string atomName(xcb_atom_t atom);
    std::vector<std::string> atomNames(const std::vector<xcb_atom_t> &atoms);

    /// A window property read whole (up to `maxBytes`), with the type it has.
    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        std::uint8_t format = 0;
        std::string bytes;
        bool truncated = false;
    };
    std::optional<Property> property(xcb_window_t window, xcb_atom_t name, std::size_t maxBytes = 1 << 16,
                                     bool remove = false);
    std::optional<std::uint32_t> cardinal(xcb_window_t window, const std::string &name);
    std::optional<xcb_window_t> windowProperty(xcb_window_t window, const std::string &name);

    /// The windows a WINDOW[] property lists (_NET_CLIENT_LIST_STACKING, ...), in its order.
    std::vector<xcb_window_t> windowList(xcb_window_t window, const std::string &name);
    /// WM_CLASS: the instance name and the class name; none when absent.
    std::optional<std::pair<std::string, std::string>> wmClass(xcb_window_t window);
    /// Whether the window manager names `hint` in _NET_SUPPORTED; false without one.
    bool wmSupports(const std::string &hint);

    /// The window's title: _NET_WM_NAME, else WM_NAME; none when empty or absent.
    std::optional<std::string> title(xcb_window_t window);
    /// The process that created the window: XRes's local client pid, else _NET_WM_PID.
    std::optional<long> windowPid(xcb_window_t window);
    bool isViewable(xcb_window_t window);
    /// _NET_ACTIVE_WINDOW of the root; none without a window manager that keeps it, or when 0.
    std::optional<xcb_window_t> activeWindow();
    /// Who owns a selection (CLIPBOARD, _NET_WM_CM_S0, ...); none when nobody.
    std::optional<xcb_window_t> selectionOwner(const std::string &selection);
    /// Whether a compositing manager runs on this screen (_NET_WM_CM_S<n> has an owner).
    bool compositorRunning();
    /// Sends an EWMH client message about `window` to the root window, as a pager would.
    void sendRootMessage(xcb_window_t window, const std::string &type, const std::array<std::uint32_t, 5> &data);

    /// The next event, waiting until `deadline`; none on time-out or a broken connection.
    xcb_generic_event_t *waitForEvent(std::chrono::steady_clock::time_point deadline);
    bool broken() const;

    /// The first event code of XFixes and whether XRes is there; set by `open`.
    std::uint8_t xfixesFirstEvent() const { return m_xfixesEvent; }
    bool hasXfixes() const { return m_hasXfixes; }
    bool hasXres() const { return m_hasXres; }

private:
    XcbConnection(xcb_connection_t *conn, int screenNumber);

    xcb_connection_t *m_conn;
    xcb_screen_t *m_screen = nullptr;
    int m_screenNumber = 0;
    bool m_hasXfixes = false;
    bool m_hasXres = false;
    std::uint8_t m_xfixesEvent = 0;
    std::unordered_map<std::string, xcb_atom_t> m_atoms;
    std::unordered_map<xcb_atom_t, std::string> m_names;
};

} // namespace qb::platform
