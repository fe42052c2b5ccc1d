/*
 * Checks the motion compensation and averaging routines against plain per-sample arithmetic, under
 * every feature word. Reference samples come from padded planes, so vectors may point outside the
 * picture and still read defined bytes. The luma tests split a quarter-sample vector into a whole
 * offset and a fraction, then compare each output sample with a scalar function evaluated at the
 * shifted position. Hand-worked cases pin the rounding and clipping that random data might hit
 * only by chance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "orv264/dsp/OrvDspForms.h"
#include "orv264/dsp/OrvMc.h"
#include "OrvDspTestUtil.h"

namespace {

// A padded luma reference of a 32x32 picture: pitch 96, picture at (32, 32).
struct LumaRef {
    static constexpr int kPitch = 96;
    AlignedBytes plane{kPitch * 96 + 64};
    // At(0, 0) is byte 32 * 96 + 32 = 3104. Both coordinates may run from -32 to 63 before they
    // leave the 96 rows.
    uint8_t* At(int x, int y) const { return plane.data() + (y + 32) * kPitch + x + 32; }
};

int Clip(int v) { return std::clamp(v, 0, 255); }

// Clause 8.4.2.2.1 (Table 8-12) at integer position s (a pointer) and fractions.
int Standard6Tap(const uint8_t* s, int pitch, int xF, int yF)
{
    // Works out all the half-sample values whatever the fraction, so even a whole-sample position
    // needs readable samples from -2 to +3 in both directions. b1 and h1 are raw tap sums with a
    // gain of 32; the (x + 16) >> 5 that follows removes it. On a flat 77 the sum is 2464, and
    // 2480 >> 5 = 77.
    auto G = [&](int dx, int dy) { return int(s[dy * pitch + dx]); };
    auto tap = [](int e, int f, int g, int h, int i, int j) { return e - 5 * f + 20 * g + 20 * h - 5 * i + j; };
    auto b1 = [&](int dx, int dy) {
        return tap(G(dx - 2, dy), G(dx - 1, dy), G(dx, dy), G(dx + 1, dy), G(dx + 2, dy), G(dx + 3, dy));
    };
    auto h1 = [&](int dx, int dy) {
        return tap(G(dx, dy - 2), G(dx, dy - 1), G(dx, dy), G(dx, dy + 1), G(dx, dy + 2), G(dx, dy + 3));
    };
    const int b = Clip((b1(0, 0) + 16) >> 5), h = Clip((h1(0, 0) + 16) >> 5);
    const int sS = Clip((b1(0, 1) + 16) >> 5), m = Clip((h1(1, 0) + 16) >> 5);
    // The centre sample filters the raw b1 sums, not the rounded b values. The two gains multiply
    // to 1024, hence + 512 and >> 10; rounding between the passes would change results.
    const int j = Clip((tap(b1(0, -2), b1(0, -1), b1(0, 0), b1(0, 1), b1(0, 2), b1(0, 3)) + 512) >> 10);
    auto avg = [](int u, int v) { return (u + v + 1) >> 1; };
    const int g = G(0, 0);
    // The first index is the horizontal fraction, so each row of the initializer is one xF with yF
    // running across. Quarter positions average two neighbouring whole or half samples, rounding
    // up.
    const int t[4][4] = {
        {g, avg(g, h), h, avg(G(0, 1), h)},
        {avg(g, b), avg(b, h), avg(h, j), avg(h, sS)},
        {b, avg(b, j), j, avg(j, sS)},
        {avg(G(1, 0), b), avg(b, m), avg(j, m), avg(m, sS)},
    };
    return t[xF][yF];
}

// The 4-tap mode written out from its definition, per output sample.
int Formula4Tap(const uint8_t* s, int pitch, int xF, int yF)
{
    // One row of weights per fraction. Rows 1 and 3 sum to 64 and row 2 to 16, which is why the
    // shifts below are 6, 4 and 6.
    const int T[4][4] = {{0, 1, 0, 0}, {-4, 53, 18, -3}, {-1, 9, 9, -1}, {-3, 18, 53, -4}};
    const int sh[4] = {0, 6, 4, 6};
    auto H = [&](const uint8_t* r) { return T[xF][0] * r[-1] + T[xF][1] * r[0] + T[xF][2] * r[1] + T[xF][3] * r[2]; };
    auto V = [&](const uint8_t* r) {
        return T[yF][0] * r[-pitch] + T[yF][1] * r[0] + T[yF][2] * r[pitch] + T[yF][3] * r[2 * pitch];
    };
    if (!xF && !yF)
        return s[0];
    // Horizontal filtering rounds with half minus one, vertical filtering with a full half. With
    // fraction 2 a sum of 24 gives (24 + 7) >> 4 = 1 here but (24 + 8) >> 4 = 2 in the vertical
    // branch.
    if (!yF)
        return Clip((H(s) + (1 << (sh[xF] - 1)) - 1) >> sh[xF]);
    if (!xF)
        return Clip((V(s) + (1 << (sh[yF] - 1))) >> sh[yF]);
    // With both fractions set the vertical pass runs first, over the four columns -1 to +2, and
    // its results stay unclipped. Its shift is whatever the fixed final shift of 7 leaves over: 6
    // + 6 - 7 = 5 for two quarter fractions, 4 + 4 - 7 = 1 for two halves. For a flat 77 and two
    // halves, t is 616 and (16 * 616 + 63) >> 7 = 77.
    const int s1 = sh[xF] + sh[yF] - 7;
    int t[4];
    for (int k = 0; k < 4; ++k)
        t[k] = (V(s + k - 1) + (1 << (s1 - 1))) >> s1;
    return Clip((T[xF][0] * t[0] + T[xF][1] * t[1] + T[xF][2] * t[2] + T[xF][3] * t[3] + 63) >> 7);
}

struct Block16 {
    AlignedBytes b{16 * 16};
    uint8_t* data() const { return b.data(); }
    bool operator==(const Block16& o) const { return std::memcmp(b.data(), o.b.data(), 256) == 0; }
};

}  // namespace

TEST(OrvMc, HalfSampleExamples)
{
    LumaRef ref;
    uint8_t* s = ref.At(0, 0);
    // The rows average to (10 + 20 + 1) >> 1 = 15 and (30 + 41 + 1) >> 1 = 36, then (15 + 36 + 1)
    // >> 1 = 26. A single rounding over all four samples would give (101 + 2) >> 2 = 25, so the
    // example shows that rounding happens twice.
    s[0] = 10, s[1] = 20, s[LumaRef::kPitch] = 30, s[LumaRef::kPitch + 1] = 41;
    ForEachFeatureWord([&](uint32_t f) {
        Block16 d;
        const int16_t mv22[2] = {2, 2};
        ORVDSP(LumaMcHalf)(d.data(), s, mv22, LumaRef::kPitch, 16);
        EXPECT_EQ(d.data()[0], 26) << "horizontal averages 15 and 36 first; feature word " << f;
        std::memset(d.data(), 0x5A, 256);
        const int16_t mv10[2] = {1, 0};
        ORVDSP(LumaMcHalf)(d.data(), s, mv10, LumaRef::kPitch, 16);
        EXPECT_TRUE(std::all_of(d.data(), d.data() + 256, [](uint8_t v) { return v == 0x5A; }))
            << "an odd component writes nothing; feature word " << f;
    });
}

TEST(OrvMc, FourTapExamples)
{
    EXPECT_EQ(ORV264_4TAP_TAPS[1][0], -4);
    EXPECT_EQ(ORV264_4TAP_TAPS[1][1], 53);
    EXPECT_EQ(ORV264_4TAP_TAPS[1][2], 18);
    EXPECT_EQ(ORV264_4TAP_TAPS[1][3], -3);
    EXPECT_EQ(ORV264_4TAP_TAPS[2][1], 9);
    LumaRef ref;
    ForEachFeatureWord([&](uint32_t f) {
        SCOPED_TRACE(f);
        std::memset(ref.plane.data(), 0, ref.plane.size);
        uint8_t* s = ref.At(0, 0);
        // 0, 10, 10, 0 at offsets -1..+2: (9 x 20 + 7) >> 4 = 11.
        s[0] = 10, s[1] = 10;
        Block16 d;
        const int16_t h2[2] = {2, 0};
        ORVDSP(LumaMc4Tap)(d.data(), s, h2, LumaRef::kPitch, 16);
        EXPECT_EQ(d.data()[0], 11);
        // A half-sample sum of 24 gives 1 horizontally and 2 vertically.
        std::memset(ref.plane.data(), 0, ref.plane.size);
        s[0] = 2, s[1] = 2, s[2] = 0, s[-1] = 12;  // -12 + 18 + 18 - 0 = 24
        ORVDSP(LumaMc4Tap)(d.data(), s, h2, LumaRef::kPitch, 16);
        EXPECT_EQ(d.data()[0], 1);
        std::memset(ref.plane.data(), 0, ref.plane.size);
        s[0] = 2, s[LumaRef::kPitch] = 2, s[-LumaRef::kPitch] = 12;
        const int16_t v2[2] = {0, 2};
        ORVDSP(LumaMc4Tap)(d.data(), s, v2, LumaRef::kPitch, 16);
        EXPECT_EQ(d.data()[0], 2);
        // Both fractions 2 over a flat area keep its value; a sharp edge clips.
        std::memset(ref.plane.data(), 77, ref.plane.size);
        const int16_t c22[2] = {2, 2};
        ORVDSP(LumaMc4Tap)(d.data(), s, c22, LumaRef::kPitch, 16);
        EXPECT_TRUE(std::all_of(d.data(), d.data() + 256, [](uint8_t v) { return v == 77; }));
        for (int y = -8; y < 24; ++y)
            for (int x = -8; x < 24; ++x)
                ref.At(x, y)[0] = x < 8 ? 0 : 255;
        // The vector 25 is 6 whole samples plus fraction 1, so the step at column 8 falls on
        // output sample 2. The vertical pass turns 255 into 510. Sample 0 then comes to -12 and
        // clips to 0, sample 1 is 60, and sample 2 comes to 271 and clips to 255. The last sample
        // reads up to column 23, the edge of the painted area.
        const int16_t q1[2] = {1 + 4 * 6, 1};
        ORVDSP(LumaMc4Tap)(d.data(), s, q1, LumaRef::kPitch, 16);
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(d.data()[x], Formula4Tap(s + 6 + x, LumaRef::kPitch, 1, 1)) << x;
    });
}

// Every form of the luma modes against the definitions, for every fraction
// and random vectors that keep the block and its taps in the border.
TEST(OrvMc, LumaModesMatchTheirDefinitions)
{
    std::mt19937 rng(29);
    LumaRef ref;
    FillRandom(ref.plane.data(), ref.plane.size, rng);
    // Up to 24 whole samples either way. From the block at (8, 8) the 6-tap reads then span -18 to
    // 50, inside the -32 to 63 that LumaRef holds.
    std::uniform_int_distribution<int> mvd(-96, 96);
    ForEachFeatureWord([&](uint32_t f) {
        for (int n = 0; n < 48; ++n) {
            int16_t mv[2] = {int16_t(mvd(rng)), int16_t(mvd(rng))};
            if (n < 16)
                mv[0] = int16_t(n & 3), mv[1] = int16_t(n >> 2);  // all 16 fractions near zero
            const uint8_t* blk = ref.At(8, 8);
            // The shift rounds down and the mask keeps the fraction positive: -7 becomes -2 whole
            // samples and fraction 1, that is -1.75.
            const uint8_t* s = blk + (mv[1] >> 2) * LumaRef::kPitch + (mv[0] >> 2);
            const int xF = mv[0] & 3, yF = mv[1] & 3;
            Block16 d6, d4, dh;
            ORVDSP(LumaMc6Tap)(d6.data(), blk, mv, LumaRef::kPitch, 16);
            ORVDSP(LumaMc4Tap)(d4.data(), blk, mv, LumaRef::kPitch, 16);
            std::memset(dh.data(), 0xA5, 256);
            ORVDSP(LumaMcHalf)(dh.data(), blk, mv, LumaRef::kPitch, 16);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const uint8_t* p = s + y * LumaRef::kPitch + x;
                    ASSERT_EQ(d6.data()[16 * y + x], Standard6Tap(p, LumaRef::kPitch, xF, yF))
                        << "6-tap f=" << f << " mv " << mv[0] << "," << mv[1] << " at " << x << "," << y;
                    ASSERT_EQ(d4.data()[16 * y + x], Formula4Tap(p, LumaRef::kPitch, xF, yF))
                        << "4-tap f=" << f << " mv " << mv[0] << "," << mv[1] << " at " << x << "," << y;
                    // The fill value is the expected output when either component is odd, because
                    // LumaMcHalf must then leave the block untouched.
                    int half = 0xA5;
                    if (!((mv[0] | mv[1]) & 1)) {
                        const int A = p[0], B = p[1], C = p[LumaRef::kPitch], D = p[LumaRef::kPitch + 1];
                        half = !xF && !yF ? A
                               : !yF      ? (A + B + 1) >> 1
                               : !xF      ? (A + C + 1) >> 1
                                          : (((A + B + 1) >> 1) + ((C + D + 1) >> 1) + 1) >> 1;
                    }
                    ASSERT_EQ(dh.data()[16 * y + x], half) << "half f=" << f << " at " << x << "," << y;
                }
        }
    });
}

TEST(OrvMc, ChromaAndAveraging)
{
    std::mt19937 rng(5);
    // Chroma width 16: padded pitch 48, 48 rows.
    AlignedBytes plane(48 * 48 + 64);
    FillRandom(plane.data(), plane.size, rng);
    auto at = [&](int x, int y) { return int(plane.data()[(y + 16) * 48 + x + 16]); };
    // Chroma vectors count eighths, so this is at most 8 whole samples. With blocks at 0 or 8 the
    // reads span -8 to 24, inside the 16-sample padding.
    std::uniform_int_distribution<int> mvd(-64, 64);
    ForEachFeatureWord([&](uint32_t f) {
        for (int n = 0; n < 40; ++n) {
            int16_t mv[2] = {int16_t(mvd(rng)), int16_t(mvd(rng))};
            if (n == 0)
                mv[0] = 4, mv[1] = 0;
            if (n == 1)
                mv[0] = 0, mv[1] = 0;
            const int bx = 8 * (n & 1), by = 8 * ((n >> 1) & 1);
            uint8_t out[8 * 12];
            // The routine takes the block position and the start of the padded plane, not a
            // pointer to the block. Output rows are 12 bytes apart, wider than the 8 samples
            // written.
            ORVDSP(ChromaMc)(bx, by, 16, 12, out, mv, plane.data());
            const int xF = mv[0] & 7, yF = mv[1] & 7;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const int X = bx + x + (mv[0] >> 3), Y = by + y + (mv[1] >> 3);
                    const int A = at(X, Y), B = at(X + 1, Y), C = at(X, Y + 1), D = at(X + 1, Y + 1);
                    int want = ((8 - xF) * (8 - yF) * A + xF * (8 - yF) * B + (8 - xF) * yF * C + xF * yF * D + 32) >> 6;
                    // At vector (4, 0) the general formula reduces to this: (32A + 32B + 32) >> 6
                    // = (A + B + 1) >> 1.
                    if (n == 0)
                        want = (A + B + 1) >> 1;
                    if (n == 1)
                        want = A;
                    ASSERT_EQ(out[12 * y + x], want) << "f=" << f << " n=" << n << " at " << x << "," << y;
                }
        }
        AlignedBytes a(256), b(256), d(16 * 32);
        FillRandom(a.data(), 256, rng);
        FillRandom(b.data(), 256, rng);
        // Pairs at both ends of the range: (0 + 1 + 1) >> 1 = 1 shows rounding up, and 254 + 255 +
        // 1 = 510 needs more than 8 bits before it halves to 255.
        a.data()[0] = 0, b.data()[0] = 1, a.data()[1] = 254, b.data()[1] = 255;
        ORVDSP(Avg16x16)(d.data(), a.data(), b.data(), 32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(d.data()[32 * y + x], (a.data()[16 * y + x] + b.data()[16 * y + x] + 1) >> 1);
        EXPECT_EQ(d.data()[0], 1);
        EXPECT_EQ(d.data()[1], 255);
        // The sources are now read as packed rows of 8, and a pitch of 9 puts successive output
        // rows at odd and even addresses.
        ORVDSP(Avg8x8)(d.data(), a.data(), b.data(), 9);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(d.data()[9 * y + x], (a.data()[8 * y + x] + b.data()[8 * y + x] + 1) >> 1) << f;
    });
}
