// Intra inverse quantisation. Every member forms the products without
// overflow before limiting them to [-2048, 2047].
#include "codecs/mpeg4/Mpeg4Dequant.h"

#include <cstdlib>

#include "codecs/mpeg4/Mpeg4Lanes.h"

namespace mpeg4 {
namespace {

inline int16_t Limit(int64_t v) { return static_cast<int16_t>(v < -2048 ? -2048 : (v > 2047 ? 2047 : v)); }

// The quantiser is 1..31 in every stream; anything else is held to that range
// so that no member can overflow and all members agree.
inline int32_t ValidQp(uint32_t qp) { return qp < 1 ? 1 : (qp > 31 ? 31 : static_cast<int32_t>(qp)); }

inline void DequantDc(int16_t* block, int32_t scaler) {
  block[0] = Limit(static_cast<int64_t>(block[0]) * scaler);
}

// The packed form: |QF| beyond 1024 reaches the limit for every quantiser, so
// it is held at 1024 and the 16-bit products stay exact; the doubling and the
// odd term saturate far above the limit.
template <class L>
void H263Packed(int16_t* blocks, uint32_t qp, const int32_t* dcScalers) {
  const int32_t q = ValidQp(qp);
  const L vq = L::Splat(q), odd = L::Splat((q & 1) ? q : q - 1);
  const L lim = L::Splat(2047), negLim = L::Splat(-2047), cap = L::Splat(1024), mag = L::Splat(2048);
  const L zero = L::Zero();
  for (int b = 0; b < 6; ++b) {
    int16_t* blk = blocks + 64 * b;
    const int16_t dc = blk[0];
    for (int i = 0; i < 64; i += 8) {
      const L qf = L::Load(blk + i);
      const L a = Min(Abs(Max(Min(qf, lim), negLim)), cap);
      L f = MulLo(a, vq);
      f = AddSat(AddSat(f, f), odd);
      f = Min(f, mag);
      const L neg = Greater(zero, qf);
      L r = Select(neg, Sub(zero, f), Min(f, lim));
      r = AndNot(Equal(qf, zero), r);
      r.Store(blk + i);
    }
    blk[0] = dc;
    DequantDc(blk, dcScalers[b < 4 ? 0 : 1]);
  }
}

}  // namespace

void DequantIntraH263_C(int16_t* blocks, uint32_t qp, const int32_t* dcScalers, const int16_t*) {
  const int32_t q = ValidQp(qp);
  const int32_t odd = (q & 1) ? q : q - 1;
  for (int b = 0; b < 6; ++b) {
    int16_t* blk = blocks + 64 * b;
    DequantDc(blk, dcScalers[b < 4 ? 0 : 1]);
    for (int k = 1; k < 64; ++k) {
      const int32_t level = blk[k];
      if (level == 0) continue;
      const int64_t m = 2 * static_cast<int64_t>(q) * std::abs(level) + odd;
      blk[k] = Limit(level < 0 ? -m : m);
    }
  }
}

void DequantIntraH263_Mmx(int16_t* blocks, uint32_t qp, const int32_t* dcScalers, const int16_t*) {
  H263Packed<LanesPortable>(blocks, qp, dcScalers);
}

void DequantIntraH263_Sse2(int16_t* blocks, uint32_t qp, const int32_t* dcScalers, const int16_t*) {
  H263Packed<LanesSse2>(blocks, qp, dcScalers);
}

void DequantIntraMpeg_C(int16_t* blocks, uint32_t qp, const int32_t* dcScalers, const int16_t* matrices) {
  const int64_t q = qp;
  for (int b = 0; b < 6; ++b) {
    int16_t* blk = blocks + 64 * b;
    DequantDc(blk, dcScalers[b < 4 ? 0 : 1]);
    for (int k = 1; k < 64; ++k) {
      const int32_t level = blk[k];
      if (level == 0) continue;
      const int64_t m = (static_cast<int64_t>(std::abs(level)) * matrices[k] * q) >> 3;
      blk[k] = Limit(level < 0 ? -m : m);
    }
  }
}

}  // namespace mpeg4
