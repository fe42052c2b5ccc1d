// Quarter-sample block prediction: integer position and fraction of the
// vector, then the passes for the fraction (horizontal first when both).
#include "codecs/mpeg4/Mpeg4QpelPredict.h"

#include <cstddef>

#include "codecs/mpeg4/Mpeg4Dsp.h"
#include "codecs/mpeg4/Mpeg4Qpel.h"

namespace mpeg4 {
namespace {

// Splits each vector component into a whole-sample offset, which moves src, and a fraction 0..3,
// which picks the filter passes. With kAverage, just the write into dst blends.
template <int N, bool kAverage>
void Predict(uint8_t* dstPlane, const uint8_t* refPlane, uint8_t* scratch, int32_t x, int32_t y, int32_t mvx,
             int32_t mvy, int32_t stride, uint32_t rounding) {
  uint8_t* dst = dstPlane + static_cast<ptrdiff_t>(y) * stride + x;
  // >> 2 floors, so -1 gives offset -1 with fraction 3.
  const uint8_t* src = refPlane + static_cast<ptrdiff_t>(y + (mvy >> 2)) * stride + x + (mvx >> 2);
  // Masking matches the floor above: -5 gives offset -2 and fraction 3, and 4 * -2 + 3 = -5.
  const int fx = mvx & 3;
  const int fy = mvy & 3;
  const int32_t r = static_cast<int32_t>(rounding & 1);

  // Whole-sample vectors need no filter. The block is handled in 8x8 tiles, so a 16x16 one takes
  // four calls.
  if (fx == 0 && fy == 0) {
    for (int by = 0; by < N; by += 8)
      for (int bx = 0; bx < N; bx += 8) {
        const ptrdiff_t off = static_cast<ptrdiff_t>(by) * stride + bx;
        if (kAverage)
          Slot(g_mpeg4Dsp.Average8x8)(dst + off, src + off, stride, rounding);
        else
          Slot(g_mpeg4Dsp.Copy8x8)(dst + off, src + off, stride);
      }
    return;
  }

  const QpelPassFn* put = Slot(g_mpeg4Dsp.QpelPutTable);
  const QpelPassFn* last = kAverage ? Slot(g_mpeg4Dsp.QpelAvgTable) : put;
  // Fraction 1, 2, 3 to the slot offset Near (Left/Up), Half, Far (Right/Down).
  static constexpr int kSlotOfFraction[4] = {0, 1, 0, 2};
  // With N = 16 and fx = 3 the slot is kH16Half + 2 = kH16Right. A zero fraction also maps to the
  // Half slot, so the zero tests below must come before hSlot or vSlot is used.
  const int hBase = N == 16 ? kH16Half : kH8Half;
  const int vBase = N == 16 ? kV16Half : kV8Half;
  const int hSlot = hBase + kSlotOfFraction[fx];
  const int vSlot = vBase + kSlotOfFraction[fy];

  if (fy == 0) {
    last[hSlot](dst, src, N, stride, r);
  } else if (fx == 0) {
    last[vSlot](dst, src, N, stride, r);
  } else {
    // The vertical pass reads N + 1 samples down each column, so this one makes an extra row, 17
    // for N = 16. It stores even when averaging, as scratch holds no prediction to blend with.
    put[hSlot](scratch, src, N + 1, stride, r);
    last[vSlot](dst, scratch, N, stride, r);
  }
}

}  // namespace

void QpelMcPut16x16(uint8_t* dstPlane, const uint8_t* refPlane, uint8_t* scratch, int32_t x, int32_t y,
                    int32_t mvx, int32_t mvy, int32_t stride, uint32_t rounding) {
  Predict<16, false>(dstPlane, refPlane, scratch, x, y, mvx, mvy, stride, rounding);
}
// Blends with the samples already in dstPlane, so the other prediction has to be stored there
// first.
void QpelMcAvg16x16(uint8_t* dstPlane, const uint8_t* refPlane, uint8_t* scratch, int32_t x, int32_t y,
                    int32_t mvx, int32_t mvy, int32_t stride, uint32_t rounding) {
  Predict<16, true>(dstPlane, refPlane, scratch, x, y, mvx, mvy, stride, rounding);
}
void QpelMcPut8x8(uint8_t* dstPlane, const uint8_t* refPlane, uint8_t* scratch, int32_t x, int32_t y,
                  int32_t mvx, int32_t mvy, int32_t stride, uint32_t rounding) {
  Predict<8, false>(dstPlane, refPlane, scratch, x, y, mvx, mvy, stride, rounding);
}
void QpelMcAvg8x8(uint8_t* dstPlane, const uint8_t* refPlane, uint8_t* scratch, int32_t x, int32_t y,
                  int32_t mvx, int32_t mvy, int32_t stride, uint32_t rounding) {
  Predict<8, true>(dstPlane, refPlane, scratch, x, y, mvx, mvy, stride, rounding);
}

}  // namespace mpeg4
