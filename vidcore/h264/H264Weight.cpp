#include "h264/H264Weight.h"

#include <cstdlib>

#include "h264/H264SliceHeader.h"

namespace {

inline uint8_t Clip255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// One sample, one list: below shift 1 there is no rounding term.
inline uint8_t Weigh(int p, int w, int o, int shift)
{
    if (shift >= 1)
        return Clip255(((p * w + (1 << (shift - 1))) >> shift) + o);
    return Clip255(p * w + o);
}

inline uint8_t BiWeigh(int p0, int p1, int w0, int w1, int o, int shift)
{
    if (shift >= 1)
        return Clip255(((p0 * w0 + p1 * w1 + (1 << (shift - 1))) >> shift) + o);
    return Clip255(p0 * w0 + p1 * w1 + o);
}

template <int Bytes, int Rows>
void LumaWeight(uint8_t* dst, const uint8_t* src, int dstPitch, int w, int o, int shift)
{
    for (int y = 0; y < Rows; ++y, dst += dstPitch, src += 16)
        for (int x = 0; x < Bytes; ++x)
            dst[x] = Weigh(src[x], w, o, shift);
}

template <int Bytes, int Rows>
void LumaBiWeight(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int dstPitch, int w0, int w1, int o,
                  int shift)
{
    for (int y = 0; y < Rows; ++y, dst += dstPitch, src0 += 16, src1 += 16)
        for (int x = 0; x < Bytes; ++x)
            dst[x] = BiWeigh(src0[x], src1[x], w0, w1, o, shift);
}

// Even bytes are Cb and take entry 0 of each pair, odd bytes Cr and entry 1.
template <int Bytes, int Rows>
void ChromaWeight(uint8_t* dst, const uint8_t* src, int dstPitch, const int32_t* w, const int32_t* o, int shift)
{
    for (int y = 0; y < Rows; ++y, dst += dstPitch, src += 16)
        for (int x = 0; x < Bytes; ++x)
            dst[x] = Weigh(src[x], w[x & 1], o[x & 1], shift);
}

template <int Bytes, int Rows>
void ChromaBiWeight(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int dstPitch, const int32_t* w0,
                    const int32_t* w1, const int32_t* o, int shift)
{
    for (int y = 0; y < Rows; ++y, dst += dstPitch, src0 += 16, src1 += 16)
        for (int x = 0; x < Bytes; ++x)
            dst[x] = BiWeigh(src0[x], src1[x], w0[x & 1], w1[x & 1], o[x & 1], shift);
}

}  // namespace

#define H264_LUMA_WEIGHT_DEFINE(shape, bytes, rows)                                                              \
    void H264DSP_LumaWeight##shape##_C(uint8_t* dst, const uint8_t* src, int dstPitch, int w, int o, int shift) \
    {                                                                                                           \
        LumaWeight<bytes, rows>(dst, src, dstPitch, w, o, shift);                                               \
    }                                                                                                           \
    void H264DSP_LumaBiWeight##shape##_C(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int dstPitch,  \
                                         int w0, int w1, int o, int shift)                                      \
    {                                                                                                           \
        LumaBiWeight<bytes, rows>(dst, src0, src1, dstPitch, w0, w1, o, shift);                                 \
    }
#define H264_CHROMA_WEIGHT_DEFINE(shape, bytes, rows)                                                           \
    void H264DSP_ChromaWeight##shape##_C(uint8_t* dst, const uint8_t* src, int dstPitch, const int32_t* w,      \
                                         const int32_t* o, int shift)                                           \
    {                                                                                                           \
        ChromaWeight<bytes, rows>(dst, src, dstPitch, w, o, shift);                                             \
    }                                                                                                           \
    void H264DSP_ChromaBiWeight##shape##_C(uint8_t* dst, const uint8_t* src0, const uint8_t* src1,             \
                                           int dstPitch, const int32_t* w0, const int32_t* w1,                  \
                                           const int32_t* o, int shift)                                         \
    {                                                                                                           \
        ChromaBiWeight<bytes, rows>(dst, src0, src1, dstPitch, w0, w1, o, shift);                               \
    }

H264_LUMA_WEIGHT_DEFINE(16x16, 16, 16)
H264_LUMA_WEIGHT_DEFINE(16x8, 16, 8)
H264_LUMA_WEIGHT_DEFINE(8x16, 8, 16)
H264_LUMA_WEIGHT_DEFINE(8x8, 8, 8)
H264_LUMA_WEIGHT_DEFINE(4x4, 4, 4)
H264_CHROMA_WEIGHT_DEFINE(8x8, 16, 8)
H264_CHROMA_WEIGHT_DEFINE(8x4, 16, 4)
H264_CHROMA_WEIGHT_DEFINE(4x8, 8, 8)
H264_CHROMA_WEIGHT_DEFINE(4x4, 8, 4)
H264_CHROMA_WEIGHT_DEFINE(2x2, 4, 2)

void H264DEC_ImplicitPairWeight(int32_t curPoc, int32_t poc0, int32_t poc1, bool longTerm0, bool longTerm1,
                                int* w0, int* w1)
{
    *w0 = *w1 = 32;
    if (poc0 == poc1 || longTerm0 || longTerm1)
        return;
    int32_t f = H264DEC_DistScaleFactor(curPoc, poc0, poc1) >> 2;
    if (f < -64 || f > 128)
        return;
    *w1 = f;
    *w0 = 64 - f;
}
