// Quarter-sample luma prediction of one 16x16 macroblock or one 8x8 block.
// Vectors are in quarter samples. `scratch` is a plane at the same stride
// with at least N + 1 rows of N samples; two-pass positions write their first
// pass at its top-left corner.
#pragma once
#include <cstdint>

namespace mpeg4 {

void QpelMcPut16x16(uint8_t* dstPlane, const uint8_t* refPlane, uint8_t* scratch, int32_t x, int32_t y,
                    int32_t mvx, int32_t mvy, int32_t stride, uint32_t rounding);
void QpelMcAvg16x16(uint8_t* dstPlane, const uint8_t* refPlane, uint8_t* scratch, int32_t x, int32_t y,
                    int32_t mvx, int32_t mvy, int32_t stride, uint32_t rounding);
void QpelMcPut8x8(uint8_t* dstPlane, const uint8_t* refPlane, uint8_t* scratch, int32_t x, int32_t y,
                  int32_t mvx, int32_t mvy, int32_t stride, uint32_t rounding);
void QpelMcAvg8x8(uint8_t* dstPlane, const uint8_t* refPlane, uint8_t* scratch, int32_t x, int32_t y,
                  int32_t mvx, int32_t mvy, int32_t stride, uint32_t rounding);

}  // namespace mpeg4
