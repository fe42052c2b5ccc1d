// The twelve quarter-sample passes. Each line of N + 1 input samples is
// mirrored three samples past both ends before filtering, so nothing outside
// the (N + 1)-sample window is read.
#include "codecs/mpeg4/Mpeg4Qpel.h"

#include <cstddef>

namespace mpeg4 {
namespace {

enum class Pos { kHalf, kNear, kFar };  // Half; Left or Up; Right or Down

template <int N, bool kVertical, Pos kPos, bool kAverage>
void Pass(uint8_t* dst, const uint8_t* src, int32_t count, int32_t stride, int32_t rounding) {
  const ptrdiff_t along = kVertical ? stride : 1;  // between samples of a line
  const ptrdiff_t across = kVertical ? 1 : stride;  // between lines
  const int32_t r = rounding & 1;
  for (int32_t line = 0; line < count; ++line, src += across, dst += across) {
    int32_t x[N + 7];  // x[3 + k] holds input sample k
#pragma GCC unroll 17
    for (int k = 0; k <= N; ++k) x[3 + k] = src[k * along];
    for (int j = 0; j < 3; ++j) {
      x[3 - 1 - j] = x[3 + j];
      x[3 + N + 1 + j] = x[3 + N - j];
    }
#pragma GCC unroll 16
    for (int k = 0; k < N; ++k) {
      const int32_t* c = x + 3 + k;
      const int32_t s = -c[-3] + 3 * c[-2] - 6 * c[-1] + 20 * c[0] + 20 * c[1] - 6 * c[2] + 3 * c[3] - c[4];
      const int32_t t = s + 16 - r;
      int32_t v = t < 0 ? 0 : (t > 8160 ? 255 : t >> 5);
      if (kPos == Pos::kNear) v = (v + c[0] + 1 - r) >> 1;
      if (kPos == Pos::kFar) v = (v + c[1] + 1 - r) >> 1;
      uint8_t& out = dst[k * along];
      out = static_cast<uint8_t>(kAverage ? (out + v + 1) >> 1 : v);
    }
  }
}

}  // namespace

#define MPEG4_QPEL_TABLE(avg)                                                                  \
  {                                                                                            \
    Pass<16, false, Pos::kHalf, avg>, Pass<16, false, Pos::kNear, avg>,                        \
        Pass<16, false, Pos::kFar, avg>, Pass<16, true, Pos::kHalf, avg>,                      \
        Pass<16, true, Pos::kNear, avg>, Pass<16, true, Pos::kFar, avg>,                       \
        Pass<8, false, Pos::kHalf, avg>, Pass<8, false, Pos::kNear, avg>,                      \
        Pass<8, false, Pos::kFar, avg>, Pass<8, true, Pos::kHalf, avg>,                        \
        Pass<8, true, Pos::kNear, avg>, Pass<8, true, Pos::kFar, avg>,                         \
  }

const QpelPassFn QpelPutTable[kQpelSlotCount] = MPEG4_QPEL_TABLE(false);
const QpelPassFn QpelAvgTable[kQpelSlotCount] = MPEG4_QPEL_TABLE(true);

#undef MPEG4_QPEL_TABLE

}  // namespace mpeg4
