#include "render/picture/JpegDsp.h"

#include "imagehelp/CpuFeatures.h"
#include "render/picture/PictureConvert.h"
#include "PictureTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <random>

namespace {

std::vector<std::array<int16_t, 64>> SampleBlocks()
{
    std::vector<std::array<int16_t, 64>> blocks;
    std::array<int16_t, 64> b;
    for (int16_t v : {-128, 127, 0, -1}) {
        b.fill(v);
        blocks.push_back(b);
    }
    for (int k = 0; k < 64; ++k) {  // checkerboards and stripes push single coefficients to their limits
        for (int i = 0; i < 64; ++i)
            b[i] = ((i >> 3) * (k >> 3) + (i & 7) * (k & 7)) & 1 ? -128 : 127;
        blocks.push_back(b);
    }
    std::mt19937 rng(7);
    for (int n = 0; n < 20000; ++n) {
        for (int16_t& v : b)
            v = int16_t(int(rng() % 256) - 128);
        blocks.push_back(b);
    }
    return blocks;
}

}  // namespace

// The plain DCT is the T.81 transform to within one step, with the DC exactly sum / 8.
TEST(JpegDsp, PlainDctIsTheTransform)
{
    double cosine[8][8];
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
            cosine[u][x] = std::cos((2 * x + 1) * u * M_PI / 16);
    const auto blocks = SampleBlocks();
    double worst = 0;
    for (size_t n = 0; n < 4000; ++n) {
        const auto& s = blocks[n];
        int16_t out[64];
        jpeg_dsp::ForwardDctPlain(s.data(), out);
        int sum = 0;
        for (int16_t v : s)
            sum += v;
        ASSERT_EQ(out[0], (sum + 4) >> 3);
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) {
                double acc = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        acc += s[8 * y + x] * cosine[u][x] * cosine[v][y];
                const double cu = u ? 1 : M_SQRT1_2, cv = v ? 1 : M_SQRT1_2;
                worst = std::max(worst, std::fabs(0.25 * cu * cv * acc - out[8 * v + u]));
            }
    }
    EXPECT_LT(worst, 1.5);
}

#ifdef JPEG_DSP_HAVE_SSE
TEST(JpegDsp, Sse2DctEqualsPlain)
{
    for (const auto& s : SampleBlocks()) {
        int16_t a[64], b[64];
        jpeg_dsp::ForwardDctPlain(s.data(), a);
        jpeg_dsp::ForwardDctSse2(s.data(), b);
        ASSERT_TRUE(std::equal(a, a + 64, b));
    }
}

// Every 16-bit coefficient at every quantiser step 1..255.
TEST(JpegDsp, QuantisersEqualPlainOnEveryInput)
{
    const bool ssse3 = CPU_GetFeatures() & CPU_FEATURE_SSSE3;
    uint16_t recip[64], bias[64];
    int16_t in[64], a[64], b[64], c[64];
    for (int q = 1; q <= 255; ++q) {
        std::fill(bias, bias + 64, uint16_t(q == 1 ? 1 : q / 2));
        std::fill(recip, recip + 64, uint16_t(q == 1 ? 65535 : 65536 / q + 1));
        for (int x0 = -32768; x0 < 32768; x0 += 64) {
            for (int i = 0; i < 64; ++i)
                in[i] = int16_t(x0 + i);
            jpeg_dsp::QuantisePlain(in, recip, bias, a);
            jpeg_dsp::QuantiseSse2(in, recip, bias, b);
            ASSERT_TRUE(std::equal(a, a + 64, b)) << "step " << q << " from " << x0;
            if (ssse3) {
                jpeg_dsp::QuantiseSsse3(in, recip, bias, c);
                ASSERT_TRUE(std::equal(a, a + 64, c)) << "step " << q << " from " << x0;
            }
        }
    }
    // The plain form rounds to about the nearest step (the reciprocal runs a little high).
    for (int q : {1, 2, 3, 6, 7, 99, 255})
        for (int x = -1100; x <= 1100; ++x) {
            std::fill(bias, bias + 64, uint16_t(q == 1 ? 1 : q / 2));
            std::fill(recip, recip + 64, uint16_t(q == 1 ? 65535 : 65536 / q + 1));
            in[0] = int16_t(x);
            jpeg_dsp::QuantisePlain(in, recip, bias, a);
            EXPECT_LE(std::abs(a[0] * q - x), q / 2 + q / 64 + 1) << q << " " << x;
        }
}

TEST(JpegDsp, Sse2MaskEqualsPlain)
{
    std::mt19937 rng(9);
    int16_t c[64];
    for (int n = 0; n < 5000; ++n) {
        for (int16_t& v : c)
            v = (rng() % 4 == 0) ? int16_t(int(rng() % 65536) - 32768) : 0;
        ASSERT_EQ(jpeg_dsp::NonZeroMaskSse2(c), jpeg_dsp::NonZeroMaskPlain(c));
    }
}
#endif

// With every forced feature word the snapshot is the same file.
TEST(JpegDsp, SnapshotSameForEveryRoutineChoice)
{
    const std::vector<uint8_t> pic = pictest::LoadYV12(352, 288);
    ASSERT_FALSE(pic.empty());
    std::vector<uint8_t> first;
    for (uint32_t cpu : {0u, uint32_t(CPU_FEATURE_SSE2), uint32_t(CPU_FEATURE_SSE2 | CPU_FEATURE_SSSE3) & CPU_GetFeatures()}) {
        CPU_ForceFeatures(cpu);
        std::vector<uint8_t> out(1 << 20);
        uint32_t size = uint32_t(out.size());
        PICTURE_OUTPUT o{1, 100, out.data(), &size};
        CPictureConvert conv;
        conv.SetJpegQuality(100);
        EXPECT_EQ(conv.EncodeJpeg(3, pic.data(), pic.size(), 352, 288, &o), 0u);
        CPU_ClearForcedFeatures();
        out.resize(size);
        if (first.empty())
            first = out;
        else
            EXPECT_EQ(out, first) << "features " << cpu;
    }
}
