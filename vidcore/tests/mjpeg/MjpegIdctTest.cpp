/*
 * Checks the inverse DCT and the block output routines at the level of single 8 x 8 blocks. A slow
 * double-precision transform serves as the reference for accuracy, while the halving routines are
 * checked against full-size results that the test averages itself. The routine families are tables
 * indexed alike: entry 0 writes 8 x 8 samples, entry 1 halves the width, entry 2 the height and
 * entry 3 both. Output routines clear the block they are given, so a test that needs the
 * coefficients again works on copies. The CPU override is process-wide state, and the test that
 * sets it also takes it back.
 */
#include "codecs/mjpeg/MjpegIdct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace mjpeg;

namespace {

// Double-precision inverse DCT of dequantised coefficients that carry the
// level shift in the DC term (1024 = mid grey).
void ReferenceIdct(const int16_t in[64], double out[64])
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    // The zero frequency carries a weight of sqrt(1/2) in each direction. For a
                    // block with only DC 1024 this gives 1024 * 0.5 / 4 = 128 for every sample,
                    // which is mid grey.
                    const double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
                    sum += cu * cv * in[8 * v + u] * std::cos((2 * x + 1) * u * M_PI / 16) *
                           std::cos((2 * y + 1) * v * M_PI / 16);
                }
            out[8 * y + x] = sum / 4;
        }
}

uint8_t Clamp(double v)
{
    // Rounds before limiting, with halves away from zero, so 254.5 becomes 255 and -0.4 becomes 0.
    const long r = std::lround(v);
    return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// Blocks as a decoder sees them: DC around the level shift, AC falling off.
void RandomBlock(std::mt19937& rng, int16_t b[64])
{
    // A DC of d alone gives the flat level d / 8, so this range spans sample values 0 to 255.
    std::uniform_int_distribution<int> dc(0, 2040);
    std::normal_distribution<double> ac(0.0, 1.0);
    for (int i = 0; i < 64; ++i) {
        const int u = i % 8, v = i / 8;
        // The spread shrinks with frequency: 150 for the first AC coefficient, 20 for the last one
        // (u = v = 7).
        b[i] = static_cast<int16_t>(i == 0 ? dc(rng) : std::lround(ac(rng) * 300.0 / (1 + u + v)));
    }
}

struct Family {
    const char* name;
    const BlockOutFn* routines;
};
const Family kFamilies[] = {{"portable", kPortableRoutines}, {"simd", kSimdRoutines}, {"sse2", kSse2Routines}};

}  // namespace

TEST(MjpegIdct, DcOnlyBlockGivesFlatSamplesInEveryFamily)
{
    for (const Family& f : kFamilies) {
        // The expected sample is dc / 8. 2040 and 0 reach the two ends of the sample range without
        // needing the limiter.
        struct Case { int dc; int expect; } cases[] = {{1024, 128}, {0, 0}, {2040, 255}, {8, 1}};
        for (const Case& c : cases) {
            alignas(16) int16_t blk[64] = {};
            blk[0] = static_cast<int16_t>(c.dc);
            uint8_t out[64];
            // None of the expected values is 0xEE, so a sample the routine fails to write is
            // noticed.
            std::memset(out, 0xEE, sizeof out);
            f.routines[0](out, 8, blk, 0, 0);
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(out[i], c.expect) << f.name << " dc " << c.dc << " at " << i;
            // Clearing is part of the routine's contract: a block that kept its coefficients would
            // mix them into whatever is stored there next.
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(blk[i], 0) << f.name << " leaves the block cleared";
        }
    }
}

TEST(MjpegIdct, PortableLimitsOutOfRangeResults)
{
    alignas(16) int16_t blk[64] = {};
    uint8_t out[64];
    blk[0] = 4000;  // column result far above 0x0FFFFFFF
    PortableIdct(blk, out);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], 255);
    // -3000 / 8 is -375, so this is the lower limit's turn; the 4000 above would give 500.
    blk[0] = -3000;
    PortableIdct(blk, out);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], 0);
}

TEST(MjpegIdct, BothFamiliesStayCloseToTheExactTransformWithoutBias)
{
    // The fixed seed repeats the same sequence on each run. The generator is not reseeded per
    // family, so the families see different blocks.
    std::mt19937 rng(1180);
    for (const Family& f : kFamilies) {
        int worst = 0;
        double bias = 0;
        const int kBlocks = 4000;
        for (int n = 0; n < kBlocks; ++n) {
            alignas(16) int16_t blk[64], copy[64];
            RandomBlock(rng, blk);
            std::memcpy(copy, blk, sizeof blk);
            double ref[64];
            ReferenceIdct(copy, ref);
            uint8_t out[64];
            f.routines[0](out, 8, blk, 0, 0);
            for (int i = 0; i < 64; ++i) {
                // The exact value is limited as well, so a block that overshoots 0 or 255 does not
                // count as an error.
                const int e = out[i] - Clamp(ref[i]);
                worst = std::max(worst, std::abs(e));
                bias += e;
            }
        }
        EXPECT_LE(worst, 1) << f.name;
        // Positive and negative errors cancel here, so only a systematic offset remains. Over
        // 256000 samples the signed sum must stay below 5120.
        EXPECT_LT(std::fabs(bias / (kBlocks * 64.0)), 0.02) << f.name;
    }
}

TEST(MjpegIdct, PortableHalvingAveragesLimitedSamples)
{
    // Each output sample is the rounded-up mean of its two neighbours.
    alignas(16) int16_t blk[64] = {};
    uint8_t full[64];
    // A base level of 84 / 8 = 10.5 with a slight horizontal slope. The exact transform gives rows
    // of 9, 10, 10, 10, 11, 11, 11, 12, so the first pair must average up to 10, where truncation
    // would give 9.
    blk[0] = 84;
    blk[1] = -6;
    alignas(16) int16_t copy[64];
    std::memcpy(copy, blk, sizeof blk);
    PortableIdct(copy, full);
    uint8_t plane[8 * 8];
    for (int parity = 0; parity < 2; ++parity) {
        std::memset(plane, 0, sizeof plane);
        std::memcpy(copy, blk, sizeof blk);
        kPortableRoutines[1](plane, 8, copy, parity, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Parity picks the left or right four columns, and the other four must stay 0.
                // With parity 1, x = 5 is the mean of full-size columns 2 and 3.
                const bool inside = x / 4 == parity;
                const int expect = inside ? (full[8 * y + 2 * (x % 4)] + full[8 * y + 2 * (x % 4) + 1] + 1) / 2 : 0;
                ASSERT_EQ(plane[8 * y + x], expect) << x << "," << y;
            }
    }
}

TEST(MjpegIdct, SimdHalvingLimitsBeforeAveraging)
{
    // A strong vertical cosine drives the top rows below zero and the bottom
    // rows above 255; near zero an unsigned average of raw results would give
    // white, so every halving works on limited samples.
    auto limit = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    // 1400 and -1400 overshoot at opposite ends of the block, 700 only towards two corners, and
    // 300 stays inside 0 to 255, where limiting must change nothing.
    for (int ac : {1400, -1400, 300, 700}) {
        alignas(16) int16_t blk[64] = {};
        blk[0] = 1024;
        blk[8] = static_cast<int16_t>(ac);
        blk[1] = static_cast<int16_t>(ac / 3);
        alignas(16) int16_t copy[64];
        std::memcpy(copy, blk, sizeof blk);
        int16_t raw[64];
        // These are 16-bit results before limiting, so the expected values below can apply the
        // limit to each sample first.
        SimdIdct(copy, raw);
        uint8_t plane[64];
        std::memcpy(copy, blk, sizeof blk);
        // Vertical parity 1 sends the four output rows to the lower half of the plane; output row
        // y averages rows 2y and 2y + 1.
        kSimdRoutines[2](plane, 8, copy, 0, 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(plane[8 * (4 + y) + x], (limit(raw[16 * y + x]) + limit(raw[16 * y + 8 + x]) + 1) >> 1)
                    << ac << " at " << x << "," << y;
        std::memcpy(copy, blk, sizeof blk);
        kSimdRoutines[3](plane, 8, copy, 1, 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // Points at the top left of a 2 x 2 group; p[8] and p[9] lie one row below. Adding
                // 2 before the shift rounds the mean to nearest.
                const int16_t* p = raw + 16 * y + 2 * x;
                ASSERT_EQ(plane[8 * (4 + y) + 4 + x],
                          (limit(p[0]) + limit(p[1]) + limit(p[8]) + limit(p[9]) + 2) >> 2)
                    << ac << " at " << x << "," << y;
            }
    }
}

TEST(MjpegIdct, RoutineSetFollowsTheSse2Bit)
{
    struct Case { int64_t edx; const BlockOutFn* expect; } cases[] = {
        {0, kPortableRoutines},
        {(1 << 23) | (1 << 25), kPortableRoutines},  // MMX and SSE only
        {kCpuSse2, kSse2Routines},
        {(1 << 23) | (1 << 25) | kCpuSse2, kSse2Routines},
    };
    for (const Case& c : cases) {
        SetCpuFeaturesForTest(c.edx);
        // Zeroed first, so an entry that the selection leaves unset would compare as null and
        // fail.
        State s{};
        SelectBlockRoutines(s);
        EXPECT_EQ(s.direct420, c.expect[0]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s.outTable[i], c.expect[i]) << c.edx << " entry " << i;
    }
    // Back to real detection, both for the check below and for the tests that follow.
    SetCpuFeaturesForTest(-1);
    State s{};
    SelectBlockRoutines(s);
    EXPECT_EQ(s.outTable[0], kSse2Routines[0]) << "every x86-64 processor has SSE2";
}

TEST(MjpegIdct, Sse2RegistersGiveTheSameSamplesAsTheLaneByLaneForm)
{
    std::mt19937 rng(922);
    std::uniform_int_distribution<int> any(-32768, 32767), small(-600, 600), pick(0, 9);
    for (int n = 0; n < 3000; ++n) {
        alignas(16) int16_t blk[64];
        // Blocks come in three kinds: full-range noise, plausible blocks with about a tenth of the
        // coefficients replaced by values up to 12000 either way, and plausible blocks with about
        // a tenth set to zero.
        if (n % 3 == 0) {
            for (int16_t& c : blk)
                c = static_cast<int16_t>(any(rng));  // saturation everywhere
        } else {
            RandomBlock(rng, blk);
            for (int i = 0; i < 64; ++i)  // sparse extremes, zero rows 4..7
                if (pick(rng) == 0)
                    blk[i] = static_cast<int16_t>(n % 3 == 1 ? small(rng) * 20 : 0);
            if (n % 5 == 0)
                std::memset(blk + 32, 0, 64);
        }
        for (int e = 0; e < 4; ++e) {
            alignas(16) int16_t a[64], b[64];
            std::memcpy(a, blk, sizeof a);
            std::memcpy(b, blk, sizeof b);
            // Starting 3 bytes in with a stride of 16 makes the destination unaligned and leaves a
            // border of 0x33 on both sides. Comparing whole buffers also catches a write outside
            // the block by one of the two.
            uint8_t pa[8 * 16], pb[8 * 16];
            std::memset(pa, 0x33, sizeof pa);
            std::memset(pb, 0x33, sizeof pb);
            // The low two bits of n run through all four combinations of horizontal and vertical
            // parity.
            kSimdRoutines[e](pa + 3, 16, a, n & 1, (n >> 1) & 1);
            kSse2Routines[e](pb + 3, 16, b, n & 1, (n >> 1) & 1);
            ASSERT_EQ(0, std::memcmp(pa, pb, sizeof pa)) << "entry " << e << " block " << n;
            ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "both clear the block";
        }
    }
}
