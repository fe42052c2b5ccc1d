#include "h264/H264SliceData.h"

#include "h264/H264DecContext.h"
#include "h264/H264SliceHeader.h"

void H264DEC_StartSliceData(H264DEC_CONTEXT* ctx)
{
    H264DEC_CompleteRefLists(ctx);
    H264DEC_SaveSliceRefs(ctx);
    if (ctx->sliceType == 1 && (ctx->curPps->weighted_bipred_idc || ctx->curPps->weighted_pred_flag))
        H264DEC_ImplicitWeights(ctx);
}

int H264DEC_DecodeSliceData(H264DEC_CONTEXT*)
{
    // The macroblock layers are not in place yet: no slice decodes.
    return H264_SLICE_FAILED;
}
