// Process-wide routine table of the MPEG-4 decoder: one slot per block
// operation, filled by Mpeg4DspSetup() from the processor's features.
#pragma once
#include <atomic>
#include <cstdint>

namespace mpeg4 {

using IdctBlocksFn = void (*)(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count);
// Both intra dequantisation slots take the matrices, so that a decoder
// instance holds either routine in one pointer; the H.263 members ignore them.
using DequantIntraFn = void (*)(int16_t* blocks, uint32_t qp, const int32_t* dcScalers, const int16_t* matrices);
using Copy8x8Fn = void (*)(uint8_t* dst, const uint8_t* src, int32_t stride);
using Average8x8Fn = void (*)(uint8_t* dst, const uint8_t* src, int32_t stride, uint32_t rounding);
using McFn = void (*)(uint8_t* dstPlane, const uint8_t* refPlane, int32_t x, int32_t y, int32_t mvx,
                      int32_t mvy, int32_t stride, uint32_t rounding);
using QpelPassFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t count, int32_t stride, int32_t rounding);
using DeblockFn = void (*)(uint8_t* pixels, int32_t stride, int32_t qp, int32_t smoothing);
using DeinterlaceFn = void (*)(const uint8_t* fieldA, const uint8_t* fieldB, uint8_t* dst, int32_t width,
                               int32_t lines, int32_t srcStride, int32_t dstStride, int32_t fieldChoice);

// Feature bits as Mpeg4CpuFeatures() reports them.
enum : uint32_t {
  kCpuMmx = 1u << 0,
  kCpuSse = 1u << 1,
  kCpuSse2 = 1u << 2,
};

// Every slot is written with one atomic store of its final routine, so
// decoders on other threads read a valid routine at any time.
struct Mpeg4DspTable {
  std::atomic<IdctBlocksFn> IdctPutBlocks{nullptr};
  std::atomic<IdctBlocksFn> IdctAddBlocks{nullptr};
  std::atomic<DequantIntraFn> DequantIntraH263{nullptr};
  std::atomic<DequantIntraFn> DequantIntraMpeg{nullptr};
  std::atomic<Copy8x8Fn> Copy8x8{nullptr};
  std::atomic<Average8x8Fn> Average8x8{nullptr};
  std::atomic<McFn> McPut8x8{nullptr};
  std::atomic<McFn> McPut16x16{nullptr};
  std::atomic<McFn> McAvg8x8{nullptr};
  std::atomic<McFn> McAvg16x16{nullptr};
  std::atomic<const QpelPassFn*> QpelPutTable{nullptr};
  std::atomic<const QpelPassFn*> QpelAvgTable{nullptr};
  std::atomic<DeblockFn> DeblockHorEdge{nullptr};
  std::atomic<DeblockFn> DeblockVerEdge{nullptr};
  std::atomic<DeinterlaceFn> DeinterlaceLines{nullptr};
};

extern Mpeg4DspTable g_mpeg4Dsp;

// The routine currently in a slot.
template <class F>
inline F Slot(const std::atomic<F>& slot) {
  return slot.load(std::memory_order_relaxed);
}

// Bit 0 MMX, bit 1 SSE, bit 2 SSE2, from CPUID leaf 1 (EDX bits 23, 25, 26),
// or the forced mask while one is set.
uint32_t Mpeg4CpuFeatures();

// Test hook: makes Mpeg4CpuFeatures() report `mask` until cleared.
void Mpeg4ForceCpuFeatures(uint32_t mask);
void Mpeg4ClearForcedCpuFeatures();

// Fills every slot for the processor's features; called by every decoder creation.
void Mpeg4DspSetup();

}  // namespace mpeg4
