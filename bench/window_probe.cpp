// window_probe: starts a program on the X display and reports when its
// main window first showed a picture and when its last large repaint came,
// in milliseconds from the start, and its memory once it idles. It watches
// the display itself (map and damage events), so any program is measured
// alike, ours or another.
//
//   window_probe [--idle MS] [--settle MS] [--timeout MS] [--shot FILE.ppm] -- PROGRAM [ARGS...]
//
// Prints one line of key=value: map_ms (the main window, the first
// top-level window that is no splash, mapped), picture_ms (the end of the
// repaint after which a band of its rows first differs from what the
// display showed when it was mapped), final_ms (the end of its last repaint covering a
// twentieth of it, once none came for --settle ms; -1 when the first
// picture was the last), picture_cpu_ms and final_cpu_ms (processor time
// of all its threads at those two moments, which hardly grows with other
// work on the machine), rss_kb and uss_kb (resident and private memory
// --idle ms after the first picture), final_rss_kb (once settled), threads,
// windows (top-level windows mapped), size (of the main window) and exit
// (how the program ended once asked to close). --shot saves the main
// window's last picture. The program is closed as a user closes it, by the
// window manager's delete request, so that what it writes at exit stays in
// its home. Events are timed as they come off the connection, by a thread
// of their own.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

double nowMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

// Repaints closer together than this belong to one picture.
constexpr double kBurstGapMs = 50;
// Rows read to tell whether a window's picture changed.
constexpr int kSampleRows = 32;

struct Options {
    double idleMs = 2000;
    double settleMs = 3000;
    double timeoutMs = 60000;
    std::string shot;
    std::vector<char*> command;
};

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            options.command.assign(argv + i + 1, argv + argc);
            break;
        }
        if (i + 1 >= argc)
            return false;
        if (arg == "--shot") {
            options.shot = argv[++i];
            continue;
        }
        const double value = std::atof(argv[++i]);
        if (arg == "--idle")
            options.idleMs = value;
        else if (arg == "--settle")
            options.settleMs = value;
        else if (arg == "--timeout")
            options.timeoutMs = value;
        else
            return false;
    }
    if (options.command.empty())
        return false;
    options.command.push_back(nullptr);
    return true;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The first atom of a window's ATOM property, or none.
xcb_atom_t atomProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 1), nullptr),
        &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_ATOM_NONE;
    return *static_cast<xcb_atom_t*>(xcb_get_property_value(reply.get()));
}

// A value in kB of a /proc file's "Name: value kB" lines; -1 when absent.
long procValue(pid_t pid, const char* file, const char* name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    const std::string key = std::string(name) + ":";
    long sum = -1;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0)
            sum = std::max(0L, sum) + std::atol(line.c_str() + key.size());
    }
    return sum;
}

struct Memory {
    long rss = -1;
    long uss = -1;
    long threads = -1;
};

// Milliseconds the process's threads have run on a processor: unlike the
// time on the clock, it hardly grows when other work shares the machine.
double cpuMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double ns = 0;
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
            double run = 0;
            if (in >> run)
                ns += run;
        }
        closedir(dir);
    }
    return ns * 1e-6;
}

Memory readMemory(pid_t pid)
{
    Memory m;
    m.rss = procValue(pid, "status", "VmRSS");
    m.threads = procValue(pid, "status", "Threads");
    const long clean = procValue(pid, "smaps_rollup", "Private_Clean");
    const long dirty = procValue(pid, "smaps_rollup", "Private_Dirty");
    if (clean >= 0 && dirty >= 0)
        m.uss = clean + dirty;
    return m;
}

using EventPtr = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

// The display's events, each timed the moment it comes off the connection.
// A thread of its own reads them, so that an event is not timed late while
// the probe waits for the window's pixels.
class TimedEvents
{
public:
    explicit TimedEvents(xcb_connection_t* c) : m_c(c)
    {
        // A window of our own to wake the reader with at the end.
        m_wake = xcb_generate_id(c);
        xcb_create_window(c, 0, m_wake, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(c);
        m_reader = std::thread([this] { Read(); });
    }

    ~TimedEvents()
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_wake;
        xcb_send_event(m_c, 0, m_wake, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(m_c);
        m_reader.join();
    }

    // The next event and when it came, waiting until the clock reads
    // untilMs; a null event when none came or the connection broke.
    std::pair<double, EventPtr> Next(double untilMs)
    {
        std::unique_lock lock(m_mutex);
        const auto ready = [this] { return !m_events.empty() || m_ended; };
        const double waitMs = untilMs - nowMs();
        if (waitMs > 0)
            m_arrived.wait_for(lock, std::chrono::duration<double, std::milli>(waitMs), ready);
        if (m_events.empty())
            return {0, EventPtr(nullptr, &std::free)};
        auto next = std::move(m_events.front());
        m_events.pop_front();
        return next;
    }

private:
    void Read()
    {
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_c)) {
            const double at = nowMs();
            EventPtr owned(event, &std::free);
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && message->window == m_wake)
                break;
            const std::lock_guard lock(m_mutex);
            m_events.emplace_back(at, std::move(owned));
            m_arrived.notify_one();
        }
        const std::lock_guard lock(m_mutex);
        m_ended = true;
        m_arrived.notify_one();
    }

    xcb_connection_t* m_c;
    xcb_window_t m_wake = XCB_WINDOW_NONE;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::pair<double, EventPtr>> m_events;
    bool m_ended = false;
    std::thread m_reader;
};

class Probe
{
public:
    Probe(xcb_connection_t* c, const Options& options) : m_c(c), m_options(options)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        m_windowType = atom(c, "_NET_WM_WINDOW_TYPE");
        m_splashType = atom(c, "_NET_WM_WINDOW_TYPE_SPLASH");
        m_protocols = atom(c, "WM_PROTOCOLS");
        m_deleteWindow = atom(c, "WM_DELETE_WINDOW");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_damageEvent = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
        std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        xcb_flush(c);
        m_events = std::make_unique<TimedEvents>(c);
    }

    int Run()
    {
        m_start = nowMs();
        m_pid = fork();
        if (m_pid < 0)
            return 2;
        if (m_pid == 0) {
            execvp(m_options.command[0], m_options.command.data());
            std::perror(m_options.command[0]);
            _exit(127);
        }
        Watch();
        if (!m_options.shot.empty())
            SaveShot();
        const char* end = Close();
        std::printf("map_ms=%.1f picture_ms=%.1f final_ms=%.1f picture_cpu_ms=%.1f final_cpu_ms=%.1f rss_kb=%ld "
                    "uss_kb=%ld final_rss_kb=%ld threads=%ld windows=%d size=%dx%d exit=%s\n",
                    Since(m_mapped), Since(m_picture), Since(m_final), m_pictureCpu, m_finalCpu, m_idle.rss,
                    m_idle.uss, m_settled.rss, m_idle.threads, m_windows, m_width, m_height, end);
        return m_picture > 0 ? 0 : 1;
    }

private:
    double Since(double t) const { return t > 0 ? t - m_start : -1; }

    void Watch()
    {
        const double deadline = m_start + m_options.timeoutMs;
        for (;;) {
            const double now = nowMs();
            if (m_exited || now > deadline)
                return;
            if (m_picture > 0 && m_idle.rss < 0 && now >= m_picture + m_options.idleMs)
                m_idle = readMemory(m_pid);
            // Settled: the idle memory is taken and no large repaint came
            // for the settle time.
            const double lastLarge = std::max(m_final, m_picture);
            if (m_idle.rss >= 0 && m_burstStart < 0 && now >= lastLarge + m_options.settleMs) {
                m_settled = readMemory(m_pid);
                return;
            }
            if (m_burstStart >= 0 && now >= m_burstLast + kBurstGapMs)
                EndBurst();
            double wake = deadline;
            if (m_picture > 0 && m_idle.rss < 0)
                wake = std::min(wake, m_picture + m_options.idleMs);
            if (m_burstStart >= 0)
                wake = std::min(wake, m_burstLast + kBurstGapMs);
            wake = std::min(wake, lastLarge + m_options.settleMs);
            // Everything that came, then at most until the next thing to do.
            for (double until = std::min(wake + 1, now + 100);;) {
                auto [at, event] = m_events->Next(until);
                if (!event)
                    break;
                Handle(event.get(), at);
                until = 0;
            }
            if (xcb_connection_has_error(m_c))
                return;
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                m_status = status;
            }
        }
    }

    void Handle(xcb_generic_event_t* event, double at)
    {
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (map->event != m_root || map->override_redirect)
                return;
            ++m_windows;
            if (m_main != XCB_WINDOW_NONE || atomProperty(m_c, map->window, m_windowType) == m_splashType)
                return;
            m_main = map->window;
            m_mapped = at;
            const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, m_main), nullptr), &std::free);
            if (geometry) {
                m_width = geometry->width;
                m_height = geometry->height;
            }
            m_area = std::max(1.0, double(m_width) * m_height);
            m_damage = xcb_generate_id(m_c);
            xcb_damage_create(m_c, m_damage, m_main, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            xcb_flush(m_c);
            m_atMap = Pixels();
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (configure->window == m_main) {
                m_width = configure->width;
                m_height = configure->height;
                m_area = std::max(1.0, double(m_width) * m_height);
            }
        } else if (type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (damage->damage != m_damage)
                return;
            if (m_burstStart < 0) {
                m_burstStart = at;
                m_burstArea = 0;
            }
            m_burstLast = at;
            m_burstArea += double(damage->area.width) * damage->area.height;
        }
    }

    // The main window's pixels, empty when they cannot be read: every row,
    // or for telling a change a band of rows across it, which keeps the
    // display's time spent on the probe small while the program starts.
    std::vector<uint32_t> Pixels(bool everyRow = false)
    {
        const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, m_main), nullptr), &std::free);
        if (!geometry || geometry->depth < 24)
            return {};
        const int height = geometry->height;
        const int bands = everyRow ? 1 : std::min(kSampleRows, height);
        std::vector<xcb_get_image_cookie_t> cookies;
        for (int b = 0; b < bands; ++b) {
            const int y = everyRow ? 0 : (2 * b + 1) * height / (2 * bands);
            cookies.push_back(xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_main, 0, int16_t(y), geometry->width,
                                            uint16_t(everyRow ? height : 1), ~0u));
        }
        std::vector<uint32_t> result;
        bool whole = true;
        for (const xcb_get_image_cookie_t cookie : cookies) {
            const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
                xcb_get_image_reply(m_c, cookie, nullptr), &std::free);
            if (!image) {
                whole = false;
                continue;
            }
            const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
            result.insert(result.end(), pixels, pixels + xcb_get_image_data_length(image.get()) / 4);
        }
        if (!whole)
            return {};
        for (uint32_t& p : result)
            p &= 0xFFFFFFu;
        return result;
    }

    // The main window as a binary PPM picture.
    void SaveShot()
    {
        const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, m_main), nullptr), &std::free);
        const std::vector<uint32_t> pixels = Pixels(true);
        if (!geometry || pixels.size() < size_t(geometry->width) * geometry->height)
            return;
        std::ofstream out(m_options.shot, std::ios::binary);
        out << "P6\n" << geometry->width << ' ' << geometry->height << "\n255\n";
        for (size_t i = 0; i < size_t(geometry->width) * geometry->height; ++i) {
            const char rgb[3] = {char(pixels[i] >> 16), char(pixels[i] >> 8), char(pixels[i])};
            out.write(rgb, 3);
        }
    }

    // True once the program drew: the display fills a window that was just
    // mapped with its background, or leaves what lay below, before the
    // program draws its own picture.
    bool HasPicture()
    {
        const std::vector<uint32_t> now = Pixels();
        return !now.empty() && now != m_atMap;
    }

    void EndBurst()
    {
        if (m_picture < 0 && HasPicture()) {
            m_picture = m_burstLast;
            m_pictureCpu = cpuMs(m_pid);
        } else if (m_picture > 0 && m_burstArea >= 0.05 * m_area) {
            m_final = m_burstLast;
            m_finalCpu = cpuMs(m_pid);
        }
        m_burstStart = -1;
    }

    // Asks the main window to close, then the process to end; how it ended.
    const char* Close()
    {
        if (!m_exited && m_main != XCB_WINDOW_NONE) {
            xcb_client_message_event_t message {};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = m_main;
            message.type = m_protocols;
            message.data.data32[0] = m_deleteWindow;
            message.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(m_c, 0, m_main, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
            xcb_flush(m_c);
            if (WaitExit(10000))
                return WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0 ? "closed" : "closed-failed";
        }
        if (m_exited)
            return "before-close";
        kill(m_pid, SIGTERM);
        if (WaitExit(5000))
            return "terminated";
        kill(m_pid, SIGKILL);
        WaitExit(-1);
        return "killed";
    }

    bool WaitExit(double ms)
    {
        const double deadline = nowMs() + ms;
        for (;;) {
            int status = 0;
            const pid_t done = waitpid(m_pid, &status, ms < 0 ? 0 : WNOHANG);
            if (done == m_pid) {
                m_exited = true;
                m_status = status;
                return true;
            }
            if (done < 0 && errno != EINTR)
                return false;
            if (ms >= 0 && nowMs() > deadline)
                return false;
            // Keeps the display's events flowing while the program ends.
            while (m_events->Next(0).second) {
            }
            usleep(5000);
        }
    }

    xcb_connection_t* m_c;
    const Options& m_options;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_windowType = XCB_ATOM_NONE;
    xcb_atom_t m_splashType = XCB_ATOM_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_deleteWindow = XCB_ATOM_NONE;
    uint8_t m_damageEvent = 0;
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = 0;
    double m_start = 0;
    xcb_window_t m_main = XCB_WINDOW_NONE;
    xcb_damage_damage_t m_damage = 0;
    double m_area = 1;
    int m_width = 0;
    int m_height = 0;
    int m_windows = 0;
    double m_mapped = -1;
    double m_picture = -1;
    double m_final = -1;
    double m_pictureCpu = -1;
    double m_finalCpu = -1;
    double m_burstStart = -1;
    double m_burstLast = -1;
    double m_burstArea = 0;
    std::vector<uint32_t> m_atMap;
    std::unique_ptr<TimedEvents> m_events;
    Memory m_idle;
    Memory m_settled;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: window_probe [--idle MS] [--settle MS] [--timeout MS] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "window_probe: no X display\n");
        return 2;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "window_probe: the display has no damage extension\n");
        return 2;
    }
    // The probe's reader ends before the connection closes.
    const int result = Probe(c, options).Run();
    xcb_disconnect(c);
    return result;
}
