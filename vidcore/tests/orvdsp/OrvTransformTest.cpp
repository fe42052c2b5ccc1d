/*
 * Checks the inverse transform forms against a plain int model of the standard's equations. The
 * random tests share one path: scale the coefficients by their factors, run the model, run the
 * form under test on a picture, then expect each sample to equal the old sample plus the residual,
 * clipped to 0..255. Coefficients lie column by column, so element 4 * x + y of a 4x4 block has
 * horizontal frequency x and vertical frequency y. The forms zero the coefficients they consume,
 * so expectations are worked out first or from a copy. Tests with fixed inputs pin rounding,
 * clipping and chroma DC halving.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "orv264/dsp/OrvDspForms.h"
#include "orv264/dsp/OrvTransform.h"
#include "OrvDspTestUtil.h"

namespace {

int Clip(int v) { return std::clamp(v, 0, 255); }

// Clause 8.5.12.2 on d[row][column] (row = vertical frequency): rows first.
void Standard4x4(const int d[4][4], int r[4][4])
{
    // f takes the horizontal pass and h the vertical one. Both are full ints, so the model does
    // not wrap where a 16-bit form would; callers comparing the two must keep their inputs small.
    int f[4][4], h[4][4];
    for (int i = 0; i < 4; ++i) {
        const int e0 = d[i][0] + d[i][2], e1 = d[i][0] - d[i][2];
        // The halving is applied to one coefficient before the sum, and an arithmetic shift drops
        // its low bit: 3 >> 1 is 1 and -3 >> 1 is -2. Halving after the sum would give other
        // residuals.
        const int e2 = (d[i][1] >> 1) - d[i][3], e3 = d[i][1] + (d[i][3] >> 1);
        f[i][0] = e0 + e3, f[i][1] = e1 + e2, f[i][2] = e1 - e2, f[i][3] = e0 - e3;
    }
    for (int j = 0; j < 4; ++j) {
        const int g0 = f[0][j] + f[2][j], g1 = f[0][j] - f[2][j];
        const int g2 = (f[1][j] >> 1) - f[3][j], g3 = f[1][j] + (f[3][j] >> 1);
        h[0][j] = g0 + g3, h[1][j] = g1 + g2, h[2][j] = g1 - g2, h[3][j] = g0 - g3;
    }
    // Rounding happens once, after both passes: 31 gives 63 >> 6 = 0, while 32 gives 64 >> 6 = 1.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = (h[i][j] + 32) >> 6;
}

// Clause 8.5.13.2, one dimension.
void Standard8(const int* d, int* out)
{
    // The even inputs form a 4-point transform of their own, with the same butterfly as
    // Standard4x4.
    const int a0 = d[0] + d[4], a4 = d[0] - d[4], a2 = (d[2] >> 1) - d[6], a6 = d[2] + (d[6] >> 1);
    const int b0 = a0 + a6, b2 = a4 + a2, b4 = a4 - a2, b6 = a0 - a6;
    // The odd inputs are combined here, each output weighting one of them by one and a half (x +
    // (x >> 1)).
    const int a1 = -d[3] + d[5] - d[7] - (d[7] >> 1), a3 = d[1] + d[7] - d[3] - (d[3] >> 1);
    const int a5 = -d[1] + d[7] + d[5] + (d[5] >> 1), a7 = d[3] + d[5] + d[1] + (d[1] >> 1);
    const int b1 = a1 + (a7 >> 2), b7 = a7 - (a1 >> 2), b3 = a3 + (a5 >> 2), b5 = (a3 >> 2) - a5;
    // Outputs k and 7 - k are the sum and difference of the same even and odd pair. All inputs
    // have been read by now, so out may overlap d.
    const int o[8] = {b0 + b7, b2 + b5, b4 + b3, b6 + b1, b6 - b1, b4 - b3, b2 - b5, b0 - b7};
    std::copy(o, o + 8, out);
}

void Standard8x8(const int d[8][8], int r[8][8])
{
    // g keeps the unrounded row results; rounding between the passes would lose the precision the
    // final shift expects.
    int g[8][8];
    for (int i = 0; i < 8; ++i)
        Standard8(d[i], g[i]);
    for (int j = 0; j < 8; ++j) {
        // Standard8 works on contiguous values, so each column is gathered into col and its result
        // scattered back.
        int col[8], out[8];
        for (int i = 0; i < 8; ++i)
            col[i] = g[i][j];
        Standard8(col, out);
        for (int i = 0; i < 8; ++i)
            r[i][j] = (out[i] + 32) >> 6;
    }
}

// With factors of 1 a coefficient reaches the transform unscaled, so the fixed cases can state
// transform inputs directly.
const int16_t kUnit[8] = {1, 1, 1, 1, 1, 1, 1, 1};

// A 32 x 16 sample buffer. The blocks under test sit at its top left corner and are at most 8 x 8,
// so the pitch is wider than any block and a form that ignored it would write to the wrong rows.
struct Picture {
    AlignedBytes b{32 * 16};
    static constexpr int kPitch = 32;
    uint8_t* data() const { return b.data(); }
    int At(int x, int y) const { return b.data()[y * kPitch + x]; }
};

}  // namespace

TEST(OrvTransform, FourByFourMatchesTheStandard)
{
    std::mt19937 rng(42);
    // The largest product is 20 * 60 = 1200. One pass can grow a value by at most 3.5 (1 + 1 + 1 +
    // 1/2), two passes by 12.25, so the worst sum is 14700 and fits 16 bits.
    std::uniform_int_distribution<int> cd(-20, 20), fd(8, 60);  // inside the 16-bit bound
    // A failed ASSERT inside this lambda returns from the lambda, not from the test.
    ForEachFeatureWord([&](uint32_t f) {
        for (int n = 0; n < 30; ++n) {
            Picture pic;
            FillRandom(pic.data(), pic.b.size, rng);
            Picture before;
            std::memcpy(before.data(), pic.data(), pic.b.size);
            alignas(16) int16_t coeffs[96] = {};
            alignas(16) int16_t factors[8];
            for (auto& v : factors)
                v = int16_t(fd(rng));
            // About two thirds of the values become zero, so sparse blocks are covered as well as
            // fuller ones.
            for (int k = 0; k < 96; ++k)
                coeffs[k] = int16_t(cd(rng) * (rng() % 3 == 0));
            // The call clears coeffs, so the expectation is computed from this copy.
            int16_t copy[96];
            std::memcpy(copy, coeffs, sizeof copy);
            // Odd rounds run the four-block form, even rounds the single-block one, on the same
            // kind of data.
            const bool quad = n & 1;
            if (quad)
                ORVDSP(Idct4x4Quad)(pic.data(), coeffs, factors, Picture::kPitch);
            else
                ORVDSP(Idct4x4Add)(pic.data(), coeffs, factors, Picture::kPitch);
            // Blocks 2 and 3 start at 64 and 80, not 32 and 48. Elements 32 to 63 hold random
            // values too, so a form that read them as blocks would give wrong samples.
            const int offsets[4] = {0, 16, 64, 80};
            for (int b = 0; b < (quad ? 4 : 1); ++b) {
                // Blocks run across and then down: block 1 is at (4, 0), block 2 at (0, 4).
                const int ox = 4 * (b & 1), oy = 4 * (b >> 1);
                int d[4][4], r[4][4];
                // Columns 0 and 2 share factors 0 to 3, columns 1 and 3 share 4 to 7. For x = 3, y
                // = 2 in block 0 this is coefficient 14 times factor 6.
                for (int x = 0; x < 4; ++x)
                    for (int y = 0; y < 4; ++y)
                        d[y][x] = copy[offsets[b] + 4 * x + y] * factors[y + 4 * (x & 1)];
                Standard4x4(d, r);
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                        ASSERT_EQ(pic.At(ox + x, oy + y), Clip(before.At(ox + x, oy + y) + r[y][x]))
                            << "f=" << f << " quad=" << quad << " block " << b;
                for (int k = 0; k < 16; ++k)
                    ASSERT_EQ(coeffs[offsets[b] + k], 0);
            }
        }
    });
}

TEST(OrvTransform, EightByEightMatchesTheStandard)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> cd(-30, 30), fd(16, 80);
    ForEachFeatureWord([&](uint32_t f) {
        for (int n = 0; n < 20; ++n) {
            Picture pic;
            FillRandom(pic.data(), pic.b.size, rng);
            Picture before;
            std::memcpy(before.data(), pic.data(), pic.b.size);
            alignas(16) int16_t coeffs[64], factors[24];
            for (auto& v : factors)
                v = int16_t(fd(rng));
            for (auto& c : coeffs)
                c = int16_t(cd(rng) * (rng() % 4 == 0));
            int d[8][8], r[8][8];
            // Eight columns share three sets of eight factors: 0 and 4 use the first, 2 and 6 the
            // third, odd columns the second. For x = 6, y = 3 this is coefficient 51 times factor
            // 19.
            const int row[8] = {0, 1, 2, 1, 0, 1, 2, 1};
            for (int x = 0; x < 8; ++x)
                for (int y = 0; y < 8; ++y)
                    d[y][x] = coeffs[8 * x + y] * factors[8 * row[x] + y];
            // The model must run before the call below, which zeroes coeffs; no copy is kept here.
            Standard8x8(d, r);
            ORVDSP(Idct8x8Add)(pic.data(), coeffs, factors, Picture::kPitch);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(pic.At(x, y), Clip(before.At(x, y) + r[y][x])) << "f=" << f;
            EXPECT_TRUE(std::all_of(coeffs, coeffs + 64, [](int16_t c) { return c == 0; }));
        }
    });
}

TEST(OrvTransform, DcRoundingPatternsAndClipping)
{
    ForEachFeatureWord([&](uint32_t f) {
        SCOPED_TRACE(f);
        alignas(16) int16_t c[64] = {};
        Picture pic;
        std::memset(pic.data(), 100, pic.b.size);
        // 31 is the largest DC that still rounds to nothing, so the picture stays at 100.
        c[0] = 31;
        ORVDSP(Idct4x4Add)(pic.data(), c, kUnit, Picture::kPitch);
        EXPECT_EQ(pic.At(3, 3), 100);
        c[0] = 32;
        ORVDSP(Idct4x4Add)(pic.data(), c, kUnit, Picture::kPitch);
        EXPECT_EQ(pic.At(0, 0), 101);
        EXPECT_EQ(pic.At(3, 3), 101);
        // Element 4 (x = 1): every row alike, columns differ.
        std::memset(pic.data(), 100, pic.b.size);
        // The row pass turns 200 into 200, 100, -100, -200, which round to 3, 2, -2, -3, so each
        // row reads 103, 102, 98, 97. Swapped axes would fail the checks below.
        c[4] = 200;
        ORVDSP(Idct4x4Add)(pic.data(), c, kUnit, Picture::kPitch);
        for (int y = 1; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(pic.At(x, y), pic.At(x, 0));
        EXPECT_NE(pic.At(0, 0), pic.At(3, 0));
        // Element 1 (y = 1): every column alike.
        std::memset(pic.data(), 100, pic.b.size);
        // The same values as before, now running down: rows of 103, 102, 98 and 97.
        c[1] = 200;
        ORVDSP(Idct4x4Add)(pic.data(), c, kUnit, Picture::kPitch);
        for (int x = 1; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                EXPECT_EQ(pic.At(x, y), pic.At(0, y));
        EXPECT_NE(pic.At(0, 0), pic.At(0, 3));
        // 250 + 10 clips to 255, 3 - 10 to 0.
        std::memset(pic.data(), 250, 4);
        std::memset(pic.data() + Picture::kPitch, 3, 4);
        // (640 + 32) >> 6 is 10, and for -640 it is -608 >> 6 = -10, so both signs move a sample
        // by ten.
        c[0] = 640;
        ORVDSP(Idct4x4Add)(pic.data(), c, kUnit, Picture::kPitch);
        EXPECT_EQ(pic.At(0, 0), 255);
        c[0] = -640;
        // The call with 640 raised this row to 13, so it is set back to 3 before the negative
        // case.
        std::memset(pic.data() + Picture::kPitch, 3, 4);
        ORVDSP(Idct4x4Add)(pic.data(), c, kUnit, Picture::kPitch);
        EXPECT_EQ(pic.At(2, 1), 0);
        // 8x8 with a flat table and only DC: one value everywhere.
        std::memset(pic.data(), 100, pic.b.size);
        int16_t flat[24];
        std::fill(flat, flat + 24, int16_t(4));
        c[0] = 50;  // 200: (200 + 32) >> 6 = 3 through both passes
        ORVDSP(Idct8x8Add)(pic.data(), c, flat, Picture::kPitch);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(pic.At(x, y), 103);
        EXPECT_TRUE(std::all_of(c, c + 64, [](int16_t v) { return v == 0; }));
    });
}

// DC values 3, 0, 0, 0 give block DCs 1; 4 gives 2; a negative odd sum is
// halved by arithmetic shift in every form (-3 gives -2, not -1).
TEST(OrvTransform, ChromaDcHalving)
{
    // d0 is the first block's DC on input. dc is the block DC after halving in the direct table,
    // and the change of each sample in the visible one.
    struct Case {
        int16_t d0;
        int dc;
    };
    const Case direct[] = {{3, 1}, {4, 2}, {-3, -2}, {-4, -2}, {-1, -1}};
    for (const Case& k : direct) {
        alignas(16) int16_t c[64] = {};
        c[0] = k.d0;
        OrvDsp_ChromaDc2x2(c);
        // The other three DCs are zero, so each of the four outputs is d0 >> 1, stored at the
        // start of its block of 16.
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(c[16 * b], k.dc) << "d0=" << k.d0;
    }
    // Through the samples: a block DC of -33 lowers every sample by 1, -32
    // leaves it; so -65 (halved to -33, truncation would give -32) shows the
    // rounding of every form.
    const Case visible[] = {{-65, -1}, {-63, 0}, {65, 1}, {63, 0}, {-129, -1}, {-127, -1}};
    ForEachFeatureWord([&](uint32_t f) {
        for (const Case& k : visible) {
            alignas(16) int16_t c[64] = {};
            // For 65 the block DC is 32 and samples rise by 1; for 63 it is 31 and they stay. -127
            // gives -64, and (-64 + 32) >> 6 is -1.
            c[0] = k.d0;
            Picture pic;
            std::memset(pic.data(), 128, pic.b.size);
            ORVDSP(IdctChromaAdd)(pic.data(), c, kUnit, Picture::kPitch);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(pic.At(x, y), 128 + k.dc) << "f=" << f << " d0=" << k.d0;
            EXPECT_TRUE(std::all_of(c, c + 64, [](int16_t v) { return v == 0; }));
        }
    });
}

TEST(OrvTransform, ChromaMatchesTheStandardEquations)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> cd(-15, 15), fd(10, 40);  // inside the 16-bit bound
    ForEachFeatureWord([&](uint32_t f) {
        for (int n = 0; n < 20; ++n) {
            Picture pic;
            FillRandom(pic.data(), pic.b.size, rng);
            Picture before;
            std::memcpy(before.data(), pic.data(), pic.b.size);
            alignas(16) int16_t c[64], factors[8];
            for (auto& v : factors)
                v = int16_t(fd(rng));
            for (auto& v : c)
                v = int16_t(cd(rng) * (rng() % 3 == 0));
            // Scaled coefficients per block. k & 7 is the same column sharing as in the luma test:
            // k = 13 (x = 3, y = 1) takes factor 5.
            int w[4][16];
            for (int b = 0; b < 4; ++b)
                for (int k = 0; k < 16; ++k)
                    w[b][k] = c[16 * b + k] * factors[k & 7];
            // Clause 8.5.11.1 on the 2x2 DC matrix, halved (arithmetic shift).
            const int D0 = w[0][0], D1 = w[1][0], D2 = w[2][0], D3 = w[3][0];
            // D1 is the block to the right and D2 the one below. DCs of 10, 4, 2, 1 become 17, 7,
            // 11, 5 and then 8, 3, 5, 2. Scaling comes before this step, and the other
            // coefficients are left as they were.
            w[0][0] = (D0 + D1 + D2 + D3) >> 1;
            w[1][0] = (D0 - D1 + D2 - D3) >> 1;
            w[2][0] = (D0 + D1 - D2 - D3) >> 1;
            w[3][0] = (D0 - D1 - D2 + D3) >> 1;
            ORVDSP(IdctChromaAdd)(pic.data(), c, factors, Picture::kPitch);
            for (int b = 0; b < 4; ++b) {
                int d[4][4], r[4][4];
                for (int x = 0; x < 4; ++x)
                    for (int y = 0; y < 4; ++y)
                        d[y][x] = w[b][4 * x + y];
                Standard4x4(d, r);
                const int ox = 4 * (b & 1), oy = 4 * (b >> 1);
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                        ASSERT_EQ(pic.At(ox + x, oy + y), Clip(before.At(ox + x, oy + y) + r[y][x]))
                            << "f=" << f << " block " << b;
            }
        }
    });
}

// The 8x8 forms keep the same 16-bit intermediates, so they agree even
// where the values wrap.
TEST(OrvTransform, EightByEightFormsAgreeBeyondTheBound)
{
    std::mt19937 rng(99);
    // Products reach 2000 * 400 = 800000, far past 16 bits, so the int model does not apply and
    // the forms are compared with each other.
    std::uniform_int_distribution<int> cd(-2000, 2000), fd(1, 400);
    for (int n = 0; n < 20; ++n) {
        alignas(16) int16_t base[64], factors[24];
        for (auto& v : factors)
            v = int16_t(fd(rng));
        for (auto& c : base)
            c = int16_t(cd(rng));
        Picture start;
        FillRandom(start.data(), start.b.size, rng);
        // Filled by feature word 0, which therefore has to be visited before the others.
        std::vector<uint8_t> want;
        ForEachFeatureWord([&](uint32_t f) {
            Picture pic;
            std::memcpy(pic.data(), start.data(), pic.b.size);
            alignas(16) int16_t c[64];
            // Each form needs its own copy, since the call clears its input.
            std::memcpy(c, base, sizeof c);
            ORVDSP(Idct8x8Add)(pic.data(), c, factors, Picture::kPitch);
            // The whole buffer is compared, so a form that differs outside the 8 x 8 block fails
            // too.
            std::vector<uint8_t> got(pic.data(), pic.data() + pic.b.size);
            if (f == 0)
                want = got;
            else
                ASSERT_EQ(got, want) << "feature word " << f;
        });
    }
}
