// Sixteen 704x576 windows fed at 25 frames a second each, through each
// back-end in turn: frames shown per second and CPU time per frame.
// Usage: glaze_bench [seconds per back-end]
#include "api/Glaze.h"
#include "api/RenderEngine.h"
#include "api/RenderHandle.h"

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWindows = 16, kW = 704, kH = 576, kFps = 25, kPictures = 8;

double Now(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void Frame(std::vector<uint8_t>& f, int n)
{
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            f[static_cast<size_t>(y) * kW + x] = static_cast<uint8_t>(16 + ((x + y + n * 4) & 0x7F));
    for (size_t i = static_cast<size_t>(kW) * kH; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>(64 + ((i + static_cast<size_t>(n)) & 0x7F));
}

bool g_soft = false;

struct Result {
    double offered = 0, shown = 0, cpuMs = 0;
    bool asked = true;  // the back-end asked for is the one that ran
};

// One feeding thread per window, as each video display has its own render
// thread: a new frame every 40 ms on an absolute schedule, handed over and shown.
Result Run(const std::vector<uint32_t>& wins, int type, double seconds)
{
    g_soft = type == GLZ_ENGINE_SOFT;
    SetRenderEngineFactory(nullptr, [] { return !g_soft; });
    Result res;
    std::vector<GLZ_HANDLE> handles;
    for (size_t i = 0; i < wins.size(); ++i) {
        GLZ_HANDLE h = GLZ_CreateHandle();
        GLZ_Init(h, 1, 0, 1);
        GLZ_AddSubPort(h, 0, 0);
        GLZ_Display(h, 0, reinterpret_cast<GLZ_HWND>(static_cast<uintptr_t>(wins[i])));
        res.asked = res.asked && static_cast<CRenderHandle*>(h)->m_nEngineType == type;
        handles.push_back(h);
    }
    // A few moving pictures made beforehand, so making them costs nothing here.
    std::vector<std::vector<uint8_t>> frames(kPictures, std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 3 / 2));
    for (int n = 0; n < kPictures; ++n)
        Frame(frames[n], n);
    std::atomic<long> shown{0}, offered{0};
    const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    std::vector<std::thread> feeders;
    for (size_t i = 0; i < handles.size(); ++i)
        feeders.emplace_back([&, i] {
            const GLZ_HWND win = reinterpret_cast<GLZ_HWND>(static_cast<uintptr_t>(wins[i]));
            timespec next;
            clock_gettime(CLOCK_MONOTONIC, &next);
            for (int n = static_cast<int>(i); Now(CLOCK_MONOTONIC) - wall0 < seconds; ++n) {
                ++offered;
                const std::vector<uint8_t>& f = frames[n % kPictures];
                if (GLZ_UpdateFrameData(handles[i], f.data(), kW, kH, 0) && GLZ_Display(handles[i], 0, win))
                    ++shown;
                next.tv_nsec += 1000000000L / kFps;
                if (next.tv_nsec >= 1000000000L) {
                    next.tv_nsec -= 1000000000L;
                    ++next.tv_sec;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            }
        });
    for (std::thread& t : feeders)
        t.join();
    const double wall = Now(CLOCK_MONOTONIC) - wall0, cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    for (GLZ_HANDLE h : handles)
        GLZ_DestroyHandle(h);
    res.offered = static_cast<double>(offered) / wall;
    res.shown = static_cast<double>(shown) / wall;
    res.cpuMs = shown ? cpu * 1000.0 / static_cast<double>(shown) : 0.0;
    return res;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    std::vector<uint32_t> wins;
    for (int i = 0; i < kWindows; ++i) {
        const uint32_t id = xcb_generate_id(conn);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, id, screen->root, static_cast<int16_t>((i % 4) * 40),
                          static_cast<int16_t>((i / 4) * 40), kW, kH, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_map_window(conn, id);
        wins.push_back(id);
    }
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    std::printf("%d windows of %dx%d at %d fps each, %.1f s per back-end, %ld cores\n", kWindows, kW, kH, kFps,
                seconds, sysconf(_SC_NPROCESSORS_ONLN));
    const Result soft = Run(wins, GLZ_ENGINE_SOFT, seconds);
    const Result accel = Run(wins, GLZ_ENGINE_ACCEL, seconds);
    xcb_flush(conn);
    std::printf("%-28s %12s %12s\n", "", "software", "accelerated");
    std::printf("%-28s %12.1f %12.1f\n", "frames offered per second", soft.offered, accel.offered);
    std::printf("%-28s %12.1f %12.1f\n", "frames shown per second", soft.shown, accel.shown);
    std::printf("%-28s %12.2f %12.2f\n", "CPU ms per frame shown", soft.cpuMs, accel.cpuMs);
    if (!accel.asked)
        std::printf("no EGL here: the accelerated column ran on the software back-end\n");
    xcb_disconnect(conn);
    return 0;
}
