// window_ping: asks a window every INTERVAL ms whether its program is alive,
// with the window manager's _NET_WM_PING, which a Qt program answers from
// its user-interface thread when it handles the event, and logs how long
// each answer took, so that every stretch in which that thread handled no
// input shows.
//
//   window_ping WINDOW OUT [INTERVAL_MS]
//
// WINDOW is an X window id (decimal or 0x...). Until SIGTERM or SIGINT it
// writes to OUT one line per answer, "P <sent> <latency>", and at the end
// one per ping still unanswered, "U <sent> <age>": sent in milliseconds
// since the epoch, latency and age in milliseconds.

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

double NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_ping WINDOW OUT [INTERVAL_MS]\n");
        return 2;
    }
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    std::FILE* out = std::fopen(argv[2], "w");
    const int interval = argc > 3 ? std::atoi(argv[3]) : 100;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!out || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "window_ping: no output file or no display\n");
        return 1;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The answer goes to the root window for the window manager; a client
    // that watches the root's structure sees it too.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = Atom(c, "_NET_WM_PING");

    std::map<uint32_t, double> waiting; // by the ping's number
    uint32_t next = 1;
    double due = NowMs();
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!g_stop && !xcb_connection_has_error(c)) {
        const double now = NowMs();
        if (now >= due) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = ping;
            event.data.data32[1] = next; // the time field carries the number
            event.data.data32[2] = window;
            xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            xcb_flush(c);
            waiting[next++] = now;
            due += interval;
        }
        poll(&fd, 1, int(std::max(1.0, due - NowMs())));
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (m->type == protocols && m->data.data32[0] == ping) {
                    const auto it = waiting.find(m->data.data32[1]);
                    if (it != waiting.end()) {
                        std::fprintf(out, "P %.3f %.1f\n", it->second, NowMs() - it->second);
                        waiting.erase(it);
                    }
                }
            }
            std::free(e);
        }
    }
    const double end = NowMs();
    for (const auto& [number, sent] : waiting)
        std::fprintf(out, "U %.3f %.1f\n", sent, end - sent);
    std::fclose(out);
    xcb_disconnect(c);
    return 0;
}
