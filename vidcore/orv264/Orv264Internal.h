// Internal entry points between the ORV264 decoder's stages.
#pragma once
#include <cstdint>

#include "orv264/Orv264Context.h"

// One picture (header + data) into the output planes; `avail` bytes are
// readable from `header`. 1 decoded, 0 failed. *consumed: 20 + data length.
int ORV264_DecodePicture(ORV264DEC_CONTEXT* ctx, const uint8_t* header, int64_t avail, uint8_t* const planes[3],
                         int64_t* consumed);
// Temporal noise filter over the output pictures of one frame.
void ORV264_TemporalFilterFrame(ORV264DEC_CONTEXT* ctx, uint8_t* const (*planes)[3], int count, int iFrame);

// Factor tables of the current picture from ctx->qp and ctx->flags; 0 when
// the QP is outside its scale.
int ORV264_SetupFactors(ORV264DEC_CONTEXT* ctx);
// Macroblock loop of one field or frame: 1 when every macroblock decoded.
int ORV264_MacroblockLoop(ORV264DEC_CONTEXT* ctx);
int ORV264_ParseMbLevel90(ORV264DEC_CONTEXT* ctx);
int ORV264_ParseMbLevel20(ORV264DEC_CONTEXT* ctx);
// Reconstruction of the parsed macroblock by the parser's result (0, 1, 2).
void ORV264_Reconstruct(ORV264DEC_CONTEXT* ctx, int result);
// Loop filter of the field or frame just decoded, by the deblocking mode.
void ORV264_LoopFilter(ORV264DEC_CONTEXT* ctx);

// Shared pieces of the two macroblock parsers.
// mb_skip_run / mb_type into a macroblock value of the slice (P: mb_type + 1,
// 0 skipped). Returns 0 skipped, 1 a type was read.
int ORV264_ReadMbType(ORV264DEC_CONTEXT* ctx, int* value);
// Kind, direction, Intra 16x16 mode and pattern from the value; 0 on error.
int ORV264_MapMbType(ORV264DEC_CONTEXT* ctx, int value);
// Vector differences of the current inter macroblock, with prediction and
// clamping (P: the co-located field, B: the list fields by direction).
void ORV264_ReadMotion(ORV264DEC_CONTEXT* ctx);
// 16x16 prediction of list `list` (0 P / B list 0, 1 B list 1).
ORV264_MV ORV264_PredictMv(const ORV264DEC_CONTEXT* ctx, int list);
ORV264_MV ORV264_ClampMv(const ORV264DEC_CONTEXT* ctx, ORV264_MV mv);
// Co-located vector of the current macroblock for direct prediction.
ORV264_MV ORV264_ColocatedMv(const ORV264DEC_CONTEXT* ctx);

inline uint32_t ORV264_BitsLeftPast(const H264DEC_BITSTREAM* bs)
{
    return bs->pos > uint32_t(bs->end - bs->data) * 8u ? 1u : 0u;
}
