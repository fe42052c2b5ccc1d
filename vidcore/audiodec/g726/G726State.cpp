#include "audiodec/g726/G726State.h"

#include <cstdlib>

namespace g726 {
namespace {

// The standard's tables for each rate, indexed by code-word magnitude.
// Inverse quantiser log values (-2048 gives a zero difference).
const int16_t kDqln2[2] = {116, 365};
const int16_t kDqln3[4] = {-2048, 135, 273, 373};
const int16_t kDqln4[8] = {-2048, 4, 135, 213, 273, 323, 373, 425};
const int16_t kDqln5[16] = {-2048, -66, 28, 104, 169, 224, 274, 318, 358, 395, 429, 459, 488, 514, 539, 566};
// Scale-factor multipliers W.
const int16_t kW2[2] = {-22, 439};
const int16_t kW3[4] = {-4, 30, 137, 582};
const int16_t kW4[8] = {-12, 18, 41, 64, 112, 198, 355, 1122};
const int16_t kW5[16] = {14, 14, 24, 39, 40, 41, 58, 100, 141, 179, 219, 280, 358, 440, 529, 696};
// Speed-control values F.
const int16_t kF2[2] = {0, 7};
const int16_t kF3[4] = {0, 1, 2, 7};
const int16_t kF4[8] = {0, 0, 0, 1, 1, 1, 3, 7};
const int16_t kF5[16] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 6};

struct RateTables {
    const int16_t* dqln;
    const int16_t* w;
    const int16_t* f;
};
const RateTables kTables[4] = {{kDqln2, kW2, kF2}, {kDqln3, kW3, kF3}, {kDqln4, kW4, kF4}, {kDqln5, kW5, kF5}};

constexpr int16_t kFloatZero = 32;  // zero magnitude, mantissa 32

int16_t ToFloat(int sign, int mag)
{
    const int exp = mag ? Log2Floor(mag) + 1 : 0;
    const int mant = mag ? (mag << 6) >> exp : 32;
    return static_cast<int16_t>((sign << 10) | (exp << 6) | mant);
}

// FMULT: a coefficient times a floating-format history value.
int Fmult(int an, int16_t fl)
{
    // Magnitude of the coefficient truncated to 14 bits (shifted before the sign is taken off).
    const int ans = an < 0;
    const int anmag = ans ? (-(an >> 2)) & 8191 : an >> 2;
    const int anexp = anmag ? Log2Floor(anmag) + 1 : 0;
    const int anmant = anmag ? (anmag << 6) >> anexp : 32;
    const int srs = (fl >> 10) & 1;
    const int srexp = (fl >> 6) & 15;
    const int srmant = fl & 63;
    const int wanexp = srexp + anexp;
    const int wanmant = (srmant * anmant + 48) >> 4;
    // (wanmant << 7) >> (26 - wanexp), or for exponents above 26 the left
    // shift kept to 15 bits: one shift either way, without a branch.
    const int wanmag = static_cast<int>((static_cast<uint64_t>(wanmant) << wanexp) >> 19) & 32767;
    return (srs ^ ans) ? -wanmag : wanmag;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

void Reset(State& s)
{
    for (int16_t& v : s.a)
        v = 0;
    for (int16_t& v : s.b)
        v = 0;
    for (int16_t& v : s.dq)
        v = kFloatZero;
    s.sr[0] = s.sr[1] = kFloatZero;
    s.dms = s.dml = 0;
    s.ap = 0;
    s.yu = 544;
    s.yl = 34816;
    s.td = s.tr = 0;
    s.pk[0] = s.pk[1] = 0;
}

void Predict(State& s)
{
    int sezi = 0;
    for (int n = 0; n < 6; ++n)
        sezi += Fmult(s.b[n], s.dq[n]);
    sezi = static_cast<int16_t>(sezi);
    const int sei = static_cast<int16_t>(sezi + Fmult(s.a[0], s.sr[0]) + Fmult(s.a[1], s.sr[1]));
    s.sez = static_cast<int16_t>(sezi >> 1);
    s.se = static_cast<int16_t>(sei >> 1);

    // LIMA, MIX
    const int al = s.ap >= 256 ? 64 : s.ap >> 2;
    const int ylShort = s.yl >> 6;
    const int dif = s.yu - ylShort;
    int prod = (std::abs(dif) * al) >> 6;
    if (dif < 0)
        prod = -prod;
    s.y = static_cast<int16_t>(ylShort + prod);
}

int16_t Reconstruct(State& s, int code)
{
    const int bits = s.bits;
    const RateTables& t = kTables[bits - 2];
    const int sign = (code >> (bits - 1)) & 1;
    const int low = code & ((1 << (bits - 1)) - 1);
    const int mag = sign ? (~low) & ((1 << (bits - 1)) - 1) : low;
    const int y = s.y;

    // RECONST, ADDA, ANTILOG
    const int dql = (t.dqln[mag] + (y >> 2)) & 4095;
    int dqmag = 0;
    if (!(dql & 2048)) {
        const int dex = (dql >> 7) & 15;
        const int dqt = 128 + (dql & 127);
        dqmag = dex <= 14 ? (dqt << 7) >> (14 - dex) : (dqt << 7) << (dex - 14);
    }
    const int dq = sign ? -dqmag : dqmag;

    // ADDB, ADDC
    const int16_t sr = static_cast<int16_t>(dq + s.se);
    const int16_t dqsez = static_cast<int16_t>(dq + s.sez);
    const int pk0 = dqsez < 0;
    const bool sigpk = dqsez == 0;

    // TRANS, on the tone flag and YL before this sample's update
    int tr = 0;
    if (s.td) {
        const int ylint = s.yl >> 15;
        const int ylfrac = (s.yl >> 10) & 31;
        const int thr2 = ylint > 9 ? 31 << 10 : (32 + ylfrac) << ylint;
        const int dqthr = (thr2 + (thr2 >> 1)) >> 1;
        tr = dqmag > dqthr;
    }

    // UPA2, LIMC
    const int pks1 = pk0 ^ s.pk[0];
    const int pks2 = pk0 ^ s.pk[1];
    int a2p = s.a[1] - (s.a[1] >> 7);
    if (!sigpk) {
        const int fa1 = Clamp(s.a[0], -8191, 8191) * 4;
        const int fa = pks1 ? fa1 : -fa1;
        a2p += ((pks2 ? -16384 : 16384) + fa) >> 7;
    }
    a2p = Clamp(a2p, -12288, 12288);

    // UPA1, LIMD
    int a1p = s.a[0] - (s.a[0] >> 8);
    if (!sigpk)
        a1p += pks1 ? -192 : 192;
    const int a1ul = 15360 - a2p;
    a1p = Clamp(a1p, -a1ul, a1ul);

    // UPB, XOR: the zero coefficients on the history before this sample joins it
    const int leak = bits == 5 ? 9 : 8;
    int16_t bp[6];
    for (int n = 0; n < 6; ++n) {
        int v = s.b[n] - (s.b[n] >> leak);
        if (dqmag != 0)
            v += (sign ^ ((s.dq[n] >> 10) & 1)) ? -128 : 128;
        bp[n] = static_cast<int16_t>(v);
    }

    // TONE, TRIGB
    const int tdp = a2p < -11776;
    if (tr) {
        s.a[0] = s.a[1] = 0;
        for (int16_t& v : s.b)
            v = 0;
        s.td = 0;
    } else {
        s.a[0] = static_cast<int16_t>(a1p);
        s.a[1] = static_cast<int16_t>(a2p);
        for (int n = 0; n < 6; ++n)
            s.b[n] = bp[n];
        s.td = static_cast<int16_t>(tdp);
    }
    s.tr = static_cast<int16_t>(tr);

    // FLOATA, FLOATB and the delay lines
    for (int n = 5; n > 0; --n)
        s.dq[n] = s.dq[n - 1];
    s.dq[0] = ToFloat(sign, dqmag);
    s.sr[1] = s.sr[0];
    s.sr[0] = ToFloat(sr < 0, sr < 0 ? (-static_cast<int>(sr)) & 32767 : sr);
    s.pk[1] = s.pk[0];
    s.pk[0] = static_cast<int16_t>(pk0);

    // FUNCTW, FILTD, LIMB, FILTE
    const int wi = t.w[mag];
    s.yu = static_cast<int16_t>(Clamp(y + ((wi * 32 - y) >> 5), 544, 5120));
    s.yl = s.yl + (((s.yu << 6) - s.yl) >> 6);

    // FUNCTF, FILTA, FILTB, SUBTC, FILTC, TRIGA
    const int fi = t.f[mag];
    s.dms = static_cast<int16_t>(s.dms + (((fi << 9) - s.dms) >> 5));
    s.dml = static_cast<int16_t>(s.dml + (((fi << 11) - s.dml) >> 7));
    if (tr) {
        s.ap = 256;
    } else {
        const int ax = (y < 1536 || tdp || std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3)) ? 1 : 0;
        s.ap = static_cast<int16_t>(s.ap + (((ax << 9) - s.ap) >> 4));
    }
    return sr;
}

} // namespace g726
