/*
 * Gives the reference results for the motion search's sums of differences and for averaging two
 * rows, one sample at a time in integer arithmetic.
 */
#include "render/picture/MotionFlowDsp.h"

namespace mflow_dsp {

uint32_t SadWindowPlain(const uint8_t* a, const uint8_t* b, int32_t stride, int32_t lines)
{
    uint32_t sum = 0;
    for (int32_t y = 0; y < lines; y += 2) {
        const uint8_t* pa = a + static_cast<intptr_t>(y) * stride;
        const uint8_t* pb = b + static_cast<intptr_t>(y) * stride;
        for (int x = 0; x < 32; ++x)
            sum += static_cast<uint32_t>(pa[x] > pb[x] ? pa[x] - pb[x] : pb[x] - pa[x]);
    }
    return sum;
}

void AverageRowPlain(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t width)
{
    // The operands are promoted to int, so 255 + 255 + 1 cannot wrap before the shift.
    for (int32_t x = 0; x < width; ++x)
        out[x] = static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
}

}  // namespace mflow_dsp
