// Packed half-sample prediction: samples widened to 16-bit lanes, the
// rounding constant added, shifted and packed back with unsigned saturation.
// Rows of 16 samples are processed directly, as two groups of eight.
#include <cstddef>
#include <cstring>

#include "codecs/mpeg4/Mpeg4HalfPel.h"
#include "codecs/mpeg4/Mpeg4Lanes.h"

namespace mpeg4 {
namespace {

// How the prediction meets the destination.
enum class Finish { kStore, kAverage, kRoundingAverage };

// One kernel serves all packed members: `L` picks the lane type, `kSize` the block width and
// height, `kFinish` the way the result meets the destination. It has to match the plain kernels
// bit for bit, including where each rounding constant is used.
template <class L, int kSize, Finish kFinish>
void Predict(uint8_t* d, const uint8_t* s, ptrdiff_t stride, int32_t mvx, int32_t mvy, uint32_t rounding) {
  const int32_t r = static_cast<int32_t>(rounding & 1);
  const bool hx = (mvx & 1) != 0;
  const bool hy = (mvy & 1) != 0;
  const L one = L::Splat(1);
  const L twoTap = L::Splat(1 - r);
  // Four samples and the constant reach at most 4 * 255 + 2 = 1022, so 16-bit lanes cannot
  // overflow and a logical shift is correct.
  const L fourTap = L::Splat(2 - r);
  for (int row = 0; row < kSize; ++row, d += stride, s += stride) {
    for (int c = 0; c < kSize; c += 8) {
      const L a = L::LoadU8(s + c);
      L p;
      bool copy = false;
      if (hx && hy) {
        const L sum = Add(Add(a, L::LoadU8(s + c + 1)), Add(L::LoadU8(s + c + stride), L::LoadU8(s + c + stride + 1)));
        p = ShiftRightLogical<2>(Add(sum, fourTap));
      } else if (hx || hy) {
        // The second sample is the right neighbour or the one in the next row. Exactly one flag is
        // set here, so testing `hx` alone decides.
        const L b = L::LoadU8(s + c + (hx ? 1 : stride));
        p = ShiftRightLogical<1>(Add(Add(a, b), twoTap));
      } else {
        p = a;
        // Remembered because an averaging finish rounds a plain copy differently from an
        // interpolated prediction.
        copy = true;
      }
      if (kFinish != Finish::kStore) {
        const L old = L::LoadU8(d + c);
        if (copy) {
          // The copy case averages with the caller's rounding control.
          p = ShiftRightLogical<1>(Add(Add(old, p), twoTap));
        } else if (kFinish == Finish::kRoundingAverage) {
          // The packed average computes (old + p + 1) >> 1 in one step, the same value as the
          // branch below.
          p = AvgU(old, p);
        } else {
          // Uses the constant 1 and not `twoTap`: the rounding control has already acted on the
          // interpolation, as in AvgTwoTap and AvgFourTap.
          p = ShiftRightLogical<1>(Add(Add(old, p), one));
        }
      }
      p.StoreU8(d + c);
    }
  }
}

// Turns plane, block position and vector into the two block addresses. The arithmetic shift floors
// negative components, so it pairs with the half flags that Predict() takes from bit 0.
template <class L, int kSize, Finish kFinish>
void PredictAt(uint8_t* dstPlane, const uint8_t* refPlane, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
               int32_t stride, uint32_t rounding) {
  uint8_t* d = dstPlane + static_cast<ptrdiff_t>(y) * stride + x;
  const uint8_t* s = refPlane + static_cast<ptrdiff_t>(y + (mvy >> 1)) * stride + x + (mvx >> 1);
  Predict<L, kSize, kFinish>(d, s, stride, mvx, mvy, rounding);
}

// The same average as the copy case of Predict(): `rounding` 0 adds 1 before the shift, `rounding`
// 1 adds nothing.
template <class L>
void AverageRows(uint8_t* d, const uint8_t* s, ptrdiff_t stride, uint32_t rounding) {
  const L rnd = L::Splat(1 - static_cast<int32_t>(rounding & 1));
  for (int row = 0; row < 8; ++row, d += stride, s += stride)
    ShiftRightLogical<1>(Add(Add(L::LoadU8(d), L::LoadU8(s)), rnd)).StoreU8(d);
}

}  // namespace

void Copy8x8_Mmx(uint8_t* dst, const uint8_t* src, int32_t stride) {
  // memcpy requires that a source row and its destination row do not overlap.
  for (int row = 0; row < 8; ++row, dst += stride, src += stride) std::memcpy(dst, src, 8);
}

void Average8x8_Mmx(uint8_t* dst, const uint8_t* src, int32_t stride, uint32_t rounding) {
  AverageRows<LanesPortable>(dst, src, stride, rounding);
}
void Average8x8_Sse2(uint8_t* dst, const uint8_t* src, int32_t stride, uint32_t rounding) {
  AverageRows<LanesSse2>(dst, src, stride, rounding);
}

// Stamps out ordinary functions with the exact McFn signature, so that their addresses can go into
// the routine table.
#define MPEG4_HALFPEL_MEMBER(name, lanes, width, finish)                                                     \
  void name(uint8_t* dstPlane, const uint8_t* refPlane, int32_t x, int32_t y, int32_t mvx, int32_t mvy,      \
            int32_t stride, uint32_t rounding) {                                                              \
    PredictAt<lanes, width, finish>(dstPlane, refPlane, x, y, mvx, mvy, stride, rounding);                    \
  }

// The `_Mmx` and `_Sse` members both run on the portable lanes and differ only in their averaging
// finish; the `_Sse2` members use the SSE2 lanes.
MPEG4_HALFPEL_MEMBER(McPut8x8_Mmx, LanesPortable, 8, Finish::kStore)
MPEG4_HALFPEL_MEMBER(McPut8x8_Sse2, LanesSse2, 8, Finish::kStore)
MPEG4_HALFPEL_MEMBER(McPut16x16_Mmx, LanesPortable, 16, Finish::kStore)
MPEG4_HALFPEL_MEMBER(McPut16x16_Sse2, LanesSse2, 16, Finish::kStore)
MPEG4_HALFPEL_MEMBER(McAvg8x8_Mmx, LanesPortable, 8, Finish::kAverage)
MPEG4_HALFPEL_MEMBER(McAvg8x8_Sse, LanesPortable, 8, Finish::kRoundingAverage)
MPEG4_HALFPEL_MEMBER(McAvg8x8_Sse2, LanesSse2, 8, Finish::kRoundingAverage)
MPEG4_HALFPEL_MEMBER(McAvg16x16_Mmx, LanesPortable, 16, Finish::kAverage)
MPEG4_HALFPEL_MEMBER(McAvg16x16_Sse, LanesPortable, 16, Finish::kRoundingAverage)
MPEG4_HALFPEL_MEMBER(McAvg16x16_Sse2, LanesSse2, 16, Finish::kRoundingAverage)

#undef MPEG4_HALFPEL_MEMBER

}  // namespace mpeg4
