#include "h264/H264MbInter.h"

#include "h264/H264DecContext.h"
#include "h264/H264InterPred.h"
#include "h264/H264Motion.h"

void H264DEC_LoadMbMotion(H264DEC_CONTEXT* ctx)
{
    const uint32_t avail = ctx->mbAvail;
    const H264DEC_MB_INFO* cur = reinterpret_cast<const H264DEC_MB_INFO*>(ctx->curMb);
    const H264DEC_MB_INFO* up = ctx->aboveMb;
    auto bytes = [](const H264DEC_MB_INFO* m) { return reinterpret_cast<const uint8_t*>(m); };
    H264DEC_LoadMotionNeighbours(&ctx->motionCache, ctx->numLists, avail,
                                 (avail & kH264AvailA) ? bytes(cur - 1) : nullptr,
                                 (avail & kH264AvailB) ? bytes(up) : nullptr,
                                 (avail & kH264AvailC) ? bytes(up + 1) : nullptr,
                                 (avail & kH264AvailD) ? bytes(up - 1) : nullptr);
}

int H264DEC_MotionCavlcMb(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb)
{
    const int32_t type =
        H264DEC_MotionInfo(ctx, &ctx->motionCache, mb->mbType, ctx->mbAvail,
                           H264DEC_ColocatedAddress(ctx, ctx->mbX, ctx->mbY), reinterpret_cast<uint8_t*>(mb));
    if (type < 0)
        return 0;
    mb->mbType = uint16_t(type);
    return 1;
}

void H264DEC_InterPredictMb(H264DEC_CONTEXT* ctx, int shape)
{
    const H264DEC_INTER_MB mb{ctx->mbX, ctx->mbY, ctx->motionCache.RefOrigin(0), ctx->motionCache.MvOrigin(0)};
    (ctx->weighted ? kH264InterWeighted : kH264InterPlain)[shape](ctx, &mb);
}
