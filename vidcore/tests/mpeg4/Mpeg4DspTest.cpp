/*
 * Checks how the global routine table g_mpeg4Dsp is filled for different processor features, and
 * that the choice does not change the results. A test forces a feature mask, calls Mpeg4DspSetup
 * to refill the table, then either names the routine in each slot through Snapshot or runs the
 * slots through Workload and compares the bytes. The forced mask and the table are shared by the
 * tests, so each one sets both before reading a slot.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Mpeg4TestPlanes.h"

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

// A slot without a member for the given features falls back to an older one. Copy has no SSE2
// member, so it stays M when MMX is present but drops to P with SSE2 alone; the deblocking slots
// go straight from P to 2.
const Expectation kExpectations[] = {
    {"no MMX", 0, "PPPPPPPPPPPPP"},
    {"MMX", kCpuMmx, "MMMPMMMMMMPPM"},
    {"MMX and SSE", kCpuMmx | kCpuSse, "MMMPMMMMSSPPM"},
    {"MMX, SSE and SSE2", kCpuMmx | kCpuSse | kCpuSse2, "222PM22222222"},
    {"SSE2 alone", kCpuSse2, "222PP22222222"},
};

// An empty pointer stands for a member that does not exist. The null tests keep an unfilled slot
// from matching such a gap, so it is reported as '?'.
template <class F>
char Which(F slot, F plain, F mmx, F sse, F sse2) {
  if (slot == plain) return 'P';
  if (mmx && slot == mmx) return 'M';
  if (sse && slot == sse) return 'S';
  if (sse2 && slot == sse2) return '2';
  return '?';
}

// Builds one letter per slot. The order of these lines has to match the columns listed at
// Expectation::slots, because the strings are compared position by position.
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
    // The mask has to be forced before the setup call, which picks the routines from it.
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
  // The table is global and may still hold picks from a forced mask, so drop the override and
  // refill before looking.
  Mpeg4ClearForcedCpuFeatures();
  EXPECT_EQ(kCpuMmx | kCpuSse | kCpuSse2, Mpeg4CpuFeatures());
  Mpeg4DspSetup();
  EXPECT_EQ("222PM22222222", Snapshot());
}

namespace {

// One pass of every slot over fixed random content; returns all outputs.
std::vector<uint8_t> Workload(bool withIdct) {
  // The fixed seed gives each run the same input, so a difference between two outputs comes from
  // the routines in the table. The calls share dst and later ones work on what earlier ones left
  // there, so their order is part of the result.
  std::mt19937 rng(77);
  const Mpeg4DspTable& t = g_mpeg4Dsp;
  mpeg4test::Plane ref(64, 48), dst(64, 48);
  mpeg4test::RandomMixed(ref, rng);
  mpeg4test::RandomMixed(dst, rng);
  for (int mv = 0; mv < 49; ++mv) {
    // Covers vectors from -3 to 3 on both axes: mv 0 gives (-3, -3) and mv 48 gives (3, 3).
    const int mvx = mv % 7 - 3, mvy = mv / 7 - 3;
    const uint32_t r = mv & 1;
    Slot(t.McPut16x16)(dst.Origin(), ref.Origin(), 0, 0, mvx, mvy, dst.stride, r);
    Slot(t.McAvg16x16)(dst.Origin(), ref.Origin(), 16, 0, mvx, mvy, dst.stride, 0);
    Slot(t.McPut8x8)(dst.Origin(), ref.Origin(), 32, 8, mvx, mvy, dst.stride, r);
    Slot(t.McAvg8x8)(dst.Origin(), ref.Origin(), 40, 16, mvx, mvy, dst.stride, r);
  }
  Slot(t.Copy8x8)(&dst.At(48, 24), &ref.At(3, 5), dst.stride);
  Slot(t.Average8x8)(&dst.At(56, 24), &ref.At(7, 1), dst.stride, 1);
  for (int smoothing = 0; smoothing <= 1; ++smoothing)
    for (int e = 1; e < 5; ++e) {
      // The edges lie at x = 8, 16, 24 and 32 with third arguments 7, 11, 15 and 19. Each
      // smoothing setting works at its own height, 8 rows apart.
      Slot(t.DeblockHorEdge)(&dst.At(8 * e, 8 + 8 * smoothing), dst.stride, 3 + 4 * e, smoothing);
      Slot(t.DeblockVerEdge)(&dst.At(8 * e, 24 + 8 * smoothing), dst.stride, 3 + 4 * e, smoothing);
    }
  // Copied here, before the inverse DCT writes to dst, so this part can be compared even with the
  // plain inverse DCT selected.
  std::vector<uint8_t> out = dst.data;
  std::vector<uint8_t> frame(40 * 16);
  // The even and odd rows of ref serve as the two fields, hence the doubled source stride. The
  // width of 37 leaves 3 bytes of each 40-byte output row that should stay zero.
  Slot(t.DeinterlaceLines)(ref.Origin(), ref.Origin() + ref.stride, frame.data(), 37, 16, 2 * ref.stride, 40, 0);
  out.insert(out.end(), frame.begin(), frame.end());
  alignas(16) int16_t blocks[6 * 64];
  // About three quarters of the coefficients are zero; the rest lie between -60 and 59.
  for (int16_t& v : blocks) v = static_cast<int16_t>(rng() % 4 ? 0 : static_cast<int>(rng() % 120) - 60);
  const int32_t scalers[2] = {10, 9};
  Slot(t.DequantIntraH263)(blocks, 6, scalers, nullptr);
  const uint8_t* coef = reinterpret_cast<const uint8_t*>(blocks);
  out.insert(out.end(), coef, coef + sizeof blocks);
  if (withIdct) {
    uint8_t* targets[6];
    int32_t strides[6];
    for (int i = 0; i < 6; ++i) {
      // Six 8x8 targets side by side in the bottom 8 rows of the 48-row plane: the first three are
      // added to, the last three overwritten.
      targets[i] = &dst.At(8 * i, 40);
      strides[i] = dst.stride;
    }
    Slot(t.IdctAddBlocks)(blocks, targets, strides, 3);
    Slot(t.IdctPutBlocks)(blocks + 3 * 64, targets + 3, strides + 3, 3);
    out.insert(out.end(), dst.data.begin(), dst.data.end());
  }
  return out;
}

}  // namespace

// Whatever the forced features, the slots compute the same pictures; the
// inverse DCT is the same for every mask that selects a packed member.
TEST(Mpeg4Dsp, ForcedFeatureMasksGiveTheSameResults) {
  Mpeg4ForceCpuFeatures(0);
  Mpeg4DspSetup();
  // The plain baseline leaves the inverse DCT out, since only the packed members are required to
  // agree on it; their baseline is taken with MMX below.
  const std::vector<uint8_t> plain = Workload(false);
  Mpeg4ForceCpuFeatures(kCpuMmx);
  Mpeg4DspSetup();
  const std::vector<uint8_t> packed = Workload(true);
  const uint32_t kMasks[] = {kCpuMmx, kCpuMmx | kCpuSse, kCpuMmx | kCpuSse | kCpuSse2, kCpuSse2};
  for (uint32_t mask : kMasks) {
    Mpeg4ForceCpuFeatures(mask);
    Mpeg4DspSetup();
    EXPECT_EQ(plain, Workload(false)) << mask;
    EXPECT_EQ(packed, Workload(true)) << mask;
  }
  Mpeg4ClearForcedCpuFeatures();
  // Without this refill after clearing the override, the table would keep the routines of the last
  // mask, SSE2 alone.
  Mpeg4DspSetup();
}
