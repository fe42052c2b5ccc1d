#include "h264/H264TransformSse2.h"

#include <emmintrin.h>

#include <cstring>

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// One pass of the 4x4 transform, lane by lane over four inputs.
inline void Butterfly4(__m128i x0, __m128i x1, __m128i x2, __m128i x3, __m128i* out)
{
    const __m128i a = _mm_add_epi16(x0, x2);
    const __m128i b = _mm_sub_epi16(x0, x2);
    const __m128i c = _mm_sub_epi16(_mm_srai_epi16(x1, 1), x3);
    const __m128i e = _mm_add_epi16(x1, _mm_srai_epi16(x3, 1));
    out[0] = _mm_add_epi16(a, e);
    out[1] = _mm_add_epi16(b, c);
    out[2] = _mm_sub_epi16(b, c);
    out[3] = _mm_sub_epi16(a, e);
}

// Two 4x4 blocks side by side: c[j] holds column j of the left block in its
// low four lanes and of the right block in its high four. Returns rows, each
// lane one of the eight columns, before rounding.
inline void Transform4x4Pair(const __m128i* c, __m128i* rows)
{
    __m128i f[4];
    Butterfly4(c[0], c[1], c[2], c[3], f);
    const __m128i t0 = _mm_unpacklo_epi16(f[0], f[1]);
    const __m128i t1 = _mm_unpackhi_epi16(f[0], f[1]);
    const __m128i t2 = _mm_unpacklo_epi16(f[2], f[3]);
    const __m128i t3 = _mm_unpackhi_epi16(f[2], f[3]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2);
    const __m128i u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3);
    const __m128i u3 = _mm_unpackhi_epi32(t1, t3);
    Butterfly4(_mm_unpacklo_epi64(u0, u2), _mm_unpackhi_epi64(u0, u2), _mm_unpacklo_epi64(u1, u3),
               _mm_unpackhi_epi64(u1, u3), rows);
}

// prediction + residual with clipping, eight samples of one row.
inline void AddRow8(uint8_t* dst, __m128i residual)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i pred = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), zero);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(_mm_add_epi16(pred, residual), zero));
}

inline __m128i Round6(__m128i v)
{
    // (r + 32) >> 6 without leaving 16 bits: (r >> 6) + carry of the low six bits + 32.
    const __m128i hi = _mm_srai_epi16(v, 6);
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(v, _mm_set1_epi16(63)), _mm_set1_epi16(32)), 6);
    return _mm_add_epi16(hi, lo);
}

// Two horizontally adjacent flat 4x4 blocks at coefficient offsets a and b.
inline void QuadHalf(uint8_t* dst, int16_t* a, int16_t* b, __m128i v0, __m128i v1, int pitch)
{
    const __m128i a01 = Load(a), a23 = Load(a + 8), b01 = Load(b), b23 = Load(b + 8);
    // Two blocks without coefficients add nothing (and are already clear).
    const __m128i any = _mm_or_si128(_mm_or_si128(a01, a23), _mm_or_si128(b01, b23));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF)
        return;
    __m128i c[4] = {_mm_mullo_epi16(_mm_unpacklo_epi64(a01, b01), v0), _mm_mullo_epi16(_mm_unpackhi_epi64(a01, b01), v1),
                    _mm_mullo_epi16(_mm_unpacklo_epi64(a23, b23), v0), _mm_mullo_epi16(_mm_unpackhi_epi64(a23, b23), v1)};
    __m128i rows[4];
    Transform4x4Pair(c, rows);
    for (int i = 0; i < 4; ++i)
        AddRow8(dst + i * pitch, Round6(rows[i]));
    const __m128i zero = _mm_setzero_si128();
    Store(a, zero);
    Store(a + 8, zero);
    Store(b, zero);
    Store(b + 8, zero);
}

// One pass of the 8x8 transform, lane by lane.
inline void Butterfly8(const __m128i* x, __m128i* out)
{
    const __m128i e0 = _mm_add_epi16(x[0], x[4]);
    const __m128i e1 = _mm_sub_epi16(_mm_sub_epi16(_mm_sub_epi16(x[5], x[3]), x[7]), _mm_srai_epi16(x[7], 1));
    const __m128i e2 = _mm_sub_epi16(x[0], x[4]);
    const __m128i e3 = _mm_sub_epi16(_mm_sub_epi16(_mm_add_epi16(x[1], x[7]), x[3]), _mm_srai_epi16(x[3], 1));
    const __m128i e4 = _mm_sub_epi16(_mm_srai_epi16(x[2], 1), x[6]);
    const __m128i e5 = _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(x[7], x[1]), x[5]), _mm_srai_epi16(x[5], 1));
    const __m128i e6 = _mm_add_epi16(x[2], _mm_srai_epi16(x[6], 1));
    const __m128i e7 = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(x[3], x[5]), x[1]), _mm_srai_epi16(x[1], 1));
    const __m128i f0 = _mm_add_epi16(e0, e6);
    const __m128i f1 = _mm_add_epi16(e1, _mm_srai_epi16(e7, 2));
    const __m128i f2 = _mm_add_epi16(e2, e4);
    const __m128i f3 = _mm_add_epi16(e3, _mm_srai_epi16(e5, 2));
    const __m128i f4 = _mm_sub_epi16(e2, e4);
    const __m128i f5 = _mm_sub_epi16(_mm_srai_epi16(e3, 2), e5);
    const __m128i f6 = _mm_sub_epi16(e0, e6);
    const __m128i f7 = _mm_sub_epi16(e7, _mm_srai_epi16(e1, 2));
    out[0] = _mm_add_epi16(f0, f7);
    out[1] = _mm_add_epi16(f2, f5);
    out[2] = _mm_add_epi16(f4, f3);
    out[3] = _mm_add_epi16(f6, f1);
    out[4] = _mm_sub_epi16(f6, f1);
    out[5] = _mm_sub_epi16(f4, f3);
    out[6] = _mm_sub_epi16(f2, f5);
    out[7] = _mm_sub_epi16(f0, f7);
}

inline void Transpose8x8(const __m128i* in, __m128i* out)
{
    const __m128i a0 = _mm_unpacklo_epi16(in[0], in[1]), a1 = _mm_unpackhi_epi16(in[0], in[1]);
    const __m128i a2 = _mm_unpacklo_epi16(in[2], in[3]), a3 = _mm_unpackhi_epi16(in[2], in[3]);
    const __m128i a4 = _mm_unpacklo_epi16(in[4], in[5]), a5 = _mm_unpackhi_epi16(in[4], in[5]);
    const __m128i a6 = _mm_unpacklo_epi16(in[6], in[7]), a7 = _mm_unpackhi_epi16(in[6], in[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    out[0] = _mm_unpacklo_epi64(b0, b4);
    out[1] = _mm_unpackhi_epi64(b0, b4);
    out[2] = _mm_unpacklo_epi64(b1, b5);
    out[3] = _mm_unpackhi_epi64(b1, b5);
    out[4] = _mm_unpacklo_epi64(b2, b6);
    out[5] = _mm_unpackhi_epi64(b2, b6);
    out[6] = _mm_unpacklo_epi64(b3, b7);
    out[7] = _mm_unpackhi_epi64(b3, b7);
}

// The 8x8 transform of scaled values (columns in cols[j], 32 already in the
// DC) added to dst.
inline void Transform8x8Add(uint8_t* dst, const __m128i* cols, int pitch)
{
    __m128i h[8], rows[8], out[8];
    Butterfly8(cols, h);
    Transpose8x8(h, rows);
    Butterfly8(rows, out);
    for (int i = 0; i < 8; ++i)
        AddRow8(dst + i * pitch, _mm_srai_epi16(out[i], 6));
}

// Low 16 bits of 32-bit lanes, as int16_t() of the plain form.
inline __m128i Narrow(__m128i lo, __m128i hi)
{
    lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
    hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
    return _mm_packs_epi32(lo, hi);
}

inline void Clear(int16_t* p, int values)
{
    const __m128i zero = _mm_setzero_si128();
    for (int n = 0; n < values; n += 8)
        Store(p + n, zero);
}

inline int32_t ScaleLevel4x4(int32_t c, int32_t ls, int qp)
{
    const int k = qp / 6;
    if (qp >= 24)
        return (c * ls) * (1 << (k - 4));
    return (c * ls + (1 << (3 - k))) >> (4 - k);
}

inline int32_t ScaleLevel8x8(int32_t c, int32_t ls, int qp)
{
    const int k = qp / 6;
    if (qp >= 36)
        return (c * ls) * (1 << (k - 6));
    return (c * ls + (1 << (5 - k))) >> (6 - k);
}

// Both chroma components from scaled values d[component][block][16]: each
// block row of Cb and Cr is transformed side by side and interleaved.
void ChromaTransformAdd(uint8_t* dst, int16_t (*d)[4][16], int pitch)
{
    for (int b = 0; b < 4; ++b) {
        const __m128i cb01 = Load(d[0][b]), cb23 = Load(d[0][b] + 8);
        const __m128i cr01 = Load(d[1][b]), cr23 = Load(d[1][b] + 8);
        const __m128i c[4] = {_mm_unpacklo_epi64(cb01, cr01), _mm_unpackhi_epi64(cb01, cr01),
                              _mm_unpacklo_epi64(cb23, cr23), _mm_unpackhi_epi64(cb23, cr23)};
        __m128i rows[4];
        Transform4x4Pair(c, rows);
        uint8_t* out = dst + (b & 1) * 8 + (b >> 1) * 4 * pitch;
        for (int i = 0; i < 4; ++i) {
            const __m128i r = Round6(rows[i]);
            AddRow8(out + i * pitch, _mm_unpacklo_epi16(r, _mm_srli_si128(r, 8)));
        }
    }
}

// A 4x4 block whose only coefficient is the DC: every sample gets
// (dc + 32) >> 6. The value is clamped to +-256 first, which clips alike.
inline void AddDc4x4(uint8_t* dst, int32_t dc, int pitch)
{
    int32_t v = (dc + 32) >> 6;
    v = v < -256 ? -256 : v > 256 ? 256 : v;
    const __m128i add = _mm_set1_epi16(int16_t(v));
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        uint8_t* p = dst + i * pitch;
        int32_t px;
        std::memcpy(&px, p, 4);
        const __m128i row = _mm_add_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(px), zero), add);
        px = _mm_cvtsi128_si32(_mm_packus_epi16(row, zero));
        std::memcpy(p, &px, 4);
    }
}

// True when coefficients 1..15 of a 4x4 block are zero.
inline bool DcOnly(const int16_t* coeffs)
{
    const __m128i lo = _mm_and_si128(Load(coeffs), _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1));
    const __m128i any = _mm_or_si128(lo, Load(coeffs + 8));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
}

// The 4x4 transform of scaled values (columns 0 and 1 in c01, 2 and 3 in
// c23, 16-bit) added to the 4x4 block at dst.
inline void Transform4x4Add(uint8_t* dst, __m128i c01, __m128i c23, int pitch)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c[4] = {_mm_unpacklo_epi64(c01, zero), _mm_unpackhi_epi64(c01, zero), _mm_unpacklo_epi64(c23, zero),
                          _mm_unpackhi_epi64(c23, zero)};
    __m128i rows[4];
    Transform4x4Pair(c, rows);
    for (int i = 0; i < 4; ++i) {
        uint8_t* p = dst + i * pitch;
        int32_t px;
        std::memcpy(&px, p, 4);
        const __m128i row = _mm_add_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(px), zero), Round6(rows[i]));
        px = _mm_cvtsi128_si32(_mm_packus_epi16(row, zero));
        std::memcpy(p, &px, 4);
    }
}

}  // namespace

void H264DSP_Residual8x8QuadAdd_SSE2(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int pitch)
{
    const __m128i v = Load(dequant);
    const __m128i v0 = _mm_unpacklo_epi64(v, v), v1 = _mm_unpackhi_epi64(v, v);
    QuadHalf(dst, coeffs, coeffs + 16, v0, v1, pitch);
    QuadHalf(dst + 4 * pitch, coeffs + 64, coeffs + 80, v0, v1, pitch);
}

void H264DSP_Residual8x8Add_SSE2(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int pitch)
{
    const __m128i two = _mm_set1_epi32(2);
    __m128i cols[8];
    for (int j = 0; j < 8; ++j) {
        const __m128i c = Load(coeffs + 8 * j);
        const __m128i v = Load(dequant + 8 * (j & 3));
        const __m128i lo = _mm_mullo_epi16(c, v), hi = _mm_mulhi_epi16(c, v);
        const __m128i p0 = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), two), 2);
        const __m128i p1 = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), two), 2);
        cols[j] = Narrow(p0, p1);
    }
    cols[0] = _mm_add_epi16(cols[0], _mm_cvtsi32_si128(32));
    Transform8x8Add(dst, cols, pitch);
    Clear(coeffs, 64);
}

void H264DSP_Residual8x8AddScaled_SSE2(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* levelScale, int qp)
{
    alignas(16) int16_t d[64];
    for (int n = 0; n < 64; ++n)
        d[n] = int16_t(ScaleLevel8x8(coeffs[n], levelScale[n], qp));
    d[0] = int16_t(d[0] + 32);
    __m128i cols[8];
    for (int j = 0; j < 8; ++j)
        cols[j] = Load(d + 8 * j);
    Transform8x8Add(dst, cols, pitch);
    Clear(coeffs, 64);
}

void H264DSP_ChromaResidualAdd_SSE2(uint8_t* dst, int16_t* coeffs, const int16_t* cbDequant, const int16_t* crDequant,
                                    int pitch)
{
    alignas(16) int16_t d[2][4][16];
    for (int c = 0; c < 2; ++c) {
        const int16_t* vec = c ? crDequant : cbDequant;
        const __m128i v = Load(vec);
        const int16_t* comp = coeffs + 64 * c;
        for (int b = 0; b < 4; ++b) {
            Store(d[c][b], _mm_mullo_epi16(Load(comp + 16 * b), v));
            Store(d[c][b] + 8, _mm_mullo_epi16(Load(comp + 16 * b + 8), v));
        }
        // The DC transform in 32 bits, as the plain form takes it.
        const int32_t a = comp[0] * vec[0], b = comp[16] * vec[0], e = comp[32] * vec[0], f = comp[48] * vec[0];
        d[c][0][0] = int16_t((a + b + e + f) >> 1);
        d[c][1][0] = int16_t((a - b + e - f) >> 1);
        d[c][2][0] = int16_t((a + b - e - f) >> 1);
        d[c][3][0] = int16_t((a - b - e + f) >> 1);
    }
    ChromaTransformAdd(dst, d, pitch);
    Clear(coeffs, 128);
}

void H264DSP_ChromaResidualAddScaled_SSE2(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* const* levelScales,
                                          const int* qpc)
{
    alignas(16) int16_t d[2][4][16];
    for (int c = 0; c < 2; ++c) {
        const int32_t* ls = levelScales[c];
        const int qp = qpc[c];
        const int16_t* comp = coeffs + 64 * c;
        for (int b = 0; b < 4; ++b)
            for (int n = 1; n < 16; ++n)
                d[c][b][n] = int16_t(ScaleLevel4x4(comp[16 * b + n], ls[n], qp));
        const int32_t f0 = comp[0], f1 = comp[16], f2 = comp[32], f3 = comp[48];
        const int32_t f[4] = {f0 + f1 + f2 + f3, f0 - f1 + f2 - f3, f0 + f1 - f2 - f3, f0 - f1 - f2 + f3};
        for (int b = 0; b < 4; ++b)
            d[c][b][0] = int16_t(((f[b] * ls[0]) * (1 << (qp / 6))) >> 5);
    }
    ChromaTransformAdd(dst, d, pitch);
    Clear(coeffs, 128);
}

void H264DSP_Residual4x4Add_SSE2(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int pitch)
{
    if (DcOnly(coeffs)) {
        const int32_t dc = int32_t(coeffs[0]) * dequant[0];
        coeffs[0] = 0;
        AddDc4x4(dst, dc, pitch);
        return;
    }
    const __m128i v = Load(dequant);
    const __m128i c01 = _mm_mullo_epi16(Load(coeffs), v), c23 = _mm_mullo_epi16(Load(coeffs + 8), v);
    Transform4x4Add(dst, c01, c23, pitch);
    Clear(coeffs, 16);
}

void H264DSP_Residual4x4AddScaled_SSE2(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* levelScale, int qp)
{
    if (DcOnly(coeffs)) {
        const int32_t dc = ScaleLevel4x4(coeffs[0], levelScale[0], qp);
        coeffs[0] = 0;
        AddDc4x4(dst, dc, pitch);
        return;
    }
    alignas(16) int16_t d[16];
    for (int n = 0; n < 16; ++n)
        d[n] = int16_t(ScaleLevel4x4(coeffs[n], levelScale[n], qp));
    Transform4x4Add(dst, Load(d), Load(d + 8), pitch);
    Clear(coeffs, 16);
}
