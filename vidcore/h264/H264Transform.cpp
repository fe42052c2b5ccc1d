#include "h264/H264Transform.h"

#include <cstring>

alignas(16) const int16_t kH264DequantUnit[8] = {1, 1, 1, 1, 1, 1, 1, 1};

namespace {

inline uint8_t Clip255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Scaled levels of a 4x4 block with a scaling matrix; qp >= 24 shifts left.
inline int32_t ScaleLevel4x4(int32_t c, int32_t ls, int qp)
{
    int k = qp / 6;
    if (qp >= 24)
        return (c * ls) * (1 << (k - 4));
    return (c * ls + (1 << (3 - k))) >> (4 - k);
}

inline int32_t ScaleLevel8x8(int32_t c, int32_t ls, int qp)
{
    int k = qp / 6;
    if (qp >= 36)
        return (c * ls) * (1 << (k - 6));
    return (c * ls + (1 << (5 - k))) >> (6 - k);
}

// The 4x4 transform of scaled values d (column by column) added to dst.
void Transform4x4Add(uint8_t* dst, int32_t* d, int pitch, int dstStep)
{
    // Rows: for row i the values of columns 0..3 are d[i], d[4 + i], ...
    int32_t f[16];
    for (int i = 0; i < 4; ++i) {
        int32_t a = d[i] + d[8 + i];
        int32_t b = d[i] - d[8 + i];
        int32_t c = (d[4 + i] >> 1) - d[12 + i];
        int32_t e = d[4 + i] + (d[12 + i] >> 1);
        f[i] = a + e;
        f[4 + i] = b + c;
        f[8 + i] = b - c;
        f[12 + i] = a - e;
    }
    // Columns: column j holds f[4 j .. 4 j + 3].
    for (int j = 0; j < 4; ++j) {
        const int32_t* g = f + 4 * j;
        int32_t a = g[0] + g[2];
        int32_t b = g[0] - g[2];
        int32_t c = (g[1] >> 1) - g[3];
        int32_t e = g[1] + (g[3] >> 1);
        int32_t r[4] = {a + e, b + c, b - c, a - e};
        for (int i = 0; i < 4; ++i) {
            uint8_t* p = dst + i * pitch + j * dstStep;
            *p = Clip255(*p + ((r[i] + 32) >> 6));
        }
    }
}

// One dimension of the 8x8 transform over eight values in `v` (stride s).
inline void Transform8(const int16_t* in, int inStep, int32_t* out)
{
    int32_t x0 = in[0], x1 = in[inStep], x2 = in[2 * inStep], x3 = in[3 * inStep];
    int32_t x4 = in[4 * inStep], x5 = in[5 * inStep], x6 = in[6 * inStep], x7 = in[7 * inStep];
    int32_t e0 = x0 + x4;
    int32_t e1 = -x3 + x5 - x7 - (x7 >> 1);
    int32_t e2 = x0 - x4;
    int32_t e3 = x1 + x7 - x3 - (x3 >> 1);
    int32_t e4 = (x2 >> 1) - x6;
    int32_t e5 = -x1 + x7 + x5 + (x5 >> 1);
    int32_t e6 = x2 + (x6 >> 1);
    int32_t e7 = x3 + x5 + x1 + (x1 >> 1);
    int32_t f0 = e0 + e6;
    int32_t f1 = e1 + (e7 >> 2);
    int32_t f2 = e2 + e4;
    int32_t f3 = e3 + (e5 >> 2);
    int32_t f4 = e2 - e4;
    int32_t f5 = (e3 >> 2) - e5;
    int32_t f6 = e0 - e6;
    int32_t f7 = e7 - (e1 >> 2);
    out[0] = f0 + f7;
    out[1] = f2 + f5;
    out[2] = f4 + f3;
    out[3] = f6 + f1;
    out[4] = f6 - f1;
    out[5] = f4 - f3;
    out[6] = f2 - f5;
    out[7] = f0 - f7;
}

// The 8x8 transform of scaled values d (column by column, 32 already added
// to d[0]) added to dst. Values between the passes are 16-bit.
void Transform8x8Add(uint8_t* dst, int16_t* d, int pitch)
{
    int16_t h[64];
    int32_t out[8];
    // Rows: row i reads d[i], d[8 + i], ... and writes the same places of h.
    for (int i = 0; i < 8; ++i) {
        Transform8(d + i, 8, out);
        for (int j = 0; j < 8; ++j)
            h[8 * j + i] = int16_t(out[j]);
    }
    for (int j = 0; j < 8; ++j) {
        Transform8(h + 8 * j, 1, out);
        for (int i = 0; i < 8; ++i) {
            uint8_t* p = dst + i * pitch + j;
            *p = Clip255(*p + (out[i] >> 6));
        }
    }
}

// Chroma DC of one component after scaling: the 2x2 transform into value 0
// of its four blocks.
inline void ChromaDc2x2(int32_t* d0, int32_t* d1, int32_t* d2, int32_t* d3)
{
    int32_t a = *d0, b = *d1, c = *d2, e = *d3;
    *d0 = (a + b + c + e) >> 1;
    *d1 = (a - b + c - e) >> 1;
    *d2 = (a + b - c - e) >> 1;
    *d3 = (a - b - c + e) >> 1;
}

}  // namespace

void H264DSP_Residual4x4Add_C(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int pitch)
{
    int32_t d[16];
    for (int n = 0; n < 16; ++n)
        d[n] = int32_t(coeffs[n]) * dequant[n & 7];
    Transform4x4Add(dst, d, pitch, 1);
    std::memset(coeffs, 0, 16 * sizeof(int16_t));
}

void H264DSP_Residual4x4AddScaled_C(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* levelScale, int qp)
{
    int32_t d[16];
    for (int n = 0; n < 16; ++n)
        d[n] = ScaleLevel4x4(coeffs[n], levelScale[n], qp);
    Transform4x4Add(dst, d, pitch, 1);
    std::memset(coeffs, 0, 16 * sizeof(int16_t));
}

void H264DSP_Residual8x8QuadAdd_C(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int pitch)
{
    H264DSP_Residual4x4Add_C(dst, coeffs, dequant, pitch);
    H264DSP_Residual4x4Add_C(dst + 4, coeffs + 16, dequant, pitch);
    H264DSP_Residual4x4Add_C(dst + 4 * pitch, coeffs + 64, dequant, pitch);
    H264DSP_Residual4x4Add_C(dst + 4 * pitch + 4, coeffs + 80, dequant, pitch);
}

void H264DSP_Residual8x8QuadAddScaled_C(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* levelScale, int qp)
{
    H264DSP_Residual4x4AddScaled_C(dst, coeffs, pitch, levelScale, qp);
    H264DSP_Residual4x4AddScaled_C(dst + 4, coeffs + 16, pitch, levelScale, qp);
    H264DSP_Residual4x4AddScaled_C(dst + 4 * pitch, coeffs + 64, pitch, levelScale, qp);
    H264DSP_Residual4x4AddScaled_C(dst + 4 * pitch + 4, coeffs + 80, pitch, levelScale, qp);
}

void H264DSP_Residual8x8Add_C(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int pitch)
{
    int16_t d[64];
    for (int n = 0; n < 64; ++n)
        d[n] = int16_t((int32_t(coeffs[n]) * dequant[8 * ((n >> 3) & 3) + (n & 7)] + 2) >> 2);
    d[0] = int16_t(d[0] + 32);
    Transform8x8Add(dst, d, pitch);
    std::memset(coeffs, 0, 64 * sizeof(int16_t));
}

void H264DSP_Residual8x8AddScaled_C(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* levelScale, int qp)
{
    int16_t d[64];
    for (int n = 0; n < 64; ++n)
        d[n] = int16_t(ScaleLevel8x8(coeffs[n], levelScale[n], qp));
    d[0] = int16_t(d[0] + 32);
    Transform8x8Add(dst, d, pitch);
    std::memset(coeffs, 0, 64 * sizeof(int16_t));
}

void H264DSP_ChromaResidualAdd_C(uint8_t* dst, int16_t* coeffs, const int16_t* cbDequant, const int16_t* crDequant,
                                 int pitch)
{
    for (int c = 0; c < 2; ++c) {
        const int16_t* v = c ? crDequant : cbDequant;
        int16_t* comp = coeffs + 64 * c;
        int32_t d[4][16];
        for (int b = 0; b < 4; ++b)
            for (int n = 0; n < 16; ++n)
                d[b][n] = int32_t(comp[16 * b + n]) * v[n & 7];
        ChromaDc2x2(&d[0][0], &d[1][0], &d[2][0], &d[3][0]);
        for (int b = 0; b < 4; ++b)
            Transform4x4Add(dst + c + (b & 1) * 8 + (b >> 1) * 4 * pitch, d[b], pitch, 2);
    }
    std::memset(coeffs, 0, 128 * sizeof(int16_t));
}

void H264DSP_ChromaResidualAddScaled_C(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* const* levelScales,
                                       const int* qpc)
{
    for (int c = 0; c < 2; ++c) {
        const int32_t* ls = levelScales[c];
        const int qp = qpc[c];
        int16_t* comp = coeffs + 64 * c;
        int32_t d[4][16];
        for (int b = 0; b < 4; ++b) {
            d[b][0] = comp[16 * b];
            for (int n = 1; n < 16; ++n)
                d[b][n] = ScaleLevel4x4(comp[16 * b + n], ls[n], qp);
        }
        // The DC levels are transformed first and scaled after.
        int32_t f0 = d[0][0], f1 = d[1][0], f2 = d[2][0], f3 = d[3][0];
        const int32_t f[4] = {f0 + f1 + f2 + f3, f0 - f1 + f2 - f3, f0 + f1 - f2 - f3, f0 - f1 - f2 + f3};
        for (int b = 0; b < 4; ++b)
            d[b][0] = ((f[b] * ls[0]) * (1 << (qp / 6))) >> 5;
        for (int b = 0; b < 4; ++b)
            Transform4x4Add(dst + c + (b & 1) * 8 + (b >> 1) * 4 * pitch, d[b], pitch, 2);
    }
    std::memset(coeffs, 0, 128 * sizeof(int16_t));
}

void H264DEC_ScaleIntra16x16Dc(int16_t* luma, const int16_t* dc, int qp, int scaled, int32_t levelScale0,
                               int32_t dcVector)
{
    // c(i, j) at dc[4 j + i]; rows first, then columns.
    int32_t f[16];
    for (int i = 0; i < 4; ++i) {
        int32_t a = dc[i] + dc[4 + i], b = dc[i] - dc[4 + i];
        int32_t c = dc[8 + i] + dc[12 + i], e = dc[8 + i] - dc[12 + i];
        f[i] = a + c;
        f[4 + i] = a - c;
        f[8 + i] = b - e;
        f[12 + i] = b + e;
    }
    for (int j = 0; j < 4; ++j) {
        int32_t* g = f + 4 * j;
        int32_t a = g[0] + g[1], b = g[0] - g[1];
        int32_t c = g[2] + g[3], e = g[2] - g[3];
        int32_t r[4] = {a + c, a - c, b - e, b + e};
        for (int i = 0; i < 4; ++i) {
            int32_t v;
            if (!scaled)
                v = (r[i] * dcVector + 2) >> 2;
            else if (qp >= 36)
                v = (r[i] * levelScale0) * (1 << (qp / 6 - 6));
            else
                v = (r[i] * levelScale0 + (1 << (5 - qp / 6))) >> (6 - qp / 6);
            luma[16 * (4 * i + j)] = int16_t(v);
        }
    }
}

void H264DEC_ScaleIntra16x16Ac(int16_t* luma, const int16_t* vector, int scaled, const int32_t* levelScale, int qp)
{
    for (int b = 0; b < 16; ++b) {
        int16_t* blk = luma + 16 * b;
        for (int n = 1; n < 16; ++n) {
            if (!blk[n])
                continue;
            if (scaled)
                blk[n] = int16_t(ScaleLevel4x4(blk[n], levelScale[n], qp));
            else
                blk[n] = int16_t(blk[n] * vector[n & 7]);
        }
    }
}
