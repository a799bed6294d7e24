#include "platform/linux/xcb_connection.h"

#include <xcb/res.h>
#include <xcb/xfixes.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>

namespace qb::platform {

namespace {

template <class T>
struct Freed {
    T *p;
    ~Freed() { std::free(p); }
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

} // namespace

Result<std::unique_ptr<XcbConnection>> XcbConnection::open()
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return fail("no X display (DISPLAY is not set)");
    int screen = 0;
    xcb_connection_t *conn = xcb_connect(nullptr, &screen);
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn)
            xcb_disconnect(conn);
        return fail(std::string("cannot connect to the X display ") + display);
    }
    std::unique_ptr<XcbConnection> c(new XcbConnection(conn, screen));
    if (!c->m_screen)
        return fail(std::string("the X display ") + display + " has no screen " + std::to_string(screen));
    return c;
}

XcbConnection::XcbConnection(xcb_connection_t *conn, int screenNumber) : m_conn(conn), m_screenNumber(screenNumber)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
        if (i == screenNumber)
            m_screen = it.data;

    const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(conn, &xcb_xfixes_id);
    if (fixes && fixes->present) {
        // XFixes answers nothing until the client has said which version it speaks.
        Freed<xcb_xfixes_query_version_reply_t> v{
            xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 5, 0), nullptr)};
        m_hasXfixes = static_cast<bool>(v);
        m_xfixesEvent = fixes->first_event;
    }
    const xcb_query_extension_reply_t *res = xcb_get_extension_data(conn, &xcb_res_id);
    if (res && res->present) {
        Freed<xcb_res_query_version_reply_t> v{xcb_res_query_version_reply(conn, xcb_res_query_version(conn, 1, 2), nullptr)};
        m_hasXres = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
    }
}

XcbConnection::~XcbConnection() { xcb_disconnect(m_conn); }

int XcbConnection::fd() const { return xcb_get_file_descriptor(m_conn); }

void XcbConnection::flush() { xcb_flush(m_conn); }

bool XcbConnection::broken() const { return xcb_connection_has_error(m_conn) != 0; }

xcb_atom_t XcbConnection::atom(const std::string &name) { return atoms({name}).front(); }

std::vector<xcb_atom_t> XcbConnection::atoms(const std::vector<std::string> &names)
{
    std::vector<xcb_atom_t> out(names.size(), XCB_ATOM_NONE);
    std::vector<std::pair<size_t, xcb_intern_atom_cookie_t>> asked;
    for (size_t i = 0; i < names.size(); ++i) {
        auto it = m_atoms.find(names[i]);
        if (it != m_atoms.end())
            out[i] = it->second;
        else
            asked.emplace_back(i, xcb_intern_atom(m_conn, 0, static_cast<uint16_t>(names[i].size()), names[i].data()));
    }
    for (auto &[i, cookie] : asked) {
        Freed<xcb_intern_atom_reply_t> r{xcb_intern_atom_reply(m_conn, cookie, nullptr)};
        if (!r)
            continue;
        out[i] = r->atom;
        m_atoms[names[i]] = r->atom;
        m_names[r->atom] = names[i];
    }
    return out;
}

std::string XcbConnection::atomName(xcb_atom_t atom) { return atomNames({atom}).front(); }

std::vector<std::string> XcbConnection::atomNames(const std::vector<xcb_atom_t> &list)
{
    std::vector<std::string> out(list.size());
    std::vector<std::pair<size_t, xcb_get_atom_name_cookie_t>> asked;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == XCB_ATOM_NONE)
            continue;
        auto it = m_names.find(list[i]);
        if (it != m_names.end())
            out[i] = it->second;
        else
            asked.emplace_back(i, xcb_get_atom_name(m_conn, list[i]));
    }
    for (auto &[i, cookie] : asked) {
        Freed<xcb_get_atom_name_reply_t> r{xcb_get_atom_name_reply(m_conn, cookie, nullptr)};
        if (!r)
            continue;
        std::string name(xcb_get_atom_name_name(r.p), static_cast<size_t>(xcb_get_atom_name_name_length(r.p)));
        m_names[list[i]] = name;
        m_atoms[name] = list[i];
        out[i] = std::move(name);
    }
    return out;
}

std::optional<XcbConnection::Property> XcbConnection::property(xcb_window_t window, xcb_atom_t name, std::size_t maxBytes,
                                                                bool remove)
{
    if (window == XCB_WINDOW_NONE || name == XCB_ATOM_NONE)
        return std::nullopt;
    const uint32_t longs = static_cast<uint32_t>((maxBytes + 3) / 4);
    Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, remove ? 1 : 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr)};
    if (!r || r->type == XCB_ATOM_NONE)
        return std::nullopt;
    Property p;
    p.type = r->type;
    p.format = r->format;
    const int len = xcb_get_property_value_length(r.p);
    if (len > 0)
        p.bytes.assign(static_cast<const char *>(xcb_get_property_value(r.p)), static_cast<size_t>(len));
    p.truncated = r->bytes_after > 0 || p.bytes.size() > maxBytes;
    if (p.bytes.size() > maxBytes)
        p.bytes.resize(maxBytes);
    return p;
}

std::optional<std::uint32_t> XcbConnection::cardinal(xcb_window_t window, const std::string &name)
{
    auto p = property(window, atom(name), 4);
    if (!p || p->format != 32 || p->bytes.size() < 4)
        return std::nullopt;
    std::uint32_t v = 0;
    std::memcpy(&v, p->bytes.data(), 4);
    return v;
}

std::optional<xcb_window_t> XcbConnection::windowProperty(xcb_window_t window, const std::string &name)
{
    auto v = cardinal(window, name);
    if (!v || *v == 0)
        return std::nullopt;
    return static_cast<xcb_window_t>(*v);
}

std::vector<xcb_window_t> XcbConnection::windowList(xcb_window_t window, const std::string &name)
{
    std::vector<xcb_window_t> out;
    // Room for 16,384 windows, more than any desktop keeps.
    auto p = property(window, atom(name), 1 << 16);
    if (!p || p->format != 32 || (p->type != XCB_ATOM_WINDOW && p->type != XCB_ATOM_CARDINAL))
        return out;
    out.resize(p->bytes.size() / 4);
    std::memcpy(out.data(), p->bytes.data(), out.size() * 4);
    return out;
}

std::optional<std::pair<std::string, std::string>> XcbConnection::wmClass(xcb_window_t window)
{
    auto p = property(window, XCB_ATOM_WM_CLASS, 4096);
    if (!p || p->format != 8 || p->bytes.empty())
        return std::nullopt;
    // Two NUL-terminated strings; a writer that left out the last NUL is read all the same.
    const std::string &b = p->bytes;
    const auto nul = b.find('\0');
    std::string instance = b.substr(0, nul);
    std::string cls = nul == std::string::npos ? std::string() : b.substr(nul + 1);
    if (const auto end = cls.find('\0'); end != std::string::npos)
        cls.resize(end);
    return std::make_pair(std::move(instance), std::move(cls));
}

bool XcbConnection::wmSupports(const std::string &hint)
{
    const xcb_atom_t wanted = atom(hint);
    auto p = property(root(), atom("_NET_SUPPORTED"), 1 << 16);
    if (wanted == XCB_ATOM_NONE || !p || p->format != 32 || p->type != XCB_ATOM_ATOM)
        return false;
    for (size_t i = 0; i + 4 <= p->bytes.size(); i += 4) {
        xcb_atom_t a = 0;
        std::memcpy(&a, p->bytes.data() + i, 4);
        if (a == wanted)
            return true;
    }
    return false;
}

std::optional<std::string> XcbConnection::title(xcb_window_t window)
{
    auto name = property(window, atom("_NET_WM_NAME"), 4096);
    if (!name || name->bytes.empty())
        name = property(window, XCB_ATOM_WM_NAME, 4096);
    if (!name || name->bytes.empty())
        return std::nullopt;
    if (name->type == XCB_ATOM_STRING) {
        // ICCCM's STRING is Latin-1.
        std::string utf8;
        for (unsigned char ch : name->bytes) {
            if (ch < 0x80) {
                utf8 += static_cast<char>(ch);
            } else {
                utf8 += static_cast<char>(0xC0 | (ch >> 6));
                utf8 += static_cast<char>(0x80 | (ch & 0x3F));
            }
        }
        return utf8;
    }
    return name->bytes;
}

std::optional<long> XcbConnection::windowPid(xcb_window_t window)
{
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    if (m_hasXres) {
        xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        Freed<xcb_res_query_client_ids_reply_t> r{
            xcb_res_query_client_ids_reply(m_conn, xcb_res_query_client_ids(m_conn, 1, &spec), nullptr)};
        if (r) {
            for (auto it = xcb_res_query_client_ids_ids_iterator(r.p); it.rem; xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1)
                    return static_cast<long>(*xcb_res_client_id_value_value(it.data));
            }
        }
    }
    // A client on another machine has no local pid; its _NET_WM_PID would name a stranger.
    auto pid = cardinal(window, "_NET_WM_PID");
    if (pid && *pid > 0)
        return static_cast<long>(*pid);
    return std::nullopt;
}

bool XcbConnection::isViewable(xcb_window_t window)
{
    Freed<xcb_get_window_attributes_reply_t> r{
        xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, window), nullptr)};
    return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<xcb_window_t> XcbConnection::activeWindow() { return windowProperty(root(), "_NET_ACTIVE_WINDOW"); }

std::optional<xcb_window_t> XcbConnection::selectionOwner(const std::string &selection)
{
    const xcb_atom_t a = atom(selection);
    if (a == XCB_ATOM_NONE)
        return std::nullopt;
    Freed<xcb_get_selection_owner_reply_t> r{xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, a), nullptr)};
    if (!r || r->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    return r->owner;
}

bool XcbConnection::compositorRunning()
{
    return selectionOwner("_NET_WM_CM_S" + std::to_string(m_screenNumber)).has_value();
}

void XcbConnection::sendRootMessage(xcb_window_t window, const std::string &type, const std::array<std::uint32_t, 5> &data)
{
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom(type);
    for (size_t i = 0; i < data.size(); ++i)
        ev.data.data32[i] = data[i];
    xcb_send_event(m_conn, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(m_conn);
}

xcb_generic_event_t *XcbConnection::waitForEvent(std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (xcb_generic_event_t *ev = xcb_poll_for_event(m_conn))
            return ev;
        if (broken())
            return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd p{fd(), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    }
}

} // namespace qb::platform
