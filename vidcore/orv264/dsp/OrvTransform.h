// Pieces of the ORV264 inverse transforms shared by their forms.
#pragma once
#include <cstdint>

// The 4x4 transform of already dequantised values w (column by column) added
// to dst with rounding and clipping; w is not cleared.
void OrvDsp_Transform4x4AddNoScale(uint8_t* dst, const int16_t* w, int32_t pitch);
// The chroma 2x2 DC transform with halving, in place on the DC values of the
// four consecutive 4x4 blocks of one component (indices 0, 16, 32, 48).
void OrvDsp_ChromaDc2x2(int16_t* coeffs);
