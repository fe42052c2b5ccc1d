// Plain half-sample prediction: one kernel per case and block shape.
#include "codecs/mpeg4/Mpeg4HalfPel.h"

#include <cstddef>

#include "codecs/mpeg4/Mpeg4Dsp.h"

namespace mpeg4 {
namespace {

// The values must match CaseOf(): bit 1 is the horizontal half flag and bit 0 the vertical one. A
// vector of (3, -2) gives (1 << 1) | 0 = 2, kHorizontal.
enum Case { kCopy = 0, kVertical = 1, kHorizontal = 2, kBoth = 3 };

// The case number from the half-sample flags: (hx << 1) | hy.
inline int CaseOf(int32_t mvx, int32_t mvy) { return ((mvx & 1) << 1) | (mvy & 1); }

// Applies the whole-sample part of the vector; CaseOf() supplies the half part. A vertical
// component of -3 moves up two rows and then interpolates half a row down, which is -1.5. The row
// number is widened before the multiplication, so the product with the stride is formed in pointer
// width.
inline const uint8_t* SourceOf(const uint8_t* ref, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                               int32_t stride) {
  // >> on a negative vector floors, so -3 gives -2 with the half flag set.
  return ref + static_cast<ptrdiff_t>(y + (mvy >> 1)) * stride + x + (mvx >> 1);
}

inline uint8_t* DestOf(uint8_t* plane, int32_t x, int32_t y, int32_t stride) {
  return plane + static_cast<ptrdiff_t>(y) * stride + x;
}

// Rows are a template parameter because field prediction also needs blocks of four rows; the width
// is eight throughout.
template <int kRows>
void PutCopy(uint8_t* d, const uint8_t* s, ptrdiff_t stride) {
  for (int r = 0; r < kRows; ++r, d += stride, s += stride)
    for (int c = 0; c < 8; ++c) d[c] = s[c];
}

// `tap` is the distance to the second sample: 1 for the right neighbour, `stride` for the one
// below. The reference must therefore be readable one column or one row beyond the block. The
// largest sum, 255 + 255 + 1, shifts down to 255, so no clipping is needed.
template <int kRows>
void PutTwoTap(uint8_t* d, const uint8_t* s, ptrdiff_t stride, ptrdiff_t tap, int32_t rnd) {
  for (int r = 0; r < kRows; ++r, d += stride, s += stride)
    for (int c = 0; c < 8; ++c) d[c] = static_cast<uint8_t>((s[c] + s[c + tap] + rnd) >> 1);
}

// Reads one extra column and one extra row of the reference. With samples 1, 2, 2, 1 the sum is 6:
// `rnd` 2 gives 8 >> 2 = 2, `rnd` 1 gives 7 >> 2 = 1.
template <int kRows>
void PutFourTap(uint8_t* d, const uint8_t* s, ptrdiff_t stride, int32_t rnd) {
  for (int r = 0; r < kRows; ++r, d += stride, s += stride)
    for (int c = 0; c < 8; ++c)
      d[c] = static_cast<uint8_t>((s[c] + s[c + 1] + s[c + stride] + s[c + stride + 1] + rnd) >> 2);
}

// Nothing is interpolated in this case, so the rounding control acts on the average with the
// destination instead.
void AvgCopy(uint8_t* d, const uint8_t* s, ptrdiff_t stride, int32_t rnd) {
  for (int r = 0; r < 8; ++r, d += stride, s += stride)
    for (int c = 0; c < 8; ++c) d[c] = static_cast<uint8_t>((d[c] + s[c] + rnd) >> 1);
}

// Two roundings take place: the interpolation follows `rnd`, while the average with the
// destination rounds up regardless. With d = 11 and samples 3 and 4, `rnd` 0 gives 3 and then (11
// + 3 + 1) >> 1 = 7; `rnd` 1 gives 4 and then 8.
void AvgTwoTap(uint8_t* d, const uint8_t* s, ptrdiff_t stride, ptrdiff_t tap, int32_t rnd) {
  for (int r = 0; r < 8; ++r, d += stride, s += stride)
    for (int c = 0; c < 8; ++c) d[c] = static_cast<uint8_t>((d[c] + ((s[c] + s[c + tap] + rnd) >> 1) + 1) >> 1);
}

void AvgFourTap(uint8_t* d, const uint8_t* s, ptrdiff_t stride, int32_t rnd) {
  for (int r = 0; r < 8; ++r, d += stride, s += stride)
    for (int c = 0; c < 8; ++c) {
      // The prediction is brought back to sample range before it meets the destination; merging
      // both shifts into one would change the rounding.
      const int p = (s[c] + s[c + 1] + s[c + stride] + s[c + stride + 1] + rnd) >> 2;
      d[c] = static_cast<uint8_t>((d[c] + p + 1) >> 1);
    }
}

template <int kRows>
void PutCase(uint8_t* d, const uint8_t* s, ptrdiff_t stride, int kase, uint32_t rounding) {
  // Only bit 0 of `rounding` counts. A set bit lowers the added constant by one: 1 becomes 0 for
  // two samples, 2 becomes 1 for four.
  const int32_t r = static_cast<int32_t>(rounding & 1);
  switch (kase) {
    case kCopy: PutCopy<kRows>(d, s, stride); break;
    case kVertical: PutTwoTap<kRows>(d, s, stride, stride, 1 - r); break;
    case kHorizontal: PutTwoTap<kRows>(d, s, stride, 1, 1 - r); break;
    default: PutFourTap<kRows>(d, s, stride, 2 - r); break;
  }
}

void AvgCase(uint8_t* d, const uint8_t* s, ptrdiff_t stride, int kase, uint32_t rounding) {
  const int32_t r = static_cast<int32_t>(rounding & 1);
  switch (kase) {
    case kCopy: AvgCopy(d, s, stride, 1 - r); break;
    case kVertical: AvgTwoTap(d, s, stride, stride, 1 - r); break;
    case kHorizontal: AvgTwoTap(d, s, stride, 1, 1 - r); break;
    default: AvgFourTap(d, s, stride, 2 - r); break;
  }
}

}  // namespace

void Copy8x8_C(uint8_t* dst, const uint8_t* src, int32_t stride) { PutCopy<8>(dst, src, stride); }

void Average8x8_C(uint8_t* dst, const uint8_t* src, int32_t stride, uint32_t rounding) {
  AvgCopy(dst, src, stride, 1 - static_cast<int32_t>(rounding & 1));
}

void McPut8x8_C(uint8_t* dstPlane, const uint8_t* refPlane, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                int32_t stride, uint32_t rounding) {
  PutCase<8>(DestOf(dstPlane, x, y, stride), SourceOf(refPlane, x, y, mvx, mvy, stride), stride,
             CaseOf(mvx, mvy), rounding);
}

void McAvg8x8_C(uint8_t* dstPlane, const uint8_t* refPlane, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                int32_t stride, uint32_t rounding) {
  AvgCase(DestOf(dstPlane, x, y, stride), SourceOf(refPlane, x, y, mvx, mvy, stride), stride, CaseOf(mvx, mvy),
          rounding);
}

// The plain 16x16 forms run the installed 8x8 routine on the four quadrants.
void McPut16x16_C(uint8_t* dstPlane, const uint8_t* refPlane, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                  int32_t stride, uint32_t rounding) {
  // Loaded once, so the four quadrants use the same routine even if the table is refilled
  // meanwhile. The 8x8 slot must already be filled.
  const McFn put = Slot(g_mpeg4Dsp.McPut8x8);
  put(dstPlane, refPlane, x, y, mvx, mvy, stride, rounding);
  // Every quadrant gets the same vector and reads its extra column or row straight from the
  // reference plane, so the result equals one 16x16 prediction.
  put(dstPlane, refPlane, x + 8, y, mvx, mvy, stride, rounding);
  put(dstPlane, refPlane, x, y + 8, mvx, mvy, stride, rounding);
  put(dstPlane, refPlane, x + 8, y + 8, mvx, mvy, stride, rounding);
}

void McAvg16x16_C(uint8_t* dstPlane, const uint8_t* refPlane, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                  int32_t stride, uint32_t rounding) {
  const McFn avg = Slot(g_mpeg4Dsp.McAvg8x8);
  avg(dstPlane, refPlane, x, y, mvx, mvy, stride, rounding);
  avg(dstPlane, refPlane, x + 8, y, mvx, mvy, stride, rounding);
  avg(dstPlane, refPlane, x, y + 8, mvx, mvy, stride, rounding);
  avg(dstPlane, refPlane, x + 8, y + 8, mvx, mvy, stride, rounding);
}

void FieldMcPut8x8(const uint8_t* src, uint8_t* dst, int32_t, int32_t, int32_t mvx, int32_t mvy, int32_t stride,
                   uint32_t rounding) {
  // PutCase takes the destination first, so the pointers change places here. Both are used as they
  // come, without adding the whole-sample part of the vector.
  PutCase<8>(dst, src, stride, CaseOf(mvx, mvy), rounding);
}

void FieldMcPut8x4(const uint8_t* src, uint8_t* dst, int32_t, int32_t, int32_t mvx, int32_t mvy, int32_t stride,
                   uint32_t rounding) {
  // Four rows are written; the vertical and two-way cases still read a fifth row of the field.
  PutCase<4>(dst, src, stride, CaseOf(mvx, mvy), rounding);
}

}  // namespace mpeg4
