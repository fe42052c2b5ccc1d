#include "h264/H264Weight.h"
#include "h264/H264WeightSse2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "h264/H264Dsp.h"

namespace {

int Clip1(int v) { return std::clamp(v, 0, 255); }

// Clause 8.4.2.3.2, as the standard writes it (logWD, offsets o0 and o1).
int ExplicitOne(int p, int w, int o, int logWD)
{
    if (logWD >= 1)
        return Clip1(((p * w + (1 << (logWD - 1))) >> logWD) + o);
    return Clip1(p * w + o);
}
int ExplicitBi(int p0, int p1, int w0, int w1, int o0, int o1, int logWD)
{
    return Clip1(((p0 * w0 + p1 * w1 + (1 << logWD)) >> (logWD + 1)) + ((o0 + o1 + 1) >> 1));
}

struct Shape {
    const char* name;
    H264LumaWeightFn luma;
    H264LumaBiWeightFn lumaBi;
    H264ChromaWeightFn chroma;
    H264ChromaBiWeightFn chromaBi;
    int bytes, rows;  // luma block
    int chromaBytes, chromaRows;  // its chroma block, Cb and Cr bytes
};

const Shape kShapes[] = {
    {"16x16", &H264DSP_LumaWeight16x16_C, &H264DSP_LumaBiWeight16x16_C, &H264DSP_ChromaWeight8x8_C,
     &H264DSP_ChromaBiWeight8x8_C, 16, 16, 16, 8},
    {"16x8", &H264DSP_LumaWeight16x8_C, &H264DSP_LumaBiWeight16x8_C, &H264DSP_ChromaWeight8x4_C,
     &H264DSP_ChromaBiWeight8x4_C, 16, 8, 16, 4},
    {"8x16", &H264DSP_LumaWeight8x16_C, &H264DSP_LumaBiWeight8x16_C, &H264DSP_ChromaWeight4x8_C,
     &H264DSP_ChromaBiWeight4x8_C, 8, 16, 8, 8},
    {"8x8", &H264DSP_LumaWeight8x8_C, &H264DSP_LumaBiWeight8x8_C, &H264DSP_ChromaWeight4x4_C,
     &H264DSP_ChromaBiWeight4x4_C, 8, 8, 8, 4},
    {"4x4", &H264DSP_LumaWeight4x4_C, &H264DSP_LumaBiWeight4x4_C, &H264DSP_ChromaWeight2x2_C,
     &H264DSP_ChromaBiWeight2x2_C, 4, 4, 4, 2},
};

const Shape kSse2Shapes[] = {
    {"16x16 SSE2", &H264DSP_LumaWeight16x16_SSE2, &H264DSP_LumaBiWeight16x16_SSE2, &H264DSP_ChromaWeight8x8_SSE2,
     &H264DSP_ChromaBiWeight8x8_SSE2, 16, 16, 16, 8},
    {"16x8 SSE2", &H264DSP_LumaWeight16x8_SSE2, &H264DSP_LumaBiWeight16x8_SSE2, &H264DSP_ChromaWeight8x4_SSE2,
     &H264DSP_ChromaBiWeight8x4_SSE2, 16, 8, 16, 4},
    {"8x16 SSE2", &H264DSP_LumaWeight8x16_SSE2, &H264DSP_LumaBiWeight8x16_SSE2, &H264DSP_ChromaWeight4x8_SSE2,
     &H264DSP_ChromaBiWeight4x8_SSE2, 8, 16, 8, 8},
    {"8x8 SSE2", &H264DSP_LumaWeight8x8_SSE2, &H264DSP_LumaBiWeight8x8_SSE2, &H264DSP_ChromaWeight4x4_SSE2,
     &H264DSP_ChromaBiWeight4x4_SSE2, 8, 8, 8, 4},
};

constexpr int kPitch = 40, kRows = 20, kX = 8, kY = 2;

struct Sources {
    alignas(16) uint8_t s0[16 * 16];
    alignas(16) uint8_t s1[16 * 16];
};

// Writes through `run`, then checks every byte of the destination: inside
// the block against `want`, outside unchanged.
template <typename Run, typename Want>
void Check(const char* what, int bytes, int rows, std::mt19937& rng, Run run, Want want)
{
    uint8_t dst[kPitch * kRows], before[kPitch * kRows];
    for (uint8_t& b : dst)
        b = uint8_t(rng());
    std::copy(std::begin(dst), std::end(dst), before);
    run(dst + kY * kPitch + kX);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kPitch; ++x) {
            const int ix = x - kX, iy = y - kY;
            const bool inside = ix >= 0 && ix < bytes && iy >= 0 && iy < rows;
            const int expect = inside ? want(ix, iy) : before[y * kPitch + x];
            if (dst[y * kPitch + x] != expect) {
                ADD_FAILURE() << what << " byte (" << ix << ", " << iy << "): " << int(dst[y * kPitch + x])
                              << " want " << expect;
                return;
            }
        }
}

}  // namespace

TEST(H264Weight, EveryShapeMatchesTheStandardsFormulas)
{
    std::mt19937 rng(8423);
    std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
    shapes.insert(shapes.end(), std::begin(kSse2Shapes), std::end(kSse2Shapes));
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        for (int trial = 0; trial < 200; ++trial) {
            Sources src;
            for (int i = 0; i < 256; ++i) {
                src.s0[i] = uint8_t(rng());
                src.s1[i] = uint8_t(rng());
            }
            // Weights and offsets over the standard's ranges; for two lists
            // the weights keep w0 + w1 within what the standard allows.
            const int logWD = int(rng() % 8);
            auto weight = [&] { return int(rng() % 256) - 128; };
            auto offset = [&] { return int(rng() % 256) - 128; };
            const int w = weight(), o = offset();
            int w0 = weight(), w1 = weight();
            const int lo = -128, hi = logWD == 7 ? 127 : 128;
            while (w0 + w1 < lo || w0 + w1 > hi)
                w1 = weight();
            const int o0 = offset(), o1 = offset();
            Check("luma one", s.bytes, s.rows, rng, [&](uint8_t* d) { s.luma(d, src.s0, kPitch, w, o, logWD); },
                  [&](int x, int y) { return ExplicitOne(src.s0[16 * y + x], w, o, logWD); });
            Check("luma two", s.bytes, s.rows, rng,
                  [&](uint8_t* d) { s.lumaBi(d, src.s0, src.s1, kPitch, w0, w1, (o0 + o1 + 1) >> 1, logWD + 1); },
                  [&](int x, int y) {
                      return ExplicitBi(src.s0[16 * y + x], src.s1[16 * y + x], w0, w1, o0, o1, logWD);
                  });
            const int32_t cw[2] = {weight(), weight()}, co[2] = {offset(), offset()};
            int32_t cw0[2] = {weight(), weight()}, cw1[2] = {weight(), weight()};
            for (int c = 0; c < 2; ++c)
                while (cw0[c] + cw1[c] < lo || cw0[c] + cw1[c] > hi)
                    cw1[c] = weight();
            const int32_t co0[2] = {offset(), offset()}, co1[2] = {offset(), offset()};
            const int32_t coBi[2] = {(co0[0] + co1[0] + 1) >> 1, (co0[1] + co1[1] + 1) >> 1};
            Check("chroma one", s.chromaBytes, s.chromaRows, rng,
                  [&](uint8_t* d) { s.chroma(d, src.s0, kPitch, cw, co, logWD); },
                  [&](int x, int y) { return ExplicitOne(src.s0[16 * y + x], cw[x & 1], co[x & 1], logWD); });
            Check("chroma two", s.chromaBytes, s.chromaRows, rng,
                  [&](uint8_t* d) { s.chromaBi(d, src.s0, src.s1, kPitch, cw0, cw1, coBi, logWD + 1); },
                  [&](int x, int y) {
                      return ExplicitBi(src.s0[16 * y + x], src.s1[16 * y + x], cw0[x & 1], cw1[x & 1], co0[x & 1],
                                        co1[x & 1], logWD);
                  });
        }
    }
}

TEST(H264Weight, NamedCases)
{
    alignas(16) uint8_t src[16 * 16], src1[16 * 16];
    uint8_t dst[16 * 16];
    // w = 1 << logWD with no offset reproduces the source for every logWD.
    for (int i = 0; i < 256; ++i)
        src[i] = uint8_t(i * 7);
    for (int logWD = 0; logWD < 8; ++logWD) {
        H264DSP_LumaWeight16x16_C(dst, src, 16, 1 << logWD, 0, logWD);
        EXPECT_TRUE(std::equal(dst, dst + 256, src)) << logWD;
    }
    // logWD 0 has no rounding: w 2, o -10 maps 100 to 190 and 3 to 0.
    src[0] = 100;
    src[1] = 3;
    H264DSP_LumaWeight4x4_C(dst, src, 16, 2, -10, 0);
    EXPECT_EQ(dst[0], 190);
    EXPECT_EQ(dst[1], 0);
    // A negative weight with a large offset inverts and clips.
    src[0] = 200;
    src[1] = 20;
    H264DSP_LumaWeight4x4_C(dst, src, 16, -1, 127, 0);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 107);
    // Two lists with 32 and 32 at s 6 give the rounded mean.
    for (int i = 0; i < 256; ++i) {
        src[i] = uint8_t(i);
        src1[i] = uint8_t(255 - 3 * i);
    }
    H264DSP_LumaBiWeight8x8_C(dst, src, src1, 16, 32, 32, 0, 6);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(dst[16 * y + x], (src[16 * y + x] + src1[16 * y + x] + 1) >> 1);
    // Cb weight 0 with offset 50, Cr weight 1 << logWD with offset 0.
    const int32_t w[2] = {0, 1 << 3}, o[2] = {50, 0};
    H264DSP_ChromaWeight8x8_C(dst, src, 16, w, o, 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(dst[16 * y + x], x & 1 ? src[16 * y + x] : 50);
}

TEST(H264Weight, ImplicitPairWeights)
{
    struct Case {
        int cur, poc0, poc1;
        bool long0, long1;
        int w0, w1;
    } cases[] = {
        {2, 0, 4, false, false, 32, 32},    // midway
        {2, 0, 8, false, false, 48, 16},    // a quarter of the way: tb 2, td 8
        {6, 0, 8, false, false, 16, 48},
        {12, 0, 4, false, false, 32, 32},   // DistScaleFactor 3 x 256 >> 2 = 192 above 128
        {-2, 0, 4, false, false, 96, -32},  // extrapolation backwards: -64 .. 128 holds
        {4, 4, 4, false, false, 32, 32},    // no temporal distance
        {2, 0, 8, true, false, 32, 32},     // long-term references
        {2, 0, 8, false, true, 32, 32},
    };
    for (const Case& c : cases) {
        int w0 = 0, w1 = 0;
        H264DEC_ImplicitPairWeight(c.cur, c.poc0, c.poc1, c.long0, c.long1, &w0, &w1);
        EXPECT_EQ(w0, c.w0) << c.cur << " " << c.poc0 << " " << c.poc1;
        EXPECT_EQ(w1, c.w1) << c.cur << " " << c.poc0 << " " << c.poc1;
    }
}

TEST(H264Weight, ImplicitWeightsAtTheirLimitsInEveryForm)
{
    // Implicit pairs reach w0 = 128 (w1 = -64) and w1 = 128 (w0 = -64).
    std::mt19937 rng(843);
    Sources src;
    for (int i = 0; i < 256; ++i) {
        src.s0[i] = i % 3 == 0 ? 255 : i % 3 == 1 ? 0 : uint8_t(rng());
        src.s1[i] = i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : uint8_t(rng());
    }
    std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
    shapes.insert(shapes.end(), std::begin(kSse2Shapes), std::end(kSse2Shapes));
    for (int w1 = -64; w1 <= 128; w1 += 8) {
        const int w0 = 64 - w1;
        for (const Shape& s : shapes) {
            SCOPED_TRACE(s.name);
            Check("luma", s.bytes, s.rows, rng, [&](uint8_t* d) { s.lumaBi(d, src.s0, src.s1, kPitch, w0, w1, 0, 6); },
                  [&](int x, int y) { return ExplicitBi(src.s0[16 * y + x], src.s1[16 * y + x], w0, w1, 0, 0, 5); });
            const int32_t cw0[2] = {w0, 32}, cw1[2] = {w1, 32}, co[2] = {0, 0};
            Check("chroma", s.chromaBytes, s.chromaRows, rng,
                  [&](uint8_t* d) { s.chromaBi(d, src.s0, src.s1, kPitch, cw0, cw1, co, 6); },
                  [&](int x, int y) {
                      return ExplicitBi(src.s0[16 * y + x], src.s1[16 * y + x], cw0[x & 1], cw1[x & 1], 0, 0, 5);
                  });
        }
    }
}
