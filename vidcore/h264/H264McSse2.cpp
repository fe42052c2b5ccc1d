// SSE2 forms of the interpolation slots: the same samples as the plain
// forms, six-tap sums in 16-bit lanes and the centre's second pass in 32-bit
// lanes.
#include <emmintrin.h>

#include <cstring>

#include "h264/H264McSse2.h"

namespace {

// W bytes (8 or 16) of a row into two halves of 16-bit lanes.
template <int W>
inline void LoadWide(const uint8_t* p, __m128i* lo, __m128i* hi)
{
    // Interleaving with zero bytes zero-extends each sample to 16 bits. For W = 8 the upper half
    // is just zero, so callers may pass it on but must not expect samples in it.
    const __m128i z = _mm_setzero_si128();
    if (W == 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        *lo = _mm_unpacklo_epi8(v, z);
        *hi = _mm_unpackhi_epi8(v, z);
    } else {
        *lo = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), z);
        *hi = z;
    }
}

// Writes exactly W bytes, so an 8-wide block leaves the samples to its right in the picture
// untouched.
template <int W>
inline void StoreRow(uint8_t* p, __m128i v)
{
    if (W == 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

template <int W>
inline __m128i LoadRow(const uint8_t* p)
{
    if (W == 16)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// (a + f) - 5 (b + e) + 20 (c + d) in 16-bit lanes.
inline __m128i Tap6(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e, __m128i f)
{
    // The multiplications are shifts and adds: 20x = 16x + 4x and 5x = 4x + x. From byte samples
    // the sum lies between -5 * 510 = -2550 and 21 * 510 = 10710, so signed 16-bit lanes cannot
    // overflow.
    const __m128i cd = _mm_add_epi16(c, d);
    const __m128i be = _mm_add_epi16(b, e);
    __m128i s = _mm_add_epi16(a, f);
    s = _mm_add_epi16(s, _mm_add_epi16(_mm_slli_epi16(cd, 4), _mm_slli_epi16(cd, 2)));
    s = _mm_sub_epi16(s, _mm_add_epi16(_mm_slli_epi16(be, 2), be));
    return s;
}

// Unrounded horizontal sums of one row at taps p - 2 .. p + 3.
template <int W>
inline void HorizontalSums(const uint8_t* p, __m128i* lo, __m128i* hi)
{
    // One unaligned load per tap, each a sample further right, puts the six inputs of an output
    // sample in the same lane. Together they read W + 5 bytes, p - 2 to p + W + 2, which must all
    // be readable.
    __m128i l[6], h[6];
    for (int k = 0; k < 6; ++k)
        LoadWide<W>(p + k - 2, &l[k], &h[k]);
    *lo = Tap6(l[0], l[1], l[2], l[3], l[4], l[5]);
    *hi = W == 16 ? Tap6(h[0], h[1], h[2], h[3], h[4], h[5]) : _mm_setzero_si128();
}

// Computes (s + 16) >> 5 and clamps to 0..255 through the unsigned saturating pack. The shift must
// be arithmetic because sums can be negative: -2550 becomes -80 and packs to 0, while 10710
// becomes 335 and packs to 255.
inline __m128i RoundHalf(__m128i lo, __m128i hi)
{
    const __m128i r = _mm_set1_epi16(16);
    return _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(lo, r), 5), _mm_srai_epi16(_mm_add_epi16(hi, r), 5));
}

// One plane of the block at src into out (pitch 16): 0 integer, 1
// horizontal half, 2 vertical half, 3 centre.
template <int W, int H>
void Plane(int kind, const uint8_t* src, int pitch, uint8_t* out)
{
    switch (kind) {
    case 0:
        for (int y = 0; y < H; ++y)
            StoreRow<W>(out + 16 * y, LoadRow<W>(src + y * pitch));
        return;
    case 1:
        for (int y = 0; y < H; ++y) {
            __m128i lo, hi;
            HorizontalSums<W>(src + y * pitch, &lo, &hi);
            StoreRow<W>(out + 16 * y, RoundHalf(lo, hi));
        }
        return;
    case 2: {
        // Each source row is widened once: a window of six rows slides down.
        __m128i l[H + 5], h[H + 5];
        // Entry k holds source row k - 2, so output row y takes entries y to y + 5, which are rows
        // y - 2 to y + 3.
        for (int k = 0; k < H + 5; ++k)
            LoadWide<W>(src + (k - 2) * pitch, &l[k], &h[k]);
        for (int y = 0; y < H; ++y)
            StoreRow<W>(out + 16 * y, RoundHalf(Tap6(l[y], l[y + 1], l[y + 2], l[y + 3], l[y + 4], l[y + 5]),
                                                Tap6(h[y], h[y + 1], h[y + 2], h[y + 3], h[y + 4], h[y + 5])));
        return;
    }
    default: {
        // Horizontal sums of rows -2 .. H + 2, then the vertical taps on
        // word pairs in 32-bit lanes.
        __m128i sl[H + 5], sh[H + 5];
        for (int y = 0; y < H + 5; ++y)
            HorizontalSums<W>(src + (y - 2) * pitch, &sl[y], &sh[y]);
        // Each constant holds two taps, the low word for the earlier row and the high word for the
        // later one, matching the interleave order in pair. The uint16_t casts keep the sign bits
        // of -5 out of the other half: t01 is 0xFFFB0001.
        const __m128i t01 = _mm_set1_epi32(int(uint32_t(uint16_t(1)) | (uint32_t(uint16_t(-5)) << 16)));
        const __m128i t23 = _mm_set1_epi32(int(uint32_t(uint16_t(20)) | (uint32_t(uint16_t(20)) << 16)));
        const __m128i t45 = _mm_set1_epi32(int(uint32_t(uint16_t(-5)) | (uint32_t(uint16_t(1)) << 16)));
        // The first pass is left unrounded, so both gains of 32 are removed here at once: add 512,
        // shift by 10. A flat area of 255 gives 8160, then 261120, which is beyond 16 bits, and
        // comes back as 255.
        const __m128i r = _mm_set1_epi32(512);
        auto half = [&](const __m128i* s, int y, bool high) {
            auto pair = [&](int a, const __m128i& taps) {
                const __m128i u = high ? _mm_unpackhi_epi16(s[y + a], s[y + a + 1])
                                       : _mm_unpacklo_epi16(s[y + a], s[y + a + 1]);
                return _mm_madd_epi16(u, taps);
            };
            __m128i v = _mm_add_epi32(_mm_add_epi32(pair(0, t01), pair(2, t23)), pair(4, t45));
            return _mm_srai_epi32(_mm_add_epi32(v, r), 10);
        };
        for (int y = 0; y < H; ++y) {
            // After the shift the values fit easily in 16 bits, so the signed pack only narrows
            // them; the clamp to 0..255 happens in the unsigned pack below. Low before high
            // restores the column order.
            const __m128i lo = _mm_packs_epi32(half(sl, y, false), half(sl, y, true));
            const __m128i hi = W == 16 ? _mm_packs_epi32(half(sh, y, false), half(sh, y, true)) : _mm_setzero_si128();
            StoreRow<W>(out + 16 * y, _mm_packus_epi16(lo, hi));
        }
        return;
    }
    }
}

template <int W, int H, bool Avg>
void LumaMc(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch, const int16_t* mv)
{
    const int mx = mv[0], my = mv[1];
    // Vectors are in quarter samples. The arithmetic shift rounds down and the mask keeps a
    // non-negative remainder, so they agree for negative vectors too: mx = -3 gives column -1 and
    // fraction 1, that is -1 + 1/4.
    const uint8_t* src = ref + (my >> 2) * refPitch + (mx >> 2);
    const int frac = 4 * (my & 3) + (mx & 3);
    if (frac == 0) {
        // Full-sample vectors, the most common kind: straight from the reference.
        #pragma GCC unroll 16
        for (int y = 0; y < H; ++y, dst += dstPitch) {
            __m128i p = LoadRow<W>(src + y * refPitch);
            if (Avg)
                p = _mm_avg_epu8(p, LoadRow<W>(dst));
            StoreRow<W>(dst, p);
        }
        return;
    }
    const H264_MC_SOURCE* s = kH264McSources[frac];
    // The planes are built completely in scratch rows of 16 bytes, also for W = 8, before anything
    // is written to dst.
    alignas(16) uint8_t a[16 * H], b[16 * H];
    Plane<W, H>(s[0].plane, src + s[0].dy * refPitch + s[0].dx, refPitch, a);
    const bool two = s[1].plane >= 0;
    if (two)
        Plane<W, H>(s[1].plane, src + s[1].dy * refPitch + s[1].dx, refPitch, b);
    #pragma GCC unroll 16
    for (int y = 0; y < H; ++y, dst += dstPitch) {
        __m128i p = LoadRow<W>(a + 16 * y);
        if (two)
            p = _mm_avg_epu8(p, LoadRow<W>(b + 16 * y));
        // The byte average rounds up, (a + b + 1) >> 1, so the order matters: the two planes
        // first, then the prediction already in dst. With planes 1 and 2 and dst 5 this gives 2,
        // then 4; averaging 2 with 5 first would end at 3.
        if (Avg)
            p = _mm_avg_epu8(p, LoadRow<W>(dst));
        StoreRow<W>(dst, p);
    }
}

// Bytes (16 or 8) per row of interleaved Cb/Cr.
template <int Bytes, int H, bool Avg>
void ChromaMc(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch, const int16_t* mv)
{
    const int mx = mv[0], my = mv[1];
    // Chroma vectors are in eighths of a sample, and a whole step moves two bytes because Cb and
    // Cr alternate.
    const uint8_t* src = ref + (my >> 3) * refPitch + 2 * (mx >> 3);
    const int xf = mx & 7, yf = my & 7;
    if ((xf | yf) == 0) {
        #pragma GCC unroll 16
        for (int y = 0; y < H; ++y, dst += dstPitch, src += refPitch) {
            __m128i p = LoadRow<Bytes>(src);
            if (Avg)
                p = _mm_avg_epu8(p, LoadRow<Bytes>(dst));
            StoreRow<Bytes>(dst, p);
        }
        return;
    }
    // The four weights always add up to 64. For xf = 3, yf = 2 they are 30, 18, 10 and 6. The
    // largest sum, 255 * 64 + 32 = 16352, fits a 16-bit lane, and shifted by 6 it is at most 255,
    // so the pack never has to clamp.
    const __m128i wa = _mm_set1_epi16(int16_t((8 - xf) * (8 - yf))), wb = _mm_set1_epi16(int16_t(xf * (8 - yf)));
    const __m128i wc = _mm_set1_epi16(int16_t((8 - xf) * yf)), wd = _mm_set1_epi16(int16_t(xf * yf));
    const __m128i r = _mm_set1_epi16(32);
    __m128i al, ah, bl, bh;
    LoadWide<Bytes>(src, &al, &ah);
    // The right-hand neighbour of the same component is two bytes on. This path reads Bytes + 2
    // bytes from each of H + 1 rows, even when xf or yf is 0 and the extra samples get weight 0.
    LoadWide<Bytes>(src + 2, &bl, &bh);
    for (int y = 0; y < H; ++y, dst += dstPitch) {
        src += refPitch;
        __m128i cl, ch, dl, dh;
        LoadWide<Bytes>(src, &cl, &ch);
        LoadWide<Bytes>(src + 2, &dl, &dh);
        auto mix = [&](__m128i a, __m128i b, __m128i c, __m128i d) {
            __m128i s = _mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb));
            s = _mm_add_epi16(s, _mm_add_epi16(_mm_mullo_epi16(c, wc), _mm_mullo_epi16(d, wd)));
            return _mm_srli_epi16(_mm_add_epi16(s, r), 6);
        };
        __m128i p = _mm_packus_epi16(mix(al, bl, cl, dl), Bytes == 16 ? mix(ah, bh, ch, dh) : _mm_setzero_si128());
        if (Avg)
            p = _mm_avg_epu8(p, LoadRow<Bytes>(dst));
        StoreRow<Bytes>(dst, p);
        // The lower row becomes the upper row of the next pass, so each source row is loaded and
        // widened once.
        al = cl, ah = ch, bl = dl, bh = dh;
    }
}

}  // namespace

// For example, index 7 (yFrac 1, xFrac 3) averages the horizontal half plane with the vertical
// half plane one column to the right. Indices 0, 2, 8 and 10 need a single plane.
const H264_MC_SOURCE kH264McSources[16][2] = {
    {{0, 0, 0}, {-1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {1, 0, 0}},
    {{0, 0, 0}, {2, 0, 0}},  {{1, 0, 0}, {2, 0, 0}}, {{1, 0, 0}, {3, 0, 0}},  {{1, 0, 0}, {2, 1, 0}},
    {{2, 0, 0}, {-1, 0, 0}}, {{2, 0, 0}, {3, 0, 0}}, {{3, 0, 0}, {-1, 0, 0}}, {{3, 0, 0}, {2, 1, 0}},
    {{0, 0, 1}, {2, 0, 0}},  {{2, 0, 0}, {1, 0, 1}}, {{3, 0, 0}, {1, 0, 1}},  {{2, 1, 0}, {1, 0, 1}},
};

#define H264_MC_SSE2(name, kind, w, h, avg)                                                                     \
    void H264DSP_##name##_SSE2(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch, const int16_t* mv) \
    {                                                                                                         \
        kind<w, h, avg>(ref, dst, refPitch, dstPitch, mv);                                                    \
    }

// The sizes in the chroma names count Cb/Cr pairs, while ChromaMc takes bytes per row, so a width
// of 8 is passed as 16 and a width of 4 as 8.
H264_MC_SSE2(LumaPut16x16, LumaMc, 16, 16, false)
H264_MC_SSE2(LumaAvg16x16, LumaMc, 16, 16, true)
H264_MC_SSE2(LumaPut16x8, LumaMc, 16, 8, false)
H264_MC_SSE2(LumaAvg16x8, LumaMc, 16, 8, true)
H264_MC_SSE2(LumaPut8x16, LumaMc, 8, 16, false)
H264_MC_SSE2(LumaAvg8x16, LumaMc, 8, 16, true)
H264_MC_SSE2(LumaPut8x8, LumaMc, 8, 8, false)
H264_MC_SSE2(LumaAvg8x8, LumaMc, 8, 8, true)
H264_MC_SSE2(ChromaPut8x8, ChromaMc, 16, 8, false)
H264_MC_SSE2(ChromaAvg8x8, ChromaMc, 16, 8, true)
H264_MC_SSE2(ChromaPut8x4, ChromaMc, 16, 4, false)
H264_MC_SSE2(ChromaAvg8x4, ChromaMc, 16, 4, true)
H264_MC_SSE2(ChromaPut4x8, ChromaMc, 8, 8, false)
H264_MC_SSE2(ChromaAvg4x8, ChromaMc, 8, 8, true)
H264_MC_SSE2(ChromaPut4x4, ChromaMc, 8, 4, false)
H264_MC_SSE2(ChromaAvg4x4, ChromaMc, 8, 4, true)
