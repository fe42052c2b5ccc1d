// Fisheye correction in real time: a fisheye recording plays at 25 pictures
// a second through a port into X windows as the panorama dialog sets it up
// (four PTZ views, or the 360 panorama with three PTZ views, the main
// picture's window hidden, RefreshPlayEx every 10 ms), and the same views are
// made from the same file by FFmpeg's v360 filter. Prints, per recording and
// mode, the pictures a second shown and the processor time used, beside
// v360's. A program, not a test.
//   fisheye_bench [--seconds N] [file.ts ...]
// Without files it makes 1024 x 1024 and 2048 x 2048 recordings first.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "VcxApi.h"

extern char** environ;

namespace {

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

int Run(std::vector<std::string> args, rusage* usage = nullptr)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid)
        return -1;
    if (usage)
        *usage = u;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct View {
    int correct;          // FEC_CORRECT_*
    float x, y;           // PTZ position
    int left, top, w, h;  // its window in the play area
};

struct Mode {
    const char* name;
    int outline;
    std::vector<View> views;
    bool hiddenFisheye;  // the dialog also binds the fisheye view to its (hidden) window
};

// The dialog's play area at its first size, 794 x 442.
const Mode kModes[] = {
    // The decode and the hidden main picture alone, for reference.
    {"none", 0, {}, false},
    {"4ptz",
     0,
     {{FEC_CORRECT_PTZ, 0.30f, 0.30f, 0, 0, 396, 220},
      {FEC_CORRECT_PTZ, 0.72f, 0.30f, 398, 0, 396, 220},
      {FEC_CORRECT_PTZ, 0.72f, 0.72f, 0, 222, 396, 220},
      {FEC_CORRECT_PTZ, 0.333333f, 0.666667f, 398, 222, 396, 220}},
     true},
    {"360+3ptz",
     2,
     {{FEC_CORRECT_PTZ, 0.51f, 0.72f, 0, 222, 263, 220},
      {FEC_CORRECT_PTZ, 0.30f, 0.72f, 265, 222, 263, 220},
      {FEC_CORRECT_PTZ, 0.30f, 0.51f, 530, 222, 264, 220},
      {FEC_CORRECT_360, 0, 0, 0, 0, 794, 220}},
     false},
};

std::atomic<int> g_shown{0};

void OnDisplay(int, char*, int, int, int, int, int, int) { ++g_shown; }
void OnEnd(int port, void*) { Vcx_SetPlayPos(port, 0.0f); }

struct Result {
    double fps = 0, cpu = 0;  // pictures a second, processor seconds per second
    bool ok = false;
};

uint32_t Window(xcb_connection_t* c, xcb_screen_t* s, int x, int y, int w, int h, bool map)
{
    const uint32_t id = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, s->root, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, 0, nullptr);
    if (map)
        xcb_map_window(c, id);
    return id;
}

Result RunPort(const std::string& file, const Mode& mode, double seconds)
{
    Result r;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return r;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::vector<uint32_t> windows;
    const uint32_t main = Window(c, screen, 0, 0, 794, 442, false);
    const uint32_t hidden = Window(c, screen, 0, 0, 396, 220, false);
    for (const View& v : mode.views)
        windows.push_back(Window(c, screen, v.left, v.top, v.w, v.h, true));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    int port = -1;
    if (!Vcx_GetPort(&port))
        return r;
    bool ok = Vcx_SetFileEndCallback(port, OnEnd, nullptr) && Vcx_OpenFile(port, file.c_str()) &&
              Vcx_SetDisplayCallBack(port, OnDisplay) && Vcx_Play(port, HWND(main));
    if (ok && !mode.views.empty())
        ok = Vcx_FEC_Enable(port) && Vcx_FEC_SetPTZOutLineShowMode(port, mode.outline);
    for (size_t i = 0; ok && i < mode.views.size(); ++i) {
        const View& v = mode.views[i];
        int sub = 0;
        ok = Vcx_FEC_GetPort(port, &sub, tagFECPlaceType(FEC_PLACE_CEILING), tagFECCorrectType(v.correct));
        if (ok && v.correct == FEC_CORRECT_PTZ) {
            tagFECParam p{};
            p.nUpDateType = FEC_UPDATE_PTZ;
            p.stPTZParam.fValue1 = v.x;
            p.stPTZParam.fValue2 = v.y;
            ok = Vcx_FEC_SetParam(port, sub, &p);
        }
        ok = ok && Vcx_FEC_SetWnd(port, sub, HWND(windows[i]));
    }
    if (ok && mode.hiddenFisheye) {
        int sub = 0;
        ok = Vcx_FEC_GetPort(port, &sub, tagFECPlaceType(FEC_PLACE_CEILING), tagFECCorrectType(FEC_CORRECT_FISHEYE)) &&
             Vcx_FEC_SetWnd(port, sub, HWND(hidden));
    }
    if (!ok) {
        std::fprintf(stderr, "%s: set-up failed, error %d\n", file.c_str(), Vcx_GetLastError(port));
    } else {
        // The dialog's refresh timer.
        std::atomic<bool> stop{false};
        std::thread refresh([&] {
            while (!stop) {
                Vcx_RefreshPlayEx(port, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const int shown0 = g_shown;
        const double t0 = Now(), cpu0 = CpuSeconds(RUSAGE_SELF);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double t1 = Now(), cpu1 = CpuSeconds(RUSAGE_SELF);
        r.fps = (g_shown - shown0) / (t1 - t0);
        r.cpu = (cpu1 - cpu0) / (t1 - t0);
        r.ok = true;
        stop = true;
        refresh.join();
    }
    Vcx_Stop(port);
    Vcx_CloseFile(port);
    Vcx_FreePort(port);
    xcb_disconnect(c);
    return r;
}

// The same views by FFmpeg: v360 from the fisheye (180 degrees) to flat
// views of the PTZ views' field of view and direction, and to the 360 strip,
// each at its window's size; the file decoded once, as fast as it goes.
Result RunV360(const std::string& file, const Mode& mode)
{
    const double kPi = 3.14159265358979323846;
    if (mode.views.empty()) {
        rusage u{};
        const double t0 = Now();
        Result r;
        r.ok = Run({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-f", "null", "-"}, &u) == 0;
        r.fps = 250 / (Now() - t0);
        r.cpu = (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6) / 10.0;
        return r;
    }
    std::string graph = "[0:v]split=" + std::to_string(mode.views.size());
    for (size_t i = 0; i < mode.views.size(); ++i)
        graph += "[s" + std::to_string(i) + "]";
    graph += ";";
    for (size_t i = 0; i < mode.views.size(); ++i) {
        const View& v = mode.views[i];
        char f[400];
        if (v.correct == FEC_CORRECT_PTZ) {
            // The view's direction from its fisheye position (equidistant, 0.5 = 90 degrees).
            const double dx = v.x - 0.5, dy = v.y - 0.5, rho = std::hypot(dx, dy), theta = rho / 0.5 * kPi / 2;
            const double rx = rho > 0 ? dx / rho * std::sin(theta) : 0, ry = rho > 0 ? dy / rho * std::sin(theta) : 0,
                         rz = std::cos(theta);
            const double yaw = std::atan2(rx, rz) * 180 / kPi, pitch = -std::atan2(ry, std::hypot(rx, rz)) * 180 / kPi;
            std::snprintf(f, sizeof f,
                          "[s%zu]v360=input=fisheye:output=flat:ih_fov=180:iv_fov=180:h_fov=89.6:v_fov=73.9:"
                          "yaw=%.2f:pitch=%.2f:w=%d:h=%d[o%zu];",
                          i, yaw, pitch, v.w, v.h, i);
        } else {
            std::snprintf(f, sizeof f,
                          "[s%zu]v360=input=fisheye:output=equirect:ih_fov=180:iv_fov=180:pitch=90:w=%d:h=%d[o%zu];", i,
                          v.w, v.h * 2, i);
        }
        graph += f;
    }
    graph.pop_back();
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-filter_complex", graph};
    for (size_t i = 0; i < mode.views.size(); ++i) {
        args.insert(args.end(), {"-map", "[o" + std::to_string(i) + "]", "-f", "null", "-"});
    }
    rusage u{};
    const double t0 = Now();
    const int status = Run(args, &u);
    const double wall = Now() - t0;
    Result r;
    r.ok = status == 0;
    const double cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    // Per second of the recording (250 pictures, 10 s): processor seconds a
    // second of video costs, and the pictures a second it could make.
    r.fps = 250 / wall;
    r.cpu = cpu / 10.0;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 6;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else
            files.push_back(argv[i]);
    }
    if (files.empty()) {
        const std::string dir = FISHEYE_BENCH_DIR;
        if (Run({"bash", FISHEYE_BENCH_SCRIPT, dir}) != 0) {
            std::fprintf(stderr, "could not make the recordings\n");
            return 1;
        }
        files = {dir + "/fisheye_1024.ts", dir + "/fisheye_2048.ts"};
    }
    std::printf("%-28s %-9s %14s %14s %16s %16s\n", "recording", "mode", "shown pic/s", "cpu (cores)",
                "v360 pic/s", "v360 cpu (cores)");
    for (const std::string& f : files)
        for (const Mode& m : kModes) {
            const Result port = RunPort(f, m, seconds);
            const Result v = RunV360(f, m);
            const std::string name = f.substr(f.find_last_of('/') + 1);
            std::printf("%-28s %-9s %14.1f %14.2f %16.1f %16.2f%s\n", name.c_str(), m.name, port.fps, port.cpu, v.fps,
                        v.cpu, port.ok && v.ok ? "" : "  (failed)");
            std::fflush(stdout);
        }
    return 0;
}
