#include <gtest/gtest.h>

#include "codecs/mpeg4/Mpeg4Deblock.h"
#include "codecs/mpeg4/Mpeg4Deinterlace.h"
#include "codecs/mpeg4/Mpeg4Dequant.h"
#include "codecs/mpeg4/Mpeg4Dsp.h"
#include "codecs/mpeg4/Mpeg4HalfPel.h"
#include "codecs/mpeg4/Mpeg4Idct.h"
#include "codecs/mpeg4/Mpeg4Qpel.h"

using namespace mpeg4;

namespace {

// Which member each slot must hold: P plain, M MMX, S SSE, 2 SSE2.
struct Expectation {
  const char* what;
  uint32_t mask;
  const char* slots;  // IdctPut IdctAdd DqH263 DqMpeg Copy Avg Put8 Put16 Avg8 Avg16 DbH DbV Deint
};

const Expectation kExpectations[] = {
    {"no MMX", 0, "PPPPPPPPPPPPP"},
    {"MMX", kCpuMmx, "MMMPMMMMMMPPM"},
    {"MMX and SSE", kCpuMmx | kCpuSse, "MMMPMMMMSSPPM"},
    {"MMX, SSE and SSE2", kCpuMmx | kCpuSse | kCpuSse2, "222PM22222222"},
    {"SSE2 alone", kCpuSse2, "222PP22222222"},
};

template <class F>
char Which(F slot, F plain, F mmx, F sse, F sse2) {
  if (slot == plain) return 'P';
  if (mmx && slot == mmx) return 'M';
  if (sse && slot == sse) return 'S';
  if (sse2 && slot == sse2) return '2';
  return '?';
}

std::string Snapshot() {
  const Mpeg4DspTable& t = g_mpeg4Dsp;
  std::string s;
  s += Which(Slot(t.IdctPutBlocks), IdctPutBlocks_C, IdctPutBlocks_Mmx, IdctBlocksFn{}, IdctPutBlocks_Sse2);
  s += Which(Slot(t.IdctAddBlocks), IdctAddBlocks_C, IdctAddBlocks_Mmx, IdctBlocksFn{}, IdctAddBlocks_Sse2);
  s += Which(Slot(t.DequantIntraH263), DequantIntraH263_C, DequantIntraH263_Mmx, DequantIntraFn{},
             DequantIntraH263_Sse2);
  s += Which(Slot(t.DequantIntraMpeg), DequantIntraMpeg_C, DequantIntraFn{}, DequantIntraFn{}, DequantIntraFn{});
  s += Which(Slot(t.Copy8x8), Copy8x8_C, Copy8x8_Mmx, Copy8x8Fn{}, Copy8x8Fn{});
  s += Which(Slot(t.Average8x8), Average8x8_C, Average8x8_Mmx, Average8x8Fn{}, Average8x8_Sse2);
  s += Which(Slot(t.McPut8x8), McPut8x8_C, McPut8x8_Mmx, McFn{}, McPut8x8_Sse2);
  s += Which(Slot(t.McPut16x16), McPut16x16_C, McPut16x16_Mmx, McFn{}, McPut16x16_Sse2);
  s += Which(Slot(t.McAvg8x8), McAvg8x8_C, McAvg8x8_Mmx, McAvg8x8_Sse, McAvg8x8_Sse2);
  s += Which(Slot(t.McAvg16x16), McAvg16x16_C, McAvg16x16_Mmx, McAvg16x16_Sse, McAvg16x16_Sse2);
  s += Which(Slot(t.DeblockHorEdge), DeblockHorEdge_C, DeblockFn{}, DeblockFn{}, DeblockHorEdge_Sse2);
  s += Which(Slot(t.DeblockVerEdge), DeblockVerEdge_C, DeblockFn{}, DeblockFn{}, DeblockVerEdge_Sse2);
  s += Which(Slot(t.DeinterlaceLines), DeinterlaceLines_C, DeinterlaceLines_Mmx, DeinterlaceFn{},
             DeinterlaceLines_Sse2);
  return s;
}

}  // namespace

TEST(Mpeg4Dsp, SlotsFollowTheProcessorFeatures) {
  for (const Expectation& e : kExpectations) {
    Mpeg4ForceCpuFeatures(e.mask);
    EXPECT_EQ(e.mask, Mpeg4CpuFeatures());
    Mpeg4DspSetup();
    EXPECT_EQ(e.slots, Snapshot()) << e.what;
    // The quarter-sample tables never depend on the processor.
    EXPECT_EQ(QpelPutTable, Slot(g_mpeg4Dsp.QpelPutTable));
    EXPECT_EQ(QpelAvgTable, Slot(g_mpeg4Dsp.QpelAvgTable));
  }
  Mpeg4ClearForcedCpuFeatures();
}

// Every x86-64 processor has MMX, SSE and SSE2, so the packed members run.
TEST(Mpeg4Dsp, ThisProcessorGetsTheSse2Members) {
  Mpeg4ClearForcedCpuFeatures();
  EXPECT_EQ(kCpuMmx | kCpuSse | kCpuSse2, Mpeg4CpuFeatures());
  Mpeg4DspSetup();
  EXPECT_EQ("222PM22222222", Snapshot());
}
