/*
 * Turns one 8x8 block of coefficients into samples and writes them to a plane, optionally
 * averaging neighbours across, down or both. Two integer transforms stand side by side: a portable
 * one that ends in limited bytes, and a lane-by-lane form of the SSE2 algorithm whose 16-bit
 * results are limited by its output routines. Each output routine runs its transform into a local
 * array, zeroes the caller's block and then writes to the plane. SelectBlockRoutines reads the
 * processor's feature word, or a forced one, and stores one family's function pointers in the
 * instance.
 */
#include "codecs/mjpeg/MjpegIdct.h"

#include <atomic>
#include <cpuid.h>
#include <cstring>

namespace mjpeg {

namespace {

// ---- portable transform ----

// round(2^14 * sqrt(2) * cos(k*pi/16)); C4 is 16383 on purpose.
constexpr int32_t C1 = 22725, C2 = 21407, C3 = 19266, C4 = 16383, C5 = 12873, C6 = 8867, C7 = 4520;

// Both passes share this butterfly; the sums wrap in 32 bits.
inline void Butterfly(const int32_t x[8], int32_t dcBias, int32_t y[8])
{
    // Products are signed but summed as unsigned, because an even and an odd sum together can pass
    // 2^31 and signed overflow is undefined. The inputs come from int16_t values, so a pair still
    // fits: (22725 + 19266) * 32768 is about 1.38e9.
    const uint32_t c4x0 = static_cast<uint32_t>(C4 * x[0]) + static_cast<uint32_t>(dcBias);
    const uint32_t c4x4 = static_cast<uint32_t>(C4 * x[4]);
    const uint32_t e0 = c4x0 + static_cast<uint32_t>(C2 * x[2]) + c4x4 + static_cast<uint32_t>(C6 * x[6]);
    const uint32_t e1 = c4x0 + static_cast<uint32_t>(C6 * x[2]) - c4x4 - static_cast<uint32_t>(C2 * x[6]);
    const uint32_t e2 = c4x0 - static_cast<uint32_t>(C6 * x[2]) - c4x4 + static_cast<uint32_t>(C2 * x[6]);
    const uint32_t e3 = c4x0 - static_cast<uint32_t>(C2 * x[2]) + c4x4 - static_cast<uint32_t>(C6 * x[6]);
    const uint32_t o0 = static_cast<uint32_t>(C1 * x[1] + C3 * x[3]) + static_cast<uint32_t>(C5 * x[5] + C7 * x[7]);
    const uint32_t o1 = static_cast<uint32_t>(C3 * x[1] - C7 * x[3]) - static_cast<uint32_t>(C1 * x[5] + C5 * x[7]);
    const uint32_t o2 = static_cast<uint32_t>(C5 * x[1] - C1 * x[3]) + static_cast<uint32_t>(C7 * x[5] + C3 * x[7]);
    const uint32_t o3 = static_cast<uint32_t>(C7 * x[1] - C5 * x[3]) + static_cast<uint32_t>(C3 * x[5] - C1 * x[7]);
    // Outputs k and 7 - k use the same even and odd sums and differ only in the sign of the odd
    // one.
    y[0] = static_cast<int32_t>(e0 + o0);
    y[1] = static_cast<int32_t>(e1 + o1);
    y[2] = static_cast<int32_t>(e2 + o2);
    y[3] = static_cast<int32_t>(e3 + o3);
    y[4] = static_cast<int32_t>(e3 - o3);
    y[5] = static_cast<int32_t>(e2 - o2);
    y[6] = static_cast<int32_t>(e1 - o1);
    y[7] = static_cast<int32_t>(e0 - o0);
}

}  // namespace

// Rows go first into t at eight times the DC scale, then columns shift by 20 and limit. No 128 is
// added, so the DC must already hold the level shift: in[0] = 1024 alone gives 8192 across row 0,
// then (16383 * 8192 + 0x7FFE0) >> 20 = 128 for every sample.
void PortableIdct(const int16_t in[64], uint8_t out[64])
{
    int16_t t[64];
    for (int r = 0; r < 8; ++r) {
        const int16_t* row = in + 8 * r;
        int16_t* o = t + 8 * r;
        bool acZero = true;
        for (int i = 1; i < 8; ++i)
            acZero = acZero && row[i] == 0;
        // This shortcut is not bit-identical to the butterfly: a DC of 2000 gives 16000 here,
        // while (16383 * 2000 + 1024) >> 11 gives 15999. Removing it would change output samples.
        if (acZero) {
            // The cast keeps 16 bits, so a DC outside -4096..4095 wraps.
            const int16_t dc = static_cast<int16_t>(row[0] * 8);
            for (int i = 0; i < 8; ++i)
                o[i] = dc;
            continue;
        }
        int32_t x[8], y[8];
        for (int i = 0; i < 8; ++i)
            x[i] = row[i];
        // 1024 is half of 2^11, so the shift below rounds to nearest.
        Butterfly(x, 1024, y);
        for (int i = 0; i < 8; ++i)
            o[i] = static_cast<int16_t>(y[i] >> 11);
    }
    for (int c = 0; c < 8; ++c) {
        int32_t x[8], y[8];
        for (int i = 0; i < 8; ++i)
            x[i] = t[8 * i + c];
        // 0x7FFE0 is 32 short of 2^19, which is half of the final divisor 2^20.
        Butterfly(x, 0x7FFE0, y);
        for (int i = 0; i < 8; ++i) {
            const int32_t v = y[i];
            // The limit is tested before the shift: 0x0FFFFFFF is the largest value that still
            // shifts to 255, as 0x10000000 >> 20 is 256.
            out[8 * i + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 0x0FFFFFFF ? 255 : v >> 20);
        }
    }
}

namespace {

// ---- SSE2-algorithm transform, lane by lane ----

inline int16_t Sat16(int32_t v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
// Saturates at each step like paddsw; a wrapping add would part from the register version as soon
// as a lane overflows.
inline int16_t Adds(int16_t a, int16_t b) { return Sat16(int32_t(a) + b); }
inline int16_t Subs(int16_t a, int16_t b) { return Sat16(int32_t(a) - b); }
// Keeps the upper half of the product and rounds towards minus infinity: MulHi(-1, 1) is -1, not
// 0.
inline int16_t MulHi(int16_t a, int16_t b) { return static_cast<int16_t>((int32_t(a) * b) >> 16); }
inline uint8_t PackUs(int16_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Row constants round(2^14 * Ck * Cj) with Ck, Cj = sqrt(2) cos(k pi/16) and
// C4 = 1, for the row scales C4, C1, C2, C3; j runs over 4, 1, 2, 3, 5, 6, 7.
struct RowTable {
    int16_t c4, c1, c2, c3, c5, c6, c7;
};
// The column pass works with tangents and leaves a factor Ck out of row k, so these tables
// multiply it in beforehand.
constexpr RowTable kRowTables[4] = {
    {16384, 22725, 21407, 19266, 12873, 8867, 4520},
    {22725, 31521, 29692, 26722, 17855, 12299, 6270},
    {21407, 29692, 27969, 25172, 16819, 11585, 5906},
    {19266, 26722, 25172, 22654, 15137, 10426, 5315},
};
// Rows k and 8 - k share a scale because the column pass joins them in one tangent step: 1 with 7,
// 2 with 6, 3 with 5.
constexpr int kRowTableOf[8] = {0, 1, 2, 3, 0, 3, 2, 1};
// Bias added before the shift of each row; row 0 carries the rounding of the
// column pass's final shift.
constexpr int32_t kRowBias[8] = {65536, 3597, 2260, 0, 1203, 120, 512, 512};

constexpr int16_t kTan1 = 13036;   // tan(pi/16) * 65536
constexpr int16_t kTan2 = 27146;   // tan(pi/8) * 65536
constexpr int16_t kTan3m1 = -21746;  // (tan(3pi/16) - 1) * 65536
constexpr int16_t kCos4 = 23170;   // cos(pi/4) * 32768

// Multiply-accumulate in pairs into 32-bit lanes that wrap, like pmaddwd/paddd.
inline uint32_t Mul(int16_t a, int16_t b) { return static_cast<uint32_t>(int32_t(a) * int32_t(b)); }

// Adds the bias to the even sums only, so each output receives it once. For row 0 with x[0] = 1024
// alone, (16384 * 1024 + 65536) >> 11 gives 8224: 8192 plus the 32 that rounds the column pass's
// shift by 6.
void SimdRow(const int16_t* x, int16_t* y, int row)
{
    const RowTable& w = kRowTables[kRowTableOf[row]];
    const uint32_t bias = static_cast<uint32_t>(kRowBias[row]);
    const uint32_t e0 = Mul(w.c4, x[0]) + Mul(w.c2, x[2]) + Mul(w.c4, x[4]) + Mul(w.c6, x[6]) + bias;
    const uint32_t e1 = Mul(w.c4, x[0]) + Mul(w.c6, x[2]) - Mul(w.c4, x[4]) - Mul(w.c2, x[6]) + bias;
    const uint32_t e2 = Mul(w.c4, x[0]) - Mul(w.c6, x[2]) - Mul(w.c4, x[4]) + Mul(w.c2, x[6]) + bias;
    const uint32_t e3 = Mul(w.c4, x[0]) - Mul(w.c2, x[2]) + Mul(w.c4, x[4]) - Mul(w.c6, x[6]) + bias;
    const uint32_t o0 = Mul(w.c1, x[1]) + Mul(w.c3, x[3]) + Mul(w.c5, x[5]) + Mul(w.c7, x[7]);
    const uint32_t o1 = Mul(w.c3, x[1]) - Mul(w.c7, x[3]) - Mul(w.c1, x[5]) - Mul(w.c5, x[7]);
    const uint32_t o2 = Mul(w.c5, x[1]) - Mul(w.c1, x[3]) + Mul(w.c7, x[5]) + Mul(w.c3, x[7]);
    const uint32_t o3 = Mul(w.c7, x[1]) - Mul(w.c5, x[3]) + Mul(w.c3, x[5]) - Mul(w.c1, x[7]);
    const uint32_t s[8] = {e0 + o0, e1 + o1, e2 + o2, e3 + o3, e3 - o3, e2 - o2, e1 - o1, e0 - o0};
    // After the shift a value can still have 21 signed bits, so narrowing has to saturate, as
    // packssdw does.
    for (int i = 0; i < 8; ++i)
        y[i] = Sat16(static_cast<int32_t>(s[i]) >> 11);
}

// Transforms one column in saturating 16-bit steps and relies on the row scales of kRowTables. The
// order of the steps matters: regrouping them can change a result once a lane reaches its limit,
// and the register version keeps the same order.
void SimdColumn(const int16_t x[8], int16_t y[8])
{
    const int16_t tp0 = Adds(x[0], x[4]);
    const int16_t tm0 = Subs(x[0], x[4]);
    const int16_t t2 = Adds(x[2], MulHi(x[6], kTan2));
    const int16_t t6 = Subs(MulHi(x[2], kTan2), x[6]);
    const int16_t a0 = Adds(tp0, t2);
    const int16_t a3 = Subs(tp0, t2);
    const int16_t a1 = Adds(tm0, t6);
    const int16_t a2 = Subs(tm0, t6);

    const int16_t u1 = Adds(x[1], MulHi(x[7], kTan1));
    const int16_t v7 = Subs(MulHi(x[1], kTan1), x[7]);
    // tan(3pi/16) * 65536 is about 43790, too large for int16_t. The constant therefore holds the
    // tangent minus 1, and adding x[5] back supplies the missing 1.
    const int16_t u3 = Adds(x[3], Adds(MulHi(x[5], kTan3m1), x[5]));
    const int16_t v5 = Subs(Adds(MulHi(x[3], kTan3m1), x[3]), x[5]);
    const int16_t b0 = Adds(u1, u3);
    const int16_t b3 = Subs(v7, v5);
    const int16_t d = Subs(u1, u3);
    const int16_t e = Adds(v7, v5);
    // The cosine is scaled by 2^15 but MulHi divides by 2^16, so p is half the wanted value and b1
    // doubles it. A sum of 1000 gives p = 353 and b1 = 706.
    const int16_t p = MulHi(Adds(d, e), kCos4);
    const int16_t m = MulHi(Subs(d, e), kCos4);
    const int16_t b1 = Adds(p, p);
    const int16_t b2 = Adds(m, m);

    const int16_t r[8] = {Adds(a0, b0), Adds(a1, b1), Adds(a2, b2), Adds(a3, b3),
                          Subs(a3, b3), Subs(a2, b2), Subs(a1, b1), Subs(a0, b0)};
    for (int i = 0; i < 8; ++i)
        y[i] = static_cast<int16_t>(r[i] >> 6);
}

}  // namespace

void SimdIdct(const int16_t in[64], int16_t out[64])
{
    alignas(16) int16_t t[64];
    for (int r = 0; r < 8; ++r) {
        // A zero row among 4..7 comes out as zero anyway, since its bias, at most 1203, is below
        // 2048 and shifts away. Rows 0, 1 and 2 must be computed even when empty, because their
        // biases leave 32, 1 and 1 in each lane.
        if (r >= 4) {
            bool zero = true;
            for (int i = 0; i < 8; ++i)
                zero = zero && in[8 * r + i] == 0;
            if (zero) {
                std::memset(t + 8 * r, 0, 16);
                continue;
            }
        }
        SimdRow(in + 8 * r, t + 8 * r, r);
    }
    for (int c = 0; c < 8; ++c) {
        int16_t x[8], y[8];
        for (int i = 0; i < 8; ++i)
            x[i] = t[8 * i + c];
        SimdColumn(x, y);
        for (int i = 0; i < 8; ++i)
            out[8 * i + c] = y[i];
    }
}

namespace {

// ---- output routines ----

void PortableFull(uint8_t* dst, int stride, int16_t* block, int, int)
{
    uint8_t t[64];
    PortableIdct(block, t);
    // Every output routine hands the 64 coefficients back zeroed, so a caller that writes only
    // nonzero coefficients needs no clearing of its own.
    std::memset(block, 0, 128);
    for (int y = 0; y < 8; ++y)
        std::memcpy(dst + y * stride, t + 8 * y, 8);
}

// Two source blocks share one destination block: colParity 0 fills its left four columns and 1 its
// right four. Each output is a rounded mean of two, so 10 and 13 give (10 + 13 + 1) >> 1 = 12.
void PortableHalfH(uint8_t* dst, int stride, int16_t* block, int colParity, int)
{
    uint8_t t[64];
    PortableIdct(block, t);
    std::memset(block, 0, 128);
    dst += 4 * colParity;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            dst[y * stride + x] = static_cast<uint8_t>((t[8 * y + 2 * x] + t[8 * y + 2 * x + 1] + 1) >> 1);
}

// Averages row pairs 0-1, 2-3, 4-5 and 6-7 into the upper four destination rows for rowParity 0,
// or the lower four for 1.
void PortableHalfV(uint8_t* dst, int stride, int16_t* block, int, int rowParity)
{
    uint8_t t[64];
    PortableIdct(block, t);
    std::memset(block, 0, 128);
    dst += 4 * rowParity * stride;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            dst[y * stride + x] = static_cast<uint8_t>((t[16 * y + x] + t[16 * y + 8 + x] + 1) >> 1);
}

void PortableHalfHV(uint8_t* dst, int stride, int16_t* block, int colParity, int rowParity)
{
    uint8_t t[64];
    PortableIdct(block, t);
    std::memset(block, 0, 128);
    dst += 4 * colParity + 4 * rowParity * stride;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = t + 16 * y + 2 * x;
            // Rounds once over all four samples: 0, 1, 0, 0 gives (1 + 2) >> 2 = 0, whereas
            // averaging across and then down would round twice and give 1.
            dst[y * stride + x] = static_cast<uint8_t>((p[0] + p[1] + p[8] + p[9] + 2) >> 2);
        }
}

void SimdFull(uint8_t* dst, int stride, int16_t* block, int, int)
{
    int16_t t[64];
    SimdIdct(block, t);
    std::memset(block, 0, 128);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            dst[y * stride + x] = PackUs(t[8 * y + x]);
}

// Limits each sample before taking the mean: 300 and 100 give (255 + 100 + 1) >> 1 = 178, not 200.
void SimdHalfH(uint8_t* dst, int stride, int16_t* block, int colParity, int)
{
    int16_t t[64];
    SimdIdct(block, t);
    std::memset(block, 0, 128);
    dst += 4 * colParity;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            dst[y * stride + x] =
                static_cast<uint8_t>((PackUs(t[8 * y + 2 * x]) + PackUs(t[8 * y + 2 * x + 1]) + 1) >> 1);
}

void SimdHalfV(uint8_t* dst, int stride, int16_t* block, int, int rowParity)
{
    int16_t t[64];
    SimdIdct(block, t);
    std::memset(block, 0, 128);
    dst += 4 * rowParity * stride;
    // Limited before averaging: an unsigned average of the raw results turns
    // a slight undershoot next to a dark sample into white.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            dst[y * stride + x] =
                static_cast<uint8_t>((PackUs(t[16 * y + x]) + PackUs(t[16 * y + 8 + x]) + 1) >> 1);
}

void SimdHalfHV(uint8_t* dst, int stride, int16_t* block, int colParity, int rowParity)
{
    int16_t t[64];
    SimdIdct(block, t);
    std::memset(block, 0, 128);
    dst += 4 * colParity + 4 * rowParity * stride;
    // Limited before summing, so overshoot at an edge does not leak into the mean.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int16_t* p = t + 16 * y + 2 * x;
            dst[y * stride + x] =
                static_cast<uint8_t>((PackUs(p[0]) + PackUs(p[1]) + PackUs(p[8]) + PackUs(p[9]) + 2) >> 2);
        }
}

// The 64-bit type lets any 32-bit feature word be forced, 0 included, while a negative value means
// no override. Relaxed access is enough because no other data is published along with it.
std::atomic<int64_t> g_cpuOverride{-1};

uint32_t CpuFeatures()
{
    const int64_t forced = g_cpuOverride.load(std::memory_order_relaxed);
    if (forced >= 0)
        return static_cast<uint32_t>(forced);
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Without CPUID leaf 1 the feature word is 0, which selects the portable family.
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    return d;
}

}  // namespace

// In the index, bit 0 stands for halving across and bit 1 for halving down.
const BlockOutFn kPortableRoutines[4] = {PortableFull, PortableHalfH, PortableHalfV, PortableHalfHV};
const BlockOutFn kSimdRoutines[4] = {SimdFull, SimdHalfH, SimdHalfV, SimdHalfHV};

void SetCpuFeaturesForTest(int64_t edx)
{
    // Takes effect at the next SelectBlockRoutines call; pointers already copied into an instance
    // stay as they are.
    g_cpuOverride.store(edx < 0 ? -1 : edx, std::memory_order_relaxed);
}

void SelectBlockRoutines(State& s)
{
    const BlockOutFn* set = (CpuFeatures() & kCpuSse2) ? kSse2Routines : kPortableRoutines;
    // The direct routine is the one without halving, the same as outTable[0].
    s.direct420 = set[0];
    for (int i = 0; i < 4; ++i)
        s.outTable[i] = set[i];
}

}  // namespace mjpeg
