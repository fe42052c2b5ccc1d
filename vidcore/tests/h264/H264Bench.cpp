// Speed of the H.264 decoder against FFmpeg's: decodes one Annex B file with
// both, single-threaded, and prints frames per second and their ratio.
//   h264_bench [--plain] [--rounds N] [file.264]
// Without a file it decodes a 1080p x264 stream, made on first use.
// --plain installs the plain forms of every routine slot. The decoders run
// in turn, N rounds (3 by default): ours, libavcodec with its assembly and
// libavcodec with its processor flags forced to 0; each one's best processor
// time counts, so a load that comes and goes weighs on all three alike.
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

#include "H264StreamHarness.h"
#include "h264/H264Dec.h"
#include "h264/H264Dsp.h"

extern char** environ;

namespace {

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Processor time of this thread: on a shared, loaded machine the wall clock
// measures the other users as much as the decoder.
double CpuNow()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

bool MakeDefaultStream(const std::string& out)
{
    std::string sh = "sh", script = H264_BENCH_SCRIPT;
    std::vector<char*> argv = {sh.data(), script.data(), const_cast<char*>(out.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct StreamSize {
    int width = 0, height = 0, refs = 0;
};

bool ReadSize(const Bytes& stream, StreamSize* s)
{
    for (const Nal& n : SplitNals(stream)) {
        if (n.type != 7)
            continue;
        const size_t header = stream[n.offset + 2] == 1 ? 3 : 4;
        Bytes sps(stream.begin() + long(n.offset + header), stream.begin() + long(n.offset + n.length));
        H264DEC_SEQ_DETAIL detail{};
        H264DEC_SEQ_INFO info{0, 0, &detail};
        if (H264DEC_ParseSequenceHeader(sps.data(), uint32_t(sps.size()), &info) != H264DEC_OK)
            return false;
        s->width = info.width;
        s->height = info.height - detail.cropTop - detail.cropBottom;
        s->refs = detail.maxNumRefFrames;
        return true;
    }
    return false;
}

// Frames output and seconds spent, or frames -1 on failure.
struct Run {
    long frames = -1;
    double seconds = 0;
    double cpuSeconds = 0;
};

Run DecodeOurs(const std::vector<Bytes>& units, const StreamSize& size)
{
    Run r;
    TestDecoder d;
    if (!d.Make(size.width, size.height, size.refs))
        return r;
    // The decoder rewrites each unit in place: copies are made up front.
    std::vector<Bytes> work = units;
    for (Bytes& u : work)
        u.reserve(1);
    long frames = 0;
    const double t0 = Now();
    const double c0 = CpuNow();
    for (Bytes& u : work) {
        d.io = H264DEC_IO{};
        const size_t luma = size_t((size.width + 15) & ~15) * size_t((size.height + 15) & ~15);
        d.io.y = d.planes.get();
        d.io.cr = d.planes.get() + luma;
        d.io.cb = d.planes.get() + luma + ((luma / 4 + 15) & ~size_t(15));
        d.io.input = u.data();
        d.io.inputLength = uint32_t(u.size());
        d.io.frameInfo = &d.info;
        const uint32_t res = H264DEC_Decode(d.handle, &d.io);
        if (res == H264DEC_OK)
            ++frames;
        else if (res != H264DEC_NO_OUTPUT)
            std::fprintf(stderr, "h264_bench: our decoder returned 0x%X on unit %ld\n", res, long(&u - work.data()));
    }
    r.seconds = Now() - t0;
    r.cpuSeconds = CpuNow() - c0;
    r.frames = frames;
    return r;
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

}  // namespace

int main(int argc, char** argv)
{
    bool plain = false;
    int rounds = 3;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0)
            plain = true;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            rounds = std::atoi(argv[++i]);
        else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: h264_bench [--plain] [--rounds N] [file.264]\n");
            return 2;
        } else
            path = argv[i];
    }
    if (path.empty()) {
        path = H264_BENCH_DEFAULT;
        if (!MakeDefaultStream(path)) {
            std::fprintf(stderr, "h264_bench: could not make %s (needs ffmpeg and x264)\n", path.c_str());
            return 1;
        }
    }
    const Bytes stream = ReadFile(path);
    StreamSize size;
    if (stream.empty() || !ReadSize(stream, &size)) {
        std::fprintf(stderr, "h264_bench: %s is not an H.264 byte stream with a sequence parameter set\n",
                     path.c_str());
        return 1;
    }
    if (plain)
        H264DSP_ForceCpuFlags(0);
    const std::vector<Bytes> units = AccessUnits(stream);
    std::printf("input: %s, %dx%d, %zu access units; %u cores; routine forms: %s; %d rounds\n", path.c_str(),
                size.width, size.height, units.size(), std::thread::hardware_concurrency(),
                plain ? "plain" : "processor's", rounds);
    Run best[3];
    for (int round = 0; round < rounds; ++round) {
        const Run now[3] = {DecodeOurs(units, size), DecodeFfmpeg(units, false), DecodeFfmpeg(units, true)};
        for (int k = 0; k < 3; ++k) {
            if (now[k].frames < 0) {
                std::fprintf(stderr, "h264_bench: a decoder could not be opened\n");
                return 1;
            }
            if (round == 0 || now[k].cpuSeconds < best[k].cpuSeconds)
                best[k] = now[k];
        }
        std::printf("round %d: processor seconds ours %.2f, libavcodec %.2f, libavcodec -cpuflags 0 %.2f\n",
                    round + 1, now[0].cpuSeconds, now[1].cpuSeconds, now[2].cpuSeconds);
    }
    static const char* const kNames[3] = {"ours", "libavcodec", "libavcodec -cpuflags 0"};
    double fps[3];
    for (int k = 0; k < 3; ++k) {
        fps[k] = double(best[k].frames) / best[k].cpuSeconds;
        std::printf("%-23s %ld frames, best %.2f s processor, %.1f frames per processor second\n", kNames[k],
                    best[k].frames, best[k].cpuSeconds, fps[k]);
    }
    std::printf("(libavcodec %s, threads=1)\n", av_version_info());
    std::printf("ratio ours/libavcodec: %.2f; ours/libavcodec -cpuflags 0: %.2f\n", fps[0] / fps[1], fps[0] / fps[2]);
    return best[0].frames == best[1].frames && best[0].frames == best[2].frames ? 0 : 1;
}
