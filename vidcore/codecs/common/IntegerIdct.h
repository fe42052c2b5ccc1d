// The integer row-column inverse DCT (Chen-Wang) of the MPEG reference
// decoders, shared by the MPEG-2 and MPEG-4 decoders.
#pragma once
#include <cstdint>

// In place on 64 coefficients in row-major order; outputs lie in [-256, 255].
// The arithmetic wraps as 32-bit words, so no input is undefined.
void IntegerIdct8x8(int16_t* block);
