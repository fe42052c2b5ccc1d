#include "h264/H264MbInter.h"

#include "h264/H264DecContext.h"
#include "h264/H264InterPred.h"
#include "h264/H264Motion.h"

int H264DEC_MotionCavlcMb(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb)
{
    // Only direct prediction (B slices) asks for the co-located address.
    const int colAddr = ctx->sliceType == 1 ? H264DEC_ColocatedAddress(ctx, ctx->mbX, ctx->mbY) : 0;
    const int32_t type =
        H264DEC_MotionInfo(ctx, &ctx->motionCache, mb->mbType, ctx->mbAvail, colAddr, reinterpret_cast<uint8_t*>(mb));
    if (type < 0)
        return 0;
    mb->mbType = uint16_t(type);
    return 1;
}

namespace {

template <const H264InterPredFn* Table>
void Predict(H264DEC_CONTEXT* ctx, int shape)
{
    const H264DEC_INTER_MB mb{ctx->mbX, ctx->mbY, ctx->motionCache.RefOrigin(0), ctx->motionCache.MvOrigin(0)};
    Table[shape](ctx, &mb);
}

}  // namespace

void H264DEC_InterPredictPlain(H264DEC_CONTEXT* ctx, int shape) { Predict<kH264InterPlain>(ctx, shape); }
void H264DEC_InterPredictWeighted(H264DEC_CONTEXT* ctx, int shape) { Predict<kH264InterWeighted>(ctx, shape); }
