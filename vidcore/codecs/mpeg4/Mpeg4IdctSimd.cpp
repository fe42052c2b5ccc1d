// Table-driven inverse DCT of the packed members. Row pass: per-row
// coefficient sets applied as pairwise multiply-adds into 32-bit sums, then
// >> 11 and packed with signed saturation. Column pass: all eight columns at
// once in 16-bit lanes with high-half multiplies and saturating sums.
#include <cstddef>
#include <cstring>

#include "codecs/mpeg4/Mpeg4Idct.h"
#include "codecs/mpeg4/Mpeg4Lanes.h"

namespace mpeg4 {
namespace {

// A..G of each row, by row.
struct RowSet {
  // In kSet04, a is 2^14 and the rest are 16384 * sqrt(2) * cos(k * pi / 16): b and c (k = 2, 6)
  // weigh even inputs, d, e, g, f (k = 1, 3, 5, 7) odd ones. All stay below 32768, so their
  // negations fit 16 bits too.
  int16_t a, b, c, d, e, f, g;
};
constexpr RowSet kSet04 = {16384, 21407, 8867, 22725, 19266, 4520, 12873};
// kSet04 times sqrt(2) * cos(pi / 16), so 16384 becomes 22725. Columns relies on this per-row
// scaling; the sets and its multipliers must change together.
constexpr RowSet kSet17 = {22725, 29692, 12299, 31521, 26722, 6270, 17855};
constexpr RowSet kSet26 = {21407, 27969, 11585, 29692, 25172, 5906, 16819};
constexpr RowSet kSet35 = {19266, 25172, 10426, 26722, 22654, 5315, 15137};
constexpr const RowSet* kRowSets[8] = {&kSet04, &kSet17, &kSet26, &kSet35, &kSet04, &kSet35, &kSet26, &kSet17};
// The row-0 rounder adds 32 to every output, the rounding of the final >> 6.
constexpr int32_t kRounders[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};

inline int16_t Sat16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// Products of 16-bit values fit 32 bits; sums wrap as packed 32-bit adds do.
inline uint32_t P(int32_t coef, int16_t x) { return static_cast<uint32_t>(coef * x); }

// Forms all eight sums before writing, so the row can be overwritten in place. With x[0] = 8 alone
// in row 0, each sum is 16384 * 8 + 65536 = 196608, and >> 11 gives 96; the column pass then turns
// 96 into 1.
void RowPortable(int16_t* x, int row) {
  const RowSet& k = *kRowSets[row];
  const uint32_t r = static_cast<uint32_t>(kRounders[row]);
  const int32_t A = k.a, B = k.b, C = k.c, D = k.d, E = k.e, F = k.f, G = k.g;
  uint32_t even[4], odd[4];
  even[0] = P(A, x[0]) + P(B, x[2]) + P(A, x[4]) + P(C, x[6]) + r;
  even[1] = P(A, x[0]) + P(C, x[2]) - P(A, x[4]) - P(B, x[6]) + r;
  even[2] = P(A, x[0]) - P(C, x[2]) - P(A, x[4]) + P(B, x[6]) + r;
  even[3] = P(A, x[0]) - P(B, x[2]) + P(A, x[4]) - P(C, x[6]) + r;
  // The odd half carries no rounder: it is added for one output and subtracted for its mirror, so
  // a bias here would not round both the same way.
  odd[0] = P(D, x[1]) + P(E, x[3]) + P(G, x[5]) + P(F, x[7]);
  odd[1] = P(E, x[1]) - P(F, x[3]) - P(D, x[5]) - P(G, x[7]);
  odd[2] = P(G, x[1]) - P(D, x[3]) + P(F, x[5]) + P(E, x[7]);
  odd[3] = P(F, x[1]) - P(G, x[3]) + P(E, x[5]) - P(D, x[7]);
  for (int i = 0; i < 4; ++i) {
    // The cast back to signed must come before the shift, or negative sums would shift in zeros.
    x[i] = Sat16(static_cast<int32_t>(even[i] + odd[i]) >> 11);
    x[7 - i] = Sat16(static_cast<int32_t>(even[i] - odd[i]) >> 11);
  }
}

// Runs one 8-point transform per lane, with lane type L choosing portable or SSE2 code. The input
// must come from the row pass, whose coefficient sets already hold the cosine factors that the
// tangent multiplies here leave out.
template <class L>
void Columns(int16_t* block) {
  L X[8];
  for (int i = 0; i < 8; ++i) X[i] = L::Load(block + 8 * i);
  // MulHi divides by 65536, so these are tan(pi/16) and tan(pi/8) as 16-bit fractions. tan(3pi/16)
  // would be 43790, too big for a signed lane, so t3m holds 43790 - 65536.
  const L t1 = L::Splat(13036), t2 = L::Splat(27146), t3m = L::Splat(-21746), k4 = L::Splat(23170);

  const L p03 = AddSat(X[0], X[4]);
  const L p12 = SubSat(X[0], X[4]);
  const L t6 = SubSat(MulHi(X[2], t2), X[6]);
  const L t7 = AddSat(MulHi(X[6], t2), X[2]);
  const L a0 = AddSat(p03, t7), a3 = SubSat(p03, t7), a1 = AddSat(p12, t6), a2 = SubSat(p12, t6);

  const L u = SubSat(MulHi(X[1], t1), X[7]);
  const L v = AddSat(MulHi(X[7], t1), X[1]);
  // Adding X[3] back after the multiply by t3m makes up for the 65536 taken off the constant: the
  // pair amounts to X[3] * 43790 / 65536.
  const L p = SubSat(AddSat(MulHi(X[3], t3m), X[3]), X[5]);
  const L q = AddSat(AddSat(MulHi(X[5], t3m), X[5]), X[3]);

  const L b0 = AddSat(v, q), b3 = SubSat(u, p);
  const L s = SubSat(v, q), t = AddSat(u, p);
  // 23170 / 65536 is half of cos(pi/4), so the products are doubled below. The doubling follows
  // the truncation: 100 gives 35, then 70.
  const L m = MulHi(AddSat(s, t), k4);
  const L n = MulHi(SubSat(s, t), k4);
  const L b1 = AddSat(m, m), b2 = AddSat(n, n);

  // Sums saturate before the shift, so outputs lie in -512..511. Rows r and 7 - r take the sum and
  // difference of the same pair.
  ShiftRightArith<6>(AddSat(a0, b0)).Store(block + 0);
  ShiftRightArith<6>(AddSat(a1, b1)).Store(block + 8);
  ShiftRightArith<6>(AddSat(a2, b2)).Store(block + 16);
  ShiftRightArith<6>(AddSat(a3, b3)).Store(block + 24);
  ShiftRightArith<6>(SubSat(a3, b3)).Store(block + 32);
  ShiftRightArith<6>(SubSat(a2, b2)).Store(block + 40);
  ShiftRightArith<6>(SubSat(a1, b1)).Store(block + 48);
  ShiftRightArith<6>(SubSat(a0, b0)).Store(block + 56);
}

#if defined(__SSE2__)
// Multiply-add coefficients of one row set, in the pair order (x0, x2),
// (x4, x6), (x1, x3), (x5, x7).
struct RowCoefs {
  // Each register holds four coefficient pairs; pair i contributes to even[i] or odd[i] of
  // RowPortable.
  __m128i c02, c46, c13, c57;
};

// The signs repeat the sums of RowPortable, so a change in one must be made in the other to keep
// both forms equal.
RowCoefs MakeCoefs(const RowSet& k) {
  RowCoefs r;
  r.c02 = _mm_setr_epi16(k.a, k.b, k.a, k.c, k.a, static_cast<int16_t>(-k.c), k.a, static_cast<int16_t>(-k.b));
  r.c46 = _mm_setr_epi16(k.a, k.c, static_cast<int16_t>(-k.a), static_cast<int16_t>(-k.b),
                         static_cast<int16_t>(-k.a), k.b, k.a, static_cast<int16_t>(-k.c));
  r.c13 = _mm_setr_epi16(k.d, k.e, k.e, static_cast<int16_t>(-k.f), k.g, static_cast<int16_t>(-k.d), k.f,
                         static_cast<int16_t>(-k.g));
  r.c57 = _mm_setr_epi16(k.g, k.f, static_cast<int16_t>(-k.d), static_cast<int16_t>(-k.g), k.f, k.e, k.e,
                         static_cast<int16_t>(-k.d));
  return r;
}

// Computes four even and four odd sums at once, then the mirrored outputs. Loads and stores are
// unaligned, so x needs no 16-byte alignment.
void RowSse2(int16_t* x, const RowCoefs& k, int32_t rounder) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
  // (x0, x2), (x1, x3), (x4, x6), (x5, x7) as 32-bit units.
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
  // Copies one input pair into all four 32-bit units, so a single multiply-add applies four
  // different coefficient pairs to it.
  const __m128i e02 = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0));
  const __m128i o13 = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128i e46 = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2));
  const __m128i o57 = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
  const __m128i even = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(e02, k.c02), _mm_madd_epi16(e46, k.c46)),
                                     _mm_set1_epi32(rounder));
  const __m128i odd = _mm_add_epi32(_mm_madd_epi16(o13, k.c13), _mm_madd_epi16(o57, k.c57));
  const __m128i lo = _mm_srai_epi32(_mm_add_epi32(even, odd), 11);
  // Unit i holds output 7 - i here, hence the reversal that follows.
  __m128i hi = _mm_srai_epi32(_mm_sub_epi32(even, odd), 11);
  hi = _mm_shuffle_epi32(hi, _MM_SHUFFLE(0, 1, 2, 3));  // outputs 4..7 in order
  // The pack saturates to 16 bits, as Sat16 does in the portable row.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(x), _mm_packs_epi32(lo, hi));
}
#endif

template <class L>
void PutBlocks(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count,
               void (*transform)(int16_t*)) {
  for (int32_t i = 0; i < count; ++i, blocks += 64) {
    transform(blocks);
    // StoreU8 clips to 0..255 and writes eight bytes per row, whatever the stride.
    for (int r = 0; r < 8; ++r) L::Load(blocks + 8 * r).StoreU8(dst[i] + static_cast<ptrdiff_t>(r) * strides[i]);
    // Cleared after the samples are stored; coefficient decoding writes just the nonzero positions
    // and relies on a zero block.
    std::memset(blocks, 0, 64 * sizeof(int16_t));
  }
}

template <class L>
void AddBlocks(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count,
               void (*transform)(int16_t*)) {
  for (int32_t i = 0; i < count; ++i, blocks += 64) {
    transform(blocks);
    for (int r = 0; r < 8; ++r) {
      uint8_t* d = dst[i] + static_cast<ptrdiff_t>(r) * strides[i];
      // A residual in -512..511 plus a sample in 0..255 stays within 16 bits, so the real limit is
      // the clip in StoreU8: 250 + 20 is stored as 255.
      AddSat(L::LoadU8(d), L::Load(blocks + 8 * r)).StoreU8(d);
    }
    std::memset(blocks, 0, 64 * sizeof(int16_t));
  }
}

}  // namespace

void IdctSimd8x8(int16_t* block) {
  // The row index matters: it picks the coefficient set and rounder, so rows cannot be swapped or
  // skipped even when they are zero in row 0 or carry a rounder.
  for (int r = 0; r < 8; ++r) RowPortable(block + 8 * r, r);
  Columns<LanesPortable>(block);
}

void IdctSimd8x8_Sse2(int16_t* block) {
#if defined(__SSE2__)
  // Built on the first call and shared afterwards; C++ makes this initialisation happen once even
  // with several threads.
  static const RowCoefs kCoefs[4] = {MakeCoefs(kSet04), MakeCoefs(kSet17), MakeCoefs(kSet26), MakeCoefs(kSet35)};
  // Must name the same sets as kRowSets: rows r and 8 - r share one, so row 5 uses index 3,
  // kSet35.
  static constexpr int kCoefOfRow[8] = {0, 1, 2, 3, 0, 3, 2, 1};
  for (int r = 0; r < 8; ++r) RowSse2(block + 8 * r, kCoefs[kCoefOfRow[r]], kRounders[r]);
  Columns<LanesSse2>(block);
#else
  IdctSimd8x8(block);
#endif
}

void IdctPutBlocks_Mmx(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count) {
  PutBlocks<LanesPortable>(blocks, dst, strides, count, IdctSimd8x8);
}
void IdctAddBlocks_Mmx(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count) {
  AddBlocks<LanesPortable>(blocks, dst, strides, count, IdctSimd8x8);
}
// In a build without SSE2, LanesSse2 is the portable type and the transform falls back to
// IdctSimd8x8, so this slot still works.
void IdctPutBlocks_Sse2(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count) {
  PutBlocks<LanesSse2>(blocks, dst, strides, count, IdctSimd8x8_Sse2);
}
void IdctAddBlocks_Sse2(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count) {
  AddBlocks<LanesSse2>(blocks, dst, strides, count, IdctSimd8x8_Sse2);
}

}  // namespace mpeg4
