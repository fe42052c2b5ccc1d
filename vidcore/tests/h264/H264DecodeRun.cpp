// Our H.264 decoder alone over one Annex B stream, for a profiler or an
// instruction counter (h264_bench also loads libavcodec, whose libraries
// some of those tools cannot run).
//   h264_decode_run [--plain | --sse2] [--rounds N] [--units N] [--hash] file.264
// --units N decodes only the first N access units; --hash prints a hash of
// the decoded pictures, taken inside the timed loop (its times then count
// the hashing too).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "H264BenchDecode.h"
#include "h264/H264Dsp.h"

int main(int argc, char** argv)
{
    using namespace h264bench;
    int rounds = 1;
    long unitLimit = -1;
    std::string path;
    bool hash = false;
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
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        uint64_t h = 0xCBF29CE484222325ull;
        const Run run = DecodeOurs(units, size, hash ? &h : nullptr);
        if (run.frames < 0)
            return 1;
        if (r == 0 || run.cpuSeconds < best)
            best = run.cpuSeconds;
        std::printf("round %d: %ld frames, processor seconds %.3f (%.1f fps)\n", r + 1, run.frames, run.cpuSeconds,
                    run.cpuSeconds > 0 ? double(run.frames) / run.cpuSeconds : 0.0);
        if (hash)
            std::printf("pictures hash %016llx\n", static_cast<unsigned long long>(h));
    }
    std::printf("best: processor seconds %.3f\n", best);
    return 0;
}
