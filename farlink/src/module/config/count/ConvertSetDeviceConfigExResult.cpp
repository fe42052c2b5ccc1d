/*
 * Hands the values of a 1736 reply to ConvertMatrixCfg9115, bounded by the reply's length.
 */
#include "module/config/count/ConvertSetDeviceConfigExResult.h"

#include "base/globalcontrol/LastError.h"
#include "module/config/matrix/WallCfg.h"

int ConvertSetDeviceConfigExResult(CONFIG_PARAM* ctx)
{
    // The length test keeps the subtraction below from wrapping: 40 bytes received against 48 of
    // status would give a huge length.
    if (ctx->dwCommand != 1736 || ctx->lpOutPart == nullptr || ctx->dwDVRReturn < ctx->dwStatusListSize) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The values follow the status words, as far as the reply goes.
    WireSpan part{static_cast<uint8_t*>(ctx->lpOutPart), uint64_t(ctx->dwDVRReturn) - ctx->dwStatusListSize};
    ApiSpan out{static_cast<uint8_t*>(ctx->lpOutBuffer), ctx->dwOutBufferSize};
    return ConvertMatrixCfg9115(ctx->dwAllItems, ctx->dwCount, part, out, 1);
}
