// Intra prediction of the H.264 decoder: the 9 luma 4x4, 9 luma 8x8, 4 luma
// 16x16 and 4 chroma predictors. Each fills one block of the picture from
// neighbour pointers: `above` points at the sample above the block's
// top-left sample (above-right samples follow it), `left` at the left
// neighbour of its first row, advancing by `leftStep`. The above-left
// sample is above[-1] for blocks in the macroblock's first row (blockRow 0)
// and left[-leftStep] otherwise. Chroma neighbours are Cb/Cr pairs.
// Availability: bit 1 left, 2 above, 4 above-right, 8 above-left.
#pragma once
#include <cstdint>

struct H264DEC_CONTEXT;

// Installs the instance's prediction table (4x4 and 8x8 in H.264 mode order,
// 16x16 and chroma as 0 DC, 1 horizontal, 2 vertical, 3 plane).
void H264DEC_InitIntraTable(H264DEC_CONTEXT* ctx);

void H264DEC_Intra4x4(int mode, uint8_t* dst, const uint8_t* left, const uint8_t* above, int avail, int stride,
                      int leftStep, int blockRow);
void H264DEC_Intra8x8(int mode, uint8_t* dst, const uint8_t* left, const uint8_t* above, int avail, int stride,
                      int leftStep, int blockRow);
