/*
 * Dequantises blocks of coefficients, runs the inverse transform and adds the rounded result to
 * the pixels already in dst, clipped to 0..255. Blocks are stored column by column, so the index
 * is 8 * x + y or 4 * x + y, and each transform written out here works across the columns first
 * and then down them. The 8x8 and chroma forms clear their coefficients afterwards; the single 4x4
 * and the quadrant are handed to the H.264 kernels. Chroma also mixes its four DC values before
 * the 4x4 transforms.
 */
#include <cstring>

#include "h264/H264Transform.h"
#include "orv264/dsp/OrvDspForms.h"
#include "orv264/dsp/OrvTransform.h"

namespace {

inline uint8_t Clip255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// One dimension of the 8x8 transform; every result kept as a 16-bit value.
inline void Transform8(const int16_t* in, int step, int16_t* out, int outStep)
{
    const int d0 = in[0], d1 = in[step], d2 = in[2 * step], d3 = in[3 * step];
    const int d4 = in[4 * step], d5 = in[5 * step], d6 = in[6 * step], d7 = in[7 * step];
    // Inputs 0, 2, 4 and 6 form the even half. The casts wrap each step to 16 bits as the SSE2
    // lanes do, so both forms agree even on overflow.
    const int16_t a0 = int16_t(d0 + d4), a4 = int16_t(d0 - d4);
    const int16_t a2 = int16_t((d2 >> 1) - d6), a6 = int16_t(d2 + (d6 >> 1));
    const int16_t b0 = int16_t(a0 + a6), b2 = int16_t(a4 + a2), b4 = int16_t(a4 - a2), b6 = int16_t(a0 - a6);
    const int16_t a1 = int16_t(-d3 + d5 - d7 - (d7 >> 1));
    const int16_t a3 = int16_t(d1 + d7 - d3 - (d3 >> 1));
    const int16_t a5 = int16_t(-d1 + d7 + d5 + (d5 >> 1));
    const int16_t a7 = int16_t(d3 + d5 + d1 + (d1 >> 1));
    const int16_t b1 = int16_t(a1 + (a7 >> 2)), b7 = int16_t(a7 - (a1 >> 2));
    const int16_t b3 = int16_t(a3 + (a5 >> 2)), b5 = int16_t((a3 >> 2) - a5);
    // Even and odd halves join as mirrored sums and differences: outputs n and 7 - n use the same
    // pair.
    out[0] = int16_t(b0 + b7);
    out[outStep] = int16_t(b2 + b5);
    out[2 * outStep] = int16_t(b4 + b3);
    out[3 * outStep] = int16_t(b6 + b1);
    out[4 * outStep] = int16_t(b6 - b1);
    out[5 * outStep] = int16_t(b4 - b3);
    out[6 * outStep] = int16_t(b2 - b5);
    out[7 * outStep] = int16_t(b0 - b7);
}

}  // namespace

void OrvDsp_Transform4x4AddNoScale(uint8_t* dst, const int16_t* w, int32_t pitch)
{
    // Rows (one vertical frequency y, over x), then columns.
    int32_t f[16];
    // Sums stay in 32 bits, so 16-bit input cannot overflow them.
    for (int y = 0; y < 4; ++y) {
        const int32_t w0 = w[y], w1 = w[4 + y], w2 = w[8 + y], w3 = w[12 + y];
        const int32_t z0 = w0 + w2, z1 = w0 - w2, z2 = (w1 >> 1) - w3, z3 = w1 + (w3 >> 1);
        f[y] = z0 + z3;
        f[4 + y] = z1 + z2;
        f[8 + y] = z1 - z2;
        f[12 + y] = z0 - z3;
    }
    for (int x = 0; x < 4; ++x) {
        const int32_t* g = f + 4 * x;
        const int32_t z0 = g[0] + g[2], z1 = g[0] - g[2], z2 = (g[1] >> 1) - g[3], z3 = g[1] + (g[3] >> 1);
        const int32_t r[4] = {z0 + z3, z1 + z2, z1 - z2, z0 - z3};
        // A lone w[0] = 64 reaches every r as 64, and (64 + 32) >> 6 raises all sixteen pixels by
        // 1.
        for (int y = 0; y < 4; ++y) {
            uint8_t* p = dst + y * pitch + x;
            *p = Clip255(*p + ((r[y] + 32) >> 6));
        }
    }
}

// The 4x4 block and the quadrant are what the H.264 decoder's flat residual
// kernels compute: plain products F[y + 4 (x & 1)], 32-bit transform.
void OrvDsp_Idct4x4Add_C(uint8_t* dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch)
{
    H264DSP_Residual4x4Add_C(dst, coeffs, factors, dstPitch);
}

void OrvDsp_Idct4x4Quad_C(uint8_t* dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch)
{
    H264DSP_Residual8x8QuadAdd_C(dst, coeffs, factors, dstPitch);
}

void OrvDsp_Idct8x8Add_C(uint8_t* dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch)
{
    // Row k of the table serves x = 0, 4 (k 0), odd x (k 1), x = 2, 6 (k 2).
    static const uint8_t kRow[8] = {0, 1, 2, 1, 0, 1, 2, 1};
    int16_t w[64], h[64];
    // Products keep only their low 16 bits, matching _mm_mullo_epi16 in the SSE2 form.
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            w[8 * x + y] = int16_t(coeffs[8 * x + y] * factors[8 * kRow[x] + y]);
    for (int y = 0; y < 8; ++y)
        Transform8(w + y, 8, h + y, 8);  // over x for each y
    int16_t r[8];
    for (int x = 0; x < 8; ++x) {
        Transform8(h + 8 * x, 1, r, 1);  // over y for each x
        for (int y = 0; y < 8; ++y) {
            uint8_t* p = dst + y * dstPitch + x;
            *p = Clip255(*p + ((r[y] + 32) >> 6));
        }
    }
    // Cleared so that the next block to use this buffer starts from zeros.
    std::memset(coeffs, 0, 64 * sizeof(int16_t));
}

void OrvDsp_ChromaDc2x2(int16_t* coeffs)
{
    // All four are read before the in-place writes. For 5, 1, 1, 0 the results are 3, 2, 2, 1.
    const int d0 = coeffs[0], d1 = coeffs[16], d2 = coeffs[32], d3 = coeffs[48];
    // Arithmetic halving in every form: a negative odd sum rounds down.
    coeffs[0] = int16_t((d0 + d1 + d2 + d3) >> 1);
    coeffs[16] = int16_t((d0 - d1 + d2 - d3) >> 1);
    coeffs[32] = int16_t((d0 + d1 - d2 - d3) >> 1);
    coeffs[48] = int16_t((d0 - d1 - d2 + d3) >> 1);
}

void OrvDsp_IdctChromaAdd_C(uint8_t* dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch)
{
    // Eight factors cover two columns of four, so columns 0 and 2 share a set, as do 1 and 3.
    for (int n = 0; n < 64; ++n)
        coeffs[n] = int16_t(coeffs[n] * factors[n & 7]);
    // Scaling has to come first because the halving rounds: 3 * 10 >> 1 is 15, but (3 >> 1) * 10
    // is 10.
    OrvDsp_ChromaDc2x2(coeffs);
    OrvDsp_Transform4x4AddNoScale(dst, coeffs, dstPitch);
    OrvDsp_Transform4x4AddNoScale(dst + 4, coeffs + 16, dstPitch);
    OrvDsp_Transform4x4AddNoScale(dst + 4 * dstPitch, coeffs + 32, dstPitch);
    OrvDsp_Transform4x4AddNoScale(dst + 4 * dstPitch + 4, coeffs + 48, dstPitch);
    // The 4x4 transform leaves its input alone, so the clearing is done here for all four blocks.
    std::memset(coeffs, 0, 64 * sizeof(int16_t));
}
