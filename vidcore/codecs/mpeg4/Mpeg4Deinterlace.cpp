// Field line interpolation: each rebuilt line is
// clip((8 (p0 + p1) + 10 q0 - 5 (q-1 + q+1)) >> 4), p0 and p1 the kept lines
// above and below, q the other field's lines around the same position.
#include "codecs/mpeg4/Mpeg4Deinterlace.h"

#include <cstddef>
#include <cstring>

#include "codecs/mpeg4/Mpeg4Lanes.h"

namespace mpeg4 {
namespace {

// The weights 8 + 8 + 10 - 5 - 5 add up to 16, so a flat area keeps its value: all inputs 100 give
// 1600 >> 4 = 100. The negative taps can overshoot, hence the clamp.
inline uint8_t Interpolate(int32_t p0, int32_t p1, int32_t qm, int32_t q0, int32_t qp) {
  const int32_t v = (8 * (p0 + p1) + 10 * q0 - 5 * (qm + qp)) >> 4;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Row policy for Weave: p needs the line below it, and q needs lines both above and below.
struct ScalarRow {
  static void Compute(uint8_t* out, const uint8_t* p, const uint8_t* q, ptrdiff_t ss, int32_t width) {
    for (int32_t i = 0; i < width; ++i) out[i] = Interpolate(p[i], p[i + ss], q[i - ss], q[i], q[i + ss]);
  }
};

// Sums stay within -2550..6630, so 16-bit lanes hold them exactly.
template <class L>
struct PackedRow {
  // The lanes can hold -160 to 414 after the shift, so the store has to narrow with saturation to
  // match the scalar row.
  static void Compute(uint8_t* out, const uint8_t* p, const uint8_t* q, ptrdiff_t ss, int32_t width) {
    const L ten = L::Splat(10), five = L::Splat(5);
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) {
      const L pp = ShiftLeft<3>(Add(L::LoadU8(p + i), L::LoadU8(p + i + ss)));
      const L qq = MulLo(Add(L::LoadU8(q + i - ss), L::LoadU8(q + i + ss)), five);
      ShiftRightArith<4>(Sub(Add(pp, MulLo(L::LoadU8(q + i), ten)), qq)).StoreU8(out + i);
    }
    // Finishes the columns left over: width 20 takes 16 packed and 4 here.
    ScalarRow::Compute(out + i, p + i, q + i, ss, width - i);
  }
};

// The row type changes only the arithmetic; line order and edge handling are shared by the three
// entry points.
template <class Row>
void Weave(const uint8_t* a, const uint8_t* b, uint8_t* dst, int32_t width, int32_t lines, int32_t srcStride,
           int32_t dstStride, int32_t fieldChoice) {
  if (width <= 0) return;
  const ptrdiff_t ss = srcStride, ds = dstStride;
  const size_t w = static_cast<size_t>(width);
  std::memcpy(dst, a, w);
  std::memcpy(dst + ds, b, w);
  const uint8_t* p = fieldChoice ? b : a + ss;
  const uint8_t* q = fieldChoice ? a + ss : b + ss;
  uint8_t* out = dst + (fieldChoice ? ds : 2 * ds);
  if (lines > 4) {
    // Each pass writes a kept row and a rebuilt one. For 10 lines it runs 3 times, covering rows 2
    // to 7 for choice 0 and 1 to 6 for choice 1.
    for (int32_t n = (lines - 5) / 2 + 1; n > 0; --n) {
      std::memcpy(out, p, w);
      Row::Compute(out + ds, p, q, ss, width);
      p += ss;
      q += ss;
      out += 2 * ds;
    }
  }
  // The closing rows are plain copies, because q has no further line below it to interpolate with.
  // Choice 1 started one row earlier and so needs a third copy.
  std::memcpy(out, p, w);
  std::memcpy(out + ds, q, w);
  if (fieldChoice) std::memcpy(out + 2 * ds, p + ss, w);
}

}  // namespace

void DeinterlaceLines_C(const uint8_t* fieldA, const uint8_t* fieldB, uint8_t* dst, int32_t width, int32_t lines,
                        int32_t srcStride, int32_t dstStride, int32_t fieldChoice) {
  Weave<ScalarRow>(fieldA, fieldB, dst, width, lines, srcStride, dstStride, fieldChoice);
}

void DeinterlaceLines_Mmx(const uint8_t* fieldA, const uint8_t* fieldB, uint8_t* dst, int32_t width,
                          int32_t lines, int32_t srcStride, int32_t dstStride, int32_t fieldChoice) {
  Weave<PackedRow<LanesPortable>>(fieldA, fieldB, dst, width, lines, srcStride, dstStride, fieldChoice);
}

void DeinterlaceLines_Sse2(const uint8_t* fieldA, const uint8_t* fieldB, uint8_t* dst, int32_t width,
                           int32_t lines, int32_t srcStride, int32_t dstStride, int32_t fieldChoice) {
  Weave<PackedRow<LanesSse2>>(fieldA, fieldB, dst, width, lines, srcStride, dstStride, fieldChoice);
}

}  // namespace mpeg4
