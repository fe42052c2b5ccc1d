// The macroblock loop of one slice.
#pragma once
#include <cstdint>

struct H264DEC_CONTEXT;

enum : int {
    H264_SLICE_FAILED = 0,
    H264_SLICE_PARTIAL = 1,   // ended before the last macroblock of the picture or field
    H264_SLICE_LAST = 2,      // reached the last macroblock
};

// Once per instance: the rolling sample rows and the intra prediction table.
void H264DEC_InitMbLoop(H264DEC_CONTEXT* ctx);
void H264DEC_StartSliceData(H264DEC_CONTEXT* ctx);
int H264DEC_DecodeSliceData(H264DEC_CONTEXT* ctx);

// The two availability pattern rows of a slice starting at first_mb_in_slice.
void H264DEC_InitAvailability(H264DEC_CONTEXT* ctx);
void H264DEC_StartRow(H264DEC_CONTEXT* ctx, int firstColumn);
void H264DEC_LoadMbContext(H264DEC_CONTEXT* ctx, int mbX, int mbY);
// The 4x4 prediction modes of the left and upper neighbours into the mode
// cache; only an I_NxN macroblock reads them, so it loads them itself.
void H264DEC_LoadModeNeighbours(H264DEC_CONTEXT* ctx);
// The motion cache's neighbours of the current macroblock: the left column
// from the cache itself, the rest from the records of the row above.
void H264DEC_LoadMotionNeighbours(H264DEC_CONTEXT* ctx, int avail, int mbX);
// Whether this picture's co-located records can be read later (by a B
// slice's direct prediction or the noise filter), so are stored at all.
bool H264DEC_KeepsColocated(const H264DEC_CONTEXT* ctx);
// Co-located data of a reference picture's macroblock (and its post-filter
// bytes), for a picture that keeps them.
void H264DEC_StoreColocated(H264DEC_CONTEXT* ctx, int mbY, int mbX);
int H264DEC_DecodeMacroblock(H264DEC_CONTEXT* ctx, int16_t* coeffs);
