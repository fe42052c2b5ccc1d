// Our H.264 decoder alone over one Annex B stream, for a profiler or an
// instruction counter (h264_bench also loads libavcodec, whose libraries
// some of those tools cannot run).
//   h264_decode_run [--plain | --sse2] [--rounds N] [--units N] [--hash] file.264
// --units N decodes only the first N access units; --hash decodes once and
// prints a hash of each output picture's planes instead of the times, to
// compare the pictures of two builds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "H264BenchDecode.h"
#include "h264/H264Dsp.h"

using namespace h264bench;

namespace {

// FNV-1a over the planes of each output picture, one line per picture.
int PrintHashes(const std::vector<Bytes>& units, const StreamSize& size)
{
    TestDecoder d;
    if (!d.Make(size.width, size.height, size.refs))
        return 1;
    std::vector<Bytes> work = units;
    const size_t luma = size_t((size.width + 15) & ~15) * size_t((size.height + 15) & ~15);
    const size_t chroma = luma / 4;
    long pictures = 0;
    for (Bytes& u : work) {
        d.io = H264DEC_IO{};
        d.io.y = d.planes.get();
        d.io.cr = d.planes.get() + luma;
        d.io.cb = d.planes.get() + luma + ((luma / 4 + 15) & ~size_t(15));
        d.io.input = u.data();
        d.io.inputLength = uint32_t(u.size());
        d.io.frameInfo = &d.info;
        const uint32_t res = H264DEC_Decode(d.handle, &d.io);
        if (res != H264DEC_OK)
            continue;
        uint64_t h = 1469598103934665603ull;
        auto add = [&h](const uint8_t* p, size_t n) {
            for (size_t i = 0; i < n; ++i)
                h = (h ^ p[i]) * 1099511628211ull;
        };
        add(d.io.y, luma);
        add(d.io.cb, chroma);
        add(d.io.cr, chroma);
        std::printf("%ld %016llx\n", pictures++, static_cast<unsigned long long>(h));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace h264bench;
    int rounds = 1;
    bool hash = false;
    long unitLimit = -1;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0) {
            H264DSP_ForceCpuFlags(0);
        } else if (std::strcmp(argv[i], "--sse2") == 0) {
            H264DSP_ForceCpuFlags(CPU_MMX | CPU_SSE | CPU_SSE2);
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--units") == 0 && i + 1 < argc && std::atol(argv[i + 1]) > 0) {
            unitLimit = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--hash") == 0) {
            hash = true;
        } else if (argv[i][0] != '-' && path.empty()) {
            path = argv[i];
        } else {
            path.clear();
            break;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: h264_decode_run [--plain | --sse2] [--rounds N] [--units N] [--hash] file.264\n");
        return 2;
    }
    const Bytes stream = ReadFile(path);
    StreamSize size;
    if (stream.empty() || !ReadSize(stream, &size)) {
        std::fprintf(stderr, "h264_decode_run: %s is not an H.264 byte stream with a sequence parameter set\n",
                     path.c_str());
        return 1;
    }
    std::vector<Bytes> units = AccessUnits(stream);
    if (unitLimit > 0 && size_t(unitLimit) < units.size())
        units.resize(size_t(unitLimit));
    if (hash)
        return PrintHashes(units, size);
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        const Run run = DecodeOurs(units, size);
        if (run.frames < 0)
            return 1;
        if (r == 0 || run.cpuSeconds < best)
            best = run.cpuSeconds;
        std::printf("round %d: %ld frames, processor seconds %.3f (%.1f fps)\n", r + 1, run.frames, run.cpuSeconds,
                    run.cpuSeconds > 0 ? double(run.frames) / run.cpuSeconds : 0.0);
    }
    std::printf("best: processor seconds %.3f\n", best);
    return 0;
}
