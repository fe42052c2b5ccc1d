/*
 * Checks which form of each routine sits in the shared OrvDsp table after a feature word has been
 * forced and the table filled. A small model of the group rules predicts the form for the eight
 * possible words, and slots are compared with it by function address; no routine from the table is
 * called. OrvDsp_Init has to follow OrvDsp_ForceCpuFlags before the slots are read. The forced
 * word outlives a test, so the tests end by forcing -1 and filling the table again from the
 * processor's own word.
 */
#include <gtest/gtest.h>

#include "orv264/dsp/OrvDsp.h"
#include "orv264/dsp/OrvDspForms.h"
#include "OrvDspTestUtil.h"

namespace {

// The enumerators index the forms array in ExpectForm, so their order must match its c, mmx, sse,
// sse2 parameters.
enum Form { C, MMX, SSE, SSE2 };

// Which form each slot holds under a feature word, from the group rules.
struct Expected {
    Form deblock, deblockPicture, half, tap4, tap6, chroma, avg16, avg8, idct4, quad, idct8, idctChroma, temporal,
        field;
};

// Applies the groups in the order MMX, SSE, SSE2; each one overwrites only the slots it names, so
// the last group naming a slot wins. Word 3 moves half to SSE but leaves tap4 at MMX; word 4 alone
// leaves deblockPicture and idct4 at C.
Expected ExpectedFor(uint32_t f)
{
    Expected e{C, C, C, C, C, C, C, C, C, C, C, C, C, C};
    if (f & 1)
        e.half = e.tap4 = e.tap6 = e.chroma = e.avg16 = e.avg8 = e.idct4 = e.quad = e.idct8 = e.idctChroma =
            e.temporal = MMX;
    if (f & 2) {
        e.deblock = e.deblockPicture = e.half = e.chroma = e.avg16 = e.avg8 = e.quad = e.idctChroma = SSE;
        // The SSE group puts this slot back to C and the SSE2 group does not name it, so words 1
        // and 5 give the MMX form while 3 and 7 give C.
        e.idct4 = C;
    }
    if (f & 4)
        e.deblock = e.half = e.tap4 = e.tap6 = e.chroma = e.avg16 = e.avg8 = e.quad = e.idct8 = e.idctChroma =
            e.temporal = e.field = SSE2;
    return e;
}

// Callers spell out Fn because a nullptr argument would make its deduction fail. The nullptr fills
// the place of a form the slot is never expected to hold; if the model did pick it, a filled slot
// would fail the comparison.
template <typename Fn>
void ExpectForm(const std::atomic<Fn>& slot, Form want, Fn c, Fn mmx, Fn sse, Fn sse2, const char* name, uint32_t f)
{
    const Fn forms[4] = {c, mmx, sse, sse2};
    EXPECT_EQ(slot.load(), forms[want]) << name << " under feature word " << f;
}

}  // namespace

TEST(OrvDspDispatch, EveryFeatureWordInstallsTheGroupsInOrder)
{
    ForEachFeatureWord([](uint32_t f) {
        const Expected e = ExpectedFor(f);
        ExpectForm<OrvDeblockFn>(OrvDsp.Deblock, e.deblock, &OrvDsp_Deblock_C, nullptr, &OrvDsp_Deblock_SSE, &OrvDsp_Deblock_SSE2,
                      "Deblock", f);
        ExpectForm<OrvDeblockPictureFn>(OrvDsp.DeblockPicture, e.deblockPicture, &OrvDsp_DeblockPicture_C, nullptr,
                                        &OrvDsp_DeblockPicture_SSE, nullptr, "DeblockPicture", f);
        ExpectForm<OrvLumaMcFn>(OrvDsp.LumaMcHalf, e.half, &OrvDsp_LumaMcHalf_C, &OrvDsp_LumaMcHalf_MMX,
                                &OrvDsp_LumaMcHalf_SSE, &OrvDsp_LumaMcHalf_SSE2, "LumaMcHalf", f);
        ExpectForm<OrvLumaMcFn>(OrvDsp.LumaMc4Tap, e.tap4, &OrvDsp_LumaMc4Tap_C, &OrvDsp_LumaMc4Tap_MMX, nullptr,
                                &OrvDsp_LumaMc4Tap_SSE2, "LumaMc4Tap", f);
        ExpectForm<OrvLumaMcFn>(OrvDsp.LumaMc6Tap, e.tap6, &OrvDsp_LumaMc6Tap_C, &OrvDsp_LumaMc6Tap_MMX, nullptr,
                                &OrvDsp_LumaMc6Tap_SSE2, "LumaMc6Tap", f);
        ExpectForm<OrvChromaMcFn>(OrvDsp.ChromaMc, e.chroma, &OrvDsp_ChromaMc_C, &OrvDsp_ChromaMc_MMX,
                                  &OrvDsp_ChromaMc_SSE, &OrvDsp_ChromaMc_SSE2, "ChromaMc", f);
        ExpectForm<OrvAvgFn>(OrvDsp.Avg16x16, e.avg16, &OrvDsp_Avg16x16_C, &OrvDsp_Avg16x16_MMX, &OrvDsp_Avg16x16_SSE,
                             &OrvDsp_Avg16x16_SSE2, "Avg16x16", f);
        ExpectForm<OrvAvgFn>(OrvDsp.Avg8x8, e.avg8, &OrvDsp_Avg8x8_C, &OrvDsp_Avg8x8_MMX, &OrvDsp_Avg8x8_SSE,
                             &OrvDsp_Avg8x8_SSE2, "Avg8x8", f);
        ExpectForm<OrvIdctFn>(OrvDsp.Idct4x4Add, e.idct4, &OrvDsp_Idct4x4Add_C, &OrvDsp_Idct4x4Add_MMX, nullptr,
                              nullptr, "Idct4x4Add", f);
        ExpectForm<OrvIdctFn>(OrvDsp.Idct4x4Quad, e.quad, &OrvDsp_Idct4x4Quad_C, &OrvDsp_Idct4x4Quad_MMX,
                              &OrvDsp_Idct4x4Quad_SSE, &OrvDsp_Idct4x4Quad_SSE2, "Idct4x4Quad", f);
        ExpectForm<OrvIdctFn>(OrvDsp.Idct8x8Add, e.idct8, &OrvDsp_Idct8x8Add_C, &OrvDsp_Idct8x8Add_MMX, nullptr,
                              &OrvDsp_Idct8x8Add_SSE2, "Idct8x8Add", f);
        ExpectForm<OrvIdctFn>(OrvDsp.IdctChromaAdd, e.idctChroma, &OrvDsp_IdctChromaAdd_C, &OrvDsp_IdctChromaAdd_MMX,
                              &OrvDsp_IdctChromaAdd_SSE, &OrvDsp_IdctChromaAdd_SSE2, "IdctChromaAdd", f);
        ExpectForm<OrvTemporalFilterFn>(OrvDsp.TemporalFilter, e.temporal, &OrvDsp_TemporalFilter_C,
                                        &OrvDsp_TemporalFilter_MMX, nullptr, &OrvDsp_TemporalFilter_SSE2,
                                        "TemporalFilter", f);
        ExpectForm<OrvFieldInterpolateFn>(OrvDsp.FieldInterpolate, e.field, &OrvDsp_FieldInterpolate_C, nullptr,
                                          nullptr, &OrvDsp_FieldInterpolate_SSE2, "FieldInterpolate", f);
    });
}

// The Part's three named processors, spelled out.
TEST(OrvDspDispatch, NamedProcessorCases)
{
    OrvDsp_ForceCpuFlags(ORVDSP_CPU_MMX);
    OrvDsp_Init();
    EXPECT_EQ(OrvDsp.Deblock.load(), &OrvDsp_Deblock_C);
    EXPECT_EQ(OrvDsp.DeblockPicture.load(), &OrvDsp_DeblockPicture_C);
    EXPECT_EQ(OrvDsp.FieldInterpolate.load(), &OrvDsp_FieldInterpolate_C);
    EXPECT_EQ(OrvDsp.Idct4x4Add.load(), &OrvDsp_Idct4x4Add_MMX);

    // Without SSE2 the two tap filters, the 8x8 transform and the temporal filter stay at MMX,
    // since the SSE group does not replace them.
    OrvDsp_ForceCpuFlags(ORVDSP_CPU_MMX | ORVDSP_CPU_SSE);
    OrvDsp_Init();
    EXPECT_EQ(OrvDsp.Idct4x4Add.load(), &OrvDsp_Idct4x4Add_C);
    EXPECT_EQ(OrvDsp.FieldInterpolate.load(), &OrvDsp_FieldInterpolate_C);
    EXPECT_EQ(OrvDsp.LumaMc4Tap.load(), &OrvDsp_LumaMc4Tap_MMX);
    EXPECT_EQ(OrvDsp.LumaMc6Tap.load(), &OrvDsp_LumaMc6Tap_MMX);
    EXPECT_EQ(OrvDsp.Idct8x8Add.load(), &OrvDsp_Idct8x8Add_MMX);
    EXPECT_EQ(OrvDsp.TemporalFilter.load(), &OrvDsp_TemporalFilter_MMX);
    EXPECT_EQ(OrvDsp.Avg8x8.load(), &OrvDsp_Avg8x8_SSE);

    OrvDsp_ForceCpuFlags(7);
    OrvDsp_Init();
    // The SSE2 group does not replace this slot, so the SSE form remains even with all three bits
    // set.
    EXPECT_EQ(OrvDsp.DeblockPicture.load(), &OrvDsp_DeblockPicture_SSE);
    EXPECT_EQ(OrvDsp.Idct4x4Add.load(), &OrvDsp_Idct4x4Add_C);

    OrvDsp_ForceCpuFlags(-1);
    OrvDsp_Init();
}

TEST(OrvDspDispatch, FeatureWordAndFilterConstants)
{
    OrvDsp_ForceCpuFlags(-1);
    const uint32_t f = OrvDsp_GetCpuFlags();
    EXPECT_EQ(f & ~7u, 0u);
    EXPECT_TRUE(f & ORVDSP_CPU_SSE2) << "every x86-64 processor has SSE2";
    // Only the three low bits survive a forced word: 0xFF & 7 = 7.
    OrvDsp_ForceCpuFlags(0xFF);
    EXPECT_EQ(OrvDsp_GetCpuFlags(), 7u);
    OrvDsp_ForceCpuFlags(-1);

    OrvDsp_Init();
    OrvDsp_Init();  // a second call keeps the same block
    EXPECT_EQ(reinterpret_cast<uintptr_t>(OrvDsp_FilterConsts) % 64, 0u);
    // Sixteen values in four runs of four: n / 4 sends entries 0 to 3 to 3, entries 4 to 7 to 9,
    // and so on up to 53 for entries 12 to 15.
    const int16_t want[4] = {3, 9, 18, 53};
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(OrvDsp_FilterConsts[n], want[n / 4]) << n;
}
