/*
 * Turns a region of a planar frame into 32-bit pixels at the window's size, one destination row at
 * a time. Row picks one of three row converters, which give the same bytes and differ only in
 * speed. StretchYV12ToRGB32 hands them rows of the frame itself when nothing has to be scaled;
 * otherwise it first builds Y, U and V rows of window width from the column tables in StretchWork.
 * Those tables are reused until the widths or the left edge change, so one StretchWork must not
 * serve two calls at once.
 */
#include "ddraw/FrameStretch.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// The integer conversion: blue = (74 (Y - 16) + 129 (U - 128)) >> 6,
// green = (74 (Y - 16) - 25 (U - 128) - 52 (V - 128)) >> 6,
// red = (74 (Y - 16) + 102 (V - 128)) >> 6, each clamped to 0..255.
inline uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

inline void PlainPixel(uint8_t* d, int y, int u, int v)
{
    // The factors are in 64ths, hence the shift by 6. The shift rounds negative sums down, which
    // the vector forms reproduce. Y = 235 with U = V = 128 gives 74 * 219 = 16206, and 16206 >> 6
    // = 253 in all three colours.
    const int c = 74 * (y - 16), du = u - 128, dv = v - 128;
    d[0] = Clamp((c + 129 * du) >> 6);
    d[1] = Clamp((c - 25 * du - 52 * dv) >> 6);
    d[2] = Clamp((c + 102 * dv) >> 6);
    d[3] = 0xFF;
}

void PlainRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int n, bool half)
{
    for (int i = 0; i < n; ++i) {
        // At half rate pixels 0 and 1 take chroma sample 0, pixels 2 and 3 sample 1, so a row must
        // start on an even frame column.
        const int c = half ? i >> 1 : i;
        PlainPixel(dst + 4 * i, y[i], u[c], v[c]);
    }
}

// The vector forms work in unsigned 16-bit lanes: each sum is offset by a
// multiple of 64 that keeps it within 0..65535, so that the wrapping products
// are exact, a logical shift by 6 then equals the arithmetic shift of the true
// sum plus the offset / 64, and a saturating subtraction of that brings the
// negative results to 0. Offsets: blue 17728 (277 x 64), green 11008
// (172 x 64), red 14272 (223 x 64), with the constant parts of the sums folded in.
constexpr short kBlueAdd = 17728 - 16 * 74 - 128 * 129;             // 32
// Green is the only sum with products taken away. At its lowest, Y = 0 and U = V = 255, it is
// 19680 - 6375 - 13260 = 45, still not negative; at its highest it is 18870 + 19680 = 38550.
constexpr short kGreenAdd = 11008 - 16 * 74 + 128 * 25 + 128 * 52;  // 19680
constexpr short kRedAdd = 14272 - 16 * 74 - 128 * 102;              // 32

// Eight pixels of 16-bit Y, U, V to blue | green << 8 and red | 0xFF00.
inline void Sse2Lanes(__m128i y, __m128i u, __m128i v, __m128i* bg, __m128i* ra)
{
    const __m128i y74 = _mm_mullo_epi16(y, _mm_set1_epi16(74));
    __m128i b = _mm_add_epi16(_mm_add_epi16(y74, _mm_mullo_epi16(u, _mm_set1_epi16(129))), _mm_set1_epi16(kBlueAdd));
    __m128i g = _mm_sub_epi16(_mm_add_epi16(y74, _mm_set1_epi16(kGreenAdd)),
                              _mm_add_epi16(_mm_mullo_epi16(u, _mm_set1_epi16(25)), _mm_mullo_epi16(v, _mm_set1_epi16(52))));
    __m128i r = _mm_add_epi16(_mm_add_epi16(y74, _mm_mullo_epi16(v, _mm_set1_epi16(102))), _mm_set1_epi16(kRedAdd));
    const __m128i max = _mm_set1_epi16(255);
    // The sums can pass 32767, so the shift has to be the logical one. For blue with Y = 16 and U
    // = 0 the sum is 1184 + 32 = 1216; shifted it is 19, and 19 - 277 saturates to 0, where the
    // plain form clamps -258. After the shift the values are below 1024, so the signed minimum is
    // correct.
    b = _mm_min_epi16(_mm_subs_epu16(_mm_srli_epi16(b, 6), _mm_set1_epi16(277)), max);
    g = _mm_min_epi16(_mm_subs_epu16(_mm_srli_epi16(g, 6), _mm_set1_epi16(172)), max);
    r = _mm_min_epi16(_mm_subs_epu16(_mm_srli_epi16(r, 6), _mm_set1_epi16(223)), max);
    *bg = _mm_or_si128(b, _mm_slli_epi16(g, 8));
    *ra = _mm_or_si128(r, _mm_set1_epi16(static_cast<short>(0xFF00)));
}

void Sse2Row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int n, bool half)
{
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
        __m128i uu, vv;
        if (half) {
            // Sixteen pixels need only eight chroma samples at half rate, and a 16-byte load could
            // run past the end of the plane. Unpacking the samples with themselves doubles each
            // one: u0 u0 u1 u1 and so on.
            const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + i / 2));
            const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i / 2));
            uu = _mm_unpacklo_epi8(u8, u8);
            vv = _mm_unpacklo_epi8(v8, v8);
        } else {
            uu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
            vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        }
        __m128i bg0, ra0, bg1, ra1;
        Sse2Lanes(_mm_unpacklo_epi8(yy, zero), _mm_unpacklo_epi8(uu, zero), _mm_unpacklo_epi8(vv, zero), &bg0, &ra0);
        Sse2Lanes(_mm_unpackhi_epi8(yy, zero), _mm_unpackhi_epi8(uu, zero), _mm_unpackhi_epi8(vv, zero), &bg1, &ra1);
        __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * i);
        // Interleaving the 16-bit pairs puts blue, green, red and 0xFF in memory in that order,
        // since the low byte of each lane comes first.
        _mm_storeu_si128(d, _mm_unpacklo_epi16(bg0, ra0));
        _mm_storeu_si128(d + 1, _mm_unpackhi_epi16(bg0, ra0));
        _mm_storeu_si128(d + 2, _mm_unpacklo_epi16(bg1, ra1));
        _mm_storeu_si128(d + 3, _mm_unpackhi_epi16(bg1, ra1));
    }
    // The rest (an odd tail keeps its chroma pairing).
    for (; i < n; ++i) {
        // i is a multiple of 16 here, so the pairing goes on where the vector loop stopped.
        const int c = half ? i >> 1 : i;
        PlainPixel(dst + 4 * i, y[i], u[c], v[c]);
    }
}

// The target attribute allows AVX2 instructions in this function alone, whatever the rest of the
// file is built for. It may therefore run only on a processor that has them, which Row ensures
// through the detected level.
__attribute__((target("avx2"))) inline void Avx2Lanes(__m256i y, __m256i u, __m256i v, __m256i* bg, __m256i* ra)
{
    const __m256i y74 = _mm256_mullo_epi16(y, _mm256_set1_epi16(74));
    __m256i b = _mm256_add_epi16(_mm256_add_epi16(y74, _mm256_mullo_epi16(u, _mm256_set1_epi16(129))),
                                 _mm256_set1_epi16(kBlueAdd));
    __m256i g = _mm256_sub_epi16(_mm256_add_epi16(y74, _mm256_set1_epi16(kGreenAdd)),
                                 _mm256_add_epi16(_mm256_mullo_epi16(u, _mm256_set1_epi16(25)),
                                                  _mm256_mullo_epi16(v, _mm256_set1_epi16(52))));
    __m256i r = _mm256_add_epi16(_mm256_add_epi16(y74, _mm256_mullo_epi16(v, _mm256_set1_epi16(102))),
                                 _mm256_set1_epi16(kRedAdd));
    const __m256i max = _mm256_set1_epi16(255);
    b = _mm256_min_epi16(_mm256_subs_epu16(_mm256_srli_epi16(b, 6), _mm256_set1_epi16(277)), max);
    g = _mm256_min_epi16(_mm256_subs_epu16(_mm256_srli_epi16(g, 6), _mm256_set1_epi16(172)), max);
    r = _mm256_min_epi16(_mm256_subs_epu16(_mm256_srli_epi16(r, 6), _mm256_set1_epi16(223)), max);
    *bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
    *ra = _mm256_or_si256(r, _mm256_set1_epi16(static_cast<short>(0xFF00)));
}

__attribute__((target("avx2"))) void Avx2Row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                                             int n, bool half)
{
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i yy = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i)));
        __m256i uu, vv;
        if (half) {
            const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + i / 2));
            const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i / 2));
            uu = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(u8, u8));
            vv = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(v8, v8));
        } else {
            uu = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i)));
            vv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i)));
        }
        __m256i bg, ra;
        Avx2Lanes(yy, uu, vv, &bg, &ra);
        // Per 128-bit lane: pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i lo = _mm256_unpacklo_epi16(bg, ra), hi = _mm256_unpackhi_epi16(bg, ra);
        __m256i* d = reinterpret_cast<__m256i*>(dst + 4 * i);
        // 0x20 joins the low halves into pixels 0 to 7, 0x31 the high halves into pixels 8 to 15.
        _mm256_storeu_si256(d, _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(d + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    for (; i < n; ++i) {
        const int c = half ? i >> 1 : i;
        PlainPixel(dst + 4 * i, y[i], u[c], v[c]);
    }
}

typedef void (*RowFn)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int, bool);

int Detect()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return kStretchAvx2;
    return __builtin_cpu_supports("sse2") ? kStretchSse2 : kStretchPlain;
}

std::atomic<int> g_level{-1};

RowFn Row()
{
    // Relaxed order is enough, as no other data depends on the level: threads that meet -1
    // together each detect the same value and store it.
    int level = g_level.load(std::memory_order_relaxed);
    if (level < 0) {
        level = Detect();
        g_level.store(level, std::memory_order_relaxed);
    }
    return level == kStretchAvx2 ? Avx2Row : level == kStretchSse2 ? Sse2Row : PlainRow;
}

// (a (256 - w) + b w + 128) >> 8 of two rows; the sum stays below 65536.
void BlendRows(const uint8_t* a, const uint8_t* b, unsigned w, uint8_t* out, int n)
{
    const __m128i zero = _mm_setzero_si128();
    // w runs from 0 to 255. The largest sum, 255 * 256 + 128 = 65408, fits an unsigned lane but
    // not a signed one, hence the logical shifts below.
    const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w)), wb = _mm_set1_epi16(static_cast<short>(w));
    const __m128i round = _mm_set1_epi16(128);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), wa),
                                        _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), wb)),
                          round),
            8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), wa),
                                        _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), wb)),
                          round),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < n; ++i)
        out[i] = static_cast<uint8_t>((a[i] * (256 - w) + b[i] * w + 128) >> 8);
}

// Source sample centres for destination samples, in 16.16 fixed point; edges clamp.
inline long MapCentre(int d, int srcLen, int dstLen)
{
    // Computes (d + 0.5) * srcLen / dstLen - 0.5, so that pixel centres line up rather than left
    // edges. From 4 samples to 2, d = 0 gives 32768, halfway between samples 0 and 1. From 2 to 4
    // it gives -16384, which becomes 0. The product needs a 64-bit long.
    const long f = ((2L * d + 1) * srcLen * 65536L) / (2L * dstLen) - 32768;
    return f < 0 ? 0 : f;
}

} // namespace

int StretchBestLevel() { return Detect(); }

// Lowering the request to the detected level keeps Row from choosing instructions the processor
// lacks; -1 makes Row detect again at its next call.
void StretchForceLevel(int level) { g_level.store(level < 0 ? -1 : std::min(level, Detect())); }

void StretchConvertRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int n, bool halfChroma)
{
    Row()(y, u, v, dst, n, halfChroma);
}

void StretchYV12ToRGB32(const uint8_t* frame, int fw, int fh, const FrameRegion& rg, uint8_t* dst, int dstStride,
                        int dw, int dh, StretchWork* work)
{
    if (!frame || !dst || fw < 2 || fh < 2 || dw < 1 || dh < 1 || rg.w < 1 || rg.h < 1)
        return;
    const RowFn row = Row();
    const size_t luma = static_cast<size_t>(fw) * fh;
    const int cw = fw / 2;
    const uint8_t* planeY = frame;
    // V comes before U, each a quarter of the luma size. For 1920x1080 V starts at 2073600 and U
    // at 2592000.
    const uint8_t* planeV = frame + luma;
    const uint8_t* planeU = frame + luma * 5 / 4;

    // An odd left edge would begin in the middle of a chroma pair and shift the colours by a
    // pixel, so it takes the scaled path. At equal size that path has weights of 0 and looks up
    // chroma per column. An odd top edge needs no such care, as each row finds its own chroma row.
    if (rg.w == dw && rg.h == dh && (rg.x & 1) == 0) {
        // 1:1: each row straight from the planes, chroma at half rate.
        for (int y = 0; y < dh; ++y) {
            const int sy = rg.y + y;
            const size_t c = static_cast<size_t>(sy >> 1) * cw + rg.x / 2;
            row(planeY + static_cast<size_t>(sy) * fw + rg.x, planeU + c, planeV + c,
                dst + static_cast<size_t>(y) * dstStride, dw, true);
        }
        return;
    }

    StretchWork& wk = *work;
    // The tables depend on these three values alone; vertical positions are worked out per row, so
    // a change of height rebuilds nothing. The work rows get their sizes here too.
    if (wk.forSrcW != rg.w || wk.forDstW != dw || wk.forSrcX != rg.x || wk.x0.size() != static_cast<size_t>(dw)) {
        wk.x0.resize(dw);
        wk.x1.resize(dw);
        wk.cx.resize(dw);
        wk.wx.resize(dw);
        for (int x = 0; x < dw; ++x) {
            const long f = MapCentre(x, rg.w, dw);
            const int x0 = static_cast<int>(f >> 16);
            wk.x0[x] = x0;
            // The last column has no right neighbour inside the region and is blended with itself,
            // so nothing from beyond the region bleeds in.
            wk.x1[x] = x0 + 1 < rg.w ? x0 + 1 : rg.w - 1;
            wk.wx[x] = static_cast<uint16_t>((f >> 8) & 0xFF);
            // Luma indices count from the region's left edge, but chroma blocks are aligned to the
            // frame, so rg.x is added before halving. With rg.x = 3, x0 = 0 gives sample 1 and x0
            // = 1 gives sample 2.
            wk.cx[x] = (rg.x + x0) >> 1;
        }
        wk.forSrcW = rg.w;
        wk.forDstW = dw;
        wk.forSrcX = rg.x;
        wk.lumaRow.resize(rg.w);
        wk.rowY.resize(dw);
        wk.rowU.resize(dw);
        wk.rowV.resize(dw);
    }
    for (int y = 0; y < dh; ++y) {
        const long f = MapCentre(y, rg.h, dh);
        const int y0 = static_cast<int>(f >> 16);
        const int y1 = y0 + 1 < rg.h ? y0 + 1 : rg.h - 1;
        const unsigned wy = static_cast<unsigned>((f >> 8) & 0xFF);
        const uint8_t* r0 = planeY + static_cast<size_t>(rg.y + y0) * fw + rg.x;
        const uint8_t* lr = r0;
        // With weight 0 the frame's own row is read directly and the blend is saved. Otherwise the
        // two rows are mixed first, at source width, and the columns afterwards.
        if (wy) {
            BlendRows(r0, planeY + static_cast<size_t>(rg.y + y1) * fw + rg.x, wy, wk.lumaRow.data(), rg.w);
            lr = wk.lumaRow.data();
        }
        const size_t crow = static_cast<size_t>((rg.y + y0) >> 1) * cw;
        const uint8_t* ur = planeU + crow;
        const uint8_t* vr = planeV + crow;
        uint8_t* oy = wk.rowY.data();
        uint8_t* ou = wk.rowU.data();
        uint8_t* ov = wk.rowV.data();
        for (int x = 0; x < dw; ++x) {
            const unsigned w = wk.wx[x];
            // The same rounding as BlendRows: 100 and 200 with w = 64 give (19200 + 12800 + 128)
            // >> 8 = 125.
            oy[x] = static_cast<uint8_t>((lr[wk.x0[x]] * (256 - w) + lr[wk.x1[x]] * w + 128) >> 8);
            ou[x] = ur[wk.cx[x]];
            ov[x] = vr[wk.cx[x]];
        }
        // The chroma rows already hold one sample per destination pixel, so halving the index
        // again would be wrong.
        row(oy, ou, ov, dst + static_cast<size_t>(y) * dstStride, dw, false);
    }
}
