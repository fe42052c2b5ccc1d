// Processor use of paused ports playing into real X windows: one 1920x1080
// recording in one window, and sixteen 704x576 ones in a grid of sixteen
// windows, each played for a while, then paused; prints the process's
// processor time over the playing and the paused span as a share of one core,
// for the software and the accelerated Glaze back-end.
//   pause_bench [--seconds N] [--backend software|accelerated]
// Without --backend it runs itself once per back-end. The software run hides
// EGL from Glaze (no vendor library), so its probe falls back.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "VcxApi.h"

extern char** environ;

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

int Spawn(std::vector<std::string> args, const char* extraEnv)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    std::string extra = extraEnv ? extraEnv : "";
    if (!extra.empty())
        env.push_back(extra.data());
    env.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Which back-end drew: the accelerated one loads Mesa's rasteriser.
bool RasteriserLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("swrast_dri") != std::string::npos || line.find("libgallium") != std::string::npos)
            return true;
    return false;
}

struct Case {
    const char* name;
    std::string file;
    int ports;
    int cols;
    int w, h;  // each window
};

// Measures the process over `seconds` while every port plays, then while
// every port is paused; the answer is each span's share of one core.
bool Run(xcb_connection_t* c, xcb_screen_t* screen, const Case& k, double seconds)
{
    std::vector<uint32_t> windows;
    for (int i = 0; i < k.ports; ++i) {
        const uint32_t id = xcb_generate_id(c);
        const uint32_t black = screen->black_pixel;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, int16_t((i % k.cols) * (k.w + 2)),
                          int16_t((i / k.cols) * (k.h + 2)), uint16_t(k.w), uint16_t(k.h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &black);
        xcb_map_window(c, id);
        windows.push_back(id);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::vector<int> ports;
    bool ok = true;
    for (int i = 0; i < k.ports && ok; ++i) {
        int port = -1;
        ok = Vcx_GetPort(&port) == 1 && Vcx_SetFileRefCallBack(port, [](int, void*) {}, nullptr) == 1 &&
             Vcx_OpenFile(port, k.file.c_str()) == 1;
        if (!ok) {
            std::fprintf(stderr, "%s does not open\n", k.file.c_str());
            break;
        }
        ports.push_back(port);
    }
    for (size_t i = 0; i < ports.size() && ok; ++i)
        ok = Vcx_Play(ports[i], windows[i]) == 1;
    if (ok) {
        // Every port shows pictures before the measures.
        for (int t = 0; t < 1000; ++t) {
            bool all = true;
            for (int p : ports)
                all = all && Vcx_GetCurrentFrameNum(p) > 5;
            if (all)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        double c0 = CpuSeconds(), t0 = Now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 2));
        const double playing = (CpuSeconds() - c0) / (Now() - t0);
        for (int p : ports)
            Vcx_Pause(p, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        c0 = CpuSeconds();
        t0 = Now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double paused = (CpuSeconds() - c0) / (Now() - t0);
        std::printf("  %-34s playing %6.1f %% of a core, paused %6.2f %% (%5.2f %% a port) over %.0f s\n", k.name,
                    100 * playing, 100 * paused, 100 * paused / k.ports, seconds);
    }
    for (int p : ports) {
        Vcx_Stop(p);
        Vcx_CloseFile(p);
        Vcx_FreePort(p);
    }
    for (uint32_t w : windows)
        xcb_destroy_window(c, w);
    xcb_flush(c);
    return ok;
}

int Measure(const std::string& backend, double seconds)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::string dir = PAUSE_BENCH_DIR;
    const Case cases[] = {
        {"one 1920x1080 port, 960x540 window", dir + "/steps-1920x1080-g50.ts", 1, 1, 960, 540},
        {"sixteen 704x576 ports, 4x4 windows", dir + "/steps-704x576-g50.ts", 16, 4, 240, 192},
    };
    std::printf("%s back-end\n", backend.c_str());
    bool ok = true;
    for (const Case& k : cases)
        ok = Run(c, screen, k, seconds) && ok;
    const bool accel = RasteriserLoaded();
    std::printf("  (the accelerated back-end's rasteriser %s loaded)\n", accel ? "was" : "was not");
    xcb_disconnect(c);
    if (backend == "accelerated" && !accel) {
        std::printf("  no EGL here: the accelerated back-end did not run\n");
        return 1;
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 10;
    std::string backend;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--backend") == 0 && i + 1 < argc)
            backend = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--backend software|accelerated]\n", argv[0]);
            return 2;
        }
    }
    if (!backend.empty())
        return Measure(backend, seconds);
    if (Spawn({"sh", PAUSE_BENCH_SCRIPT, PAUSE_BENCH_DIR}, nullptr) != 0) {
        std::fprintf(stderr, "cannot make the recordings in %s\n", PAUSE_BENCH_DIR);
        return 1;
    }
    const std::string secs = std::to_string(seconds);
    int r = Spawn({argv[0], "--seconds", secs, "--backend", "software"},
                  "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/no-egl-vendor.json");
    r |= Spawn({argv[0], "--seconds", secs, "--backend", "accelerated"}, nullptr);
    return r == 0 ? 0 : 1;
}
