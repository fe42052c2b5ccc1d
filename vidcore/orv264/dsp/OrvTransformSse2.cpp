#include <emmintrin.h>

#include <cstring>

#include "orv264/dsp/OrvDspForms.h"
#include "orv264/dsp/OrvTransform.h"

namespace {

// One 4x4 pass on four vectors (low four 16-bit lanes each): the clause
// 8.5.12.2 butterfly, outputs in the order of the inputs.
inline void Butterfly(__m128i& a, __m128i& b, __m128i& c, __m128i& d)
{
    const __m128i z0 = _mm_add_epi16(a, c), z1 = _mm_sub_epi16(a, c);
    const __m128i z2 = _mm_sub_epi16(_mm_srai_epi16(b, 1), d), z3 = _mm_add_epi16(b, _mm_srai_epi16(d, 1));
    a = _mm_add_epi16(z0, z3);
    b = _mm_add_epi16(z1, z2);
    c = _mm_sub_epi16(z1, z2);
    d = _mm_sub_epi16(z0, z3);
}

inline void AddRow(uint8_t* p, __m128i r)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t px;
    std::memcpy(&px, p, 4);
    __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(px), zero);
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
    Butterfly(w0, w1, w2, w3);
    // Transpose so that vector y holds row y's four columns.
    const __m128i a = _mm_unpacklo_epi16(w0, w1), b = _mm_unpacklo_epi16(w2, w3);
    const __m128i y01 = _mm_unpacklo_epi32(a, b), y23 = _mm_unpackhi_epi32(a, b);
    __m128i g0 = y01, g1 = _mm_srli_si128(y01, 8), g2 = y23, g3 = _mm_srli_si128(y23, 8);
    Butterfly(g0, g1, g2, g3);
    AddRow(dst, g0);
    AddRow(dst + pitch, g1);
    AddRow(dst + 2 * pitch, g2);
    AddRow(dst + 3 * pitch, g3);
}

inline __m128i Load(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

void Block4x4(uint8_t* dst, int16_t* coeffs, __m128i f, int pitch)
{
    Transform4x4Add(dst, _mm_mullo_epi16(Load(coeffs), f), _mm_mullo_epi16(Load(coeffs + 8), f), pitch);
    const __m128i zero = _mm_setzero_si128();
    _mm_store_si128(reinterpret_cast<__m128i*>(coeffs), zero);
    _mm_store_si128(reinterpret_cast<__m128i*>(coeffs + 8), zero);
}

}  // namespace

void OrvDsp_Idct4x4Quad_SSE2(uint8_t* dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch)
{
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors));
    Block4x4(dst, coeffs, f, dstPitch);
    Block4x4(dst + 4, coeffs + 16, f, dstPitch);
    Block4x4(dst + 4 * dstPitch, coeffs + 64, f, dstPitch);
    Block4x4(dst + 4 * dstPitch + 4, coeffs + 80, f, dstPitch);
}

void OrvDsp_IdctChromaAdd_SSE2(uint8_t* dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch)
{
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors));
    for (int n = 0; n < 64; n += 8)
        _mm_store_si128(reinterpret_cast<__m128i*>(coeffs + n), _mm_mullo_epi16(Load(coeffs + n), f));
    OrvDsp_ChromaDc2x2(coeffs);  // the same arithmetic halving as the plain form
    const __m128i one = _mm_set1_epi16(1);
    Block4x4(dst, coeffs, one, dstPitch);
    Block4x4(dst + 4, coeffs + 16, one, dstPitch);
    Block4x4(dst + 4 * dstPitch, coeffs + 32, one, dstPitch);
    Block4x4(dst + 4 * dstPitch + 4, coeffs + 48, one, dstPitch);
}
