/*
 * Checks which implementation each DSP function slot holds for a given processor feature word, and
 * that alternative forms of a function agree. The feature word and the slots are shared state:
 * forcing a word changes what H264DSP_GetCpuFlags reports, and H264DSP_Init then fills the slots
 * from it. Slot tests therefore go through a scope guard that does both and undoes both. The data
 * tests call the C and SIMD forms directly, so they do not depend on the slots.
 */
#include "h264/H264Dsp.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "h264/H264DecContext.h"
#include "h264/H264Deblock.h"
#include "h264/H264DeblockAvx2.h"
#include "h264/H264DeblockSse2.h"
#include "h264/H264Mc.h"
#include "h264/H264MbReconstruct.h"
#include "h264/H264PictureBorder.h"
#include "h264/H264PictureBorderAvx2.h"
#include "h264/H264PictureBorderSse2.h"
#include "h264/H264Transform.h"
#include "h264/H264TransformSse2.h"

namespace {

// Holds a forced feature word for one scope. H264DSP_Init must follow each change of the word, or
// the slots would keep the forms chosen before; the destructor goes back to the detected word (-1)
// so that later tests do not inherit this one's forms.
struct ForcedFlags {
    explicit ForcedFlags(int flags)
    {
        H264DSP_ForceCpuFlags(flags);
        H264DSP_Init();
    }
    ~ForcedFlags()
    {
        H264DSP_ForceCpuFlags(-1);
        H264DSP_Init();
    }
};

}  // namespace

TEST(H264Dsp, FeatureWordHasOnlyTheThreeBits)
{
    int real = H264DSP_GetCpuFlags();
    EXPECT_EQ(real & ~7, 0);
    EXPECT_EQ(real, CPU_MMX | CPU_SSE | CPU_SSE2);  // every x86-64 processor has all three
    // Bits above the low three are dropped even from a forced word: 0xFF reads back as 7.
    H264DSP_ForceCpuFlags(0xFF);
    EXPECT_EQ(H264DSP_GetCpuFlags(), 7);
    H264DSP_ForceCpuFlags(CPU_SSE);
    EXPECT_EQ(H264DSP_GetCpuFlags(), CPU_SSE);
    // No guard here, so the detected word has to be put back by hand; the slots were never
    // refilled and need no H264DSP_Init.
    H264DSP_ForceCpuFlags(-1);
    EXPECT_EQ(H264DSP_GetCpuFlags(), real);
}

// The SSE bit alone decides: words 0, MMX and SSE2 without it get the C forms, while SSE by itself
// is enough for the SSE forms.
TEST(H264Dsp, EachFeatureWordInstallsItsForms)
{
    struct Case {
        int flags;
        H264PrefetchFn four, two;
    } cases[] = {
        {0, &H264DSP_Prefetch4Rows_C, &H264DSP_Prefetch2Rows_C},
        {CPU_MMX, &H264DSP_Prefetch4Rows_C, &H264DSP_Prefetch2Rows_C},
        {CPU_SSE2, &H264DSP_Prefetch4Rows_C, &H264DSP_Prefetch2Rows_C},
        {CPU_SSE, &H264DSP_Prefetch4Rows_SSE, &H264DSP_Prefetch2Rows_SSE},
        {7, &H264DSP_Prefetch4Rows_SSE, &H264DSP_Prefetch2Rows_SSE},
    };
    for (const Case& c : cases) {
        ForcedFlags forced(c.flags);
        EXPECT_EQ(H264_SLOT(Prefetch4Rows), c.four) << c.flags;
        EXPECT_EQ(H264_SLOT(Prefetch2Rows), c.two) << c.flags;
    }
}

TEST(H264Dsp, PrefetchFormsChangeNoData)
{
    // Eight rows of 64 bytes. The step of 7 makes neighbouring bytes differ, so a stray write or
    // shift would show.
    std::vector<uint8_t> buf(64 * 8);
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = uint8_t(i * 7);
    const std::vector<uint8_t> before = buf;
    for (H264PrefetchFn f : {&H264DSP_Prefetch4Rows_C, &H264DSP_Prefetch4Rows_SSE, &H264DSP_Prefetch2Rows_C,
                             &H264DSP_Prefetch2Rows_SSE})
        f(buf.data() + 3, 64);
    EXPECT_EQ(buf, before);
}

TEST(H264Dsp, SlotsOfEachStep)
{
    {
        ForcedFlags forced(7);
        EXPECT_EQ(H264_SLOT(Residual8x8QuadAdd), &H264DSP_Residual8x8QuadAdd_SSE2);
        EXPECT_EQ(H264_SLOT(Residual8x8Add), &H264DSP_Residual8x8Add_SSE2);
        EXPECT_EQ(H264_SLOT(ChromaResidualAddScaled), &H264DSP_ChromaResidualAddScaled_SSE2);
        EXPECT_EQ(H264_SLOT(SplitChromaPlanes), &H264DSP_SplitChromaPlanes_SSE2);
        EXPECT_EQ(H264_SLOT(SaveMacroblockEdges), &H264DSP_SaveMacroblockEdges_SSE2);
        EXPECT_EQ(H264_SLOT(InterStrengths), &H264DEC_InterStrengths_SSE2);
        // A forced word leaves the AVX2 forms out.
        EXPECT_EQ(H264_SLOT(DeblockMacroblock), &H264DEC_DeblockMacroblock_SSE2);
        // These two slots hold the C form even with all three bits set.
        EXPECT_EQ(H264_SLOT(Residual8x8QuadAddScaled), &H264DSP_Residual8x8QuadAddScaled_C);
        EXPECT_EQ(H264_SLOT(ChromaPut2x2), &H264DSP_ChromaPut2x2_C);
    }
    {
        // -1 means the detected word, the one case here where AVX2 forms may be installed.
        ForcedFlags forced(-1);
        EXPECT_EQ(H264_SLOT(DeblockMacroblock),
                  H264DSP_HasAvx2() ? &H264DEC_DeblockMacroblock_AVX2 : &H264DEC_DeblockMacroblock_SSE2);
        EXPECT_EQ(H264_SLOT(SplitChromaPlanes),
                  H264DSP_HasAvx2() ? &H264DSP_SplitChromaPlanes_AVX2 : &H264DSP_SplitChromaPlanes_SSE2);
    }
    // Neither word has the SSE2 bit, so MMX and SSE together still give the C forms.
    for (int flags : {0, CPU_MMX | CPU_SSE}) {
        ForcedFlags forced(flags);
        EXPECT_EQ(H264_SLOT(Residual8x8QuadAdd), &H264DSP_Residual8x8QuadAdd_C) << flags;
        EXPECT_EQ(H264_SLOT(ChromaResidualAdd), &H264DSP_ChromaResidualAdd_C) << flags;
        EXPECT_EQ(H264_SLOT(SplitChromaPlanes), &H264DSP_SplitChromaPlanes_C) << flags;
        EXPECT_EQ(H264_SLOT(SaveMacroblockEdges), &H264DSP_SaveMacroblockEdges_C) << flags;
        EXPECT_EQ(H264_SLOT(InterStrengths), &H264DEC_InterStrengths_C) << flags;
    }
}

// Both forms keep the same bottom rows and right columns, at any column and
// pitch, reading only the macroblock's own rows (the planes end right after
// them, so ASan sees any read beyond).
TEST(H264Dsp, SaveEdgeFormsAgree)
{
    std::mt19937 rng(3);
    for (int stride : {16, 48, 1968}) {
        for (int mbX : {0, 1, 5}) {
            // Sixteen luma and eight chroma rows, the last cut to 16 bytes: at stride 48 luma has
            // 15 * 48 + 16 = 736 bytes.
            std::vector<uint8_t> luma(size_t(15 * stride + 16)), chroma(size_t(7 * stride + 16));
            for (uint8_t& v : luma)
                v = uint8_t(rng());
            // About a third of the chroma bytes are forced to 0 or 255, to bring in the extreme
            // values.
            for (uint8_t& v : chroma)
                v = uint8_t(rng() % 3 == 0 ? 255 * (rng() & 1) : rng());
            std::vector<uint8_t> out[2][3];
            for (int form = 0; form < 2; ++form) {
                auto ctx = std::make_unique<H264DEC_CONTEXT>();
                // The 0xEE fill exposes a byte that only one form writes. 128 bytes hold six
                // 16-byte columns, enough for mbX 5, and 32 more.
                for (auto& v : out[form]) v.assign(16 * 6 + 32, 0xEE);
                ctx->curStride = stride;
                // The source pointers already address the macroblock, so mbX must not move the
                // reads, only the place of the saved data.
                ctx->mbX = mbX;
                ctx->lumaSave = out[form][0].data();
                ctx->chromaSave = out[form][1].data();
                ctx->leftCache = out[form][2].data();
                (form ? &H264DSP_SaveMacroblockEdges_SSE2 : &H264DSP_SaveMacroblockEdges_C)(ctx.get(), luma.data(),
                                                                                              chroma.data());
            }
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(out[0][k], out[1][k]) << "stride " << stride << " column " << mbX << " buffer " << k;
            // Agreement alone would miss an error common to both forms, so the left cache is also
            // checked against the source: luma column 15 runs from byte 0 to 15, and byte 31 is
            // the last byte of the last chroma row, whatever mbX is.
            EXPECT_EQ(out[1][2][0], luma[15]);
            EXPECT_EQ(out[1][2][15], luma[size_t(15 * stride + 15)]);
            EXPECT_EQ(out[1][2][31], chroma[size_t(7 * stride + 15)]);
        }
    }
}
