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

namespace {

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
