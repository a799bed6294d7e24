// A stand-in for another desktop program in the X tests: a window of a chosen title and
// WM_CLASS (or none, like a tray program), optionally owning CLIPBOARD with chosen targets.
//
//   x_test_window [--title T] [--class INSTANCE,CLASS] [--no-window] [--unmapped]
//                 [--own-clipboard] [--target NAME=VALUE | --target NAME=@FILE]... [--silent]
//                 [--pid-file FILE] [-- ANYTHING...]
//
// It writes {"pid": N, "argv": [...]} to FILE once its window and selection are in place, and runs
// until it is ended, or until its X server goes away. A --silent owner takes the selection and
// never answers a request. What follows "--" is only recorded in argv, so a test can see exactly
// which arguments a program was started with.
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each call makes a full round trip, because the reply is waited for before returning. The 0
// passed as only_if_exists makes the server create an unknown name, so XCB_ATOM_NONE comes back
// only when the request fails. XCB allocates the reply with malloc, hence std::free.
xcb_atom_t intern(xcb_connection_t *c, const std::string &name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

std::string jsonString(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char ch : s) {
        if (ch == '"' || ch == '\\')
            out += '\\', out += static_cast<char>(ch);
        else if (ch < 0x20) {
            // An escape takes six characters plus the terminating NUL, so eight bytes are enough.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", ch);
            out += buf;
        } else
            out += static_cast<char>(ch);
    }
    return out + "\"";
}

} // namespace

int main(int argc, char **argv)
{
    std::string title = "x_test_window", wmClass = "x_test_window,XTestWindow", pidFile;
    bool window = true, mapped = true, own = false, silent = false;
    std::vector<std::pair<std::string, std::string>> targets;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--")
            break;
        // Advances the outer loop's i through the reference capture, so the value isn't parsed as
        // an option on the next pass. A missing value ends the program with status 2, the same as
        // an unknown option.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "x_test_window: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--title")
            title = next();
        else if (a == "--class")
            wmClass = next();
        else if (a == "--no-window")
            window = false;
        else if (a == "--unmapped")
            mapped = false;
        else if (a == "--own-clipboard")
            own = true;
        else if (a == "--silent")
            silent = true;
        else if (a == "--pid-file")
            pidFile = next();
        else if (a == "--target") {
            const std::string spec = next();
            const auto eq = spec.find('=');
            // Splits at the first '=' only: "text/plain=a=b" gives the name "text/plain" and the
            // value "a=b". With no '=', the whole text is the name and the value is empty.
            std::string name = spec.substr(0, eq), value = eq == std::string::npos ? "" : spec.substr(eq + 1);
            if (value.starts_with("@")) {
                std::ifstream in(value.substr(1), std::ios::binary);
                std::stringstream all;
                all << in.rdbuf();
                value = all.str();
            }
            targets.emplace_back(name, value);
        } else {
            std::fprintf(stderr, "x_test_window: unknown option %s\n", a.c_str());
            return 2;
        }
    }

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so the error has to be asked for
    // rather than tested as null.
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "x_test_window: cannot connect to the X display\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    // The values must follow the bit order of the XCB_CW_ flags: back pixel first, then event
    // mask.
    const uint32_t mask[] = {screen->white_pixel, XCB_EVENT_MASK_PROPERTY_CHANGE};
    // Created even with --no-window, since a selection needs a window as its owner; in that case
    // it stays unmapped and gets none of the properties below.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 100, 100, 320, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, mask);
    if (window) {
        const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(), title.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_NAME"), utf8, 8, title.size(), title.data());
        std::string cls = wmClass;
        // WM_CLASS holds two NUL-terminated strings. The comma becomes the first terminator, and
        // size() + 1 sends the final one: the default value is 25 characters long and goes out as
        // 26 bytes.
        std::replace(cls.begin(), cls.end(), ',', '\0');
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, cls.size() + 1, cls.c_str());
        const uint32_t pid = static_cast<uint32_t>(getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (mapped)
            xcb_map_window(c, w);
    }
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD"), targetsAtom = intern(c, "TARGETS");
    // Keyed by atom because requests name their target that way. If a target is given twice, the
    // last value wins.
    std::map<xcb_atom_t, std::string> offered;
    for (const auto &[name, value] : targets)
        offered[intern(c, name)] = value;
    if (own)
        xcb_set_selection_owner(c, w, clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);
    // A round trip: the window and the selection exist before anyone is told.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    if (!pidFile.empty()) {
        std::string json = "{\"pid\": " + std::to_string(getpid()) + ", \"argv\": [";
        for (int i = 0; i < argc; ++i)
            json += (i ? ", " : "") + jsonString(argv[i]);
        json += "]}\n";
        // Written under another name and then renamed, so a test polling for the file never sees
        // half of it. The unnamed stream is closed at the end of its statement, before the rename.
        const std::string tmp = pidFile + ".tmp";
        std::ofstream(tmp) << json;
        std::rename(tmp.c_str(), pidFile.c_str());
    }

    // Returns null once the connection breaks, which is how the program ends with its X server.
    while (xcb_generic_event_t *e = xcb_wait_for_event(c)) {
        // The top bit marks events sent by another client, so it is masked off before comparing.
        if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST && !silent) {
            auto *r = reinterpret_cast<xcb_selection_request_event_t *>(e);
            xcb_selection_notify_event_t n{};
            n.response_type = XCB_SELECTION_NOTIFY;
            n.time = r->time;
            n.requestor = r->requestor;
            n.selection = r->selection;
            n.target = r->target;
            // Older clients may leave the property as None; the convention is then to store the
            // data under the target's own atom.
            n.property = r->property == XCB_ATOM_NONE ? r->target : r->property;
            // TARGETS lists itself followed by the offered atoms, so one --target yields a list of
            // two.
            if (r->target == targetsAtom) {
                std::vector<xcb_atom_t> list{targetsAtom};
                for (const auto &[atom, value] : offered)
                    list.push_back(atom);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, n.property, XCB_ATOM_ATOM, 32, list.size(), list.data());
            } else if (auto it = offered.find(r->target); it != offered.end()) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, n.property, r->target, 8, it->second.size(),
                                    it->second.data());
            } else {
                // A property of None in the notification tells the requestor that the conversion
                // was refused.
                n.property = XCB_ATOM_NONE;
            }
            // Sent after the property is written, because the requestor reads it on receiving this
            // event. The flush is needed since the loop goes back to blocking.
            xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&n));
            xcb_flush(c);
        }
        std::free(e);
    }
    return 0;
}
