// AVX2 forms of the 16- and 8-sample-wide luma and 8-pair-wide chroma interpolation slots, installed only
// where the processor and the operating system support AVX2 (see
// H264DSP_HasAvx2); they give the plain forms' samples.
#pragma once
#include <cstdint>

#define H264_MC_AVX2_FORM(name) \
    void H264DSP_##name##_AVX2(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch, const int16_t* mv)

H264_MC_AVX2_FORM(LumaPut16x16);
H264_MC_AVX2_FORM(LumaAvg16x16);
H264_MC_AVX2_FORM(LumaPut16x8);
H264_MC_AVX2_FORM(LumaAvg16x8);
H264_MC_AVX2_FORM(LumaPut8x16);
H264_MC_AVX2_FORM(LumaAvg8x16);
H264_MC_AVX2_FORM(LumaPut8x8);
H264_MC_AVX2_FORM(LumaAvg8x8);
H264_MC_AVX2_FORM(ChromaPut8x8);
H264_MC_AVX2_FORM(ChromaAvg8x8);
H264_MC_AVX2_FORM(ChromaPut8x4);
H264_MC_AVX2_FORM(ChromaAvg8x4);

#undef H264_MC_AVX2_FORM
