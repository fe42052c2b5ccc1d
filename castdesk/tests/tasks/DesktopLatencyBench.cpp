// End-to-end latency of the desktop task beside FFmpeg's own: a 1280 x 720
// Xvfb screen of moving content that also draws the CLOCK_MONOTONIC time as
// large black-and-white blocks; an FFmpeg client over UDP decodes the stream
// and the time read from each picture is compared with the time it arrived.
//   castdesk_latency_bench [SECONDS]   (default 60 for each of the two runs)
// (1) DGB through CThreadDesktop, Remuxlib and Streamhub over RTSP/UDP;
// (2) ffmpeg x11grab + libx264 (veryfast, zerolatency, 4 Mbit/s) through its
// own RTP output. Both clients take the same flags. A program, not a test.
#include <QCoreApplication>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "DgbTestSupport.h"
#include "PublishSettings.h"
#include "PublishTestSupport.h"
#include "ThreadDesktop.h"

using namespace dgbtest;

namespace {

constexpr int kTop = 592, kRows = 120; // the rows holding the time blocks

const std::vector<std::string> kClientFlags = {"-fflags", "nobuffer", "-flags", "low_delay", "-probesize", "32768",
                                               "-analyzeduration", "0", "-reorder_queue_size", "0"};

struct Sample {
    double atS;      // since the run began
    double latencyMs;
};

// Runs the client on `input` for `seconds`, reading grey rows of each decoded
// picture from its output: one latency sample per picture.
std::vector<Sample> Measure(const std::vector<std::string>& before, const std::string& input, int seconds)
{
    std::vector<std::string> args = {"/usr/bin/ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
    args.insert(args.end(), before.begin(), before.end());
    args.insert(args.end(), kClientFlags.begin(), kClientFlags.end());
    for (const std::string& a : {std::string("-i"), input, std::string("-vf"),
                                 "crop=1280:" + std::to_string(kRows) + ":0:" + std::to_string(kTop),
                                 std::string("-fps_mode"), std::string("passthrough"), std::string("-pix_fmt"),
                                 std::string("gray"), std::string("-f"),
                                 std::string("rawvideo"), std::string("-")})
        args.push_back(a);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = Spawn(args, fds[1]);
    close(fds[1]);
    std::vector<Sample> out;
    std::vector<uint8_t> pic(size_t(1280) * kRows);
    size_t have = 0;
    const int64_t start = NowUs();
    while (NowUs() - start < int64_t(seconds) * 1000000) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            continue;
        ssize_t n = read(fds[0], pic.data() + have, pic.size() - have);
        if (n <= 0)
            break;
        have += size_t(n);
        if (have < pic.size())
            continue;
        have = 0;
        const int64_t now = NowUs();
        const uint64_t drawn = ClockFromBlocks(pic.data(), 1280, kTop);
        const double latency = double(uint64_t(now / 1000) - drawn);
        // A picture whose blocks do not read as a time near now is skipped.
        if (latency >= 0 && latency < 10000)
            out.push_back({(now - start) / 1e6, latency});
    }
    kill(pid, SIGTERM);
    WaitChild(pid, 5000);
    close(fds[0]);
    return out;
}

double Percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

struct Figures {
    size_t n = 0;
    double median = -1, p95 = -1, firstMedian = -1, lastMedian = -1;
};

Figures Summarise(const std::vector<Sample>& s, int seconds)
{
    Figures f;
    std::vector<double> all, first, last;
    for (const Sample& x : s) {
        all.push_back(x.latencyMs);
        if (x.atS < 10)
            first.push_back(x.latencyMs);
        if (x.atS >= seconds - 10)
            last.push_back(x.latencyMs);
    }
    f.n = all.size();
    f.median = Percentile(all, 0.5);
    f.p95 = Percentile(all, 0.95);
    f.firstMedian = Percentile(first, 0.5);
    f.lastMedian = Percentile(last, 0.5);
    return f;
}

std::vector<Sample> RunDesktopTask(int seconds)
{
    setenv("CASTDESK_LOCAL_IP", "127.0.0.1", 1);
    CPublishSettings::GetInstance()->SetRtspPort(pubtest::FreeTcpPort());
    const std::string tail = CPublishSettings::GetInstance()->RandomName().toStdString();
    const std::string url =
        "rtsp://127.0.0.1:" + std::to_string(CPublishSettings::GetInstance()->GetRtspPort()) + "/live/" + tail;
    CThreadDesktop* task = new CThreadDesktop;
    std::vector<Sample> s;
    if (task->Open("bench", "desktop", QString::fromStdString(tail), 2, 1)) {
        // The publish exists with its first packet.
        for (int i = 0; i < 1000 && pubtest::Describe(url).find("m=video") == std::string::npos; ++i)
            usleep(10000);
        s = Measure({"-rtsp_transport", "udp"}, url, seconds);
    }
    task->Close(1, true);
    delete task;
    return s;
}

std::vector<Sample> RunFfmpeg(const std::string& display, int seconds)
{
    const std::string dir = rtsptest::TempDir();
    const std::string sdp = dir + "/x11grab.sdp";
    const int port = pubtest::FreeTcpPort() & ~1;
    pid_t pid = Spawn({"/usr/bin/ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "x11grab",
                       "-framerate", "25", "-video_size", "1280x720", "-i", display, "-c:v", "libx264", "-preset",
                       "veryfast", "-tune", "zerolatency", "-b:v", "4M", "-maxrate", "4M", "-bufsize", "4M", "-g", "50",
                       "-pix_fmt", "yuv420p", "-f", "rtp", "-sdp_file", sdp,
                       "rtp://127.0.0.1:" + std::to_string(port)});
    for (int i = 0; i < 500 && rtsptest::ReadFile(sdp).find("m=video") == std::string::npos; ++i)
        usleep(10000);
    std::vector<Sample> s = Measure({"-protocol_whitelist", "file,udp,rtp"}, sdp, seconds);
    kill(pid, SIGTERM);
    WaitChild(pid, 5000);
    rtsptest::RemoveDir(dir);
    return s;
}

void Print(const char* name, const Figures& f)
{
    printf("| %s | %zu | %.0f | %.0f | %.0f | %.0f |\n", name, f.n, f.median, f.p95, f.firstMedian, f.lastMedian);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(12, atoi(argv[1])) : 60;
    Xvfb x;
    if (!x.Start(1280, 720)) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", x.Display().c_str(), 1);
    Animator anim;
    if (!anim.Start(x.Display()))
        return 1;
    printf("1280x720 screen on Xvfb %s; %d s per run; client: ffmpeg over UDP with the same flags; %u cores "
           "visible\n",
           x.Display().c_str(), seconds, std::thread::hardware_concurrency());
    const Figures desk = Summarise(RunDesktopTask(seconds), seconds);
    const Figures ff = Summarise(RunFfmpeg(x.Display(), seconds), seconds);
    printf("\n| path | pictures | median ms | 95th ms | median first 10 s | median last 10 s |\n"
           "|---|---|---|---|---|---|\n");
    Print("CThreadDesktop, Remuxlib, Streamhub", desk);
    Print("ffmpeg x11grab, RTP", ff);
    printf("\nto reach: median <= 200 ms (%s), 95th <= 300 ms (%s), median at most 60 ms above ffmpeg's (%s), "
           "no growth from the first 10 s to the last (%+.0f ms)\n",
           desk.median >= 0 && desk.median <= 200 ? "yes" : "no", desk.p95 >= 0 && desk.p95 <= 300 ? "yes" : "no",
           desk.median >= 0 && ff.median >= 0 && desk.median - ff.median <= 60 ? "yes" : "no",
           desk.lastMedian - desk.firstMedian);
    return 0;
}
