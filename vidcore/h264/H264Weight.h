// Weighted sample prediction of H.264 inter prediction: one or two
// interpolated predictions (16-byte-pitch temporaries) weighted into the
// picture. Plain forms of the weighting slots, and the implicit weights.
#pragma once
#include <cstdint>

#define H264_WEIGHT_FORMS(shape)                                                                          \
    void H264DSP_LumaWeight##shape##_C(uint8_t* dst, const uint8_t* src, int dstPitch, int w, int o, int shift); \
    void H264DSP_LumaBiWeight##shape##_C(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int dstPitch, \
                                         int w0, int w1, int o, int shift)
#define H264_CHROMA_WEIGHT_FORMS(shape)                                                                    \
    void H264DSP_ChromaWeight##shape##_C(uint8_t* dst, const uint8_t* src, int dstPitch, const int32_t* w,   \
                                         const int32_t* o, int shift);                                     \
    void H264DSP_ChromaBiWeight##shape##_C(uint8_t* dst, const uint8_t* src0, const uint8_t* src1,          \
                                           int dstPitch, const int32_t* w0, const int32_t* w1,             \
                                           const int32_t* o, int shift)

H264_WEIGHT_FORMS(16x16);
H264_WEIGHT_FORMS(16x8);
H264_WEIGHT_FORMS(8x16);
H264_WEIGHT_FORMS(8x8);
H264_WEIGHT_FORMS(4x4);
H264_CHROMA_WEIGHT_FORMS(8x8);
H264_CHROMA_WEIGHT_FORMS(8x4);
H264_CHROMA_WEIGHT_FORMS(4x8);
H264_CHROMA_WEIGHT_FORMS(4x4);
H264_CHROMA_WEIGHT_FORMS(2x2);

#undef H264_WEIGHT_FORMS
#undef H264_CHROMA_WEIGHT_FORMS

// Implicit bi-predictive weights of one (list-0, list-1) reference pair from
// the order counts of the current picture (or field) and the two references:
// w0 = 64 - w1 with w1 = DistScaleFactor >> 2, or 32 and 32 when the pair has
// no temporal distance, either is long-term, or the factor is out of range.
void H264DEC_ImplicitPairWeight(int32_t curPoc, int32_t poc0, int32_t poc1, bool longTerm0, bool longTerm1,
                                int* w0, int* w1);
