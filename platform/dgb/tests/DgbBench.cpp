// DGB's capture and encoding speed beside FFmpeg's x11grab with libx264, on one
// Xvfb screen of 1280 x 720 showing moving content (coloured blocks and the
// CLOCK_MONOTONIC time drawn as large black-and-white blocks).
//   dgb_bench [SECONDS]   (default 60: the paced runs; the unthrottled ones take a sixth)
// A program, not a test.
#include "CaptureSession.h"
#include "Dgb.h"
#include "DgbTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <regex>
#include <thread>

using namespace dgbtest;
using Clock = std::chrono::steady_clock;

namespace {

int64_t NowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Moving blocks and the time in 48 large blocks (bit i of the millisecond count
// white or black), redrawn at 50 Hz.
class Animator {
public:
    bool Start(const std::string& display)
    {
        m_conn = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_conn))
            return false;
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_win = xcb_generate_id(m_conn);
        const uint32_t values[] = {s->black_pixel, 1};
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_win, s->root, 0, 0, 1280, 720, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(m_conn, m_win);
        m_gc = xcb_generate_id(m_conn);
        xcb_create_gc(m_conn, m_gc, m_win, 0, nullptr);
        xcb_flush(m_conn);
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    ~Animator()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_conn)
            xcb_disconnect(m_conn);
    }

private:
    void Fill(uint32_t colour, int x, int y, int w, int h)
    {
        xcb_change_gc(m_conn, m_gc, XCB_GC_FOREGROUND, &colour);
        xcb_rectangle_t r{int16_t(x), int16_t(y), uint16_t(w), uint16_t(h)};
        xcb_poly_fill_rectangle(m_conn, m_win, m_gc, 1, &r);
    }
    void Run()
    {
        auto next = Clock::now();
        for (int n = 0; !m_stop; ++n) {
            Fill(0x202040, 0, 0, 1280, 720);
            for (int i = 0; i < 12; ++i) {
                const int x = (n * (3 + i) + i * 97) % 1180, y = (n * (2 + i % 5) + i * 53) % 560;
                Fill(0x3060C0u * uint32_t(i + 1) & 0xFFFFFFu, x, y, 100, 60 + i * 5);
            }
            const uint64_t ms = uint64_t(NowUs() / 1000);
            for (int b = 0; b < 48; ++b)
                Fill((ms >> b) & 1 ? 0xFFFFFF : 0x000000, 16 + (b % 24) * 52, 600 + (b / 24) * 52, 48, 48);
            xcb_flush(m_conn);
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
    }

    xcb_connection_t* m_conn = nullptr;
    uint32_t m_win = 0, m_gc = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

ENCODED_STREAM_PARA Para()
{
    return ENCODED_STREAM_PARA{0, 25, {0, 0, 0, 0}, 1280, 720, 0x400000, 0x400000, 0x400000, 0};
}

// DGB's pipeline as fast as it goes, on the caller's thread.
double DgbUnthrottled(int seconds)
{
    dgb::ScreenGrabber grabber;
    dgb::FrameScaler scaler;
    dgb::H264Encoder encoder;
    dgb::FramePacker packer;
    if (grabber.Open() != 0 || encoder.Open(Para()) != 0 || !packer.Open(1280, 720, 25, 0x400000))
        return -1;
    const int64_t start = NowUs();
    int frames = 0;
    while (NowUs() - start < int64_t(seconds) * 1000000) {
        dgb::ScreenImage img;
        bool resized = false;
        dgb::EncodedUnit unit;
        // Times of a 25 fps stream, so rate control sees the stream it would see paced.
        const int64_t t = int64_t(frames) * 40000;
        if (!grabber.Grab(img, resized) || !scaler.Scale(img, encoder.Picture()) || !encoder.Encode(t, unit))
            return -1;
        uint32_t len = 0;
        if (unit.length && !packer.Pack(unit.data, unit.length, unit.key, t, len))
            return -1;
        ++frames;
    }
    return frames / ((NowUs() - start) / 1e6);
}

struct Paced {
    std::mutex lock;
    int64_t first = -1, last = -1;
    uint64_t frames = 0, skipped = 0;
    static void Take(ENCODED_STREAM* s, void* user)
    {
        auto* p = static_cast<Paced*>(user);
        std::lock_guard<std::mutex> l(p->lock);
        if (p->last >= 0)
            p->skipped += uint64_t((s->nTimeStamp - p->last) / 40000 - 1);
        else
            p->first = s->nTimeStamp;
        p->last = s->nTimeStamp;
        ++p->frames;
    }
};

// DGB through its API at 25 fps: frames delivered per second, deadlines skipped.
bool DgbPaced(int seconds, double& fps, uint64_t& skipped)
{
    Paced p;
    void* h = DGB_CreateHandle();
    const ENCODED_STREAM_PARA para = Para();
    if (DGB_RegisterStreamCallBack(h, &Paced::Take, &p) != 0 || DGB_SetStreamPara(h, &para) != 0 ||
        DGB_Start(h) != 0) {
        DGB_DestroyHandle(h);
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    DGB_Stop(h);
    DGB_DestroyHandle(h);
    std::lock_guard<std::mutex> l(p.lock);
    fps = p.frames > 1 ? (p.frames - 1) / ((p.last - p.first) / 1e6) : 0;
    skipped = p.skipped;
    return true;
}

// FFmpeg: x11grab at the given rate into libx264 at the same settings; frames per second.
double Ffmpeg(const std::string& display, int rate, int seconds, const std::string& log)
{
    const int64_t start = NowUs();
    int r = RunTool({"/usr/bin/ffmpeg", "-nostdin", "-hide_banner", "-y", "-f", "x11grab", "-framerate",
                     std::to_string(rate), "-video_size", "1280x720", "-i", display, "-t", std::to_string(seconds),
                     "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-b:v", "4M", "-maxrate",
                     "4M", "-bufsize", "4M", "-x264-params", "scenecut=0", "-pix_fmt", "yuv420p", "-f", "null",
                     "-", "-progress", log});
    const double elapsed = (NowUs() - start) / 1e6;
    if (r != 0)
        return -1;
    // The last "frame=" of the progress log.
    std::string text = rtsptest::ReadFile(log);
    size_t at = text.rfind("frame=");
    if (at == std::string::npos)
        return -1;
    return atof(text.c_str() + at + 6) / std::min(elapsed, double(seconds));
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(6, atoi(argv[1])) : 60;
    const int fast = std::max(3, seconds / 6);
    Xvfb x;
    if (!x.Start(1280, 720)) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", x.Display().c_str(), 1);
    Animator anim;
    if (!anim.Start(x.Display()))
        return 1;
    const std::string log = rtsptest::TempDir() + "/ffmpeg.progress";
    printf("1280x720 screen on Xvfb %s, moving content; libx264 veryfast, zerolatency, 4 Mbit/s, threads "
           "automatic in both; %u cores visible\n",
           x.Display().c_str(), std::thread::hardware_concurrency());

    const double dgbFast = DgbUnthrottled(fast);
    const double ffFast = Ffmpeg(x.Display(), 1000, fast, log);
    double dgbFps = 0;
    uint64_t dgbSkipped = 0;
    const bool paced = DgbPaced(seconds, dgbFps, dgbSkipped);
    const double ffPaced = Ffmpeg(x.Display(), 25, seconds, log);

    printf("\n| run | DGB | ffmpeg x11grab |\n|---|---|---|\n");
    printf("| unthrottled, %d s (frames/s) | %.1f | %.1f |\n", fast, dgbFast, ffFast);
    printf("| 25 fps, %d s (frames/s) | %.2f | %.2f |\n", seconds, paced ? dgbFps : -1.0, ffPaced);
    printf("| 25 fps: frames skipped | %llu | - |\n", (unsigned long long)dgbSkipped);
    printf("\nunthrottled ratio DGB / ffmpeg: %.2f (to reach: 0.80); 25 fps held with no frame skipped: %s\n",
           ffFast > 0 ? dgbFast / ffFast : 0.0, paced && dgbSkipped == 0 ? "yes" : "no");
    rtsptest::RemoveDir(log.substr(0, log.rfind('/')));
    return 0;
}
