// Speed of the H.264 decoder against FFmpeg's: decodes Annex B streams with
// both, single-threaded, and prints frames per second and their ratios.
//   h264_bench [--plain | --sse2] [--rounds N] [file.264]
// Without a file it decodes a table of three 1080p x264 streams, made on
// first use: CABAC film, CAVLC baseline and a noisy high-rate one.
// --plain installs the plain forms of every routine slot, --sse2 no form
// beyond SSE2. The decoders run in turn, N rounds (3 by default): ours,
// libavcodec with its assembly and libavcodec with its processor flags forced
// to 0; each one's best processor time counts, so a load that comes and goes
// weighs on all three alike.
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
}

#include "H264BenchDecode.h"
#include "H264StreamHarness.h"
#include "h264/H264Dec.h"
#include "h264/H264Dsp.h"

extern char** environ;

namespace {

using namespace h264bench;

bool MakeStream(const char* kind, const std::string& out)
{
    std::string sh = "sh", script = H264_BENCH_SCRIPT, k = kind;
    std::vector<char*> argv = {sh.data(), script.data(), k.data(), const_cast<char*>(out.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// noAsm: libavcodec's routines are chosen with its processor flags forced to 0.
Run DecodeFfmpeg(const std::vector<Bytes>& units, bool noAsm)
{
    Run r;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec)
        return r;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    c->thread_count = 1;
    c->thread_type = 0;
    // The decoder picks its routines when the first sequence parameter set
    // arrives, so the flags stay forced until the decode is over.
    struct ForcedFlags {
        bool on;
        explicit ForcedFlags(bool o) : on(o) { if (on) av_force_cpu_flags(0); }
        ~ForcedFlags() { if (on) av_force_cpu_flags(-1); }
    } forced(noAsm);
    if (avcodec_open2(c, codec, nullptr) < 0)
        return r;
    std::vector<Bytes> work = units;
    for (Bytes& u : work)
        u.resize(u.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    long frames = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            ++frames;
            av_frame_unref(frame);
        }
    };
    const double t0 = Now();
    const double c0 = CpuNow();
    for (size_t i = 0; i < work.size(); ++i) {
        pkt->data = work[i].data();
        pkt->size = int(units[i].size());
        avcodec_send_packet(c, pkt);
        drain();
    }
    avcodec_send_packet(c, nullptr);
    drain();
    r.seconds = Now() - t0;
    r.cpuSeconds = CpuNow() - c0;
    r.frames = frames;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
    return r;
}

// One stream's best runs, or false when it could not be read or decoded.
struct Result {
    std::string name;
    long frames[3] = {0, 0, 0};
    double fps[3] = {0, 0, 0};
};

bool Measure(const std::string& path, int rounds, Result* out)
{
    const Bytes stream = ReadFile(path);
    StreamSize size;
    if (stream.empty() || !ReadSize(stream, &size)) {
        std::fprintf(stderr, "h264_bench: %s is not an H.264 byte stream with a sequence parameter set\n",
                     path.c_str());
        return false;
    }
    const std::vector<Bytes> units = AccessUnits(stream);
    std::printf("%s: %dx%d, %zu access units, %.1f Mbit/s at 25 frames per second\n", out->name.c_str(),
                size.width, size.height, units.size(),
                units.empty() ? 0.0 : double(stream.size()) * 8 * 25 / double(units.size()) / 1e6);
    Run best[3];
    for (int round = 0; round < rounds; ++round) {
        const Run now[3] = {DecodeOurs(units, size), DecodeFfmpeg(units, false), DecodeFfmpeg(units, true)};
        for (int k = 0; k < 3; ++k) {
            if (now[k].frames < 0) {
                std::fprintf(stderr, "h264_bench: a decoder could not be opened\n");
                return false;
            }
            if (round == 0 || now[k].cpuSeconds < best[k].cpuSeconds)
                best[k] = now[k];
        }
        std::printf("  round %d: processor seconds ours %.2f, libavcodec %.2f, libavcodec -cpuflags 0 %.2f\n",
                    round + 1, now[0].cpuSeconds, now[1].cpuSeconds, now[2].cpuSeconds);
    }
    for (int k = 0; k < 3; ++k) {
        out->frames[k] = best[k].frames;
        out->fps[k] = best[k].cpuSeconds > 0 ? double(best[k].frames) / best[k].cpuSeconds : 0;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* forms = "processor's";
    int rounds = 3;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0) {
            H264DSP_ForceCpuFlags(0);
            forms = "plain";
        } else if (std::strcmp(argv[i], "--sse2") == 0) {
            H264DSP_ForceCpuFlags(CPU_MMX | CPU_SSE | CPU_SSE2);
            forms = "up to SSE2";
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            rounds = std::atoi(argv[++i]);
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: h264_bench [--plain | --sse2] [--rounds N] [file.264]\n");
            return 2;
        } else {
            path = argv[i];
        }
    }
    // Name and maker's kind of each stream of the table.
    std::vector<std::pair<std::string, std::string>> streams;
    if (!path.empty()) {
        streams.emplace_back(path, path);
    } else {
        for (const char* kind : {"film", "baseline", "noisy"}) {
            const std::string file = std::string(H264_BENCH_DIR) + "/bench-1080p-" + kind + ".264";
            if (!MakeStream(kind, file)) {
                std::fprintf(stderr, "h264_bench: could not make %s (needs ffmpeg and x264)\n", file.c_str());
                return 1;
            }
            streams.emplace_back(kind, file);
        }
    }
    std::printf("%u cores; routine forms: %s; %d rounds; libavcodec %s, threads=1\n",
                std::thread::hardware_concurrency(), forms, rounds, av_version_info());
    std::vector<Result> results;
    for (const auto& s : streams) {
        Result r;
        r.name = s.first;
        if (!Measure(s.second, rounds, &r))
            return 1;
        results.push_back(r);
    }
    std::printf("\nframes per processor second, best of %d rounds\n", rounds);
    std::printf("%-10s %7s %8s %11s %11s %12s %14s\n", "stream", "frames", "ours", "libavcodec", "-cpuflags 0",
                "ours/lavc", "ours/lavc C");
    bool same = true;
    for (const Result& r : results) {
        std::printf("%-10s %7ld %8.1f %11.1f %11.1f %12.2f %14.2f\n", r.name.c_str(), r.frames[0], r.fps[0], r.fps[1],
                    r.fps[2], r.fps[1] > 0 ? r.fps[0] / r.fps[1] : 0, r.fps[2] > 0 ? r.fps[0] / r.fps[2] : 0);
        if (r.frames[0] != r.frames[1] || r.frames[0] != r.frames[2]) {
            std::fprintf(stderr, "h264_bench: %s: the decoders gave different frame counts\n", r.name.c_str());
            same = false;
        }
    }
    return same ? 0 : 1;
}
