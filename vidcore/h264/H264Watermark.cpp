#include "h264/H264Watermark.h"

#include "h264/H264DecContext.h"

namespace {

// Once full, a buffer keeps overwriting its last byte.
void Append(uint8_t* buf, uint32_t* pos, uint32_t last, uint8_t byte)
{
    const uint32_t at = *pos < last ? *pos : last;
    buf[at] = byte;
    *pos = at + 1;
}

// Mode cache entries of the sixteen blocks in luma4x4BlkIdx order.
constexpr int kModeEntry[16] = {0, 1, 8, 9, 2, 3, 10, 11, 16, 17, 24, 25, 18, 19, 26, 27};

// (a, b) of a mode as bits a | b << 1; modes without a pair give (0, 0).
uint32_t ModePair(int mode)
{
    switch (mode) {
    case 0:
        return 1;  // vertical (1, 0)
    case 1:
        return 2;  // horizontal (0, 1)
    case 4:
        return 3;  // diagonal down right (1, 1)
    default:
        return 0;
    }
}

uint32_t ParityBits(const int16_t* block)
{
    uint32_t bits = 0;
    for (int n = 0; n < 16; ++n)
        bits |= uint32_t(block[n] & 1) << n;
    return bits;
}

}  // namespace

int H264DEC_WatermarkSyndrome(uint32_t bits)
{
    int s = 0;
    for (int n = 1; n < 16; ++n)
        if (bits & (1u << n))
            s ^= n;
    return s;
}

void H264DEC_ModeWatermarkByte(H264DEC_CONTEXT* ctx, const int8_t* modes)
{
    if (ctx->mbX < 1 || ctx->mbY < 1)
        return;
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= ModePair(modes[kModeEntry[i]]) << (2 * i);
    const int byte = H264DEC_WatermarkSyndrome(bits & 0xFFFF) + 16 * H264DEC_WatermarkSyndrome(bits >> 16);
    Append(ctx->wmMode, &ctx->wmModePos, ctx->wmModeLast, uint8_t(byte));
}

void H264DEC_CoefWatermarkBytes(H264DEC_CONTEXT* ctx, const int16_t* chroma)
{
    for (int pair = 0; pair < 4; ++pair) {
        const int16_t* first = chroma + 32 * pair;
        const int byte = H264DEC_WatermarkSyndrome(ParityBits(first)) + 16 * H264DEC_WatermarkSyndrome(ParityBits(first + 16));
        Append(ctx->wmCoeff, &ctx->wmCoeffPos, ctx->wmCoeffLast, uint8_t(byte));
    }
}
