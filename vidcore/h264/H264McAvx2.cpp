// AVX2 forms of the 16- and 8-wide luma and the 8-wide chroma interpolation
// slots (16 interleaved bytes a row): one row of 16 samples (two rows of 8)
// in the sixteen 16-bit lanes of one register, so each six-tap sum is one
// pass where the SSE2 forms take two halves. The arithmetic is the SSE2
// forms': 16-bit lanes for the half samples, 32-bit lanes for the centre's
// second pass. Compiled for AVX2 function by function, so the rest of the
// library runs on processors without it.
#include <immintrin.h>

#include "h264/H264McAvx2.h"
#include "h264/H264McSse2.h"

#define H264_AVX2 __attribute__((target("avx2")))

namespace {

H264_AVX2 inline __m256i Widen(const uint8_t* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// (a + f) - 5 (b + e) + 20 (c + d) in 16-bit lanes.
H264_AVX2 inline __m256i Tap6(__m256i a, __m256i b, __m256i c, __m256i d, __m256i e, __m256i f)
{
    const __m256i cd = _mm256_add_epi16(c, d);
    const __m256i be = _mm256_add_epi16(b, e);
    __m256i s = _mm256_add_epi16(a, f);
    s = _mm256_add_epi16(s, _mm256_add_epi16(_mm256_slli_epi16(cd, 4), _mm256_slli_epi16(cd, 2)));
    return _mm256_sub_epi16(s, _mm256_add_epi16(_mm256_slli_epi16(be, 2), be));
}

H264_AVX2 inline __m256i HorizontalSums(const uint8_t* p)
{
    return Tap6(Widen(p - 2), Widen(p - 1), Widen(p), Widen(p + 1), Widen(p + 2), Widen(p + 3));
}

// Sixteen 16-bit lanes to sixteen bytes with unsigned saturation.
H264_AVX2 inline __m128i Narrow(__m256i v)
{
    return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

H264_AVX2 inline __m128i RoundHalf(__m256i v)
{
    return Narrow(_mm256_srai_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(16)), 5));
}

H264_AVX2 inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
H264_AVX2 inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The centre samples of a row from the horizontal sums of its six rows
// s[0] .. s[5] (rows -2 .. 3 around it).
H264_AVX2 inline __m128i Centre(const __m256i* s)
{
    const __m256i t01 = _mm256_set1_epi32(int(uint32_t(uint16_t(1)) | (uint32_t(uint16_t(-5)) << 16)));
    const __m256i t23 = _mm256_set1_epi32(int(uint32_t(uint16_t(20)) | (uint32_t(uint16_t(20)) << 16)));
    const __m256i t45 = _mm256_set1_epi32(int(uint32_t(uint16_t(-5)) | (uint32_t(uint16_t(1)) << 16)));
    const __m256i r = _mm256_set1_epi32(512);
    // Unpacking and packing both work within 128-bit halves, so the
    // samples come back in their order.
    const __m256i lo =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(s[0], s[1]), t01),
                                          _mm256_madd_epi16(_mm256_unpacklo_epi16(s[2], s[3]), t23)),
                         _mm256_madd_epi16(_mm256_unpacklo_epi16(s[4], s[5]), t45));
    const __m256i hi =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(s[0], s[1]), t01),
                                          _mm256_madd_epi16(_mm256_unpackhi_epi16(s[2], s[3]), t23)),
                         _mm256_madd_epi16(_mm256_unpackhi_epi16(s[4], s[5]), t45));
    return Narrow(_mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, r), 10),
                                     _mm256_srai_epi32(_mm256_add_epi32(hi, r), 10)));
}

// One plane of a 16-wide block into out, kinds as in the SSE2 forms.
template <int H>
H264_AVX2 void Plane(int kind, const uint8_t* src, int pitch, uint8_t* out, int outPitch)
{
    switch (kind) {
    case 0:
        for (int y = 0; y < H; ++y)
            Store16(out + outPitch * y, Load16(src + y * pitch));
        return;
    case 1:
        for (int y = 0; y < H; ++y)
            Store16(out + outPitch * y, RoundHalf(HorizontalSums(src + y * pitch)));
        return;
    case 2: {
        __m256i w[H + 5];
        for (int k = 0; k < H + 5; ++k)
            w[k] = Widen(src + (k - 2) * pitch);
        for (int y = 0; y < H; ++y)
            Store16(out + outPitch * y, RoundHalf(Tap6(w[y], w[y + 1], w[y + 2], w[y + 3], w[y + 4], w[y + 5])));
        return;
    }
    default: {
        __m256i s[H + 5];
        for (int y = 0; y < H + 5; ++y)
            s[y] = HorizontalSums(src + (y - 2) * pitch);
        for (int y = 0; y < H; ++y)
            Store16(out + outPitch * y, Centre(s + y));
        return;
    }
    }
}

template <int H, bool Avg>
H264_AVX2 void LumaMc(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch, const int16_t* mv)
{
    const int mx = mv[0], my = mv[1];
    const uint8_t* src = ref + (my >> 2) * refPitch + (mx >> 2);
    const int frac = 4 * (my & 3) + (mx & 3);
    if (frac == 0) {
        #pragma GCC unroll 16
        for (int y = 0; y < H; ++y, dst += dstPitch) {
            __m128i p = Load16(src + y * refPitch);
            if (Avg)
                p = _mm_avg_epu8(p, Load16(dst));
            Store16(dst, p);
        }
        return;
    }
    if (frac == 6 || frac == 14) {
        // The centre beside the horizontal half sample of its own row (6) or
        // the row below (14): the centre's horizontal sums hold those rows.
        const int below = frac == 14 ? 1 : 0;
        __m256i sums[H + 5];
        for (int y = 0; y < H + 5; ++y)
            sums[y] = HorizontalSums(src + (y - 2) * refPitch);
        for (int y = 0; y < H; ++y, dst += dstPitch) {
            __m128i p = _mm_avg_epu8(Centre(sums + y), RoundHalf(sums[y + 2 + below]));
            if (Avg)
                p = _mm_avg_epu8(p, Load16(dst));
            Store16(dst, p);
        }
        return;
    }
    if ((frac & 5) == 5) {
        // Both fractions odd: a horizontal half sample (this row or the one
        // below) beside a vertical one (this column or the next), row by row
        // into the destination.
        const uint8_t* across = src + ((frac >> 3) & 1) * refPitch;
        const uint8_t* down = src + ((frac >> 1) & 1);
        __m256i w[H + 5];
        for (int k = 0; k < H + 5; ++k)
            w[k] = Widen(down + (k - 2) * refPitch);
        for (int y = 0; y < H; ++y, dst += dstPitch) {
            __m128i p = _mm_avg_epu8(RoundHalf(HorizontalSums(across + y * refPitch)),
                                     RoundHalf(Tap6(w[y], w[y + 1], w[y + 2], w[y + 3], w[y + 4], w[y + 5])));
            if (Avg)
                p = _mm_avg_epu8(p, Load16(dst));
            Store16(dst, p);
        }
        return;
    }
    const H264_MC_SOURCE* s = kH264McSources[frac];
    const bool two = s[1].plane >= 0;
    // A single half-sample plane goes straight into the destination.
    if (!two && !Avg) {
        Plane<H>(s[0].plane, src + s[0].dy * refPitch + s[0].dx, refPitch, dst, dstPitch);
        return;
    }
    // The integer samples of a pair are read from the reference as they are.
    alignas(32) uint8_t a[16 * H], b[16 * H];
    const bool whole = s[0].plane == 0;
    const uint8_t* first = whole ? src + s[0].dy * refPitch + s[0].dx : a;
    const int firstPitch = whole ? refPitch : 16;
    if (!whole)
        Plane<H>(s[0].plane, src + s[0].dy * refPitch + s[0].dx, refPitch, a, 16);
    if (two)
        Plane<H>(s[1].plane, src + s[1].dy * refPitch + s[1].dx, refPitch, b, 16);
    #pragma GCC unroll 16
    for (int y = 0; y < H; ++y, dst += dstPitch) {
        __m128i p = Load16(first + firstPitch * y);
        if (two)
            p = _mm_avg_epu8(p, Load16(b + 16 * y));
        if (Avg)
            p = _mm_avg_epu8(p, Load16(dst));
        Store16(dst, p);
    }
}

// The 8-wide shapes: two rows in the two 128-bit halves of one register
// (the first row low), so each six-tap sum again covers sixteen samples.
H264_AVX2 inline __m256i Rows2(const uint8_t* p, int pitch)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + pitch), 1);
}

// Bytes k .. k + 7 of both halves of r as 16-bit lanes.
template <int K>
H264_AVX2 inline __m256i Taps8(__m256i r)
{
    return _mm256_unpacklo_epi8(_mm256_srli_si256(r, K), _mm256_setzero_si256());
}

// Unrounded horizontal sums of rows p and p + pitch, eight samples each.
// The sixteen bytes a row end at the last tap, p + 10: the vectors' clamp
// leaves more rows above the area the inter prediction reads than below it.
H264_AVX2 inline __m256i HorizontalSums8(const uint8_t* p, int pitch)
{
    const __m256i r = Rows2(p - 5, pitch);
    return Tap6(Taps8<3>(r), Taps8<4>(r), Taps8<5>(r), Taps8<6>(r), Taps8<7>(r), Taps8<8>(r));
}

// Eight bytes of rows p and p + pitch as 16-bit lanes.
H264_AVX2 inline __m256i Widen8x2(const uint8_t* p, int pitch)
{
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pitch));
    return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(a, b));
}

// One plane of an 8-wide block into out (pitch 8), kinds as in Plane.
template <int H>
H264_AVX2 void Plane8(int kind, const uint8_t* src, int pitch, uint8_t* out)
{
    switch (kind) {
    case 0:
        for (int y = 0; y < H; y += 2)
            Store16(out + 8 * y, _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + y * pitch)),
                                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + (y + 1) * pitch))));
        return;
    case 1:
        for (int y = 0; y < H; y += 2)
            Store16(out + 8 * y, RoundHalf(HorizontalSums8(src + y * pitch, pitch)));
        return;
    case 2: {
        // w[k]: rows k - 2 and k - 1.
        __m256i w[H + 4];
        for (int k = 0; k < H + 4; ++k)
            w[k] = Widen8x2(src + (k - 2) * pitch, pitch);
        for (int y = 0; y < H; y += 2)
            Store16(out + 8 * y, RoundHalf(Tap6(w[y], w[y + 1], w[y + 2], w[y + 3], w[y + 4], w[y + 5])));
        return;
    }
    default: {
        // Horizontal sums of row pairs (-2, -1), (0, 1) .. (H, H + 1) and of
        // row H + 2 alone; the pairs in between take a half of each neighbour.
        __m256i e[H / 2 + 3];
        for (int k = 0; k < H / 2 + 2; ++k)
            e[k] = HorizontalSums8(src + (2 * k - 2) * pitch, pitch);
        e[H / 2 + 2] = HorizontalSums8(src + (H + 2) * pitch, 0);
        const __m256i t01 = _mm256_set1_epi32(int(uint32_t(uint16_t(1)) | (uint32_t(uint16_t(-5)) << 16)));
        const __m256i t23 = _mm256_set1_epi32(int(uint32_t(uint16_t(20)) | (uint32_t(uint16_t(20)) << 16)));
        const __m256i t45 = _mm256_set1_epi32(int(uint32_t(uint16_t(-5)) | (uint32_t(uint16_t(1)) << 16)));
        const __m256i r = _mm256_set1_epi32(512);
        for (int y = 0; y < H; y += 2) {
            const int k = y / 2;
            const __m256i s0 = e[k], s2 = e[k + 1], s4 = e[k + 2];
            const __m256i s1 = _mm256_permute2x128_si256(s0, s2, 0x21);
            const __m256i s3 = _mm256_permute2x128_si256(s2, s4, 0x21);
            const __m256i s5 = _mm256_permute2x128_si256(s4, e[k + 3], 0x21);
            const __m256i lo = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(s0, s1), t01),
                                 _mm256_madd_epi16(_mm256_unpacklo_epi16(s2, s3), t23)),
                _mm256_madd_epi16(_mm256_unpacklo_epi16(s4, s5), t45));
            const __m256i hi = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(s0, s1), t01),
                                 _mm256_madd_epi16(_mm256_unpackhi_epi16(s2, s3), t23)),
                _mm256_madd_epi16(_mm256_unpackhi_epi16(s4, s5), t45));
            const __m256i v = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, r), 10),
                                                 _mm256_srai_epi32(_mm256_add_epi32(hi, r), 10));
            Store16(out + 8 * y, Narrow(v));
        }
        return;
    }
    }
}

H264_AVX2 inline __m128i Load8x2(const uint8_t* p, int pitch)
{
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pitch)));
}

H264_AVX2 inline void Store8x2(uint8_t* p, int pitch, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    _mm_storeh_pd(reinterpret_cast<double*>(p + pitch), _mm_castsi128_pd(v));
}

template <int H, bool Avg>
H264_AVX2 void LumaMc8(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch, const int16_t* mv)
{
    const int mx = mv[0], my = mv[1];
    const uint8_t* src = ref + (my >> 2) * refPitch + (mx >> 2);
    const int frac = 4 * (my & 3) + (mx & 3);
    if (frac == 0) {
        #pragma GCC unroll 16
        for (int y = 0; y < H; ++y, dst += dstPitch) {
            __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + y * refPitch));
            if (Avg)
                p = _mm_avg_epu8(p, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), p);
        }
        return;
    }
    const H264_MC_SOURCE* s = kH264McSources[frac];
    alignas(16) uint8_t a[8 * H], b[8 * H];
    Plane8<H>(s[0].plane, src + s[0].dy * refPitch + s[0].dx, refPitch, a);
    const bool two = s[1].plane >= 0;
    if (two)
        Plane8<H>(s[1].plane, src + s[1].dy * refPitch + s[1].dx, refPitch, b);
    for (int y = 0; y < H; y += 2, dst += 2 * dstPitch) {
        __m128i p = Load16(a + 8 * y);
        if (two)
            p = _mm_avg_epu8(p, Load16(b + 8 * y));
        if (Avg)
            p = _mm_avg_epu8(p, Load8x2(dst, dstPitch));
        Store8x2(dst, dstPitch, p);
    }
}

// Each byte of a row beside its right neighbour pair (p and p + 2, the same
// component), sixteen byte pairs in the two halves.
H264_AVX2 inline __m256i Neighbours(const uint8_t* p)
{
    const __m128i a = Load16(p), b = Load16(p + 2);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(a, b)), _mm_unpackhi_epi8(a, b), 1);
}

// The weights of a byte pair from Neighbours, left byte first.
H264_AVX2 inline __m256i ByteTaps(int left, int right)
{
    return _mm256_set1_epi16(int16_t(uint16_t(left) | uint16_t(right << 8)));
}

// Eight interleaved Cb/Cr pairs (16 bytes) a row: the two taps of a row
// in one unsigned-by-signed byte product (weights up to 64, so the sums
// stay below 2^15), the same rounding as the SSE2 forms.
template <int H, bool Avg>
H264_AVX2 void ChromaMc(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch, const int16_t* mv)
{
    const int mx = mv[0], my = mv[1];
    const uint8_t* src = ref + (my >> 3) * refPitch + 2 * (mx >> 3);
    const int xf = mx & 7, yf = my & 7;
    if ((xf | yf) == 0) {
        #pragma GCC unroll 16
        for (int y = 0; y < H; ++y, dst += dstPitch, src += refPitch) {
            __m128i p = Load16(src);
            if (Avg)
                p = _mm_avg_epu8(p, Load16(dst));
            Store16(dst, p);
        }
        return;
    }
    const __m256i top = ByteTaps((8 - xf) * (8 - yf), xf * (8 - yf)), bottom = ByteTaps((8 - xf) * yf, xf * yf);
    const __m256i r = _mm256_set1_epi16(32);
    __m256i above = Neighbours(src);
    for (int y = 0; y < H; ++y, dst += dstPitch) {
        src += refPitch;
        const __m256i below = Neighbours(src);
        const __m256i s = _mm256_add_epi16(_mm256_maddubs_epi16(above, top), _mm256_maddubs_epi16(below, bottom));
        __m128i p = Narrow(_mm256_srli_epi16(_mm256_add_epi16(s, r), 6));
        if (Avg)
            p = _mm_avg_epu8(p, Load16(dst));
        Store16(dst, p);
        above = below;
    }
}

}  // namespace

#define H264_MC_AVX2(name, kind, h, avg)                                                                            \
    H264_AVX2 void H264DSP_##name##_AVX2(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch,         \
                                         const int16_t* mv)                                                    \
    {                                                                                                         \
        kind<h, avg>(ref, dst, refPitch, dstPitch, mv);                                                       \
    }

H264_MC_AVX2(LumaPut16x16, LumaMc, 16, false)
H264_MC_AVX2(LumaAvg16x16, LumaMc, 16, true)
H264_MC_AVX2(LumaPut16x8, LumaMc, 8, false)
H264_MC_AVX2(LumaAvg16x8, LumaMc, 8, true)
H264_MC_AVX2(LumaPut8x16, LumaMc8, 16, false)
H264_MC_AVX2(LumaAvg8x16, LumaMc8, 16, true)
H264_MC_AVX2(LumaPut8x8, LumaMc8, 8, false)
H264_MC_AVX2(LumaAvg8x8, LumaMc8, 8, true)
H264_MC_AVX2(ChromaPut8x8, ChromaMc, 8, false)
H264_MC_AVX2(ChromaAvg8x8, ChromaMc, 8, true)
H264_MC_AVX2(ChromaPut8x4, ChromaMc, 4, false)
H264_MC_AVX2(ChromaAvg8x4, ChromaMc, 4, true)
