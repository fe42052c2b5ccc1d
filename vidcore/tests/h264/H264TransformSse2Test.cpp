// The SSE2 residual and chroma-split forms against the plain forms on random
// blocks whose scaled levels keep every transform value in 16 bits, over
// random predictions (clipping at both ends), pitches and offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "h264/H264Deblock.h"
#include "h264/H264DeblockAvx2.h"
#include "h264/H264DeblockSse2.h"
#include "h264/H264Dsp.h"
#include "h264/H264PictureBorder.h"
#include "h264/H264PictureBorderAvx2.h"
#include "h264/H264PictureBorderSse2.h"
#include "h264/H264Tables.h"
#include "h264/H264Transform.h"
#include "h264/H264TransformSse2.h"

namespace {

// Random source and comparison shared by the tests. Fill makes two identical cases, the plain form
// then works on picC and coeffC and the SIMD form on picS and coeffS, and Expect demands equal
// results. The seed is fixed and each test makes its own Rig, so a failing trial number points to
// the same data when the test is run again with the same library.
struct Rig {
    std::mt19937 rng{20261215};
    // Both ends are included.
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Two equal pictures and two equal coefficient stores.
    struct Case {
        int pitch = 0, offset = 0;
        std::vector<uint8_t> picC, picS;
        // Room for a macroblock in 4:2:0: 256 luma coefficients, then 64 for each chroma
        // component, which is why the chroma test starts at 256. The 16-byte alignment allows
        // aligned SSE2 loads.
        alignas(16) int16_t coeffC[384];
        alignas(16) int16_t coeffS[384];
    };

    // `levels` is the largest number of draws, and positions come from firstLevel to lastLevel
    // inclusive. `limit` is indexed from firstLevel, not from 0, so it needs lastLevel -
    // firstLevel + 1 entries.
    void Fill(Case& c, int rows, int levels, int firstLevel, int lastLevel, const std::vector<int>& limit)
    {
        // Gives pitches from 32 to 79, mostly not multiples of 16, so rows fall on changing
        // alignments. With an offset of at most 15, a 16-byte row ends by byte 31 and stays inside
        // the smallest pitch.
        c.pitch = 16 * Uniform(2, 4) + Uniform(0, 15);
        c.offset = Uniform(0, 15);
        c.picC.resize(size_t(c.pitch) * size_t(rows) + 64);
        // Flat, dark, bright or textured predictions, so both clips happen.
        const int style = Uniform(0, 3);
        for (uint8_t& p : c.picC)
            p = uint8_t(style == 0 ? Uniform(0, 255) : style == 1 ? Uniform(0, 12) : style == 2 ? Uniform(243, 255) : 128);
        c.picS = c.picC;
        std::memset(c.coeffC, 0, sizeof(c.coeffC));
        // A position can be drawn twice, the later level replacing the earlier, and a level can be
        // 0, so the block may hold fewer levels than `count`.
        const int count = Uniform(1, levels);
        for (int k = 0; k < count; ++k) {
            const int n = Uniform(firstLevel, lastLevel);
            const int m = limit[size_t(n - firstLevel)];
            c.coeffC[n] = int16_t(Uniform(-m, m));
        }
        std::memcpy(c.coeffS, c.coeffC, sizeof(c.coeffC));
    }

    // Compares the whole picture, so a stray write beside the block also fails, and the whole
    // coefficient store, so both forms must leave it in the same state. A fatal assertion here
    // returns only from this function; callers wrap it in ASSERT_NO_FATAL_FAILURE to end their
    // trial loop too.
    static void Expect(const Case& c, const char* what, int trial)
    {
        ASSERT_EQ(c.picC, c.picS) << what << " trial " << trial;
        for (int n = 0; n < 384; ++n)
            ASSERT_EQ(c.coeffC[n], c.coeffS[n]) << what << " trial " << trial << " coefficient " << n;
    }
};

// Largest level whose scaled value stays within `bound`.
int Limit(double scale, double bound) { return int(std::floor(bound / std::max(scale, 1.0))); }

}  // namespace

// Covers four 4x4 blocks in one call, over 8 rows. The limits span 96 coefficients because the
// last of the four blocks starts at 80; the range between the second and third blocks may get
// levels too, and both forms must treat it alike.
TEST(H264TransformSse2, QuadAddEqualsPlain)
{
    Rig r;
    for (int trial = 0; trial < 3000; ++trial) {
        const int qp = r.Uniform(0, 51);
        const int16_t* v = trial % 7 == 0 ? kH264DequantUnit : kH264Dequant.flat4x4[qp];
        std::vector<int> limit(96);
        // The factors repeat every 8 positions. A factor of 160 allows levels up to 2000 / 160 =
        // 12. A 4x4 output adds 16 values with weights of at most 1, and 16 * 2000 = 32000 still
        // fits 16 bits.
        for (int n = 0; n < 96; ++n)
            limit[size_t(n)] = Limit(v[n & 7], 2000);
        Rig::Case c;
        r.Fill(c, 8, 24, 0, 95, limit);
        uint8_t* dc = c.picC.data() + c.offset;
        uint8_t* ds = c.picS.data() + c.offset;
        H264DSP_Residual8x8QuadAdd_C(dc, c.coeffC, v, c.pitch);
        H264DSP_Residual8x8QuadAdd_SSE2(ds, c.coeffS, v, c.pitch);
        ASSERT_NO_FATAL_FAILURE(Rig::Expect(c, "quad", trial));
    }
}

// One 4x4 block, flat and scaled: random levels within the 16-bit range,
// and DC-only blocks up to the extremes of a level (the DC shortcut takes
// them in 32 bits and clips like the plain form).
TEST(H264TransformSse2, Block4x4EqualsPlain)
{
    Rig r;
    std::vector<int32_t> ls(16);
    enum Kind { kRandom, kDcSmall, kDcExtreme, kAcOnly };
    for (int trial = 0; trial < 4000; ++trial) {
        const bool scaled = trial & 1;
        // The lowest bit of the trial picks flat or scaled and the next two the kind, so eight
        // trials in a row visit all eight combinations.
        const Kind kind = Kind((trial >> 1) % 4);
        const int qp = r.Uniform(0, 51);
        const int16_t* v = trial % 9 == 0 ? kH264DequantUnit : kH264Dequant.flat4x4[qp];
        std::vector<int> limit(16);
        for (int n = 0; n < 16; ++n) {
            ls[size_t(n)] = r.Uniform(16, 400);
            // The scaled form multiplies by 2^(qp / 6 - 4), with an integer division. For a table
            // value of 100 at QP 30 the scale is 100 * 2 = 200, which allows levels up to 10.
            const double scale = scaled ? ls[size_t(n)] * std::pow(2.0, qp / 6 - 4) : v[n & 7];
            limit[size_t(n)] = Limit(scale, 2000);
        }
        Rig::Case c;
        // Fill reads its limits from the first level on. When the DC is left out, the first limit
        // is dropped as well, so that position 1 still gets its own limit.
        r.Fill(c, 4, 10, kind == kAcOnly ? 1 : 0, 15, std::vector<int>(limit.begin() + (kind == kAcOnly ? 1 : 0), limit.end()));
        if (kind == kDcSmall || kind == kDcExtreme) {
            // The levels from Fill are thrown away to leave a lone DC. Since Fill has already
            // copied them to coeffS, that store has to be copied again below.
            std::memset(c.coeffC, 0, sizeof(c.coeffC));
            const int m = kind == kDcSmall ? limit[0] : 32767;
            c.coeffC[0] = int16_t(kind == kDcExtreme && trial % 3 == 0 ? (trial & 4 ? 32767 : -32768) : r.Uniform(-m, m));
            if (scaled && kind == kDcExtreme)
                ls[0] = r.Uniform(16, 64);  // keeps the plain form's 32-bit product defined
            std::memcpy(c.coeffS, c.coeffC, sizeof(c.coeffC));
        }
        uint8_t* dc = c.picC.data() + c.offset;
        uint8_t* ds = c.picS.data() + c.offset;
        if (scaled) {
            H264DSP_Residual4x4AddScaled_C(dc, c.coeffC, c.pitch, ls.data(), qp);
            H264DSP_Residual4x4AddScaled_SSE2(ds, c.coeffS, c.pitch, ls.data(), qp);
        } else {
            H264DSP_Residual4x4Add_C(dc, c.coeffC, v, c.pitch);
            H264DSP_Residual4x4Add_SSE2(ds, c.coeffS, v, c.pitch);
        }
        ASSERT_NO_FATAL_FAILURE(Rig::Expect(c, scaled ? "4x4 scaled" : "4x4 flat", trial));
    }
}

// The quad form skips a pair of blocks without coefficients: quads with
// one, two or three of the four blocks empty.
TEST(H264TransformSse2, QuadWithEmptyBlocksEqualsPlain)
{
    Rig r;
    // Where each 4x4 block of the quad begins in the coefficient store; the second pair does not
    // follow directly on the first.
    static const int kBlockStart[4] = {0, 16, 64, 80};
    for (int trial = 0; trial < 2000; ++trial) {
        const int qp = r.Uniform(0, 51);
        const int16_t* v = kH264Dequant.flat4x4[qp];
        std::vector<int> limit(16);
        for (int n = 0; n < 16; ++n)
            limit[size_t(n)] = Limit(v[n & 7], 2000);
        Rig::Case c;
        // Only the random prediction, pitch and offset are wanted here. The single position with a
        // limit of 0 can hold nothing but zero.
        r.Fill(c, 8, 1, 0, 0, {0});
        std::memset(c.coeffC, 0, sizeof(c.coeffC));
        // A mask from 1 to 15. Trial 4 gives 5, binary 101, so blocks 0 and 2 get a level while 1
        // and 3 stay empty, leaving one empty block in each pair.
        const int used = 1 + trial % 15;  // which of the four blocks hold levels
        for (int b = 0; b < 4; ++b) {
            if (!(used & (1 << b)))
                continue;
            // One level per chosen block at any position, so a block whose DC is zero can still
            // hold a coefficient and must not be skipped. The drawn level may itself be 0.
            const int n = r.Uniform(0, 15);
            c.coeffC[kBlockStart[b] + n] = int16_t(r.Uniform(-limit[size_t(n)], limit[size_t(n)]));
        }
        std::memcpy(c.coeffS, c.coeffC, sizeof(c.coeffC));
        uint8_t* dc = c.picC.data() + c.offset;
        uint8_t* ds = c.picS.data() + c.offset;
        H264DSP_Residual8x8QuadAdd_C(dc, c.coeffC, v, c.pitch);
        H264DSP_Residual8x8QuadAdd_SSE2(ds, c.coeffS, v, c.pitch);
        ASSERT_NO_FATAL_FAILURE(Rig::Expect(c, "quad with empty blocks", trial));
    }
}

// Flat and scaled trials alternate. The limits follow the dequantisation of each form, so the SSE2
// arithmetic stays in range while QP runs over 0 to 51.
TEST(H264TransformSse2, Transform8x8EqualsPlain)
{
    Rig r;
    std::vector<int32_t> ls(64);
    for (int trial = 0; trial < 3000; ++trial) {
        const bool scaled = trial & 1;
        const int qp = r.Uniform(0, 51);
        std::vector<int> limit(64);
        for (int n = 0; n < 64; ++n) {
            ls[size_t(n)] = r.Uniform(16, 600);
            // The flat 8x8 factors repeat every four groups of 8: position 45 is in group 5, which
            // uses group 1, so index 8 + 5 = 13 is read.
            const double scale = scaled ? ls[size_t(n)] * std::pow(2.0, qp / 6 - 6)
                                        : kH264Dequant.flat8x8[qp][8 * ((n >> 3) & 3) + (n & 7)] / 4.0;
            // Up to 64 coefficients can meet in one output sample here, against 16 in a 4x4 block,
            // hence the much lower bound. Where the scale exceeds 140 the limit is 0 and the
            // position stays empty.
            limit[size_t(n)] = Limit(scale, 140);
        }
        Rig::Case c;
        r.Fill(c, 8, 20, 0, 63, limit);
        uint8_t* dc = c.picC.data() + c.offset;
        uint8_t* ds = c.picS.data() + c.offset;
        if (scaled) {
            H264DSP_Residual8x8AddScaled_C(dc, c.coeffC, c.pitch, ls.data(), qp);
            H264DSP_Residual8x8AddScaled_SSE2(ds, c.coeffS, c.pitch, ls.data(), qp);
        } else {
            H264DSP_Residual8x8Add_C(dc, c.coeffC, kH264Dequant.flat8x8[qp], c.pitch);
            H264DSP_Residual8x8Add_SSE2(ds, c.coeffS, kH264Dequant.flat8x8[qp], c.pitch);
        }
        ASSERT_NO_FATAL_FAILURE(Rig::Expect(c, scaled ? "8x8 scaled" : "8x8 flat", trial));
    }
}

TEST(H264TransformSse2, ChromaEqualsPlain)
{
    Rig r;
    std::vector<int32_t> cbLs(16), crLs(16);
    for (int trial = 0; trial < 3000; ++trial) {
        const bool scaled = trial & 1;
        // Each component has its own QP, so mixing up the two tables or shifts would show. 39 is
        // the highest chroma QP for 8-bit video.
        const int qpc[2] = {r.Uniform(0, 39), r.Uniform(0, 39)};
        for (int n = 0; n < 16; ++n) {
            cbLs[size_t(n)] = r.Uniform(16, 600);
            crLs[size_t(n)] = r.Uniform(16, 600);
        }
        std::vector<int> limit(128);
        for (int n = 0; n < 128; ++n) {
            // There are 64 coefficients per component in blocks of 16: n = 83 is the second
            // component, position 3 of its block.
            const int comp = n >> 6, pos = n & 15;
            const int32_t l = comp ? crLs[size_t(pos)] : cbLs[size_t(pos)];
            // The DCs of a component's four blocks are summed before scaling, so position 0 counts
            // fourfold, with one more bit shifted out. For a table value of 16 at QP 24 the DC
            // scale is 16 / 2 * 4 = 32 (levels up to 15), and the AC scale is 16 (up to 30).
            const double scale = scaled ? l * std::pow(2.0, qpc[comp] / 6 - (pos ? 4 : 5)) * (pos ? 1 : 4)
                                        : kH264Dequant.flat4x4[qpc[comp]][pos & 7] * (pos ? 1 : 2);
            limit[size_t(n)] = Limit(scale, 480);
        }
        Rig::Case c;
        // Levels go to 256 to 383, the chroma part of the store, and `limit` is read from its own
        // index 0. The calls below get the store from 256 on, with one destination for both
        // components.
        r.Fill(c, 8, 40, 256, 383, limit);
        uint8_t* dc = c.picC.data() + c.offset;
        uint8_t* ds = c.picS.data() + c.offset;
        if (scaled) {
            // The order must match qpc: Cb first, then Cr.
            const int32_t* tables[2] = {cbLs.data(), crLs.data()};
            H264DSP_ChromaResidualAddScaled_C(dc, c.coeffC + 256, c.pitch, tables, qpc);
            H264DSP_ChromaResidualAddScaled_SSE2(ds, c.coeffS + 256, c.pitch, tables, qpc);
        } else {
            const int16_t* cb = kH264Dequant.flat4x4[qpc[0]];
            const int16_t* cr = kH264Dequant.flat4x4[qpc[1]];
            H264DSP_ChromaResidualAdd_C(dc, c.coeffC + 256, cb, cr, c.pitch);
            H264DSP_ChromaResidualAdd_SSE2(ds, c.coeffS + 256, cb, cr, c.pitch);
        }
        ASSERT_NO_FATAL_FAILURE(Rig::Expect(c, scaled ? "chroma scaled" : "chroma flat", trial));
    }
}

// The SSE2 and (where the processor has it) AVX2 splits against the plain
// one: widths across the 16- and 32-pair steps and their tails, samples at
// 0 and 255 among random ones, and not a byte written past either plane.
TEST(H264TransformSse2, SplitChromaEqualsPlain)
{
    struct Form {
        const char* name;
        H264SplitChromaFn fn;
    };
    std::vector<Form> forms = {{"SSE2", &H264DSP_SplitChromaPlanes_SSE2}};
    // Without AVX2 the form is left out, since calling it would be an illegal instruction; the
    // test then covers SSE2 alone.
    if (H264DSP_HasAvx2())
        forms.push_back({"AVX2", &H264DSP_SplitChromaPlanes_AVX2});
    Rig r;
    for (const Form& form : forms)
        for (int trial = 0; trial < 300; ++trial) {
            // The first 100 trials take widths 1 to 100 once each, which meets every remainder
            // after steps of 16 and 32 pairs. Later trials draw widths up to 1000.
            const int pairs = trial < 100 ? 1 + trial : r.Uniform(1, 1000), rows = r.Uniform(1, 6);
            const int pitch = 2 * pairs + r.Uniform(0, 40);
            // The calls read from the second byte, so the source starts at an odd address. The
            // extra byte makes up for this, and the last row's pitch ends exactly at the end of
            // the vector.
            std::vector<uint8_t> src(size_t(pitch) * size_t(rows) + 1);
            for (uint8_t& b : src)
                b = uint8_t(r.Uniform(0, 3) == 0 ? 255 * r.Uniform(0, 1) : r.Uniform(0, 255));
            const size_t n = size_t(pairs) * size_t(rows);
            // The output planes are packed, pairs * rows bytes without padding. The 32 bytes of
            // 0x5A behind them are part of the comparison, so a vector store running past the end
            // shows up as a difference.
            std::vector<uint8_t> cbC(n + 32, 0x5A), crC(n + 32, 0x5A), cbS(n + 32, 0x5A), crS(n + 32, 0x5A);
            H264DSP_SplitChromaPlanes_C(src.data() + 1, cbC.data(), crC.data(), pairs, rows, pitch);
            form.fn(src.data() + 1, cbS.data(), crS.data(), pairs, rows, pitch);
            ASSERT_EQ(cbC, cbS) << form.name << " trial " << trial << " pairs " << pairs;
            ASSERT_EQ(crC, crS) << form.name << " trial " << trial << " pairs " << pairs;
        }
}

// The SSE2 luma edge kernels of strengths 0 to 3 against the plain ones, on
// smooth areas with steps and noise so that every branch is taken.
TEST(H264DeblockSse2, LumaEdgesEqualPlain)
{
    // The SSE2 forms, and the AVX2 ones where this processor runs them.
    using EdgeFn = void (*)(uint8_t*, const uint8_t*, int, int, const uint8_t*, int);
    struct Form {
        const char* name;
        EdgeFn vertical, horizontal;
    };
    // All forms have the same signature, so one loop can check them against a single plain result.
    std::vector<Form> forms = {{"SSE2", &H264DEC_FilterLumaVertical_SSE2, &H264DEC_FilterLumaHorizontal_SSE2}};
    if (H264DSP_HasAvx2())
        forms.push_back({"AVX2", &H264DEC_FilterLumaVertical_AVX2, &H264DEC_FilterLumaHorizontal_AVX2});
    Rig r;
    for (int trial = 0; trial < 4000; ++trial) {
        const bool horizontal = trial & 1;
        const int pitch = 32 + r.Uniform(0, 20);
        std::vector<uint8_t> pic(size_t(pitch) * 24);
        const int base = r.Uniform(0, 255), step = r.Uniform(-40, 40), noise = r.Uniform(0, 12);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < pitch; ++x) {
                // The step lies between samples 7 and 8 across the edge, whichever way it runs, so
                // it falls where the filter works.
                const int across = horizontal ? y : x;
                int v = base + (across >= 8 ? step : 0) + r.Uniform(-noise, noise);
                // Now and then a sample at either end of the range.
                if (r.Uniform(0, 15) == 0)
                    v = 255 * r.Uniform(0, 1);
                pic[size_t(y * pitch + x)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        // Kept because the plain kernel filters `pic` in place and each SIMD form has to start
        // from the unfiltered samples.
        const std::vector<uint8_t> before = pic;
        // One strength for each quarter of the 16-sample edge, so filtered and unfiltered parts
        // (strength 0) can sit side by side in one vector. Strength 4 has a kernel of its own,
        // tested further down.
        uint8_t bS[4];
        for (uint8_t& s : bS)
            s = uint8_t(r.Uniform(0, 3));
        // Alpha and tc0 share one index and beta has another, as in the standard; drawing them
        // apart also gives pairs such as a large alpha with a small beta.
        const int indexA = r.Uniform(0, 51), indexB = r.Uniform(0, 51);
        const int alpha = kH264Alpha[indexA], beta = kH264Beta[indexB];
        const uint8_t* tc0 = kH264Tc0[indexA];
        // Points at the first sample beyond the edge; the kernels also reach back across it. A
        // horizontal edge starts at row 8, column 2, and a vertical one at row 4, column 8,
        // covering rows 4 to 19 of the 24.
        const size_t q0 = horizontal ? size_t(8 * pitch + 2) : size_t(4 * pitch + 8);
        (horizontal ? &H264DEC_FilterLumaHorizontal : &H264DEC_FilterLumaVertical)(pic.data() + q0, bS, alpha, beta,
                                                                                   tc0, pitch);
        for (const Form& f : forms) {
            std::vector<uint8_t> simd = before;
            (horizontal ? f.horizontal : f.vertical)(simd.data() + q0, bS, alpha, beta, tc0, pitch);
            ASSERT_EQ(pic, simd) << f.name << (horizontal ? " horizontal" : " vertical") << " trial " << trial;
        }
    }
}

// Cb and Cr alternate byte by byte and are filtered in one call, each with its own thresholds but
// with shared strengths.
TEST(H264DeblockSse2, ChromaHorizontalEdgeEqualsPlain)
{
    Rig r;
    for (int trial = 0; trial < 4000; ++trial) {
        const int pitch = 32 + r.Uniform(0, 20);
        std::vector<uint8_t> pic(size_t(pitch) * 8);
        // A separate level for each component, chosen by the parity of the byte, so using one
        // component's samples or thresholds for the other changes the result.
        const int base[2] = {r.Uniform(0, 255), r.Uniform(0, 255)};
        const int step = r.Uniform(-30, 30), noise = r.Uniform(0, 10);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < pitch; ++x) {
                const int v = base[x & 1] + (y >= 4 ? step : 0) + r.Uniform(-noise, noise);
                pic[size_t(y * pitch + x)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        std::vector<uint8_t> simd = pic;
        uint8_t bS[4];
        for (uint8_t& s : bS)
            s = uint8_t(r.Uniform(0, 3));
        int alpha[2], beta[2];
        const uint8_t* tc0[2];
        for (int c = 0; c < 2; ++c) {
            const int a = r.Uniform(0, 51);
            alpha[c] = kH264Alpha[a];
            beta[c] = kH264Beta[r.Uniform(0, 51)];
            tc0[c] = kH264Tc0[a];
        }
        // Row 4 is the first beyond the step. The byte offset must be even, because an odd one
        // would start on the second component and swap the two sets of thresholds.
        const size_t q0 = size_t(4 * pitch + 2);
        H264DEC_FilterChromaHorizontal(pic.data() + q0, bS, alpha[0], beta[0], tc0[0], alpha[1], beta[1], tc0[1], pitch);
        H264DEC_FilterChromaHorizontal_SSE2(simd.data() + q0, bS, alpha[0], beta[0], tc0[0], alpha[1], beta[1], tc0[1],
                                            pitch);
        ASSERT_EQ(pic, simd) << "trial " << trial;
    }
}

// Luma edges of strength 4 and chroma edges of every strength, each
// orientation, against the plain kernels: smooth areas with a step across
// the edge, noise up to the full range, and thresholds up to the largest.
TEST(H264DeblockSse2, StrongLumaAndAllChromaEdgesEqualPlain)
{
    // The strong kernels take neither strengths nor tc0, while the mixed chroma kernels take four
    // strengths, each from 0 to 4.
    enum Kind { kLumaStrong, kChromaMixed, kChromaStrong };
    struct Shape {
        Kind kind;
        bool horizontal;
    };
    const Shape shapes[] = {{kLumaStrong, false}, {kLumaStrong, true},   {kChromaMixed, false},
                            {kChromaMixed, true}, {kChromaStrong, false}, {kChromaStrong, true}};
    Rig r;
    for (const Shape& sh : shapes) {
        for (int trial = 0; trial < 3000; ++trial) {
            const int pitch = 40 + r.Uniform(0, 20), rows = 24;
            std::vector<uint8_t> pic(size_t(pitch) * rows);
            const bool chroma = sh.kind != kLumaStrong;
            // Mostly small steps and noise (the filter acts), now and then the extremes.
            const bool wild = trial % 8 == 7;
            const int base[2] = {r.Uniform(0, 255), r.Uniform(0, 255)};
            const int step = wild ? r.Uniform(-255, 255) : r.Uniform(-20, 20);
            const int noise = wild ? 255 : r.Uniform(0, 6);
            // A vertical chroma edge lies at byte 16 because each of the 8 pairs before it takes
            // two bytes; across a horizontal edge the distance is counted in rows, so it is 8.
            const int edge = chroma ? (sh.horizontal ? 8 : 16) : 8;  // first row / byte beyond the edge
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < pitch; ++x) {
                    const int across = sh.horizontal ? y : x;
                    const int v = base[chroma ? (x & 1) : 0] + (across >= edge ? step : 0) + r.Uniform(-noise, noise);
                    pic[size_t(y * pitch + x)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
                }
            std::vector<uint8_t> simd = pic;
            int alpha[2], beta[2];
            const uint8_t* tc0[2];
            for (int c = 0; c < 2; ++c) {
                // Every sixteenth trial uses index 51 for both thresholds. These trials (3, 19, 35
                // and so on) never coincide with the wild ones (7, 15, 23), so the largest
                // thresholds meet small steps and the filter has room to act.
                const int a = trial % 16 == 3 ? 51 : r.Uniform(0, 51);
                alpha[c] = kH264Alpha[a];
                beta[c] = kH264Beta[trial % 16 == 3 ? 51 : r.Uniform(0, 51)];
                tc0[c] = kH264Tc0[a];
            }
            uint8_t bS[4];
            // Strength 4 may stand beside weaker ones here, so the mixed chroma kernels must
            // choose between the strong and the normal filter within one edge.
            for (uint8_t& s : bS)
                s = uint8_t(r.Uniform(0, 4));
            // Both starts fall on an even byte, so in the chroma cases the first byte belongs to
            // the first component.
            const size_t q0 = sh.horizontal ? size_t(edge * pitch + 4) : size_t(4 * pitch + edge);
            uint8_t* a = pic.data() + q0;
            uint8_t* b = simd.data() + q0;
            switch (sh.kind) {
            case kLumaStrong:
                H264DEC_FilterLumaStrong(a, alpha[0], beta[0], sh.horizontal, pitch);
                H264DEC_FilterLumaStrong_SSE2(b, alpha[0], beta[0], sh.horizontal, pitch);
                break;
            case kChromaMixed:
                (sh.horizontal ? H264DEC_FilterChromaHorizontal : H264DEC_FilterChromaVertical)(
                    a, bS, alpha[0], beta[0], tc0[0], alpha[1], beta[1], tc0[1], pitch);
                (sh.horizontal ? H264DEC_FilterChromaHorizontal_SSE2 : H264DEC_FilterChromaVertical_SSE2)(
                    b, bS, alpha[0], beta[0], tc0[0], alpha[1], beta[1], tc0[1], pitch);
                break;
            case kChromaStrong:
                (sh.horizontal ? H264DEC_FilterChromaStrongHorizontal : H264DEC_FilterChromaStrongVertical)(
                    a, alpha[0], beta[0], alpha[1], beta[1], pitch);
                (sh.horizontal ? H264DEC_FilterChromaStrongHorizontal_SSE2 : H264DEC_FilterChromaStrongVertical_SSE2)(
                    b, alpha[0], beta[0], alpha[1], beta[1], pitch);
                break;
            }
            // The comparison takes in the whole picture, so a kernel that changes samples outside
            // its edge fails as well.
            ASSERT_EQ(pic, simd) << "kind " << int(sh.kind) << (sh.horizontal ? " horizontal" : " vertical")
                                 << " trial " << trial;
        }
    }
}
