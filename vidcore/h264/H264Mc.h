// Sample interpolation of H.264 inter prediction: luma quarter-sample and
// interleaved Cb/Cr eighth-sample blocks, stored (put) or averaged into the
// destination (avg). Plain forms of the interpolation slots.
#pragma once
#include <cstdint>

#define H264_MC_FORM(name) \
    void H264DSP_##name##_C(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch, const int16_t* mv)

H264_MC_FORM(LumaPut16x16);
H264_MC_FORM(LumaAvg16x16);
H264_MC_FORM(LumaPut16x8);
H264_MC_FORM(LumaAvg16x8);
H264_MC_FORM(LumaPut8x16);
H264_MC_FORM(LumaAvg8x16);
H264_MC_FORM(LumaPut8x8);
H264_MC_FORM(LumaAvg8x8);
H264_MC_FORM(LumaPut4x4);
H264_MC_FORM(LumaAvg4x4);
H264_MC_FORM(ChromaPut8x8);
H264_MC_FORM(ChromaAvg8x8);
H264_MC_FORM(ChromaPut8x4);
H264_MC_FORM(ChromaAvg8x4);
H264_MC_FORM(ChromaPut4x8);
H264_MC_FORM(ChromaAvg4x8);
H264_MC_FORM(ChromaPut4x4);
H264_MC_FORM(ChromaAvg4x4);
H264_MC_FORM(ChromaPut2x2);
H264_MC_FORM(ChromaAvg2x2);

#undef H264_MC_FORM
