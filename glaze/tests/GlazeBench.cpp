// Both back-ends side by side: 1, 4, 9 and 16 windows of 704x576 fed at 25
// pictures a second each, and one 1920x1080 window at 25 and at 100. For each:
// pictures shown per second against those asked for, pictures handed over but
// not shown, CPU time per picture and the cores busy on average, and the
// cores the X server was busy meanwhile (when it is a local Xvfb or Xorg).
// Shown per second below asked with none dropped means the feeding threads
// fell behind their schedule (a busy machine). Each window has its feeding thread, as each video
// display has its own render thread.
// Usage: glaze_bench [seconds per run] [software|accelerated]
#include "Glaze.h"
#include "api/RenderEngine.h"
#include "api/RenderHandle.h"

#include <xcb/xcb.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPictures = 8;
constexpr int kWarmUp = 5;

double Now(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

std::vector<uint8_t> Picture(int w, int h, int n)
{
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(16 + ((x + y + n * 4) & 0x7F));
    for (size_t i = static_cast<size_t>(w) * h; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>(64 + ((i + static_cast<size_t>(n)) & 0x7F));
    return f;
}

// The processor seconds the X server of DISPLAY has used so far, found by its
// command line (Xvfb or Xorg with the display's ":N"); negative when it is
// not a local server of this machine.
double XServerSeconds()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':')
        return -1;
    std::string want(display);
    want = want.substr(0, want.find('.'));
    static int s_pid = 0;
    if (!s_pid) {
        DIR* d = opendir("/proc");
        if (!d)
            return -1;
        while (dirent* e = readdir(d)) {
            const int pid = std::atoi(e->d_name);
            if (pid <= 0)
                continue;
            std::ifstream in("/proc/" + std::string(e->d_name) + "/cmdline", std::ios::binary);
            std::string cmd((std::istreambuf_iterator<char>(in)), {});
            std::vector<std::string> args;
            for (size_t at = 0; at < cmd.size();) {
                const size_t end = cmd.find('\0', at);
                args.push_back(cmd.substr(at, end == std::string::npos ? std::string::npos : end - at));
                at = end == std::string::npos ? cmd.size() : end + 1;
            }
            if (args.empty())
                continue;
            const std::string name = args[0].substr(args[0].rfind('/') + 1);
            if ((name == "Xvfb" || name == "Xorg" || name == "X") &&
                std::find(args.begin() + 1, args.end(), want) != args.end()) {
                s_pid = pid;
                break;
            }
        }
        closedir(d);
        if (!s_pid)
            return -1;
    }
    std::ifstream stat("/proc/" + std::to_string(s_pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; user and system time are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::stoull(f);
        if (i == 15)
            stime = std::stoull(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Case {
    int windows, w, h, fps;
};

struct Result {
    double asked = 0, shown = 0, cpuMs = 0, cores = 0;
    double xCores = -1;  // the X server's, when it is found
    long dropped = 0;    // pictures handed over that were not shown
    bool ran = false;    // the back-end asked for is the one that ran
};

std::atomic<bool> g_soft{false};

Result Run(xcb_connection_t* conn, xcb_screen_t* screen, const Case& c, int type, double seconds)
{
    g_soft = type == GLZ_ENGINE_SOFT;
    SetRenderEngineFactory(nullptr, [] { return !g_soft.load(); });
    std::vector<uint32_t> wins;
    for (int i = 0; i < c.windows; ++i) {
        const uint32_t id = xcb_generate_id(conn);
        // A grid, overlapping where the screen is too small, each corner in view.
        const int cols = c.windows > 9 ? 4 : c.windows > 4 ? 3 : c.windows > 1 ? 2 : 1;
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, id, screen->root, static_cast<int16_t>((i % cols) * 400),
                          static_cast<int16_t>((i / cols) * 160), static_cast<uint16_t>(c.w),
                          static_cast<uint16_t>(c.h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
                          nullptr);
        xcb_map_window(conn, id);
        wins.push_back(id);
    }
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    Result res;
    res.ran = true;
    std::vector<GLZ_HANDLE> handles;
    for (uint32_t win : wins) {
        GLZ_HANDLE h = GLZ_CreateHandle();
        GLZ_Init(h, 1, 0, 1);
        GLZ_AddSubPort(h, 0, 0);
        GLZ_Display(h, 0, reinterpret_cast<GLZ_HWND>(static_cast<uintptr_t>(win)));
        res.ran = res.ran && static_cast<CRenderHandle*>(h)->m_nEngineType == type;
        handles.push_back(h);
    }
    // A few moving pictures made beforehand, so making them costs nothing here.
    std::vector<std::vector<uint8_t>> pictures;
    for (int n = 0; n < kPictures; ++n)
        pictures.push_back(Picture(c.w, c.h, n));
    std::atomic<long> shown{0};
    const long perWindow = static_cast<long>(seconds * c.fps);
    // Each feeding thread first shows a few pictures of its own, uncounted:
    // its drawing context and programs are made then, as a render thread's are
    // once in its life. The clocks start when every thread is ready and stop
    // when the last one has shown its last picture, before the threads end
    // and their contexts go, as a render thread's do once in its life.
    std::mutex gateLock;
    std::condition_variable gate;
    size_t ready = 0;
    bool open = false;
    timespec start{};  // when the clocks start: every schedule's first picture
    size_t finished = 0;
    double wall1 = 0, cpu1 = 0, x1 = -1;
    std::vector<std::thread> feeders;
    for (size_t i = 0; i < handles.size(); ++i)
        feeders.emplace_back([&, i] {
            const GLZ_HWND win = reinterpret_cast<GLZ_HWND>(static_cast<uintptr_t>(wins[i]));
            for (int n = 0; n < kWarmUp; ++n) {
                const std::vector<uint8_t>& f = pictures[static_cast<size_t>(n) % kPictures];
                GLZ_UpdateFrameData(handles[i], f.data(), c.w, c.h, 0);
                GLZ_Display(handles[i], 0, win);
            }
            {
                std::unique_lock<std::mutex> lk(gateLock);
                ++ready;
                gate.notify_all();
                gate.wait(lk, [&] { return open; });
            }
            // A picture every 1/fps on one absolute schedule from the start of
            // the clocks, however late this thread woke: a thread that fell
            // behind shows its next pictures at once until it is on time again.
            timespec next = start;
            for (long n = 0; n < perWindow; ++n) {
                const std::vector<uint8_t>& f = pictures[(n + static_cast<long>(i)) % kPictures];
                if (GLZ_UpdateFrameData(handles[i], f.data(), c.w, c.h, 0) && GLZ_Display(handles[i], 0, win))
                    ++shown;
                next.tv_nsec += 1000000000L / c.fps;
                while (next.tv_nsec >= 1000000000L) {
                    next.tv_nsec -= 1000000000L;
                    ++next.tv_sec;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            }
            std::lock_guard<std::mutex> lk(gateLock);
            if (++finished == handles.size()) {
                wall1 = Now(CLOCK_MONOTONIC);
                cpu1 = Now(CLOCK_PROCESS_CPUTIME_ID);
                x1 = XServerSeconds();
            }
        });
    double wall0, cpu0, x0;
    {
        std::unique_lock<std::mutex> lk(gateLock);
        gate.wait(lk, [&] { return ready == handles.size(); });
        clock_gettime(CLOCK_MONOTONIC, &start);
        wall0 = static_cast<double>(start.tv_sec) + start.tv_nsec / 1e9;
        cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
        x0 = XServerSeconds();
        open = true;
        gate.notify_all();
    }
    for (std::thread& t : feeders)
        t.join();
    const double wall = wall1 - wall0, cpu = cpu1 - cpu0;
    for (GLZ_HANDLE h : handles)
        GLZ_DestroyHandle(h);
    for (uint32_t win : wins)
        xcb_destroy_window(conn, win);
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    res.asked = static_cast<double>(c.windows) * c.fps;
    res.dropped = perWindow * c.windows - shown;
    res.shown = static_cast<double>(shown) / wall;
    res.cpuMs = shown ? cpu * 1000.0 / static_cast<double>(shown) : 0.0;
    res.cores = cpu / wall;
    if (x0 >= 0 && x1 >= 0)
        res.xCores = (x1 - x0) / wall;
    return res;
}

void Print(const Result& r)
{
    if (!r.ran) {
        std::printf(" %9s %7s %8s %6s %6s", "-", "-", "-", "-", "-");
        return;
    }
    std::printf(" %9.1f %7ld %8.2f %6.2f", r.shown, r.dropped, r.cpuMs, r.cores);
    if (r.xCores >= 0)
        std::printf(" %6.2f", r.xCores);
    else
        std::printf(" %6s", "?");
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const std::string only = argc > 2 ? argv[2] : "";
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    cpu_set_t set;
    const int usable = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    std::printf("%.1f s per run; %ld cores online, %d usable by this process\n", seconds,
                sysconf(_SC_NPROCESSORS_ONLN), usable);
    std::printf("%-22s %7s |%9s %7s %8s %6s %6s |%9s %7s %8s %6s %6s\n", "", "", "software", "", "", "", "",
                "accelerated", "", "", "", "");
    std::printf("%-22s %7s |%9s %7s %8s %6s %6s |%9s %7s %8s %6s %6s\n", "windows", "asked/s", "shown/s", "dropped",
                "CPU ms", "cores", "X", "shown/s", "dropped", "CPU ms", "cores", "X");
    const Case cases[] = {{1, 704, 576, 25},  {4, 704, 576, 25},    {9, 704, 576, 25},
                          {16, 704, 576, 25}, {1, 1920, 1080, 25}, {1, 1920, 1080, 100}};
    bool accelMissing = false;
    for (const Case& c : cases) {
        if (c.w > screen->width_in_pixels || c.h > screen->height_in_pixels) {
            std::printf("%dx%d does not fit the %dx%d screen\n", c.w, c.h, screen->width_in_pixels,
                        screen->height_in_pixels);
            continue;
        }
        const Result soft = only == "accelerated" ? Result{} : Run(conn, screen, c, GLZ_ENGINE_SOFT, seconds);
        const Result accel = only == "software" ? Result{} : Run(conn, screen, c, GLZ_ENGINE_ACCEL, seconds);
        accelMissing = accelMissing || (only != "software" && !accel.ran);
        const std::string name = std::to_string(c.windows) + " x " + std::to_string(c.w) + "x" + std::to_string(c.h);
        std::printf("%-22s %7.0f |", name.c_str(), static_cast<double>(c.windows) * c.fps);
        Print(soft);
        std::printf(" |");
        Print(accel);
        std::printf("\n");
        std::fflush(stdout);
    }
    if (accelMissing)
        std::printf("no EGL here: the accelerated back-end did not run\n");
    xcb_disconnect(conn);
    return 0;
}
