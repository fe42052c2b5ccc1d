// The routine table's set-up: each slot gets its SSE2 member where the
// processor has SSE2 and the slot has one, else its SSE member, else its MMX
// member, else its plain member.
#include "codecs/mpeg4/Mpeg4Dsp.h"

#include <cpuid.h>

#include "codecs/mpeg4/Mpeg4Deblock.h"
#include "codecs/mpeg4/Mpeg4Deinterlace.h"
#include "codecs/mpeg4/Mpeg4Dequant.h"
#include "codecs/mpeg4/Mpeg4HalfPel.h"
#include "codecs/mpeg4/Mpeg4Idct.h"
#include "codecs/mpeg4/Mpeg4Qpel.h"

namespace mpeg4 {

// Constant-initialised with null slots, so no routine may be called through the table until
// Mpeg4DspSetup() has run.
Mpeg4DspTable g_mpeg4Dsp;

namespace {

// Bit 31 marks a forced mask.
constexpr uint32_t kForced = 1u << 31;
// Zero means that nothing is forced. The marker bit keeps a forced mask of 0, which selects the
// plain members, apart from that state.
std::atomic<uint32_t> g_forcedFeatures{0};

// The candidates for one slot. A null entry means that the slot has no such member. `plain` must
// be set, because Choose() falls back on it without a test.
template <class F>
struct Members {
  F plain, mmx, sse, sse2;
};

template <class F>
F Choose(uint32_t features, const Members<F>& m) {
  // Each step needs both the feature bit and a member, so a gap falls through to the next set.
  // With all three bits set, Copy8x8 has neither an SSE2 nor an SSE member and ends at
  // Copy8x8_Mmx.
  if ((features & kCpuSse2) && m.sse2) return m.sse2;
  if ((features & kCpuSse) && m.sse) return m.sse;
  if ((features & kCpuMmx) && m.mmx) return m.mmx;
  return m.plain;
}

// One store of the final routine per slot, never an intermediate value.
template <class F>
void Install(std::atomic<F>& slot, uint32_t features, const Members<F>& m) {
  // Relaxed order is enough: the stored pointer leads to code or constant tables, and no other
  // data is published with it.
  slot.store(Choose(features, m), std::memory_order_relaxed);
}

}  // namespace

uint32_t Mpeg4CpuFeatures() {
  const uint32_t forced = g_forcedFeatures.load(std::memory_order_relaxed);
  if (forced & kForced) return forced & ~kForced;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid returns 0 when the leaf is not supported; no features are then reported and the
  // plain members are chosen.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  uint32_t features = 0;
  if (edx & (1u << 23)) features |= kCpuMmx;
  if (edx & (1u << 25)) features |= kCpuSse;
  if (edx & (1u << 26)) features |= kCpuSse2;
  return features;
}

// Only the reported mask changes here. Slots already filled keep their routines until
// Mpeg4DspSetup() runs again.
void Mpeg4ForceCpuFeatures(uint32_t mask) {
  g_forcedFeatures.store(kForced | (mask & (kCpuMmx | kCpuSse | kCpuSse2)), std::memory_order_relaxed);
}

void Mpeg4ClearForcedCpuFeatures() { g_forcedFeatures.store(0, std::memory_order_relaxed); }

void Mpeg4DspSetup() {
  // Read once, so that all slots filled by this call follow the same feature set.
  const uint32_t f = Mpeg4CpuFeatures();
  Mpeg4DspTable& t = g_mpeg4Dsp;
  Install<IdctBlocksFn>(t.IdctPutBlocks, f, {IdctPutBlocks_C, IdctPutBlocks_Mmx, nullptr, IdctPutBlocks_Sse2});
  Install<IdctBlocksFn>(t.IdctAddBlocks, f, {IdctAddBlocks_C, IdctAddBlocks_Mmx, nullptr, IdctAddBlocks_Sse2});
  Install<DequantIntraFn>(t.DequantIntraH263, f,
                          {DequantIntraH263_C, DequantIntraH263_Mmx, nullptr, DequantIntraH263_Sse2});
  Install<DequantIntraFn>(t.DequantIntraMpeg, f, {DequantIntraMpeg_C, nullptr, nullptr, nullptr});
  Install<Copy8x8Fn>(t.Copy8x8, f, {Copy8x8_C, Copy8x8_Mmx, nullptr, nullptr});
  Install<Average8x8Fn>(t.Average8x8, f, {Average8x8_C, Average8x8_Mmx, nullptr, Average8x8_Sse2});
  Install<McFn>(t.McPut8x8, f, {McPut8x8_C, McPut8x8_Mmx, nullptr, McPut8x8_Sse2});
  Install<McFn>(t.McPut16x16, f, {McPut16x16_C, McPut16x16_Mmx, nullptr, McPut16x16_Sse2});
  Install<McFn>(t.McAvg8x8, f, {McAvg8x8_C, McAvg8x8_Mmx, McAvg8x8_Sse, McAvg8x8_Sse2});
  Install<McFn>(t.McAvg16x16, f, {McAvg16x16_C, McAvg16x16_Mmx, McAvg16x16_Sse, McAvg16x16_Sse2});
  // The quarter-sample slots hold whole tables of pass routines and are set the same way whatever
  // the features.
  t.QpelPutTable.store(QpelPutTable, std::memory_order_relaxed);
  t.QpelAvgTable.store(QpelAvgTable, std::memory_order_relaxed);
  Install<DeblockFn>(t.DeblockHorEdge, f, {DeblockHorEdge_C, nullptr, nullptr, DeblockHorEdge_Sse2});
  Install<DeblockFn>(t.DeblockVerEdge, f, {DeblockVerEdge_C, nullptr, nullptr, DeblockVerEdge_Sse2});
  Install<DeinterlaceFn>(t.DeinterlaceLines, f,
                         {DeinterlaceLines_C, DeinterlaceLines_Mmx, nullptr, DeinterlaceLines_Sse2});
}

}  // namespace mpeg4
