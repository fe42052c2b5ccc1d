// Sixteen 704x576 windows fed at 25 frames a second each, through each
// back-end in turn: frames shown per second and CPU time per frame.
// Usage: glaze_bench [seconds per back-end]
#include "api/Glaze.h"
#include "api/RenderEngine.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int kWindows = 16, kW = 704, kH = 576, kFps = 25;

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

void Run(xcb_connection_t* conn, const std::vector<uint32_t>& wins, int type, double seconds)
{
    g_soft = type == GLZ_ENGINE_SOFT;
    SetRenderEngineFactory(nullptr, [] { return !g_soft; });
    std::vector<GLZ_HANDLE> handles;
    for (size_t i = 0; i < wins.size(); ++i) {
        GLZ_HANDLE h = GLZ_CreateHandle();
        GLZ_Init(h, 1, 0, 1);
        GLZ_AddSubPort(h, 0, 0);
        GLZ_Display(h, 0, reinterpret_cast<GLZ_HWND>(static_cast<uintptr_t>(wins[i])));
        handles.push_back(h);
    }
    std::vector<uint8_t> f(static_cast<size_t>(kW) * kH * 3 / 2);
    long shown = 0, offered = 0;
    const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int n = 0; Now(CLOCK_MONOTONIC) - wall0 < seconds; ++n) {
        Frame(f, n);
        for (size_t i = 0; i < handles.size(); ++i) {
            ++offered;
            if (GLZ_UpdateFrameData(handles[i], f.data(), kW, kH, 0) &&
                GLZ_Display(handles[i], 0, reinterpret_cast<GLZ_HWND>(static_cast<uintptr_t>(wins[i]))))
                ++shown;
        }
        next.tv_nsec += 1000000000L / kFps;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    const double wall = Now(CLOCK_MONOTONIC) - wall0, cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    for (GLZ_HANDLE h : handles)
        GLZ_DestroyHandle(h);
    xcb_flush(conn);
    std::printf("%-12s offered %6.1f/s  shown %6.1f/s  CPU %6.2f ms/frame\n",
                type == GLZ_ENGINE_SOFT ? "software" : "accelerated", offered / wall, shown / wall,
                shown ? cpu * 1000.0 / shown : 0.0);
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
    std::printf("%d windows of %dx%d at %d fps each\n", kWindows, kW, kH, kFps);
    Run(conn, wins, GLZ_ENGINE_SOFT, seconds);
    Run(conn, wins, GLZ_ENGINE_ACCEL, seconds);
    xcb_disconnect(conn);
    return 0;
}
