// Packed deblocking: eight lines in 16-bit lanes, every branch computed for
// every line and the results chosen per lane with masks.
#include <cstddef>

#include "codecs/mpeg4/Mpeg4Deblock.h"
#include "codecs/mpeg4/Mpeg4Lanes.h"

namespace mpeg4 {
namespace {

template <class L>
L Times2(const L& a) {
  return Add(a, a);
}
template <class L>
L Times5(const L& a) {
  return Add(ShiftLeft<2>(a), a);
}

template <class L>
void FilterLines(L* s, int32_t qp, int32_t smoothing) {
  // Every decision treats a QP above 256 as 256 and one below -3 as -3, so
  // holding it there keeps the lanes' sums in 16 bits without changing a result.
  qp = qp < -3 ? -3 : (qp > 256 ? 256 : qp);
  const L zero = L::Zero(), vqp = L::Splat(qp);

  // Flatness count as a lane value: each flat step adds -(-1).
  L eq = zero;
  for (int i = 0; i < 8; ++i) eq = Sub(eq, Greater(L::Splat(2), Abs(Sub(s[i], s[i + 1]))));
  const L dcMode = Greater(eq, L::Splat(5));

  L out[10];
  for (int i = 0; i < 10; ++i) out[i] = s[i];

  if (smoothing) {
    const L t = L::Splat(qp + 2);
    L e[11];
    e[0] = e[10] = zero;
    for (int i = 1; i <= 9; ++i) e[i] = Greater(Abs(Sub(s[i], s[i - 1])), t);
    L c[10];
    c[0] = zero;
    for (int k = 1; k <= 9; ++k) c[k] = Or(c[k - 1], e[k]);
    for (int i = 1; i <= 8; ++i) {
      const L two = ShiftRightArith<1>(Add(s[i - 1], s[i]));
      const L three = ShiftRightArith<2>(Add(Add(s[i - 1], Times2(s[i])), s[i + 1]));
      out[i] = Select(c[i + 1], s[i], Select(e[i + 2], two, three));
    }
  } else {
    const L step = Sub(s[4], s[5]);
    const L gate = Greater(vqp, Abs(step));
    const L a0 = Add(Sub(Times2(s[3]), Times5(s[4])), Sub(Times5(s[5]), Times2(s[6])));
    const L a1 = Add(Sub(Times2(s[1]), Times5(s[2])), Sub(Times5(s[3]), Times2(s[4])));
    const L a2 = Add(Sub(Times2(s[5]), Times5(s[6])), Sub(Times5(s[7]), Times2(s[8])));
    const L m = Min(Min(Abs(a0), Abs(a1)), Abs(a2));
    const L gm = Select(Greater(a0, zero), m, Sub(zero, m));
    L d = ShiftRightArith<6>(Add(Times5(Sub(gm, a0)), L::Splat(32)));
    // (s4 - s5) / 2 truncated toward zero.
    const L h = ShiftRightArith<1>(Add(step, ShiftRightLogical<15>(step)));
    d = Select(Greater(h, zero), Min(Max(d, zero), h), Max(Min(d, zero), h));
    d = And(gate, d);
    out[4] = Sub(s[4], d);
    out[5] = Add(s[5], d);
  }

  // DC offset mode.
  L hi = s[1], lo = s[1];
  for (int i = 2; i <= 8; ++i) {
    hi = Max(hi, s[i]);
    lo = Min(lo, s[i]);
  }
  const L apply = And(dcMode, Greater(Times2(vqp), Sub(hi, lo)));
  const L p0 = Select(Greater(vqp, Abs(Sub(s[1], s[0]))), s[0], s[1]);
  const L p9 = Select(Greater(vqp, Abs(Sub(s[8], s[9]))), s[9], s[8]);
  L p[17];
  for (int j = -3; j <= 12; ++j) p[4 + j] = j < 1 ? p0 : (j > 8 ? p9 : s[j]);
  for (int n = 1; n <= 8; ++n) {
    const L* q = p + 4 + n;
    L sum = Add(Add(q[-4], q[-3]), Add(q[3], q[4]));
    sum = Add(sum, Times2(Add(Add(q[-2], q[-1]), Add(q[1], q[2]))));
    sum = Add(sum, ShiftLeft<2>(q[0]));
    const L dc = ShiftRightArith<4>(Add(sum, L::Splat(8)));
    out[n] = Select(dcMode, Select(apply, dc, s[n]), out[n]);
  }
  for (int i = 1; i <= 8; ++i) s[i] = out[i];
}

}  // namespace

void DeblockHorEdge_Sse2(uint8_t* pixels, int32_t stride, int32_t qp, int32_t smoothing) {
  LanesSse2 s[10];
  uint8_t* top = pixels - 5 * static_cast<ptrdiff_t>(stride);
  for (int i = 0; i < 10; ++i) s[i] = LanesSse2::LoadU8(top + i * static_cast<ptrdiff_t>(stride));
  FilterLines(s, qp, smoothing);
  for (int i = 1; i <= 8; ++i) s[i].StoreU8(top + i * static_cast<ptrdiff_t>(stride));
}

void DeblockVerEdge_Sse2(uint8_t* pixels, int32_t stride, int32_t qp, int32_t smoothing) {
  // Rows turned into lanes: lane r of s[i] is sample i of row r.
  int16_t cols[10][8];
  uint8_t* left = pixels - 5;
  for (int r = 0; r < 8; ++r)
    for (int i = 0; i < 10; ++i) cols[i][r] = left[r * static_cast<ptrdiff_t>(stride) + i];
  LanesSse2 s[10];
  for (int i = 0; i < 10; ++i) s[i] = LanesSse2::Load(cols[i]);
  FilterLines(s, qp, smoothing);
  for (int i = 1; i <= 8; ++i) s[i].Store(cols[i]);
  for (int r = 0; r < 8; ++r)
    for (int i = 1; i <= 8; ++i) left[r * static_cast<ptrdiff_t>(stride) + i] = static_cast<uint8_t>(cols[i][r]);
}

}  // namespace mpeg4
