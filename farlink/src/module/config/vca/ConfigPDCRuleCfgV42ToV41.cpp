// The people-counting rule on devices without its newer command: the caller's
// record travels in the record of the older region-and-line command.
#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigRoadCalls.h"
#include "module/config/vca/ConvertVcaParam.h"

namespace {

constexpr uint32_t kCallerRecord = 960;
constexpr uint32_t kOlderRecord = 468;
constexpr uint32_t kOlderGet = 5019, kOlderSet = 5020;

struct Part {
    uint32_t at, n;
};
// What both records keep, at the same offsets.
constexpr Part kParts[] = {{4, 1}, {28, 84}, {112, 16}, {128, 224}, {352, 16}};

void CopyParts(const uint8_t* from, uint8_t* to)
{
    for (const Part& p : kParts) {
        std::memcpy(to + p.at, from + p.at, p.n);
    }
}

void PutSize(uint8_t* rec, uint32_t size) { std::memcpy(rec, &size, 4); }

} // namespace

int ConfigPDCRuleCfgV42ToV41(CONFIG_PARAM* ctx)
{
    // The channel is the second word of the caller's condition.
    if (ctx->lpCondBuffer == nullptr || ctx->dwCondBufferSize < 8) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "ConfigPDCRuleCfgV42ToV41 buffer is NULL");
        return Refuse(FLK_ERR_PARAMETER);
    }
    int32_t channel = 0;
    std::memcpy(&channel, static_cast<const uint8_t*>(ctx->lpCondBuffer) + 4, 4);
    uint8_t* rec = RoadCallerRecord(ctx, kCallerRecord);
    if (rec == nullptr) {
        return SEL_FAILED;
    }
    std::vector<uint8_t> older(kOlderRecord, 0);
    if (RoadIsGet(ctx)) {
        if (RoadOlderGet(ctx, kOlderGet, channel, older) != 0) {
            return SEL_FAILED;
        }
        std::memset(rec, 0, kCallerRecord);
        CopyParts(older.data(), rec);
        PutSize(rec, kCallerRecord);
        return SEL_SERVED;
    }
    CopyParts(rec, older.data());
    PutSize(older.data(), kOlderRecord);
    return RoadOlderSet(ctx, kOlderSet, channel, older) != 0 ? SEL_FAILED : SEL_SERVED;
}
