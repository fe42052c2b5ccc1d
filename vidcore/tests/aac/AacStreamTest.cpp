// Whole streams: noise substitution by band energy against FFmpeg, and the
// determinism of the noise generator across instances.
#include "AacHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>

namespace {

std::vector<int16_t> DecodeAll(const std::string& name)
{
    AacInstance dec;
    std::vector<int16_t> pcm;
    for (const auto& f : SplitAdts(ReadFixture(name)))
        EXPECT_EQ(dec.DecodeFrame(f, pcm), AUDIODEC_OK);
    return pcm;
}

void Fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> t = 1;
            for (size_t k = 0; k < len / 2; ++k, t *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * t;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Energy per band of 64 bins (1.4 kHz at 44.1 kHz) over the whole stereo signal.
std::vector<double> BandEnergies(const std::vector<int16_t>& pcm)
{
    std::vector<double> bands(16, 0.0);
    const size_t n = 2048;
    for (int c = 0; c < 2; ++c) {
        for (size_t at = 0; (at + n) * 2 <= pcm.size(); at += n) {
            std::vector<std::complex<double>> x(n);
            for (size_t i = 0; i < n; ++i)
                x[i] = pcm[(at + i) * 2 + size_t(c)] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n)));
            Fft(x);
            for (size_t k = 0; k < n / 2; ++k)
                bands[k / 64] += std::norm(x[k]);
        }
    }
    return bands;
}

TEST(AacNoiseSubstitution, BandEnergiesMatchFfmpeg)
{
    const auto mine = BandEnergies(DecodeAll("pns.aac"));
    const auto ref = BandEnergies(ReadFixturePcm("pns.ffmpeg.pcm"));
    for (size_t b = 0; b < mine.size(); ++b) {
        const double db = 10 * std::log10((mine[b] + 1) / (ref[b] + 1));
        std::printf("band %2zu: %+.2f dB\n", b, db);
        EXPECT_LT(std::fabs(db), 1.0) << "band " << b;
    }
}

TEST(AacNoiseSubstitution, TwoInstancesGiveTheSameOutput)
{
    EXPECT_EQ(DecodeAll("pns.aac"), DecodeAll("pns.aac"));
}

} // namespace
