// The saturating 16/32-bit fixed-point operators of the ITU-T and ETSI speech
// codec descriptions. The overflow and carry flags live in a context that each
// codec instance owns, so two instances on two threads never share them.
#pragma once
#include <cstdint>

namespace basop {

typedef int16_t Word16;
typedef int32_t Word32;
typedef int Flag;

constexpr Word16 MAX_16 = 0x7fff;
constexpr Word16 MIN_16 = -0x8000;
constexpr Word32 MAX_32 = 0x7fffffff;
constexpr Word32 MIN_32 = static_cast<Word32>(0x80000000u);

// The operators below that saturate set Overflow and never clear it; L_sat is the one that clears
// it, together with Carry. One test after a run of operations therefore tells whether any of them
// clamped, and a caller that asks about a single operation has to clear the flag first.
struct Ctx {
    Flag Overflow = 0;
    Flag Carry = 0;
    // Set by div_s when its precondition is broken; the codec fails that call.
    Flag DivError = 0;
};

inline Word16 saturate(Word32 v, Ctx& c)
{
    if (v > MAX_16) {
        c.Overflow = 1;
        return MAX_16;
    }
    if (v < MIN_16) {
        c.Overflow = 1;
        return MIN_16;
    }
    return static_cast<Word16>(v);
}

inline Word16 add(Word16 a, Word16 b, Ctx& c) { return saturate(static_cast<Word32>(a) + b, c); }
inline Word16 sub(Word16 a, Word16 b, Ctx& c) { return saturate(static_cast<Word32>(a) - b, c); }
// -32768 has no positive twin in 16 bits, so it becomes 32767; unlike saturate, this leaves
// Overflow alone.
inline Word16 abs_s(Word16 a) { return a == MIN_16 ? MAX_16 : static_cast<Word16>(a < 0 ? -a : a); }
inline Word16 negate(Word16 a) { return a == MIN_16 ? MAX_16 : static_cast<Word16>(-a); }
inline Word16 extract_h(Word32 v) { return static_cast<Word16>(v >> 16); }
inline Word16 extract_l(Word32 v) { return static_cast<Word16>(v); }
// The shift runs on an unsigned value because shifting a negative one left is undefined in older
// C++.
inline Word32 L_deposit_h(Word16 a) { return static_cast<Word32>(static_cast<uint32_t>(static_cast<Word32>(a)) << 16); }
inline Word32 L_deposit_l(Word16 a) { return a; }

Word16 shl(Word16 a, Word16 n, Ctx& c);

inline Word16 shr(Word16 a, Word16 n, Ctx& c)
{
    // A negative count shifts the other way. The limit of 16 keeps -n inside Word16 even for
    // -32768, and as the count handed on is positive, shr and shl call each other at most once.
    if (n < 0)
        return shl(a, static_cast<Word16>(n < -16 ? 16 : -n), c);
    if (n >= 15)
        return a < 0 ? -1 : 0;
    return static_cast<Word16>(a >> n);  // arithmetic on this compiler
}

inline Word16 shl(Word16 a, Word16 n, Ctx& c)
{
    if (n < 0)
        return shr(a, static_cast<Word16>(n < -16 ? 16 : -n), c);
    // 64 bits hold the product for the largest multiplier, 2^31. Zero passes any count unflagged;
    // for other values 0x2000 shifted by 2 gives 32768, which does not fit and becomes 32767.
    const int64_t r = static_cast<int64_t>(a) * (static_cast<int64_t>(1) << (n > 31 ? 31 : n));
    if ((n > 15 && a != 0) || r != static_cast<Word16>(r)) {
        c.Overflow = 1;
        return a > 0 ? MAX_16 : MIN_16;
    }
    return static_cast<Word16>(r);
}

// Only -32768 times -32768 needs the clamp: 2^30 >> 15 is 32768, which becomes 32767.
inline Word16 mult(Word16 a, Word16 b, Ctx& c) { return saturate((static_cast<Word32>(a) * b) >> 15, c); }

inline Word32 L_mult(Word16 a, Word16 b, Ctx& c)
{
    const Word32 p = static_cast<Word32>(a) * b;
    // This product arises only from two factors of -32768; doubled it would be 2^31, one above
    // MAX_32.
    if (p == 0x40000000) {
        c.Overflow = 1;
        return MAX_32;
    }
    return p * 2;
}

inline Word32 L_add(Word32 a, Word32 b, Ctx& c)
{
    const int64_t s = static_cast<int64_t>(a) + b;
    if (s > MAX_32) {
        c.Overflow = 1;
        return MAX_32;
    }
    if (s < MIN_32) {
        c.Overflow = 1;
        return MIN_32;
    }
    return static_cast<Word32>(s);
}

inline Word32 L_sub(Word32 a, Word32 b, Ctx& c)
{
    const int64_t s = static_cast<int64_t>(a) - b;
    if (s > MAX_32) {
        c.Overflow = 1;
        return MAX_32;
    }
    if (s < MIN_32) {
        c.Overflow = 1;
        return MIN_32;
    }
    return static_cast<Word32>(s);
}

inline Word32 L_negate(Word32 v) { return v == MIN_32 ? MAX_32 : -v; }
inline Word32 L_abs(Word32 v) { return v == MIN_32 ? MAX_32 : (v < 0 ? -v : v); }
// Saturation can strike twice, in the product and then in the sum, so the order of a chain of
// L_mac and L_msu calls can change its result.
inline Word32 L_mac(Word32 acc, Word16 a, Word16 b, Ctx& c) { return L_add(acc, L_mult(a, b, c), c); }
inline Word32 L_msu(Word32 acc, Word16 a, Word16 b, Ctx& c) { return L_sub(acc, L_mult(a, b, c), c); }
// Saturating before the high half is taken keeps 0x7fffffff at 0x7fff; a plain addition would wrap
// it to a negative value.
inline Word16 round_fx(Word32 v, Ctx& c) { return extract_h(L_add(v, 0x00008000, c)); }

inline Word16 mult_r(Word16 a, Word16 b, Ctx& c)
{
    return saturate((static_cast<Word32>(a) * b + 0x4000) >> 15, c);
}

Word32 L_shl(Word32 v, Word16 n, Ctx& c);

inline Word32 L_shr(Word32 v, Word16 n, Ctx& c)
{
    if (n < 0)
        return L_shl(v, static_cast<Word16>(n < -32 ? 32 : -n), c);
    if (n >= 31)
        return v < 0 ? -1 : 0;
    return v >> n;
}

inline Word32 L_shl(Word32 v, Word16 n, Ctx& c)
{
    if (n <= 0)
        return L_shr(v, static_cast<Word16>(n < -32 ? 32 : -n), c);
    // The test comes before each doubling: 0x3fffffff still fits, 0x40000000 does not, and
    // 0xc0000000 doubles to exactly MIN_32.
    for (; n > 0; --n) {
        if (v > 0x3fffffff) {
            c.Overflow = 1;
            return MAX_32;
        }
        if (v < static_cast<Word32>(0xc0000000u)) {
            c.Overflow = 1;
            return MIN_32;
        }
        v *= 2;
    }
    return v;
}

inline Word16 shr_r(Word16 a, Word16 n, Ctx& c)
{
    if (n > 15)
        return 0;
    // The last bit shifted out is added back, so halves round upwards: 5 by 1 gives 3, and -5 by 1
    // gives -2.
    Word16 r = shr(a, n, c);
    if (n > 0 && (a & (1 << (n - 1))))
        ++r;
    return r;
}

inline Word32 L_shr_r(Word32 v, Word16 n, Ctx& c)
{
    if (n > 31)
        return 0;
    Word32 r = L_shr(v, n, c);
    if (n > 0 && (v & (static_cast<Word32>(1) << (n - 1))))
        ++r;
    return r;
}

inline Word16 mac_r(Word32 acc, Word16 a, Word16 b, Ctx& c)
{
    return extract_h(L_add(L_mac(acc, a, b, c), 0x00008000, c));
}

inline Word16 msu_r(Word32 acc, Word16 a, Word16 b, Ctx& c)
{
    return extract_h(L_add(L_msu(acc, a, b, c), 0x00008000, c));
}

// 32-bit add and subtract with carry in and out.
Word32 L_add_c(Word32 a, Word32 b, Ctx& c);
Word32 L_sub_c(Word32 a, Word32 b, Ctx& c);
// Multiply-accumulate without saturation, through the carry.
inline Word32 L_macNs(Word32 acc, Word16 a, Word16 b, Ctx& c) { return L_add_c(acc, L_mult(a, b, c), c); }
inline Word32 L_msuNs(Word32 acc, Word16 a, Word16 b, Ctx& c) { return L_sub_c(acc, L_mult(a, b, c), c); }

inline Word32 L_sat(Word32 v, Ctx& c)
{
    // Carry gives the direction of the overflow. Both flags are cleared for the next chain;
    // without an overflow, v and Carry stay as they were.
    if (c.Overflow) {
        v = c.Carry ? MIN_32 : MAX_32;
        c.Carry = 0;
        c.Overflow = 0;
    }
    return v;
}

inline Word16 norm_s(Word16 a)
{
    if (a == 0)
        return 0;
    // The complement of -1 is 0, which the loop could never shift up to 0x4000.
    if (a == -1)
        return 15;
    if (a < 0)
        a = static_cast<Word16>(~a);
    Word16 n = 0;
    for (; a < 0x4000; ++n)
        a = static_cast<Word16>(a << 1);
    return n;
}

// Counts the left shifts that bring v to full scale without overflow: 1 gives 30 and -1 gives 31.
// Zero gives 0, so a caller must tell it apart itself.
inline Word16 norm_l(Word32 v)
{
    if (v == 0)
        return 0;
    if (v == -1)
        return 31;
    if (v < 0)
        v = ~v;
    Word16 n = 0;
    for (; v < 0x40000000; ++n)
        v <<= 1;
    return n;
}

// Fractional division, 0 <= num <= den, den > 0. A breach never stops the
// process: it sets DivError, answers 0, and the codec fails the call.
Word16 div_s(Word16 num, Word16 den, Ctx& c);

} // namespace basop
