// Half-sample predictions of 8- and 16-sample rows, written or averaged into
// the destination.
#include "codecs/mpeg2/Mpeg2Dsp.h"

namespace {

// Builds motion-compensated predictions of W samples by `rows` lines, at whole or half-sample
// positions. The four functions below only fix the width and whether the result replaces or is
// averaged with the destination. A horizontal half reads one column beyond W and a vertical half
// one row beyond `rows`, so the caller must make those samples readable.
template <int W, bool Avg>
void Predict(const uint8_t* src, uint8_t* dst, int32_t stride, int rows, int halfX, int halfY)
{
    for (int r = 0; r < rows; ++r, src += stride, dst += stride) {
        const uint8_t* below = src + stride;
        for (int i = 0; i < W; ++i) {
            int p;
            if (!halfX && !halfY)
                p = src[i];
            else if (!halfY)
                p = (src[i] + src[i + 1] + 1) >> 1;
            else if (!halfX)
                p = (src[i] + below[i] + 1) >> 1;
            else
                p = (src[i] + src[i + 1] + below[i] + below[i + 1] + 2) >> 2;
            // Averages round up: 10 and 13 give (10 + 13 + 1) >> 1 = 12.
            dst[i] = uint8_t(Avg ? (dst[i] + p + 1) >> 1 : p);
        }
    }
}

}  // namespace

void Mpeg2PredPut8(const uint8_t* src, uint8_t* dst, int32_t stride, int rows, int halfX, int halfY)
{
    Predict<8, false>(src, dst, stride, rows, halfX, halfY);
}
void Mpeg2PredPut16(const uint8_t* src, uint8_t* dst, int32_t stride, int rows, int halfX, int halfY)
{
    Predict<16, false>(src, dst, stride, rows, halfX, halfY);
}
// The destination must already hold the first prediction, since this one is blended into it.
void Mpeg2PredAvg16(const uint8_t* src, uint8_t* dst, int32_t stride, int rows, int halfX, int halfY)
{
    Predict<16, true>(src, dst, stride, rows, halfX, halfY);
}
void Mpeg2PredAvg8(const uint8_t* src, uint8_t* dst, int32_t stride, int rows, int halfX, int halfY)
{
    Predict<8, true>(src, dst, stride, rows, halfX, halfY);
}
