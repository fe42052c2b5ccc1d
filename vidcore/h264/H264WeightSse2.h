// SSE2 forms of the weighting slots of the four larger shapes: 16-bit lanes
// with saturating additions, the plain forms' results for weights, offsets
// and denominators in the standard's ranges.
#pragma once
#include <cstdint>

#define H264_WEIGHT_SSE2_FORMS(shape)                                                                        \
    void H264DSP_LumaWeight##shape##_SSE2(uint8_t* dst, const uint8_t* src, int dstPitch, int w, int o,     \
                                          int shift);                                                      \
    void H264DSP_LumaBiWeight##shape##_SSE2(uint8_t* dst, const uint8_t* src0, const uint8_t* src1,       \
                                            int dstPitch, int w0, int w1, int o, int shift)
#define H264_CHROMA_WEIGHT_SSE2_FORMS(shape)                                                                 \
    void H264DSP_ChromaWeight##shape##_SSE2(uint8_t* dst, const uint8_t* src, int dstPitch, const int32_t* w, \
                                            const int32_t* o, int shift);                                  \
    void H264DSP_ChromaBiWeight##shape##_SSE2(uint8_t* dst, const uint8_t* src0, const uint8_t* src1,     \
                                              int dstPitch, const int32_t* w0, const int32_t* w1,          \
                                              const int32_t* o, int shift)

H264_WEIGHT_SSE2_FORMS(16x16);
H264_WEIGHT_SSE2_FORMS(16x8);
H264_WEIGHT_SSE2_FORMS(8x16);
H264_WEIGHT_SSE2_FORMS(8x8);
H264_CHROMA_WEIGHT_SSE2_FORMS(8x8);
H264_CHROMA_WEIGHT_SSE2_FORMS(8x4);
H264_CHROMA_WEIGHT_SSE2_FORMS(4x8);
H264_CHROMA_WEIGHT_SSE2_FORMS(4x4);

#undef H264_WEIGHT_SSE2_FORMS
#undef H264_CHROMA_WEIGHT_SSE2_FORMS
