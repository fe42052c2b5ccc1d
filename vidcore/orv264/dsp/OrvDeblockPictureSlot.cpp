#include "orv264/Orv264Context.h"
#include "orv264/dsp/OrvDeblockFilter.h"
#include "orv264/dsp/OrvDeblockPicture.h"
#include "orv264/dsp/OrvDspForms.h"

namespace {

void Strengths(ORV264DEC_CONTEXT* ctx, int32_t mbX, int32_t mbY, uint32_t* words)
{
    ORV264_BoundaryStrengths(ctx, mbX, mbY, reinterpret_cast<uint8_t*>(words));
}

void DeblockInstance(ORV264DEC_CONTEXT* ctx, OrvLumaNormalFn normal)
{
    const ORVDSP_PICTURE_PLANES planes{ctx->curY, ctx->curU, ctx->curV, ctx->codedWidth, ctx->codedHeight, ctx->qp};
    OrvDsp_DeblockPlanes(ctx, planes, &Strengths, normal);
}

}  // namespace

void OrvDsp_DeblockPicture_C(ORV264DEC_CONTEXT* instance) { DeblockInstance(instance, &OrvDeblock_PictureLumaNormal); }

// The only vector form of this slot: its normal luma filter uses SSE2
// instructions, which every processor that runs this build has.
void OrvDsp_DeblockPicture_SSE(ORV264DEC_CONTEXT* instance)
{
    DeblockInstance(instance, &OrvDeblock_PictureLumaNormalSse2);
}
