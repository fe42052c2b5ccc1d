/*
 * Provides the split 32-bit format and table-based functions for the decoder's fixed-point code.
 * L_Extract and L_Comp convert to and from the hi/lo pairs that Mpy_32_16 takes. Pow2, Log2 and
 * Inv_sqrt reduce their argument to a table index plus a 15-bit remainder and share Interpolate.
 */
#include "audiodec/g729/G729Math.h"

#include "audiodec/g729/G729Tables.h"

namespace g729 {

using namespace basop;

// The value is hi * 65536 + lo * 2, so the lowest bit is dropped: 0x18000 splits into hi = 1, lo =
// 16384.
void L_Extract(Word32 v, Word16* hi, Word16* lo, Ctx& c)
{
    *hi = extract_h(v);
    *lo = extract_l(L_msu(L_shr(v, 1, c), *hi, 16384, c));
}

Word32 L_Comp(Word16 hi, Word16 lo, Ctx& c)
{
    return L_mac(L_deposit_h(hi), lo, 1, c);
}

Word32 Mpy_32_16(Word16 hi, Word16 lo, Word16 n, Ctx& c)
{
    const Word32 p = L_mult(hi, n, c);
    return L_mac(p, mult(lo, n, c), 1, c);
}

// The tables are read at a point i and its neighbour, interpolated by the
// next 15 bits of the argument.
static Word16 Interpolate(const int16_t* tab, Word16 i, Word16 a, Ctx& c, Word32* out)
{
    Word32 y = L_deposit_h(tab[i]);
    const Word16 d = sub(tab[i], tab[i + 1], c);
    y = L_msu(y, d, a, c);
    *out = y;
    return extract_h(y);
}

Word32 Pow2(Word16 exponent, Word16 fraction, Ctx& c)
{
    // Puts the top 5 fraction bits in the high half as index 0..31: a fraction of 16384 (0.5)
    // gives i = 16, a = 0.
    Word32 x = L_mult(fraction, 32, c);
    const Word16 i = extract_h(x);
    x = L_shr(x, 1, c);
    const Word16 a = static_cast<Word16>(extract_l(x) & 0x7fff);
    Word32 y;
    Interpolate(kPow2, i, a, c, &y);
    return L_shr_r(y, sub(30, exponent, c), c);
}

void Log2(Word32 v, Word16* exponent, Word16* fraction, Ctx& c)
{
    if (v <= 0) {
        *exponent = 0;
        *fraction = 0;
        return;
    }
    const Word16 e = norm_l(v);
    v = L_shl(v, e, c);
    *exponent = sub(30, e, c);
    v = L_shr(v, 9, c);
    // The normalised value leaves 32..63 here. For v = 3 that is 48, so i = 16 with exponent 1.
    const Word16 i = sub(extract_h(v), 32, c);
    v = L_shr(v, 1, c);
    const Word16 a = static_cast<Word16>(extract_l(v) & 0x7fff);
    Word32 y;
    *fraction = Interpolate(kLog2, i, a, c, &y);
}

Word32 Inv_sqrt(Word32 v, Ctx& c)
{
    if (v <= 0)
        return 0x3fffffff;
    Word16 e = norm_l(v);
    v = L_shl(v, e, c);
    e = sub(30, e, c);
    // A root halves the exponent, so the power of two taken out must be even; an even e needs one
    // more shift. The index base is therefore 16, not 32.
    if ((e & 1) == 0)
        v = L_shr(v, 1, c);
    e = add(shr(e, 1, c), 1, c);
    v = L_shr(v, 9, c);
    const Word16 i = sub(extract_h(v), 16, c);
    v = L_shr(v, 1, c);
    const Word16 a = static_cast<Word16>(extract_l(v) & 0x7fff);
    Word32 y;
    Interpolate(kInvSqrt, i, a, c, &y);
    return L_shr(y, e, c);
}

// L_shr takes back the doubling of L_mult and extract_l keeps the low 16 bits, so the seed wraps
// instead of saturating: 0 gives 13849.
Word16 Random(Word16* seed, Ctx& c)
{
    *seed = extract_l(L_add(L_shr(L_mult(*seed, 31821, c), 1, c), 13849, c));
    return *seed;
}

} // namespace g729
