// AVX2 form of the SplitChromaPlanes slot; it gives the plain form's bytes.
#pragma once
#include <cstdint>

void H264DSP_SplitChromaPlanes_AVX2(const uint8_t* src, uint8_t* cb, uint8_t* cr, int pairs, int rows, int srcPitch);
