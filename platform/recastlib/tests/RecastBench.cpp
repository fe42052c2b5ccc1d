// A program, not a test: the conversion library against the ffmpeg command
// line doing the same conversion with the same settings, on a 60 s 1080p25
// x264 recording (8 Mbit/s, AAC at 16 kHz, one channel, 32 kbit/s, in a
// transport stream) made on first use under build/bench/recast/. Two
// conversions, each run alternately, best of three: a copy to MP4, and a
// transcode to H.264 1280x720 at 2048 kbit/s with the AAC copied.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CodecCodes.h"
#include "EncoderTable.h"
#include "RecastlibApi.h"

namespace {

// Quotes a path for the shell; the path itself must hold no single quote.
std::string Q(const std::string& s) { return "'" + s + "'"; }

std::string BenchDir()
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink does not terminate the string, so its length is passed on. Cutting two names turns
    // /w/build/tests/RecastBench into /w/build/bench/recast; the fallback gives ./bench/recast.
    std::string dir = n > 0 ? std::string(exe, (size_t)n) : std::string("./x");
    dir = dir.substr(0, dir.rfind('/')); // build/tests or build/bin
    return dir.substr(0, dir.rfind('/')) + "/bench/recast";
}

bool MakeSource(const std::string& dir, const std::string& src)
{
    struct stat sb;
    // A file already there is used as it is, with no check of its content.
    if (stat(src.c_str(), &sb) == 0)
        return true;
    std::printf("making %s (60 s of 1080p25, x264 --preset medium at 8 Mbit/s) ...\n", src.c_str());
    std::fflush(stdout);
    // Written under a .part name and renamed only when ffmpeg succeeds, so an interrupted run
    // leaves nothing the check above would take for a finished source.
    const std::string cmd =
        "mkdir -p " + Q(dir) + " && ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=60 " +
        "-f lavfi -i sine=frequency=440:sample_rate=16000:duration=60 -c:v libx264 -preset medium -b:v 8M " +
        "-pix_fmt yuv420p -c:a aac -b:a 32k -ac 1 -ar 16000 -f mpegts -y " + Q(src + ".part") + " && mv " +
        Q(src + ".part") + " " + Q(src);
    return std::system(cmd.c_str()) == 0;
}

double Seconds(const std::chrono::steady_clock::time_point& t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds from creating the handle to destroying it, or -1 when a call fails.
double RunLibrary(const std::string& src, const std::string& dst, const RCL_MEDIA_INFO& t)
{
    const auto t0 = std::chrono::steady_clock::now();
    RCL_HANDLE h = RCL_CreateHandle();
    if (RCL_SetTargetMediaInfo(h, &t) != 0 || RCL_Start(h, src.c_str(), dst.c_str()) != 0) {
        RCL_DestroyHandle(h);
        return -1;
    }
    float p = 0;
    int32_t r;
    // Ends on an error or at full progress. The 2 ms sleep bounds how finely the end is noticed,
    // which is little against a conversion lasting seconds.
    while ((r = RCL_GetProgress(h, &p)) == 0 && p < 1.0f)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    RCL_DestroyHandle(h);
    return r == 0 ? Seconds(t0) : -1;
}

double RunFfmpeg(const std::string& args)
{
    const auto t0 = std::chrono::steady_clock::now();
    // The time includes starting the shell and ffmpeg; any exit status but 0 gives -1.
    return std::system(("ffmpeg -nostdin -v error -y " + args).c_str()) == 0 ? Seconds(t0) : -1;
}

} // namespace

int main()
{
    const std::string dir = BenchDir();
    const std::string src = dir + "/src.ts";
    if (!MakeSource(dir, src)) {
        std::fprintf(stderr, "cannot make the source\n");
        return 1;
    }
    const int frames = 60 * 25;
    const rcl::EncoderSetting* x264 = rcl::FindEncoder(rcl::VID_H264);
    std::string x264Args;
    // Taken from the encoder table's own entry, so that ffmpeg gets the settings listed there for
    // H.264.
    for (const std::string& a : rcl::FfmpegArguments(*x264, true))
        x264Args += " " + a;

    RCL_MEDIA_INFO copy{};
    copy.nSystemFormat = rcl::SYS_MP4;
    copy.bHasVideo = copy.bHasAudio = 1;
    copy.nVideoFormat = rcl::VID_H264;
    copy.nAudioFormat = rcl::AUD_AAC;
    // Size and video bit rate stay zero in the copy target and are set only for this one.
    RCL_MEDIA_INFO transcode = copy;
    transcode.wWidth = 1280;
    transcode.wHeight = 720;
    transcode.nVideoBitrate = 2048;

    struct Case {
        const char* name;
        RCL_MEDIA_INFO target;
        std::string ffmpeg;
        double goal;
    };
    const Case cases[] = {
        {"copy to MP4", copy, "-i " + Q(src) + " -c copy -f mp4 " + Q(dir + "/ffmpeg.mp4"), 1.0},
        {"transcode to 1280x720 H.264 2048 kbit/s, AAC copied", transcode,
         "-i " + Q(src) + " -map 0:v -map 0:a -vf scale=1280:720" + x264Args + " -b:v 2048k -c:a copy -f mp4 " +
             Q(dir + "/ffmpeg.mp4"),
         0.95},
    };
    for (const Case& c : cases) {
        // Larger than any real run, so the first round replaces both.
        double ours = 1e30, theirs = 1e30;
        // Both programs run within each round, so a slow spell of the machine is likelier to touch
        // both. The fastest run of each counts.
        for (int round = 0; round < 3; ++round) {
            const double a = RunLibrary(src, dir + "/recast.mp4", c.target);
            const double b = RunFfmpeg(c.ffmpeg);
            if (a < 0 || b < 0) {
                std::fprintf(stderr, "%s: a run failed\n", c.name);
                return 1;
            }
            ours = std::min(ours, a);
            theirs = std::min(theirs, b);
        }
        // Above 1 the library is faster: 10 s for ffmpeg against 8 s gives 1.25, and 1500 pictures
        // in 8 s print as 187.5 fps. A missed goal is only reported and leaves the exit status at
        // 0.
        const double ratio = theirs / ours;
        std::printf("%s: Recastlib %.1f fps, ffmpeg %.1f fps, ratio %.2f (goal %.2f: %s)\n", c.name, frames / ours,
                    frames / theirs, ratio, c.goal, ratio >= c.goal ? "met" : "missed");
    }
    // Only the outputs are removed; the source stays for the next run.
    unlink((dir + "/recast.mp4").c_str());
    unlink((dir + "/ffmpeg.mp4").c_str());
    return 0;
}
