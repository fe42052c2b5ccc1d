// Speed of single-frame steps at a port, backward against forward: steps a
// recording through from its first picture to its last and back with a
// display callback, checks every picture shown against FFmpeg's framemd5
// of that frame, and prints steps per second and the median and worst step
// time of each direction.
//   backstep_bench [--ports N] [--window|--no-window] [file.ts file.md5]
// Each recording is stepped through twice: with the display callback alone,
// and playing into a real X window as a player does (Glaze draws each shown
// picture), when an X server is there; --window and --no-window keep one.
// Key-frame intervals are FFmpeg's where file.keys (its key frames' numbers)
// lies beside file.md5, else the index's.
// Without files it makes and runs 1920x1080 and 704x576 recordings with a
// key frame every 2 and 4 seconds. --ports N steps N ports backward through
// the same recording at once, each on its own thread, and prints the peak
// resident memory beside what the engine counts against its bound.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include "player/BackStepPool.h"
#include "VcxApi.h"

extern char** environ;

namespace {

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

bool MakeStreams(const std::string& dir)
{
    std::string sh = "sh", script = BACKSTEP_BENCH_SCRIPT;
    std::vector<char*> argv = {sh.data(), script.data(), const_cast<char*>(dir.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// FFmpeg's framemd5: one line per frame, the hash last.
std::vector<std::string> ReadMd5(const std::string& path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t comma = line.rfind(',');
        if (comma == std::string::npos)
            continue;
        size_t b = line.find_first_not_of(' ', comma + 1);
        out.push_back(line.substr(b));
    }
    return out;
}

// The last picture each port showed.
struct Shown {
    std::mutex mx;
    std::vector<uint8_t> picture;
    int width = 0, height = 0;
    int callbacks = 0;
};
constexpr int kMaxPorts = 64;
Shown g_shown[kMaxPorts];

void OnDisplay(VCX_DISPLAY_INFO* d)
{
    if (!d || d->nType != 3 || d->nPort < 0 || d->nPort >= kMaxPorts)
        return;
    Shown& s = g_shown[d->nPort];
    std::lock_guard<std::mutex> lock(s.mx);
    s.picture.assign(d->pBuf, d->pBuf + d->nBufLen);
    s.width = d->nWidth;
    s.height = d->nHeight;
    ++s.callbacks;
}

// The hash of the shown YV12 picture as FFmpeg hashes yuv420p (U before V).
std::string ShownMd5(int port)
{
    Shown& s = g_shown[port];
    std::lock_guard<std::mutex> lock(s.mx);
    const size_t y = (size_t)s.width * s.height, c = y / 4;
    if (s.picture.size() < y + 2 * c)
        return "";
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    av_md5_update(md5, s.picture.data(), y);
    av_md5_update(md5, s.picture.data() + y + c, c);
    av_md5_update(md5, s.picture.data() + y, c);
    uint8_t sum[16];
    av_md5_final(md5, sum);
    av_free(md5);
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", sum[i]);
    return std::string(hex, 32);
}

// A window for the ports to play into, as a player's play window.
struct Window {
    xcb_connection_t* conn = nullptr;
    uint32_t id = 0;
    bool Open(int w, int h)
    {
        conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn)) {
            xcb_disconnect(conn);
            conn = nullptr;
            return false;
        }
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        id = xcb_generate_id(conn);
        const uint32_t black = screen->black_pixel;
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, uint16_t(w), uint16_t(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &black);
        xcb_map_window(conn, id);
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        return true;
    }
    ~Window()
    {
        if (conn) {
            xcb_destroy_window(conn, id);
            xcb_disconnect(conn);
        }
    }
};

int OpenPaused(const std::string& path, uint32_t window = 0)
{
    int port = -1;
    if (Vcx_GetPort(&port) != 1 || port >= kMaxPorts)
        return -1;
    Vcx_SetFileRefCallBack(port, [](int, void*) {}, nullptr);
    Vcx_SetDisplayCallBackEx(port, OnDisplay, nullptr);
    if (Vcx_OpenFile(port, path.c_str()) != 1) {
        std::fprintf(stderr, "%s does not open\n", path.c_str());
        Vcx_FreePort(port);
        return -1;
    }
    Vcx_SetPicQuality(port, 1);
    {
        std::lock_guard<std::mutex> lock(g_shown[port].mx);
        g_shown[port].callbacks = 0;
        g_shown[port].picture.clear();
    }
    VCX_FRAME_POS key{};
    for (int i = 0; i < 3000 && Vcx_GetKeyFramePos(port, 0, 2, &key) != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Vcx_Play(port, static_cast<HWND>(window));
    for (int i = 0; i < 3000; ++i) {
        {
            std::lock_guard<std::mutex> lock(g_shown[port].mx);
            if (g_shown[port].callbacks > 0)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Vcx_Pause(port, 1);
    return port;
}

void Close(int port)
{
    Vcx_Stop(port);
    Vcx_CloseFile(port);
    Vcx_FreePort(port);
}

struct Run {
    std::vector<double> ms;  // each step's time
    std::vector<int> to;     // the frame each step went to
    int wrong = 0;           // pictures or numbers unlike FFmpeg's
    std::vector<int> wrongAt;  // the frames they went to
    std::vector<bool> entered; // the step went to a picture beside a key frame
    std::vector<bool> crossed; // the step went into another key-frame interval
    int failed = 0;          // steps refused
};

// FFmpeg's key frames, one frame number a line (the script writes them
// beside the framemd5); none when there is no such file.
std::vector<int> ReadKeys(const std::string& md5Path)
{
    std::vector<int> keys;
    const size_t dot = md5Path.rfind('.');
    std::ifstream in(md5Path.substr(0, dot) + ".keys");
    int n;
    while (in >> n)
        keys.push_back(n);
    return keys;
}

// Steps from one end to the other; each shown picture is checked after
// its step is timed. ffKeys: FFmpeg's key frames, where known.
Run Steps(int port, const std::vector<std::string>& md5, bool back, const std::vector<int>& ffKeys)
{
    Run run;
    const int total = (int)md5.size();
    const int from = back ? total - 1 : 0;
    if (Vcx_SetCurrentFrameNum(port, (unsigned)from) != 1) {
        run.failed = total;
        return run;
    }
    // The key frames as the index numbers them (a stream the splitter
    // numbers may count them a picture or two off the display's numbers).
    std::vector<int> keys;
    for (int n = 0; n < total; ++n) {
        VCX_FRAME_POS pos{};
        if (Vcx_GetKeyFramePos(port, (unsigned)n, 1, &pos) == 1 && (keys.empty() || keys.back() != pos.nFrameNum))
            keys.push_back(pos.nFrameNum);
    }
    auto nearKey = [&keys](int n) {
        for (int k : keys)
            if (k > 0 && n >= k - 3 && n <= k + 2)
                return true;
        return false;
    };
    // The intervals by FFmpeg's numbers, else by the index's.
    const std::vector<int>& starts = ffKeys.empty() ? keys : ffKeys;
    auto intervalOf = [&starts](int n) {
        int at = 0;
        for (int k : starts)
            if (k <= n)
                at = k;
        return at;
    };
    for (int i = 1; i < total; ++i) {
        const int n = back ? from - i : from + i;
        run.crossed.push_back(intervalOf(n) != intervalOf(back ? n + 1 : n - 1));
        const double t0 = Now();
        const int r = back ? Vcx_OneByOneBack(port) : Vcx_OneByOne(port);
        run.ms.push_back((Now() - t0) * 1000.0);
        run.to.push_back(n);
        run.entered.push_back(nearKey(n));
        if (r != 1) {
            ++run.failed;
            continue;
        }
        if (Vcx_GetCurrentFrameNum(port) != n || ShownMd5(port) != md5[n]) {
            ++run.wrong;
            run.wrongAt.push_back(n);
        }
    }
    return run;
}

void Print(const char* what, const Run& run)
{
    std::vector<double> ms = run.ms;
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::sort(ms.begin(), ms.end());
    const double median = ms.empty() ? 0 : ms[ms.size() / 2];
    const double worst = ms.empty() ? 0 : ms.back();
    // The first step decodes its interval on the caller's thread: nothing
    // was stepped through before it.
    double later = 0;
    for (size_t i = 1; i < run.ms.size(); ++i)
        later = std::max(later, run.ms[i]);
    // And leaving out the steps over a key frame (to within a few pictures
    // of one) as well.
    double inside = 0;
    for (size_t i = 1; i < run.ms.size() && i < run.entered.size(); ++i)
        if (!run.entered[i])
            inside = std::max(inside, run.ms[i]);
    // And leaving out only the first step into each interval, the one that
    // may wait for the interval's pictures.
    double within = 0;
    for (size_t i = 1; i < run.ms.size() && i < run.crossed.size(); ++i)
        if (!run.crossed[i])
            within = std::max(within, run.ms[i]);
    std::printf("  %-8s %7.1f steps/s  median %6.2f ms  worst %7.2f ms  worst after the first %7.2f ms  "
                "worst away from key frames %7.2f ms  worst after each interval's first step %7.2f ms  "
                "wrong %d  failed %d\n",
                what, sum > 0 ? 1000.0 * ms.size() / sum : 0.0, median, worst, later, inside, within, run.wrong,
                run.failed);
    // The slow ones, by the frame they went to.
    std::string slow;
    for (size_t i = 0; i < run.ms.size() && i < run.to.size(); ++i)
        if (run.ms[i] >= 50.0)
            slow += " " + std::to_string(run.to[i]) + ":" + std::to_string((int)run.ms[i]);
    if (!slow.empty())
        std::printf("           steps of 50 ms or more (frame:ms):%s\n", slow.c_str());
    std::string wrong;
    for (int n : run.wrongAt)
        wrong += " " + std::to_string(n);
    if (!wrong.empty())
        std::printf("           wrong pictures at:%s\n", wrong.c_str());
}

long PeakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

long RssKb()
{
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int One(const std::string& ts, const std::string& md5Path, bool bare, bool windowed)
{
    const std::vector<std::string> md5 = ReadMd5(md5Path);
    if (md5.size() < 2) {
        std::fprintf(stderr, "%s: no frames\n", md5Path.c_str());
        return 1;
    }
    std::printf("%s (%zu frames)\n", ts.c_str(), md5.size());
    const std::vector<int> keys = ReadKeys(md5Path);
    int bad = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if ((pass == 0 && !bare) || (pass == 1 && !windowed))
            continue;
        Window window;
        if (pass == 1 && !window.Open(960, 540)) {
            std::printf("  no X server: no steps in a window\n");
            bad = 1;
            continue;
        }
        std::printf(pass == 0 ? " without a window\n" : " in a 960x540 window\n");
        const int port = OpenPaused(ts, window.id);
        if (port < 0)
            return 1;
        const Run forward = Steps(port, md5, false, keys);
        const Run backward = Steps(port, md5, true, keys);
        Close(port);
        Print("forward", forward);
        Print("backward", backward);
        std::fflush(stdout);
        bad |= forward.wrong || forward.failed || backward.wrong || backward.failed ? 1 : 0;
    }
    return bad;
}

int Many(int ports, const std::string& ts, const std::string& md5Path)
{
    const std::vector<std::string> md5 = ReadMd5(md5Path);
    const std::vector<int> keys = ReadKeys(md5Path);
    const long before = RssKb();
    std::printf("%s: %d ports stepping backward at once\n", ts.c_str(), ports);
    std::vector<int> opened;
    for (int i = 0; i < ports; ++i) {
        int p = OpenPaused(ts);
        if (p < 0)
            return 1;
        opened.push_back(p);
    }
    const long openRss = RssKb();
    std::vector<Run> runs(ports);
    std::atomic<long> highest{0};
    std::atomic<bool> done{false};
    std::thread watch([&] {
        while (!done) {
            long r = RssKb();
            if (r > highest)
                highest = r;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < ports; ++i)
        threads.emplace_back([&, i] { runs[i] = Steps(opened[i], md5, true, keys); });
    for (std::thread& t : threads)
        t.join();
    done = true;
    watch.join();
    int bad = 0;
    Run all;
    for (const Run& r : runs) {
        all.ms.insert(all.ms.end(), r.ms.begin(), r.ms.end());
        all.entered.insert(all.entered.end(), r.entered.begin(), r.entered.end());
        all.crossed.insert(all.crossed.end(), r.crossed.begin(), r.crossed.end());
        all.wrong += r.wrong;
        all.failed += r.failed;
        bad += r.wrong + r.failed;
    }
    Print("backward", all);
    for (int p : opened)
        Close(p);
    std::printf("  resident memory: %ld MB before opening, %ld MB with the ports open, highest while stepping %ld MB, "
                "peak of the process %ld MB\n",
                before / 1024, openRss / 1024, highest.load() / 1024, PeakRssKb() / 1024);
    const CBackStepPool& pool = CBackStepPool::Process();
    std::printf("  kept pictures and decoders' work: highest %llu MB of a bound of %llu MB\n",
                (unsigned long long)(pool.Peak() >> 20), (unsigned long long)(pool.Limit() >> 20));
    return bad ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    int ports = 0;
    bool bare = true, windowed = true;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ports") == 0 && i + 1 < argc)
            ports = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--window") == 0)
            bare = false;
        else if (std::strcmp(argv[i], "--no-window") == 0)
            windowed = false;
        else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: %s [--ports N] [--window|--no-window] [file.ts file.md5]\n", argv[0]);
            return 2;
        } else
            files.push_back(argv[i]);
    }
    if (files.empty()) {
        const std::string dir = BACKSTEP_BENCH_DIR;
        if (!MakeStreams(dir)) {
            std::fprintf(stderr, "cannot make the recordings in %s\n", dir.c_str());
            return 1;
        }
        for (const char* size : {"1920x1080", "704x576"})
            for (const char* gop : {"50", "100"}) {
                const std::string base = dir + "/steps-" + size + "-g" + gop;
                files.push_back(base + ".ts");
                files.push_back(base + ".md5");
            }
        if (ports > 0)
            files.resize(2);
    }
    if (files.size() % 2) {
        std::fprintf(stderr, "give each recording with its framemd5\n");
        return 2;
    }
    int r = 0;
    for (size_t i = 0; i + 1 < files.size(); i += 2)
        r |= ports > 0 ? Many(ports, files[i], files[i + 1]) : One(files[i], files[i + 1], bare, windowed);
    return r;
}
