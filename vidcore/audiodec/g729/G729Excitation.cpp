/*
 * Turns the indices of one subframe into the parts of its excitation. DecodeLag gives the lag that
 * PredLt3 uses to copy from the past excitation, and DecodeAcelp builds the pulse vector whose
 * energy DecodeGain needs for its gain prediction. The second subframe's lag is coded relative to
 * the first, so subframes must be decoded in order. The pastQuaEn memory links each gain to the
 * four before it.
 */
#include "audiodec/g729/G729Excitation.h"

#include "audiodec/g729/G729Tables.h"

namespace g729 {

using namespace basop;

void DecodeLag(Word16 index, int subframe, Word16* t0, Word16* frac, Ctx& c)
{
    if (subframe == 0) {
        // Below 197 the lag has thirds: index 0 gives t0 = 19, frac = 1 (19 1/3), and index 196
        // gives 85, frac = -1 (84 2/3). From 197 on it is whole, 85 up to 143 at index 255.
        if (sub(index, 197, c) < 0) {
            // 10923 = 1/3 in Q15
            *t0 = add(mult(add(index, 2, c), 10923, c), 19, c);
            const Word16 i = add(add(*t0, *t0, c), *t0, c);
            *frac = add(sub(index, i, c), 58, c);
        } else {
            *t0 = sub(index, 112, c);
            *frac = 0;
        }
        return;
    }
    Word16 lo = sub(*t0, 5, c);
    if (sub(lo, kPitchMin, c) < 0)
        lo = kPitchMin;
    Word16 hi = add(lo, 9, c);
    // When the window hits the top, lo moves down with it so that it still spans ten whole lags,
    // 134 to 143.
    if (sub(hi, kPitchMax, c) > 0) {
        hi = kPitchMax;
        lo = sub(hi, 9, c);
    }
    // With lo = 20, index 0 gives i = -1, so t0 = 19 and frac = 1; index 31 gives t0 = 30 and frac
    // = -1.
    Word16 i = sub(mult(add(index, 2, c), 10923, c), 1, c);
    *t0 = add(i, lo, c);
    i = add(add(i, i, c), i, c);
    *frac = sub(sub(index, 2, c), i, c);
}

void PredLt3(Word16* exc, Word16 t0, Word16 frac, Ctx& c)
{
    const Word16* x0 = exc - t0;
    // A larger lag lies further back, so the fraction changes sign. A negative one is folded to
    // 0..2 by starting one sample earlier: frac 1 becomes -1, then 2 with x0 moved back.
    frac = negate(frac);
    if (frac < 0) {
        frac = add(frac, 3, c);
        --x0;
    }
    // Must run upwards: for short lags the taps read samples that earlier passes of this loop have
    // just written.
    for (int j = 0; j < kSubframe; ++j) {
        const Word16* x1 = x0++;
        const Word16* x2 = x0;
        const int16_t* c1 = &kInterp3[frac];
        const int16_t* c2 = &kInterp3[sub(3, frac, c)];
        Word32 s = 0;
        for (int i = 0, k = 0; i < 10; ++i, k += 3) {
            s = L_mac(s, x1[-i], c1[k], c);
            s = L_mac(s, x2[i], c2[k], c);
        }
        exc[j] = round_fx(s, c);
    }
}

void DecodeAcelp(Word16 sign, Word16 index, Word16 code[kSubframe], Ctx& c)
{
    Word16 pos[4];
    for (int t = 0; t < 3; ++t) {
        const Word16 i = static_cast<Word16>(index & 7);
        // Pulse t sits at 5 * i + t, and the fourth at 5 * i + 3 or + 4, so no two pulses can
        // share a position and the plain assignment below loses none.
        pos[t] = add(add(i, shl(i, 2, c), c), static_cast<Word16>(t), c);
        index = shr(index, 3, c);
    }
    const Word16 jj = static_cast<Word16>(index & 1);
    index = shr(index, 1, c);
    Word16 i = static_cast<Word16>(index & 7);
    i = add(i, shl(i, 2, c), c);
    pos[3] = add(add(i, 3, c), jj, c);

    for (int n = 0; n < kSubframe; ++n)
        code[n] = 0;
    for (int j = 0; j < 4; ++j) {
        code[pos[j]] = (sign & 1) ? 8191 : -8192;
        sign = shr(sign, 1, c);
    }
}

// Predicted code gain gcode0 * 2^-exp from the innovation's energy and the
// past quantised energies.
static void PredictGain(const Word16 pastQuaEn[4], const Word16 code[kSubframe], Word16* gcode0, Word16* expGcode0,
                        Ctx& c)
{
    Word32 t = 0;
    for (int i = 0; i < kSubframe; ++i)
        t = L_mac(t, code[i], code[i], c);
    Word16 e, f;
    Log2(t, &e, &f, c);
    t = Mpy_32_16(e, f, -24660, c);
    t = L_mac(t, 32588, 32, c);
    t = L_shl(t, 10, c);
    for (int i = 0; i < 4; ++i)
        t = L_mac(t, kGainPred[i], pastQuaEn[i], c);
    *gcode0 = extract_h(t);
    t = L_mult(*gcode0, 5439, c);
    t = L_shr(t, 8, c);
    // Only the fraction goes through Pow2, with a fixed exponent of 14, so gcode0 keeps its
    // precision; the integer part moves into expGcode0.
    L_Extract(t, &e, &f, c);
    *gcode0 = extract_l(Pow2(14, f, c));
    *expGcode0 = sub(14, e, c);
}

void DecodeGain(Word16 pastQuaEn[4], Word16 index, const Word16 code[kSubframe], Word16* gainPitch,
                Word16* gainCode, Ctx& c)
{
    const Word16 i1 = kGainMap1[shr(index, 4, c)];
    const Word16 i2 = kGainMap2[index & 15];
    *gainPitch = add(kGainCb1[i1][0], kGainCb2[i2][0], c);

    Word16 gcode0, expGcode0;
    // Has to run before the memory is shifted below, since it weights the four previous entries.
    PredictGain(pastQuaEn, code, &gcode0, &expGcode0, c);
    const Word32 gbk12 = L_add(kGainCb1[i1][1], kGainCb2[i2][1], c);
    const Word16 t = extract_l(L_shr(gbk12, 1, c));
    Word32 acc = L_mult(t, gcode0, c);
    // The halved factor is Q12 and gcode0 has expGcode0 fraction bits, so the product has
    // expGcode0 + 13. Shifting by 4 - expGcode0 leaves Q17, which is Q1 in the high half.
    acc = L_shl(acc, add(negate(expGcode0), -12 - 1 + 1 + 16, c), c);
    *gainCode = extract_h(acc);

    // Update the energy memory with the quantised correction factor.
    for (int i = 3; i > 0; --i)
        pastQuaEn[i] = pastQuaEn[i - 1];
    Word16 e, f;
    Log2(gbk12, &e, &f, c);
    acc = L_Comp(sub(e, 13, c), f, c);
    pastQuaEn[0] = mult(extract_h(L_shl(acc, 13, c)), 24660, c);
}

} // namespace g729
