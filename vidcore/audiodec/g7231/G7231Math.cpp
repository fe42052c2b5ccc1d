#include "audiodec/g7231/G7231Math.h"

namespace g7231 {

using namespace basop;

Word32 L_mls(Word32 lv, Word16 v, Ctx& c)
{
    Word32 t = (lv & 0xffff) * static_cast<Word32>(v);
    t = L_shr(t, 15, c);
    return L_mac(t, v, extract_h(lv), c);
}

Word16 div_l(Word32 num, Word16 den, Ctx& c)
{
    if (den <= 0 || num < 0)
        return 0;  // never reached from the decoder; keeps the call total
    Word32 lden = L_deposit_h(den);
    if (num >= lden)
        return MAX_16;
    num = L_shr(num, 1, c);
    lden = L_shr(lden, 1, c);
    Word16 out = 0;
    for (int i = 0; i < 15; ++i) {
        out = shl(out, 1, c);
        num = L_shl(num, 1, c);
        if (num >= lden) {
            num = L_sub(num, lden, c);
            out = add(out, 1, c);
        }
    }
    return out;
}

Word16 VecNorm(Word16* v, int len, Ctx& c)
{
    Word16 peak = 0;
    for (int i = 0; i < len; ++i) {
        const Word16 a = abs_s(v[i]);
        if (a > peak)
            peak = a;
    }
    const Word16 shift = norm_s(peak);
    const Word16 factor = shift >= 15 ? MAX_16 : static_cast<Word16>(1 << shift);
    for (int i = 0; i < len; ++i)
        v[i] = extract_l(L_shr(L_mult(factor, v[i], c), 4, c));
    return sub(shift, 3, c);
}

Word16 SqrtLbc(Word32 num, Ctx& c)
{
    Word16 r = 0;
    Word16 bit = 0x4000;
    for (int i = 0; i < 14; ++i) {
        const Word16 t = add(r, bit, c);
        if (num >= L_mult(t, t, c))
            r = t;
        bit = shr(bit, 1, c);
    }
    return r;
}

Word16 RandLbc(Word16* seed)
{
    const uint32_t t = (static_cast<uint32_t>(static_cast<uint16_t>(*seed)) * 521u + 259u) & 0xffffu;
    *seed = static_cast<Word16>(t);
    return *seed;
}

} // namespace g7231
