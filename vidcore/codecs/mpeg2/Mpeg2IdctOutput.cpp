// Output stages of the inverse transforms: intra blocks are stored with the
// +128 centre added back, inter blocks are added to their prediction. Each
// block is left all zero for the next macroblock.
#include "codecs/mpeg2/Mpeg2Dsp.h"

#include <cstring>

namespace {

inline uint8_t Clip255(int v)
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

template <void (*Transform)(int16_t*)>
void IdctAdd(int16_t* coeffs, uint8_t* const* dst, const int32_t* strides, int n)
{
    for (int b = 0; b < n; ++b) {
        int16_t* blk = coeffs + 64 * b;
        Transform(blk);
        uint8_t* d = dst[b];
        for (int r = 0; r < 8; ++r, d += strides[b])
            for (int c = 0; c < 8; ++c)
                d[c] = Clip255(d[c] + blk[8 * r + c]);
        std::memset(blk, 0, 64 * sizeof(int16_t));
    }
}

template <void (*Transform)(int16_t*)>
void IdctPut(int16_t* coeffs, uint8_t* const* dst, const int32_t* strides)
{
    for (int b = 0; b < 6; ++b) {
        int16_t* blk = coeffs + 64 * b;
        Transform(blk);
        uint8_t* d = dst[b];
        for (int r = 0; r < 8; ++r, d += strides[b])
            for (int c = 0; c < 8; ++c)
                d[c] = Clip255(blk[8 * r + c] + 128);
        std::memset(blk, 0, 64 * sizeof(int16_t));
    }
}

}  // namespace

void Mpeg2IdctAddReference(int16_t* coeffs, uint8_t* const* dst, const int32_t* strides, int n)
{
    IdctAdd<Mpeg2IdctReference>(coeffs, dst, strides, n);
}
void Mpeg2IdctPutReference(int16_t* coeffs, uint8_t* const* dst, const int32_t* strides)
{
    IdctPut<Mpeg2IdctReference>(coeffs, dst, strides);
}
void Mpeg2IdctAddFast(int16_t* coeffs, uint8_t* const* dst, const int32_t* strides, int n)
{
    IdctAdd<Mpeg2IdctFast>(coeffs, dst, strides, n);
}
void Mpeg2IdctPutFast(int16_t* coeffs, uint8_t* const* dst, const int32_t* strides)
{
    IdctPut<Mpeg2IdctFast>(coeffs, dst, strides);
}
