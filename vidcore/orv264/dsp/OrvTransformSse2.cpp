/*
 * Runs the dequantise, inverse transform, add and clear steps of the 8x8, quadrant and chroma
 * blocks in 16-bit SSE2 lanes. Vectors start out holding columns; the first pass combines whole
 * vectors and so transforms all rows at once, a transpose turns them into rows, and the same pass
 * then does the other direction. Coefficients go through aligned loads and stores, so coeffs must
 * be 16-byte aligned, while factors and dst need no alignment. Each entry point leaves the
 * coefficients it used at zero.
 */
#include <emmintrin.h>

#include <cstring>

#include "orv264/dsp/OrvDspForms.h"
#include "orv264/dsp/OrvTransform.h"

namespace {

// One 4x4 pass on four vectors (low four 16-bit lanes each): the clause
// 8.5.12.2 butterfly, outputs in the order of the inputs.
inline void Butterfly(__m128i& a, __m128i& b, __m128i& c, __m128i& d)
{
    // z0 to z3 are all taken before a to d are overwritten. The halvings are arithmetic shifts, so
    // -3 becomes -2.
    const __m128i z0 = _mm_add_epi16(a, c), z1 = _mm_sub_epi16(a, c);
    const __m128i z2 = _mm_sub_epi16(_mm_srai_epi16(b, 1), d), z3 = _mm_add_epi16(b, _mm_srai_epi16(d, 1));
    a = _mm_add_epi16(z0, z3);
    b = _mm_add_epi16(z1, z2);
    c = _mm_sub_epi16(z1, z2);
    d = _mm_sub_epi16(z0, z3);
}

// Adds one row of four residuals to four pixels. The 4-byte copies keep the access to exactly
// those pixels and need no alignment.
inline void AddRow(uint8_t* p, __m128i r)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t px;
    std::memcpy(&px, p, 4);
    __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(px), zero);
    // The 32 is added in 16 bits, so r has to stay at or below 32735; the pack then clips the sums
    // to 0..255.
    v = _mm_add_epi16(v, _mm_srai_epi16(_mm_add_epi16(r, _mm_set1_epi16(32)), 6));
    px = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
    std::memcpy(p, &px, 4);
}

// Transform of dequantised values (column by column) added to dst, in 16-bit
// lanes; equal to the plain form while every value fits 16 bits.
void Transform4x4Add(uint8_t* dst, __m128i cols01, __m128i cols23, int pitch)
{
    // Rows: vector x holds column x's four vertical frequencies.
    __m128i w0 = cols01, w1 = _mm_srli_si128(cols01, 8), w2 = cols23, w3 = _mm_srli_si128(cols23, 8);
    // Only the low four lanes count. The second column still sitting in the upper half of w0 and
    // w2 goes through as well, but the low unpacks drop it.
    Butterfly(w0, w1, w2, w3);
    // Transpose so that vector y holds row y's four columns.
    const __m128i a = _mm_unpacklo_epi16(w0, w1), b = _mm_unpacklo_epi16(w2, w3);
    // a pairs columns 0 and 1, b columns 2 and 3; joining their 32-bit pairs puts rows 0 and 1 in
    // y01 and rows 2 and 3 in y23.
    const __m128i y01 = _mm_unpacklo_epi32(a, b), y23 = _mm_unpackhi_epi32(a, b);
    __m128i g0 = y01, g1 = _mm_srli_si128(y01, 8), g2 = y23, g3 = _mm_srli_si128(y23, 8);
    Butterfly(g0, g1, g2, g3);
    AddRow(dst, g0);
    AddRow(dst + pitch, g1);
    AddRow(dst + 2 * pitch, g2);
    AddRow(dst + 3 * pitch, g3);
}

inline __m128i Load(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

// Scales, transforms and clears one block. f holds eight factors for two columns, so the same
// vector serves columns 0-1 and 2-3.
void Block4x4(uint8_t* dst, int16_t* coeffs, __m128i f, int pitch)
{
    Transform4x4Add(dst, _mm_mullo_epi16(Load(coeffs), f), _mm_mullo_epi16(Load(coeffs + 8), f), pitch);
    const __m128i zero = _mm_setzero_si128();
    _mm_store_si128(reinterpret_cast<__m128i*>(coeffs), zero);
    _mm_store_si128(reinterpret_cast<__m128i*>(coeffs + 8), zero);
}

// One dimension of the 8x8 transform, lane by lane, with the plain form's
// 16-bit results.
void Transform8(__m128i* v)
{
    // The copies come first because the outputs go back into the same v.
    const __m128i d0 = v[0], d1 = v[1], d2 = v[2], d3 = v[3], d4 = v[4], d5 = v[5], d6 = v[6], d7 = v[7];
    const __m128i a0 = _mm_add_epi16(d0, d4), a4 = _mm_sub_epi16(d0, d4);
    const __m128i a2 = _mm_sub_epi16(_mm_srai_epi16(d2, 1), d6), a6 = _mm_add_epi16(d2, _mm_srai_epi16(d6, 1));
    const __m128i b0 = _mm_add_epi16(a0, a6), b2 = _mm_add_epi16(a4, a2);
    const __m128i b4 = _mm_sub_epi16(a4, a2), b6 = _mm_sub_epi16(a0, a6);
    // Lane sums wrap modulo 2^16, so the grouping of terms does not matter and the result equals
    // the plain form's cast of the full sum.
    const __m128i a1 = _mm_sub_epi16(_mm_sub_epi16(_mm_sub_epi16(d5, d3), d7), _mm_srai_epi16(d7, 1));
    const __m128i a3 = _mm_sub_epi16(_mm_sub_epi16(_mm_add_epi16(d1, d7), d3), _mm_srai_epi16(d3, 1));
    const __m128i a5 = _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(d7, d1), d5), _mm_srai_epi16(d5, 1));
    const __m128i a7 = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(d3, d5), d1), _mm_srai_epi16(d1, 1));
    const __m128i b1 = _mm_add_epi16(a1, _mm_srai_epi16(a7, 2)), b7 = _mm_sub_epi16(a7, _mm_srai_epi16(a1, 2));
    const __m128i b3 = _mm_add_epi16(a3, _mm_srai_epi16(a5, 2)), b5 = _mm_sub_epi16(_mm_srai_epi16(a3, 2), a5);
    v[0] = _mm_add_epi16(b0, b7);
    v[1] = _mm_add_epi16(b2, b5);
    v[2] = _mm_add_epi16(b4, b3);
    v[3] = _mm_add_epi16(b6, b1);
    v[4] = _mm_sub_epi16(b6, b1);
    v[5] = _mm_sub_epi16(b4, b3);
    v[6] = _mm_sub_epi16(b2, b5);
    v[7] = _mm_sub_epi16(b0, b7);
}

// Interleaves 16-bit, then 32-bit, then 64-bit units. b0 holds lanes 0 and 1 of vectors 0 to 3 and
// b4 those of vectors 4 to 7, so their low halves together give lane 0 of all eight.
void Transpose8x8(__m128i* v)
{
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace

void OrvDsp_Idct8x8Add_SSE2(uint8_t* dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch)
{
    // Vector x is column x (eight vertical frequencies), scaled by row k(x).
    static const uint8_t kRow[8] = {0, 1, 2, 1, 0, 1, 2, 1};
    __m128i v[8];
    for (int x = 0; x < 8; ++x)
        v[x] = _mm_mullo_epi16(Load(coeffs + 8 * x),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors + 8 * kRow[x])));
    Transform8(v);  // rows: across the vectors, every vertical frequency at once
    // Afterwards vector y holds vertical frequency y for the eight columns, which is what the
    // second pass has to combine.
    Transpose8x8(v);
    Transform8(v);  // columns: vector y is now output row y
    const __m128i zero = _mm_setzero_si128(), r16 = _mm_set1_epi16(16);
    for (int y = 0; y < 8; ++y) {
        uint8_t* p = dst + y * dstPitch;
        // (r + 32) >> 6 as ((r >> 1) + 16) >> 5, which cannot overflow.
        const __m128i add = _mm_srai_epi16(_mm_add_epi16(_mm_srai_epi16(v[y], 1), r16), 5);
        // For r = 95 add is (47 + 16) >> 5 = 1 and for r = 96 it is (48 + 16) >> 5 = 2, as with
        // the direct formula. It lies within -512..512, so adding a pixel cannot overflow either.
        const __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        // Only eight bytes are loaded and stored, so pixels to the right of the block stay as they
        // are; the pack does the clipping.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(_mm_add_epi16(px, add), zero));
    }
    for (int n = 0; n < 64; n += 8)
        _mm_store_si128(reinterpret_cast<__m128i*>(coeffs + n), zero);
}

void OrvDsp_Idct4x4Quad_SSE2(uint8_t* dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch)
{
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors));
    Block4x4(dst, coeffs, f, dstPitch);
    Block4x4(dst + 4, coeffs + 16, f, dstPitch);
    // The lower pair starts 64 values in, a step of four blocks of sixteen; indices 32 to 63 are
    // neither read nor cleared.
    Block4x4(dst + 4 * dstPitch, coeffs + 64, f, dstPitch);
    Block4x4(dst + 4 * dstPitch + 4, coeffs + 80, f, dstPitch);
}

void OrvDsp_IdctChromaAdd_SSE2(uint8_t* dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch)
{
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors));
    // The scaled values go back to memory because the DC step works there, in place and on
    // scalars.
    for (int n = 0; n < 64; n += 8)
        _mm_store_si128(reinterpret_cast<__m128i*>(coeffs + n), _mm_mullo_epi16(Load(coeffs + n), f));
    OrvDsp_ChromaDc2x2(coeffs);  // the same arithmetic halving as the plain form
    // Scaling is already done, so the blocks run with factor 1; passing f here would apply it
    // twice. Unlike the quadrant, the four blocks are consecutive.
    const __m128i one = _mm_set1_epi16(1);
    Block4x4(dst, coeffs, one, dstPitch);
    Block4x4(dst + 4, coeffs + 16, one, dstPitch);
    Block4x4(dst + 4 * dstPitch, coeffs + 32, one, dstPitch);
    Block4x4(dst + 4 * dstPitch + 4, coeffs + 48, one, dstPitch);
}
