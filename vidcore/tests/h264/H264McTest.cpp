#include "h264/H264Mc.h"
#include "h264/H264McAvx2.h"
#include "h264/H264McSse2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "H264McReference.h"
#include "h264/H264Dsp.h"

namespace {

struct Slot {
    const char* name;
    H264McFn form;
    H264McFn sse2;  // null: plain form only
    bool chroma;
    bool avg;
    int w, h;  // samples per component
};

const Slot kSlots[] = {
    {"LumaPut16x16", &H264DSP_LumaPut16x16_C, &H264DSP_LumaPut16x16_SSE2, false, false, 16, 16},
    {"LumaAvg16x16", &H264DSP_LumaAvg16x16_C, &H264DSP_LumaAvg16x16_SSE2, false, true, 16, 16},
    {"LumaPut16x8", &H264DSP_LumaPut16x8_C, &H264DSP_LumaPut16x8_SSE2, false, false, 16, 8},
    {"LumaAvg16x8", &H264DSP_LumaAvg16x8_C, &H264DSP_LumaAvg16x8_SSE2, false, true, 16, 8},
    {"LumaPut8x16", &H264DSP_LumaPut8x16_C, &H264DSP_LumaPut8x16_SSE2, false, false, 8, 16},
    {"LumaAvg8x16", &H264DSP_LumaAvg8x16_C, &H264DSP_LumaAvg8x16_SSE2, false, true, 8, 16},
    {"LumaPut8x8", &H264DSP_LumaPut8x8_C, &H264DSP_LumaPut8x8_SSE2, false, false, 8, 8},
    {"LumaAvg8x8", &H264DSP_LumaAvg8x8_C, &H264DSP_LumaAvg8x8_SSE2, false, true, 8, 8},
    {"LumaPut4x4", &H264DSP_LumaPut4x4_C, nullptr, false, false, 4, 4},
    {"LumaAvg4x4", &H264DSP_LumaAvg4x4_C, nullptr, false, true, 4, 4},
    {"ChromaPut8x8", &H264DSP_ChromaPut8x8_C, &H264DSP_ChromaPut8x8_SSE2, true, false, 8, 8},
    {"ChromaAvg8x8", &H264DSP_ChromaAvg8x8_C, &H264DSP_ChromaAvg8x8_SSE2, true, true, 8, 8},
    {"ChromaPut8x4", &H264DSP_ChromaPut8x4_C, &H264DSP_ChromaPut8x4_SSE2, true, false, 8, 4},
    {"ChromaAvg8x4", &H264DSP_ChromaAvg8x4_C, &H264DSP_ChromaAvg8x4_SSE2, true, true, 8, 4},
    {"ChromaPut4x8", &H264DSP_ChromaPut4x8_C, &H264DSP_ChromaPut4x8_SSE2, true, false, 4, 8},
    {"ChromaAvg4x8", &H264DSP_ChromaAvg4x8_C, &H264DSP_ChromaAvg4x8_SSE2, true, true, 4, 8},
    {"ChromaPut4x4", &H264DSP_ChromaPut4x4_C, &H264DSP_ChromaPut4x4_SSE2, true, false, 4, 4},
    {"ChromaAvg4x4", &H264DSP_ChromaAvg4x4_C, &H264DSP_ChromaAvg4x4_SSE2, true, true, 4, 4},
    {"ChromaPut2x2", &H264DSP_ChromaPut2x2_C, nullptr, true, false, 2, 2},
    {"ChromaAvg2x2", &H264DSP_ChromaAvg2x2_C, nullptr, true, true, 2, 2},
};

constexpr int kW = 48, kH = 32;  // luma picture (three by two macroblocks)

// A destination with guard bytes around the block.
struct Dest {
    static constexpr int kPitch = 48, kRows = 20, kX = 16, kY = 2;
    alignas(16) uint8_t buf[kPitch * kRows];
    uint8_t* At() { return buf + kY * kPitch + kX; }
};

// Every fractional position of every slot, at block positions spread over the
// picture and at the furthest the inter prediction lets a block go beyond the
// edges (29 columns, 17 rows), for frames and for fields.
void CheckSlot(const Slot& slot, H264McFn form, bool field, Pattern pattern, std::mt19937& rng)
{
    RefPicture pics[2], cc[2][2];
    const int ph = field ? kH / 2 : kH;
    for (int f = 0; f < 2; ++f) {
        pics[f] = MakePicture(kW, ph, pattern, rng);
        cc[f][0] = MakePicture(kW / 2, ph / 2, pattern, rng);
        cc[f][1] = MakePicture(kW / 2, ph / 2, pattern, rng);
    }
    PaddedPlanes planes(pics, cc, kW, kH, field);
    const int stride = field ? 2 * planes.pitch : planes.pitch;
    const int fracs = slot.chroma ? 64 : 16;
    // Block positions in luma samples (chroma blocks sit at half of them).
    const int lw = slot.chroma ? 2 * slot.w : slot.w, lh = slot.chroma ? 2 * slot.h : slot.h;
    for (int frac = 0; frac < fracs; ++frac) {
        for (int trial = 0; trial < 8; ++trial) {
            const int f = field ? int(rng() & 1) : 0;
            const int bx = int(rng() % unsigned(kW / lw)) * lw, by = int(rng() % unsigned(ph / lh)) * lh;
            // The vector range the inter prediction keeps to, in quarter samples.
            const int minX = -4 * (29 + bx), maxX = 4 * (kW + 29 - bx - lw);
            const int minY = -4 * (17 + by), maxY = 4 * (ph + 17 - by - lh);
            const int shift = slot.chroma ? 3 : 2, mask = (1 << shift) - 1;
            const int xf = frac & mask, yf = frac >> shift;
            // Chroma vectors of fields may carry the parity correction of 2 on top.
            const int minYc = slot.chroma ? minY - 2 : minY, maxYc = slot.chroma ? maxY + 2 : maxY;
            auto up = [&](int v, int fr) { return v + ((fr - v) & mask); };
            auto down = [&](int v, int fr) { return v - ((v - fr) & mask); };
            int mvx, mvy;
            if (trial == 0) {  // as far left and up as allowed with this fraction
                mvx = up(minX, xf);
                mvy = up(minYc, yf);
            } else if (trial == 1) {  // as far right and down
                mvx = down(maxX, xf);
                mvy = down(maxYc, yf);
            } else {
                mvx = up(minX + int(rng() % unsigned(maxX - minX - mask)), xf);
                mvy = up(minYc + int(rng() % unsigned(maxYc - minYc - mask)), yf);
            }
            const int16_t mv[2] = {int16_t(mvx), int16_t(mvy)};

            Dest dst;
            for (uint8_t& b : dst.buf)
                b = uint8_t(rng());
            Dest before = dst;
            const int bytes = slot.chroma ? 2 * slot.w : slot.w;
            std::vector<uint8_t> want(size_t(bytes) * slot.h);
            for (int y = 0; y < slot.h; ++y)
                for (int x = 0; x < bytes; ++x) {
                    int p;
                    if (slot.chroma) {
                        const int cx = bx / 2 + x / 2, cy = by / 2 + y;
                        p = ReferenceChromaSample(cc[f][x & 1], cx + (mvx >> 3), cy + (mvy >> 3), mvx & 7, mvy & 7);
                    } else {
                        p = ReferenceLumaSample(pics[f], bx + x + (mvx >> 2), by + y + (mvy >> 2), mvx & 3,
                                                mvy & 3);
                    }
                    if (slot.avg)
                        p = (before.At()[y * Dest::kPitch + x] + p + 1) >> 1;
                    want[size_t(y) * bytes + x] = uint8_t(p);
                }
            const uint8_t* ref =
                slot.chroma ? planes.Chroma(f, bx / 2, by / 2, field) : planes.Luma(f, bx, by, field);
            form(ref, dst.At(), stride, Dest::kPitch, mv);
            for (int y = 0; y < Dest::kRows; ++y)
                for (int x = 0; x < Dest::kPitch; ++x) {
                    const int ix = x - Dest::kX, iy = y - Dest::kY;
                    const bool inside = ix >= 0 && ix < bytes && iy >= 0 && iy < slot.h;
                    const uint8_t expect = inside ? want[size_t(iy) * bytes + ix] : before.buf[y * Dest::kPitch + x];
                    if (dst.buf[y * Dest::kPitch + x] != expect) {
                        ADD_FAILURE() << slot.name << (field ? " field" : " frame") << " block (" << bx << ", " << by
                                      << ") mv (" << mvx << ", " << mvy << ") byte (" << ix << ", " << iy
                                      << "): " << int(dst.buf[y * Dest::kPitch + x]) << " want " << int(expect);
                        return;
                    }
                }
        }
    }
}

}  // namespace

TEST(H264Mc, EverySlotMatchesTheStandardsInterpolation)
{
    std::mt19937 rng(264);
    for (const Slot& slot : kSlots)
        for (H264McFn form : {slot.form, slot.sse2}) {
            if (!form)
                continue;
            SCOPED_TRACE(std::string(slot.name) + (form == slot.sse2 ? " SSE2" : " C"));
            for (bool field : {false, true})
                for (Pattern pattern : {Pattern::Random, Pattern::Extremes, Pattern::Stripes})
                    CheckSlot(slot, form, field, pattern, rng);
        }
}

// The AVX2 forms, where this processor runs them, on the same positions,
// vectors and pictures, and against the plain form of their slot on random
// vectors over a larger picture.
TEST(H264Mc, Avx2FormsMatchTheStandardsInterpolation)
{
    if (!H264DSP_HasAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    struct Avx2Slot {
        int slot;  // index in kSlots
        H264McFn form;
    } forms[] = {{0, &H264DSP_LumaPut16x16_AVX2},
                 {1, &H264DSP_LumaAvg16x16_AVX2},
                 {2, &H264DSP_LumaPut16x8_AVX2},
                 {3, &H264DSP_LumaAvg16x8_AVX2},
                 {4, &H264DSP_LumaPut8x16_AVX2},
                 {5, &H264DSP_LumaAvg8x16_AVX2},
                 {6, &H264DSP_LumaPut8x8_AVX2},
                 {7, &H264DSP_LumaAvg8x8_AVX2},
                 {10, &H264DSP_ChromaPut8x8_AVX2},
                 {11, &H264DSP_ChromaAvg8x8_AVX2},
                 {12, &H264DSP_ChromaPut8x4_AVX2},
                 {13, &H264DSP_ChromaAvg8x4_AVX2}};
    std::mt19937 rng(2642);
    for (const Avx2Slot& a : forms) {
        const Slot& slot = kSlots[a.slot];
        SCOPED_TRACE(std::string(slot.name) + " AVX2");
        for (bool field : {false, true})
            for (Pattern pattern : {Pattern::Random, Pattern::Extremes, Pattern::Stripes})
                CheckSlot(slot, a.form, field, pattern, rng);
        // Beside the plain form: every fraction at random vectors.
        constexpr int kPitch = 96, kRows = 64;
        std::vector<uint8_t> ref(size_t(kPitch) * kRows);
        for (int trial = 0; trial < 400; ++trial) {
            const int style = trial % 3;
            for (uint8_t& b : ref)
                b = uint8_t(style == 0 ? rng() : style == 1 ? (rng() & 1) * 255 : 128 + (rng() & 3));
            alignas(16) uint8_t outC[16 * 16], outA[16 * 16];
            for (int k = 0; k < 256; ++k)
                outC[k] = outA[k] = uint8_t(rng());
            // Every quarter-sample (luma) or eighth-sample (chroma) fraction.
            const int16_t mv[2] = {int16_t(8 * (rng() % 20) + trial % 8), int16_t(8 * (rng() % 8) + (trial / 8) % 8)};
            const uint8_t* at = ref.data() + 8 * kPitch + 8;
            slot.form(at, outC, kPitch, 16, mv);
            a.form(at, outA, kPitch, 16, mv);
            ASSERT_EQ(0, std::memcmp(outC, outA, sizeof(outC))) << "trial " << trial << " mv " << mv[0] << "," << mv[1];
        }
    }
}

TEST(H264Mc, InitInstallsTheFormsOfTheProcessor)
{
    for (int flags : {0, 1, 3, 4, 7}) {
        H264DSP_ForceCpuFlags(flags);
        H264DSP_Init();
        const bool sse2 = flags & CPU_SSE2;
        EXPECT_EQ(H264_SLOT(LumaPut16x16), sse2 ? &H264DSP_LumaPut16x16_SSE2 : &H264DSP_LumaPut16x16_C);
        EXPECT_EQ(H264_SLOT(LumaAvg8x8), sse2 ? &H264DSP_LumaAvg8x8_SSE2 : &H264DSP_LumaAvg8x8_C);
        EXPECT_EQ(H264_SLOT(ChromaAvg4x4), sse2 ? &H264DSP_ChromaAvg4x4_SSE2 : &H264DSP_ChromaAvg4x4_C);
        // The smallest shapes have no SSE2 form.
        EXPECT_EQ(H264_SLOT(LumaAvg4x4), &H264DSP_LumaAvg4x4_C);
        EXPECT_EQ(H264_SLOT(ChromaPut2x2), &H264DSP_ChromaPut2x2_C);
    }
    // Forced flags never install AVX2; the processor's own word does where it has it.
    H264DSP_ForceCpuFlags(-1);
    H264DSP_Init();
    EXPECT_EQ(H264_SLOT(LumaPut16x16), H264DSP_HasAvx2() ? &H264DSP_LumaPut16x16_AVX2 : &H264DSP_LumaPut16x16_SSE2);
    EXPECT_EQ(H264_SLOT(LumaAvg16x8), H264DSP_HasAvx2() ? &H264DSP_LumaAvg16x8_AVX2 : &H264DSP_LumaAvg16x8_SSE2);
    EXPECT_EQ(H264_SLOT(LumaPut8x16), H264DSP_HasAvx2() ? &H264DSP_LumaPut8x16_AVX2 : &H264DSP_LumaPut8x16_SSE2);
    EXPECT_EQ(H264_SLOT(ChromaPut4x4), &H264DSP_ChromaPut4x4_SSE2);
}

TEST(H264Mc, NamedSamples)
{
    // A row 0 0 255 255 0 0: the half sample between the two 255s clips to
    // 255; 255 255 0 0 255 255 gives 0 between the two 0s.
    struct Case {
        uint8_t row[6];
        int want;
    } cases[] = {{{0, 0, 255, 255, 0, 0}, 255}, {{255, 255, 0, 0, 255, 255}, 0}};
    for (const Case& c : cases) {
        alignas(16) uint8_t ref[8 * 16] = {};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x)
                ref[y * 16 + x] = c.row[x];
        uint8_t dst[4 * 4];
        const int16_t mv[2] = {2, 0};  // half sample to the right of column 2
        H264DSP_LumaPut4x4_C(ref + 2 * 16 + 2, dst, 16, 4, mv);
        EXPECT_EQ(dst[0], c.want);
    }
    // Avg rounds up: 0 and 1 give 1, 254 and 255 give 255.
    for (auto pair : {std::pair<int, int>{0, 1}, {254, 255}}) {
        uint8_t ref[8 * 8], dst[8 * 8];
        std::fill(std::begin(ref), std::end(ref), uint8_t(pair.second));
        std::fill(std::begin(dst), std::end(dst), uint8_t(pair.first));
        const int16_t zero[2] = {0, 0};
        H264DSP_LumaAvg4x4_C(ref + 2 * 8 + 2, dst, 8, 8, zero);
        EXPECT_EQ(dst[0], pair.second);
    }
    // Chroma at xF 4, yF 0 averages samples of its own component only.
    uint8_t cref[4 * 8] = {};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            cref[y * 8 + x] = uint8_t(x & 1 ? 200 : 10 * x);
    uint8_t cdst[4 * 2];
    const int16_t half[2] = {4, 0};
    H264DSP_ChromaPut2x2_C(cref, cdst, 8, 4, half);
    EXPECT_EQ(cdst[0], (0 + 20 + 1) >> 1);
    EXPECT_EQ(cdst[1], 200);
    EXPECT_EQ(cdst[2], (20 + 40 + 1) >> 1);
}
