// SSE2 forms of the interpolation slots of the four larger luma shapes and
// the four larger chroma shapes; they give the plain forms' samples.
#pragma once
#include <cstdint>

#define H264_MC_SSE2_FORM(name) \
    void H264DSP_##name##_SSE2(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch, const int16_t* mv)

H264_MC_SSE2_FORM(LumaPut16x16);
H264_MC_SSE2_FORM(LumaAvg16x16);
H264_MC_SSE2_FORM(LumaPut16x8);
H264_MC_SSE2_FORM(LumaAvg16x8);
H264_MC_SSE2_FORM(LumaPut8x16);
H264_MC_SSE2_FORM(LumaAvg8x16);
H264_MC_SSE2_FORM(LumaPut8x8);
H264_MC_SSE2_FORM(LumaAvg8x8);
H264_MC_SSE2_FORM(ChromaPut8x8);
H264_MC_SSE2_FORM(ChromaAvg8x8);
H264_MC_SSE2_FORM(ChromaPut8x4);
H264_MC_SSE2_FORM(ChromaAvg8x4);
H264_MC_SSE2_FORM(ChromaPut4x8);
H264_MC_SSE2_FORM(ChromaAvg4x8);
H264_MC_SSE2_FORM(ChromaPut4x4);
H264_MC_SSE2_FORM(ChromaAvg4x4);

#undef H264_MC_SSE2_FORM

// The two planes (integer 0, horizontal half 1, vertical half 2, centre 3)
// whose average gives each position, by 4 * yFrac + xFrac, with the
// plane's offset (dx, dy) from the block; plane -1 marks a single source.
struct H264_MC_SOURCE {
    int8_t plane, dx, dy;
};
extern const H264_MC_SOURCE kH264McSources[16][2];
