// The composite record on devices without its native commands: the caller's
// 1020-byte record travels as the 304-byte record of 6017/6018, re-entering
// the library's own counted exports.
#include "module/config/xvr/XvrComposite.h"

#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigReentry.h"
#include "module/config/ConfigRoadCalls.h"
#include "module/config/matrix/CompositeCfg6018.h"

namespace {

constexpr uint32_t kCondSize = 72;
constexpr uint32_t kRead = 6024;
constexpr uint32_t kOlderGet = 6017, kOlderSet = 6018;
constexpr uint8_t kNativeBit = 0x02;

int Failed(CONFIG_PARAM* ctx)
{
    if (ctx->lpStatusList != nullptr) {
        const uint32_t err = GetLastErrorNumber();
        std::memcpy(ctx->lpStatusList, &err, 4);
    }
    return SEL_FAILED;
}

// The inner call's result: a failed call leaves the error of the exports; a
// device status other than 0 is the failure's error.
bool InnerDone(int32_t ok, uint32_t status)
{
    if (!ok) {
        RoadInnerFailed();
        return false;
    }
    if (status != 0) {
        SetLastErrorNumber(status);
        return false;
    }
    return true;
}

} // namespace

int ConvertXVRCompositeCfg6018(CONFIG_PARAM* ctx)
{
    if (ctx == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (GetConfigSupport(ctx, SUPPORT_G) & kNativeBit) {
        return SEL_FAILED;
    }
    if (ctx->lpCondBuffer == nullptr || ctx->dwCondBufferSize != kCondSize) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return Failed(ctx);
    }
    uint8_t* rec = RoadCallerRecord(ctx, kComposite1020Size);
    if (rec == nullptr) {
        return Failed(ctx);
    }
    const ConfigReentry& r = GetConfigReentry();
    const bool read = ctx->dwCommand == kRead;
    if ((read ? r.GetDeviceConfig : r.SetDeviceConfig) == nullptr) {
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return Failed(ctx);
    }
    std::vector<uint8_t> cond(static_cast<const uint8_t*>(ctx->lpCondBuffer),
                              static_cast<const uint8_t*>(ctx->lpCondBuffer) + kCondSize);
    std::vector<uint8_t> narrow(kComposite304Size, 0);
    uint32_t status = 0;
    if (read) {
        const int32_t ok = r.GetDeviceConfig(ctx->lUserID, kOlderGet, 0, cond.data(), kCondSize, &status,
                                             narrow.data(), kComposite304Size);
        if (!InnerDone(ok, status)) {
            return Failed(ctx);
        }
        // Widened apart first: a refused record leaves the caller's as it was.
        std::vector<uint8_t> wide(kComposite1020Size, 0);
        if (ConvertCompositeCfg6018Form(wide.data(), narrow.data(), 1) != 0) {
            return Failed(ctx);
        }
        std::memcpy(rec, wide.data(), kComposite1020Size);
    } else {
        // The caller's input is never written.
        std::vector<uint8_t> wide(rec, rec + kComposite1020Size);
        if (ConvertCompositeCfg6018Form(wide.data(), narrow.data(), 0) != 0) {
            return Failed(ctx);
        }
        const int32_t ok = r.SetDeviceConfig(ctx->lUserID, kOlderSet, 0, cond.data(), kCondSize, &status,
                                             narrow.data(), kComposite304Size);
        if (!InnerDone(ok, status)) {
            return Failed(ctx);
        }
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    return SEL_SERVED;
}
