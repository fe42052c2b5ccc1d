// The CABAC macroblock layer of the H.264 decoder: mb_skip_flag, mb_type,
// intra modes, coded block pattern, QP changes and residual blocks, with the
// context increments derived from the neighbour records and caches.
#pragma once
#include <cstdint>

struct H264DEC_CONTEXT;

// Slice start: byte alignment, the context variables and the engine. 0 for
// an engine that starts with the offset 510 or 511 (damaged slice).
int H264DEC_StartCabacSlice(H264DEC_CONTEXT* ctx);
// One macroblock into the record, the caches and the coefficient buffer:
// 1 parsed, 0 refused.
int H264DEC_DecodeMbCabac(H264DEC_CONTEXT* ctx, int16_t* coeffs);
