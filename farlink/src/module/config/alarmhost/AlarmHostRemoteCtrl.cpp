// The alarm-host unit in the remote-control chains: the sub-system arming of
// 2036 by device version and the body-less 2043.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/alarmhost/ConvertNetAlarmHost.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Picks the device command for remote-control commands 2036 and 2043 and builds the request body.
// GetAlarmHostRemoteCtrlCmdInfo has to run first: it sets the command code and buffer sizes in the
// shared context, which ConvertAlarmHostRemoteCtrlParam then reads and may shrink. Both steps
// compare the device version with the same threshold, so the command code and the body form agree.
const uint32_t kRecordSize = 76;
const uint32_t kVerFullRecord = 0x04012E04;   // above: the whole record goes out

} // namespace

int ConvertAlarmHostRemoteCtrl2036(uint8_t* wire, uint32_t* wireSize, const uint8_t* api, uint32_t apiSize,
                                   uint32_t deviceVersion)
{
    static const char* kName = "ConvertAlarmHostRemoteCtrl2036";
    if (wire == nullptr || wireSize == nullptr || api == nullptr || apiSize < kRecordSize || *wireSize < 4) {
        return ConvNullBuffer(kName);
    }
    if (GetHost<uint32_t>(api) != kRecordSize) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(api));
    }
    // This path leaves *wireSize as it came, so the 76 set by GetAlarmHostRemoteCtrlCmdInfo stands
    // as the body length.
    if (deviceVersion > kVerFullRecord) {
        if (*wireSize < kRecordSize) {
            return ConvFail(kName, FLK_ERR_PARAMETER, "size", *wireSize);
        }
        // Bytes not written below, such as +39 and +44 to +75, go out as zero.
        std::memset(wire, 0, kRecordSize);
        PutBe32(wire, kRecordSize);
        std::memcpy(wire + 4, api + 4, 32);
        PutBe16(wire + 36, GetHost<uint16_t>(api + 36));
        wire[38] = api[38];
        PutBe32(wire + 40, GetHost<uint32_t>(api + 40));
        return 0;
    }
    // Older devices take one sub-system as a single word.
    if (GetHost<uint32_t>(api + 40) != 1) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "count", GetHost<uint32_t>(api + 40));
    }
    *wireSize = 4;
    // The single byte widens to a big-endian word: 3 goes out as 00 00 00 03.
    PutBe32(wire, api[38]);
    return 0;
}

int GetAlarmHostRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx)
{
    switch (ctx->dwCommand) {
    case 2036:
        ctx->dwCommToDVR = ctx->dwDevVersion > kVerFullRecord ? 0x11127F : 0x111252;
        // The converter reads the whole record: a shorter caller buffer is refused here.
        if (ctx->lpSdkBuffer == nullptr || ctx->dwSdkBufSize < kRecordSize) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return SEL_FAILED;
        }
        ctx->dwTempBufSize = kRecordSize;
        // A larger caller buffer counts as exactly one record from here on.
        ctx->dwSdkBufSize = kRecordSize;
        return SEL_FILLED;
    case 2043:
        ctx->dwCommToDVR = 0x111258;
        return SEL_FILLED;
    default:
        return SEL_NOT_MINE;
    }
}

int ConvertAlarmHostRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx)
{
    switch (ctx->dwCommand) {
    case 2036:
        return ConvertAlarmHostRemoteCtrl2036(static_cast<uint8_t*>(ctx->lpWireBuffer), &ctx->dwTempBufSize,
                                              static_cast<const uint8_t*>(ctx->lpSdkBuffer), ctx->dwSdkBufSize,
                                              ctx->dwDevVersion);
    case 2043:
        ctx->dwTempBufSize = 0;   // no body, whatever the caller gave
        return 0;
    default:
        return -1;
    }
}
