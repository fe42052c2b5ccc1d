// The inter macroblocks of the slice loop: the motion of a CAVLC inter
// macroblock into the instance's motion cache and its record, and the
// prediction of the current macroblock from that cache.
#pragma once

struct H264DEC_CONTEXT;
struct H264DEC_MB_INFO;

// Motion neighbours of the current macroblock (the left column from the
// cache, the rest from the records of the row above); P and B slices only.
void H264DEC_LoadMbMotion(H264DEC_CONTEXT* ctx);
// ref_idx, mvd, P_Skip and direct of the current macroblock by its type word
// in `mb`; the final type word goes back there. 0 refuses the macroblock.
int H264DEC_MotionCavlcMb(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb);
// The prediction of the current macroblock in shape 0..4, plain or weighted
// as the slice says.
void H264DEC_InterPredictMb(H264DEC_CONTEXT* ctx, int shape);
