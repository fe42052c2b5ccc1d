// The inter macroblocks of the slice loop: the motion of a CAVLC inter
// macroblock into the instance's motion cache and its record, and the
// prediction of the current macroblock from that cache.
#pragma once

struct H264DEC_CONTEXT;
struct H264DEC_MB_INFO;

// ref_idx, mvd, P_Skip and direct of the current macroblock by its type word
// in `mb`; the final type word goes back there. 0 refuses the macroblock.
int H264DEC_MotionCavlcMb(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb);
// The prediction of the current macroblock in shape 0..4, plain or
// weighted; the slice set-up installs one of them.
void H264DEC_InterPredictPlain(H264DEC_CONTEXT* ctx, int shape);
void H264DEC_InterPredictWeighted(H264DEC_CONTEXT* ctx, int shape);
