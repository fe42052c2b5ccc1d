// Inter prediction of one H.264 macroblock: walks its partitions, clamps the
// vectors to the padded reference area and writes the prediction into the
// current picture through the interpolation (and weighting) slots.
#pragma once
#include <cstdint>

struct H264DEC_CONTEXT;

// What the routines need of the current macroblock beside the instance:
// its position in macroblocks of the current picture (field rows for a
// field) and the motion caches (origins of list 0; list 1 follows at
// kH264CacheList entries).
struct H264DEC_INTER_MB {
    int mbX, mbY;
    const int8_t* ref;
    const int16_t* mv;
};

using H264InterPredFn = void (*)(H264DEC_CONTEXT* ctx, const H264DEC_INTER_MB* mb);

// By shape index: 0 16x16, 1 16x8, 2 8x16, 3 8x8, 4 4x4 granularity.
extern const H264InterPredFn kH264InterPlain[5];
extern const H264InterPredFn kH264InterWeighted[5];

// The vector that serves the prediction of a bw x bh block at (bx, by)
// samples inside the macroblock: the reference block stays within 29
// columns and 17 rows of the picture (W padded width, Hf padded height of
// the current structure).
void H264DEC_ClampMv(const int16_t* mv, int16_t* out, int mbX, int mbY, int bx, int by, int bw, int bh, int W,
                     int Hf);
