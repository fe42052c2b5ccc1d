// Benchmark of the snapshot encoder's block routines and a whole 1080p snapshot, with the
// processor's own routines and with the plain ones. Run by hand: vidcore_picture_bench [rounds]
#include "imagehelp/CpuFeatures.h"
#include "imagehelp/ImageHelpers.h"
#include "render/picture/JpegDsp.h"
#include "render/picture/PictureConvert.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Times the transform, the quantiser with its mask, and whole snapshots, all with one set of
// routines. Each loop feeds sink, which is printed at the end, so the compiler cannot drop the
// work as unused.
void Run(const char* label, uint32_t features, int rounds, const std::vector<uint8_t>& picture)
{
    jpeg_dsp::SelectRoutines(features);
    std::vector<int16_t> blocks(64 * 4096);
    std::mt19937 rng(1);
    for (int16_t& s : blocks)
        s = int16_t(int(rng() % 256) - 128);
    // 65536 / 6 + 1 = 10923 is the 16-bit fixed-point reciprocal of a step of 6, and the bias of 3
    // is half that step.
    std::vector<uint16_t> recip(64, 65536 / 6 + 1), bias(64, 3);
    int16_t coef[64], quant[64];
    uint64_t sink = 0;

    auto t = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (size_t b = 0; b < blocks.size(); b += 64) {
            jpeg_dsp::g_routines.forwardDct.load()(&blocks[b], coef);
            sink += uint16_t(coef[r & 63]);
        }
    const double dct = Seconds(t);
    t = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (size_t b = 0; b < blocks.size(); b += 64) {
            jpeg_dsp::g_routines.quantise.load()(&blocks[b], recip.data(), bias.data(), quant);
            sink += jpeg_dsp::g_routines.nonZeroMask.load()(quant);
        }
    const double qm = Seconds(t);

    CPictureConvert conv;
    std::vector<uint8_t> out(picture.size());
    t = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        // The size is the capacity going in and the length coming out, so it must be set again
        // each round.
        uint32_t size = uint32_t(out.size());
        PICTURE_OUTPUT o{1, 80, out.data(), &size};
        CPU_ForceFeatures(features);
        conv.EncodeJpeg(3, picture.data(), picture.size(), 1920, 1080, &o);
        // The forcing must not outlast the run: main asks CPU_GetFeatures for the second run's
        // set, which has to be the processor's own.
        CPU_ClearForcedFeatures();
        sink += size;
    }
    const double jpeg = Seconds(t);
    // Seconds become nanoseconds per block: 20 rounds are 81920 blocks, so 8.192 ms would print as
    // 100 ns.
    std::printf("%-8s dct %7.1f ns/block  quantise+mask %6.1f ns/block  1080p snapshot %6.2f ms  (%llu)\n", label,
                dct * 1e9 / (rounds * 4096.0), qm * 1e9 / (rounds * 4096.0), jpeg * 1e3 / rounds,
                (unsigned long long)(sink & 0xF));
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    std::vector<uint8_t> picture(1920 * 1080 * 3 / 2);
    std::mt19937 rng(2);
    // A ramp in steps of 8 pixels with noise on top gives the encoder both smooth and busy
    // content; sums past 255 wrap.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t((i % 1920) / 8 + (rng() % 32));
    Run("plain", 0, rounds, picture);
    Run("cpu", CPU_GetFeatures(), rounds, picture);

    // The colour conversion has one form only; this says what a BMP snapshot costs.
    std::vector<uint8_t> rgb(1920 * 1080 * 4);
    const size_t luma = 1920 * 1080;
    auto t = std::chrono::steady_clock::now();
    // U is passed before V, though V comes first in the buffer.
    for (int r = 0; r < rounds; ++r)
        ConvertYV12ToRGB32(picture.data(), picture.data() + luma * 5 / 4, picture.data() + luma, rgb.data(),
                           1920 * 4, 1920, 1080);
    // Printing one output byte keeps the conversion from being optimised away.
    std::printf("yv12 to rgb32 1080p %6.2f ms (%d)\n", Seconds(t) * 1e3 / rounds, rgb[12345]);
    return 0;
}
