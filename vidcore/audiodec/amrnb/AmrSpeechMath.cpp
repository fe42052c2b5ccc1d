#include <cstdlib>
#include <cstring>
#include "AmrSpeechTables.h"
#include "AmrStages.h"

namespace amrnb {

using namespace basop;

void Log2Norm(int32_t x, int exp, int32_t* exponent, int32_t* fraction)
{
    if (x <= 0) {
        *exponent = 0;
        *fraction = 0;
        return;
    }
    const int32_t i = (x >> 25) - 32;
    const int32_t a = (x >> 9) & 0xFFFE;
    const int32_t y = Sl(kLog2Table[i], 16) - a * (kLog2Table[i] - kLog2Table[i + 1]);
    *fraction = y >> 16;
    *exponent = 30 - exp;
}

void Log2(int32_t x, int32_t* exponent, int32_t* fraction)
{
    const int exp = norm_l(x);
    Log2Norm(Sl(x, exp), exp, exponent, fraction);
}

int32_t Pow2(int32_t exponent, int32_t fraction)
{
    Ctx c;
    const int32_t i = fraction >> 10;
    const int32_t a = Sl(fraction, 5) & 0x7fff;
    int32_t x = Sl(kPow2Table[i], 16);
    x -= Sl((kPow2Table[i] - kPow2Table[i + 1]) * a, 1);
    return L_shr_r(x, sub(30, static_cast<Word16>(exponent), c), c);
}

int32_t InvSqrt(int32_t x)
{
    if (x <= 0)
        return 0x3fffffff;
    int exp = norm_l(x);
    x = Sl(x, exp);
    exp = 30 - exp;
    if ((exp & 1) == 0)
        x >>= 1;
    exp = (exp >> 1) + 1;
    x >>= 9;
    const int32_t i = static_cast<int16_t>(x >> 16) - 16;
    const int32_t a = (x >> 1) & 0x7fff;
    int32_t y = Sl(kInvSqrtTable[i], 16);
    y -= Sl((kInvSqrtTable[i] - kInvSqrtTable[i + 1]) * a, 1);
    return y >> exp;
}

int32_t SqrtLExp(int32_t x, int32_t* exp)
{
    if (x <= 0) {
        *exp = 0;
        return 0;
    }
    const int e = norm_l(x) & 0xFFFE;
    x = Sl(x, e);
    *exp = e;
    x >>= 9;
    const int32_t i = static_cast<int16_t>(x >> 16) - 16;
    const int32_t a = (x >> 1) & 0x7fff;
    int32_t y = Sl(kSqrtTable[i], 16);
    y -= Sl((kSqrtTable[i] - kSqrtTable[i + 1]) * a, 1);
    return y;
}

int16_t Median(const int16_t* ind, int n)
{
    int tmp[9];
    int tmp2[9];
    for (int i = 0; i < n; ++i)
        tmp2[i] = ind[i];
    for (int i = 0; i < n; ++i) {
        int max = -32767;
        int ix = 0;
        for (int j = 0; j < n; ++j) {
            if (tmp2[j] >= max) {
                max = tmp2[j];
                ix = j;
            }
        }
        tmp2[ix] = -32768;
        tmp[i] = ix;
    }
    return ind[tmp[n >> 1]];
}

int32_t PseudoNoise(int32_t* shiftReg, int bits)
{
    int32_t reg = *shiftReg;
    int32_t out = 0;
    for (int i = 0; i < bits; ++i) {
        int32_t sn = reg & 1;
        if (reg & 0x10000000)
            sn ^= 1;
        out = (out << 1) | (reg & 1);
        reg >>= 1;
        if (sn & 1)
            reg |= 0x40000000;
    }
    *shiftReg = reg;
    return out;
}

// Energy of 40 samples, in the scaling of the gain controls; falls back to a
// scaled-down sum when the plain one would overflow.
int32_t Energy40(const int16_t* in)
{
    int64_t s = 0;
    for (int i = 0; i < kSubfr; ++i)
        s += static_cast<int32_t>(in[i]) * in[i];
    if (s * 2 <= 0x7fffffff)
        return static_cast<int32_t>(s) >> 3;
    int64_t t = 0;
    for (int i = 0; i < kSubfr; ++i) {
        const int32_t v = in[i] >> 2;
        t += v * v;
    }
    if (t & 0xC0000000)
        return 0x7FFFFFFF;
    return static_cast<int32_t>(t << 1);
}

void LsfToLsp(const int16_t* lsf, int16_t* lsp)
{
    for (int i = 0; i < kOrder; ++i) {
        const int ind = lsf[i] >> 8;
        const int offset = lsf[i] & 0xff;
        const int32_t tmp = ((kCosTable[ind + 1] - kCosTable[ind]) * offset) * 2;
        lsp[i] = static_cast<int16_t>(kCosTable[ind] + (tmp >> 9));
    }
}

void LspToLsf(const int16_t* lsp, int16_t* lsf)
{
    int ind = 63;
    for (int i = kOrder - 1; i >= 0; --i) {
        while (kCosTable[ind] < lsp[i])
            --ind;
        lsf[i] = static_cast<int16_t>(
            ((((lsp[i] - kCosTable[ind]) * kAcosSlope[ind]) + 0x800) >> 12) + (ind << 8));
    }
}

void ReorderLsf(int16_t* lsf, int16_t minDist)
{
    int32_t lsfMin = minDist;
    for (int i = 0; i < kOrder; ++i) {
        if (lsf[i] < lsfMin)
            lsf[i] = static_cast<int16_t>(lsfMin);
        lsfMin = lsf[i] + minDist;
    }
}

namespace {

inline int32_t MulHiLo(int32_t f, int32_t l)
{
    return Sl(((f >> 16) * l) + (((f & 0xFFFE) * l) >> 16), 2);
}

// Coefficients of the sum or difference polynomial from every other LSP.
void LspPolynomial(const int16_t* lsp, int32_t* f)
{
    const int32_t l1 = lsp[2], l2 = lsp[4], l3 = lsp[6], l4 = lsp[8];
    const int32_t f0 = 16777216;
    int32_t f1 = Sl(-lsp[0], 10);
    int32_t f2 = Sl(f0, 1);
    f2 -= MulHiLo(f1, l1);
    f1 -= Sl(l1, 10);
    int32_t f3 = Sl(f1, 1);
    f3 -= MulHiLo(f2, l2);
    f2 += f0;
    f2 -= MulHiLo(f1, l2);
    f1 -= Sl(l2, 10);
    int32_t f4 = Sl(f2, 1);
    f4 -= MulHiLo(f3, l3);
    f3 += f1;
    f3 -= MulHiLo(f2, l3);
    f2 += f0;
    f2 -= MulHiLo(f1, l3);
    f1 -= Sl(l3, 10);
    int32_t f5 = Sl(f3, 1);
    f5 -= MulHiLo(f4, l4);
    f4 += f2;
    f4 -= MulHiLo(f3, l4);
    f3 += f1;
    f3 -= MulHiLo(f2, l4);
    f2 += f0;
    f2 -= MulHiLo(f1, l4);
    f1 -= Sl(l4, 10);
    f[0] = f0;
    f[1] = f1;
    f[2] = f2;
    f[3] = f3;
    f[4] = f4;
    f[5] = f5;
}

inline int16_t RoundQ13(int32_t t)
{
    int16_t v = static_cast<int16_t>(t >> 13);
    if (t & 4096)
        ++v;
    return v;
}

}  // namespace

void LspToAz(const int16_t* lsp, int16_t* a)
{
    int32_t f1[6], f2[6];
    LspPolynomial(lsp, f1);
    LspPolynomial(lsp + 1, f2);
    for (int i = 5; i > 0; --i) {
        f1[i] += f1[i - 1];
        f2[i] -= f2[i - 1];
    }
    a[0] = 4096;
    for (int i = 1, j = 10; i <= 5; ++i, --j) {
        a[i] = RoundQ13(f1[i] + f2[i]);
        a[j] = RoundQ13(f1[i] - f2[i]);
    }
}

void AzToRefl(const int16_t* a, int16_t* refl, Ctx& c)
{
    int32_t aState[kOrder], bState[kOrder];
    for (int i = 0; i < kOrder; ++i)
        aState[i] = a[i];
    for (int i = kOrder - 1; i >= 0; --i) {
        if (std::abs(aState[i]) >= 4096)
            goto fail;
        refl[i] = static_cast<int16_t>(Sl(aState[i], 3));
        {
            int32_t acc = MAX_32 - Sl(refl[i] * refl[i], 1);
            const int normShift = acc != 0 ? norm_l(acc) : 0;
            const int scale = 15 - normShift;
            acc = Sl(acc, normShift);
            const int32_t rounded = static_cast<int32_t>(static_cast<uint32_t>(acc) + 0x8000u);
            int32_t mult = 16384;
            if (rounded > 0)
                mult = div_s(16384, static_cast<Word16>(rounded >> 16), c);
            for (int j = 0; j < i; ++j) {
                int32_t t = Sl(aState[j], 16);
                t -= Sl(refl[i] * aState[i - j - 1], 1);
                t = (t + 0x8000) >> 16;
                t = Sl(mult * t, 1);
                if (scale > 0) {
                    if (t & (static_cast<int32_t>(1) << (scale - 1)))
                        t = (t >> scale) + 1;
                    else
                        t >>= scale;
                } else {
                    t >>= scale;
                }
                if (std::abs(t) > 32767)
                    goto fail;
                bState[j] = t;
            }
        }
        std::memcpy(aState, bState, sizeof(int32_t) * i);
    }
    return;
fail:
    std::memset(refl, 0, sizeof(int16_t) * kOrder);
}

void SynFilt(const int16_t* a, const int16_t* x, int16_t* y, int lg, int16_t* mem, bool update, Ctx& c)
{
    int16_t tmp[kFrame + kOrder];
    std::memcpy(tmp, mem, sizeof(int16_t) * kOrder);
    int16_t* yy = tmp + kOrder;
    for (int i = 0; i < lg; ++i) {
        Word32 s = L_mult(x[i], a[0], c);
        for (int j = 1; j <= kOrder; ++j)
            s = L_msu(s, a[j], yy[i - j], c);
        // Only a saturated accumulator counts as overflow; the scaling of
        // the output saturates silently.
        const Flag accOverflow = c.Overflow;
        s = L_shl(s, 3, c);
        yy[i] = round_fx(s, c);
        c.Overflow = accOverflow;
    }
    std::memcpy(y, yy, sizeof(int16_t) * lg);
    if (update)
        std::memcpy(mem, &y[lg - kOrder], sizeof(int16_t) * kOrder);
}

void Residu40(const int16_t* a, const int16_t* x, int16_t* y)
{
    Ctx c;
    for (int i = 0; i < kSubfr; ++i) {
        Word32 s = L_mult(x[i], a[0], c);
        for (int j = 1; j <= kOrder; ++j)
            s = L_mac(s, a[j], x[i - j], c);
        s = L_shl(s, 3, c);
        y[i] = round_fx(s, c);
    }
}

}  // namespace amrnb
