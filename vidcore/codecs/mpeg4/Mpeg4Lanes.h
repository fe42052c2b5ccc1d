// Eight signed 16-bit lanes with the packed-integer operations the block
// routines use. `LanesPortable` is plain C++ with exactly the semantics of the
// packed instructions (wrapping add, saturating add, high half of products,
// arithmetic shifts, unsigned-saturating packs); `LanesSse2` is the same on
// SSE2 registers. Routines written once against this interface give equal
// results in both forms.
#pragma once
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mpeg4 {

// The operations are friends found through their argument types, so a template can call AddSat(a,
// b) unqualified for either lane type.
struct LanesPortable {
  int16_t v[8];

  // Keeps the low 16 bits: 40000 becomes -25536.
  static int16_t Wrap(int32_t x) { return static_cast<int16_t>(static_cast<uint16_t>(x)); }
  // Holds the value at the nearest limit instead: 40000 becomes 32767.
  static int16_t Sat(int32_t x) { return static_cast<int16_t>(x < -32768 ? -32768 : (x > 32767 ? 32767 : x)); }

  // The value wraps to 16 bits first, so 65535 fills the lanes with -1.
  static LanesPortable Splat(int32_t x) {
    LanesPortable r;
    for (auto& e : r.v) e = Wrap(x);
    return r;
  }
  static LanesPortable Zero() { return Splat(0); }
  // Eight bytes widened without sign.
  static LanesPortable LoadU8(const uint8_t* p) {
    LanesPortable r;
    for (int i = 0; i < 8; ++i) r.v[i] = p[i];
    return r;
  }
  // Eight lanes clipped to 0..255 and stored as bytes.
  void StoreU8(uint8_t* p) const {
    // Lanes are read as signed, so a negative one becomes 0 rather than 255.
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v[i] < 0 ? 0 : (v[i] > 255 ? 255 : v[i]));
  }
  static LanesPortable Load(const int16_t* p) {
    LanesPortable r;
    // Copying bytes puts no alignment demand on p, matching the unaligned load of the SSE2 form.
    std::memcpy(r.v, p, sizeof r.v);
    return r;
  }
  void Store(int16_t* p) const { std::memcpy(p, v, sizeof v); }

  // Hands each lane pair to op as sign-extended 32-bit values. Sums and products of two lanes
  // cannot overflow there; op decides how the result returns to 16 bits.
  template <class Op>
  static LanesPortable Map(const LanesPortable& a, const LanesPortable& b, Op op) {
    LanesPortable r;
    for (int i = 0; i < 8; ++i) r.v[i] = op(a.v[i], b.v[i]);
    return r;
  }
  friend LanesPortable Add(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) { return Wrap(x + y); });
  }
  friend LanesPortable Sub(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) { return Wrap(x - y); });
  }
  friend LanesPortable AddSat(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) { return Sat(x + y); });
  }
  friend LanesPortable SubSat(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) { return Sat(x - y); });
  }
  // Keeps the low half of the product; together with MulHi it gives the full 32 bits.
  friend LanesPortable MulLo(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) { return Wrap(x * y); });
  }
  // floor(a * b / 65536)
  friend LanesPortable MulHi(const LanesPortable& a, const LanesPortable& b) {
    // The shift rounds down, not toward zero: -1 * 1 gives -1. The column transform depends on
    // this to match the packed instruction.
    return Map(a, b, [](int32_t x, int32_t y) { return Wrap((x * y) >> 16); });
  }
  friend LanesPortable Min(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) { return static_cast<int16_t>(x < y ? x : y); });
  }
  friend LanesPortable Max(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) { return static_cast<int16_t>(x > y ? x : y); });
  }
  // Masks: all ones where a > b (Greater) or a == b (Equal), else zero.
  friend LanesPortable Greater(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) { return static_cast<int16_t>(x > y ? -1 : 0); });
  }
  friend LanesPortable Equal(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) { return static_cast<int16_t>(x == y ? -1 : 0); });
  }
  friend LanesPortable And(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) { return static_cast<int16_t>(x & y); });
  }
  friend LanesPortable Or(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) { return static_cast<int16_t>(x | y); });
  }
  friend LanesPortable Xor(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) { return static_cast<int16_t>(x ^ y); });
  }
  // ~a & b
  friend LanesPortable AndNot(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) { return static_cast<int16_t>(~x & y); });
  }
  // (a + b + 1) >> 1 on unsigned lanes, the packed rounding average.
  friend LanesPortable AvgU(const LanesPortable& a, const LanesPortable& b) {
    return Map(a, b, [](int32_t x, int32_t y) {
      // The casts undo the sign extension made by Map, and the sum is formed in 32 bits so its
      // carry survives. Lanes 65535 and 0 average to 32768, stored as the bit pattern of -32768.
      return static_cast<int16_t>((static_cast<uint16_t>(x) + static_cast<uint16_t>(y) + 1) >> 1);
    });
  }
};

// The count is a template argument, so it is known at compile time for both forms. Negative lanes
// round down: -1 >> 6 stays -1.
template <int n>
inline LanesPortable ShiftRightArith(const LanesPortable& a) {
  LanesPortable r;
  for (int i = 0; i < 8; ++i) r.v[i] = static_cast<int16_t>(a.v[i] >> n);
  return r;
}
template <int n>
inline LanesPortable ShiftRightLogical(const LanesPortable& a) {
  LanesPortable r;
  // Dropping the sign first makes zeros enter from the top: -1 shifted by 8 gives 255.
  for (int i = 0; i < 8; ++i) r.v[i] = static_cast<int16_t>(static_cast<uint16_t>(a.v[i]) >> n);
  return r;
}
template <int n>
inline LanesPortable ShiftLeft(const LanesPortable& a) {
  LanesPortable r;
  // Bits pushed past the top are lost: 16385 shifted by 2 is 65540, which leaves 4.
  for (int i = 0; i < 8; ++i) r.v[i] = LanesPortable::Wrap(static_cast<int32_t>(static_cast<uint16_t>(a.v[i]) << n));
  return r;
}

// Picks mask ? a : b per lane (mask lanes all ones or zero).
template <class L>
inline L Select(const L& mask, const L& a, const L& b) {
  // Works bit by bit, so a lane whose mask is neither all ones nor zero would mix bits of a and b.
  // Masks from Greater and Equal meet the rule.
  return Or(And(mask, a), AndNot(mask, b));
}

template <class L>
inline L Abs(const L& a) {
  // The sign is -1 for negative lanes and 0 otherwise; flipping the bits and subtracting it
  // negates: -5 becomes 4, then 5. Since Sub wraps, -32768 stays -32768.
  const L sign = ShiftRightArith<15>(a);
  return Sub(Xor(a, sign), sign);
}

#if defined(__SSE2__)
// Each operation must give the same lanes as its namesake in LanesPortable, limits and rounding
// included, because the templates are written for both.
struct LanesSse2 {
  __m128i v;

  static LanesSse2 Make(__m128i x) {
    LanesSse2 r;
    r.v = x;
    return r;
  }
  // The narrowing cast has the effect of Wrap in the portable form.
  static LanesSse2 Splat(int32_t x) { return Make(_mm_set1_epi16(static_cast<int16_t>(x))); }
  static LanesSse2 Zero() { return Make(_mm_setzero_si128()); }
  static LanesSse2 LoadU8(const uint8_t* p) {
    // Reads exactly eight bytes, so a row ending at the edge of a buffer is not overrun, and pairs
    // them with zeros to widen without sign.
    return Make(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128()));
  }
  // The register is packed with itself because the instruction takes two inputs; the low eight
  // bytes are stored, leaving the bytes after them untouched.
  void StoreU8(uint8_t* p) const { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v)); }
  // The unaligned forms are needed here: block pointers arrive with no stated alignment.
  static LanesSse2 Load(const int16_t* p) { return Make(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
  void Store(int16_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

  friend LanesSse2 Add(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_add_epi16(a.v, b.v)); }
  friend LanesSse2 Sub(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_sub_epi16(a.v, b.v)); }
  // Saturates as signed 16-bit, the counterpart of Sat(x + y); Add above wraps instead.
  friend LanesSse2 AddSat(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_adds_epi16(a.v, b.v)); }
  friend LanesSse2 SubSat(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_subs_epi16(a.v, b.v)); }
  friend LanesSse2 MulLo(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_mullo_epi16(a.v, b.v)); }
  // Signed high half, rounded down like the portable shift by 16.
  friend LanesSse2 MulHi(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_mulhi_epi16(a.v, b.v)); }
  friend LanesSse2 Min(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_min_epi16(a.v, b.v)); }
  friend LanesSse2 Max(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_max_epi16(a.v, b.v)); }
  friend LanesSse2 Greater(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_cmpgt_epi16(a.v, b.v)); }
  friend LanesSse2 Equal(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_cmpeq_epi16(a.v, b.v)); }
  friend LanesSse2 And(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_and_si128(a.v, b.v)); }
  friend LanesSse2 Or(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_or_si128(a.v, b.v)); }
  friend LanesSse2 Xor(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_xor_si128(a.v, b.v)); }
  // The first operand is the inverted one, the order Select relies on.
  friend LanesSse2 AndNot(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_andnot_si128(a.v, b.v)); }
  friend LanesSse2 AvgU(const LanesSse2& a, const LanesSse2& b) { return Make(_mm_avg_epu16(a.v, b.v)); }
};

// These overloads exist just when LanesSse2 is a separate type; as an alias of LanesPortable they
// would define the portable shifts twice.
template <int n>
inline LanesSse2 ShiftRightArith(const LanesSse2& a) { return LanesSse2::Make(_mm_srai_epi16(a.v, n)); }
template <int n>
inline LanesSse2 ShiftRightLogical(const LanesSse2& a) { return LanesSse2::Make(_mm_srli_epi16(a.v, n)); }
template <int n>
inline LanesSse2 ShiftLeft(const LanesSse2& a) { return LanesSse2::Make(_mm_slli_epi16(a.v, n)); }
#else
// Without SSE2 the SSE2 members run the portable lanes.
using LanesSse2 = LanesPortable;
#endif

}  // namespace mpeg4
