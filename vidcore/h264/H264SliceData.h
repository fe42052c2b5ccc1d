// The macroblock loop of one slice.
#pragma once

struct H264DEC_CONTEXT;

enum : int {
    H264_SLICE_FAILED = 0,
    H264_SLICE_PARTIAL = 1,   // ended before the last macroblock of the picture or field
    H264_SLICE_LAST = 2,      // reached the last macroblock
};

void H264DEC_StartSliceData(H264DEC_CONTEXT* ctx);
int H264DEC_DecodeSliceData(H264DEC_CONTEXT* ctx);
