// 6021/6022 with their probe and the single-record fallback, 1018 through the
// PTZ cruise query for devices without the counted commands; 6189 through the
// work state query and 6190/6191 through the older record, on every device.
#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigReentry.h"
#include "module/config/ConfigRoadCalls.h"
#include "module/config/count/CountRoads.h"
#include "module/config/device/ListCfg.h"

namespace {

// Lengths and offsets of the older record and of the items built from it: 64 entries of 16 bytes
// start at byte 4, so 4 + 64 * 16 makes the 1028 bytes.
constexpr uint32_t kSingleRecord = 1028;   // 6013 / 6014
constexpr uint32_t kEntries = 64, kEntryAt = 4, kEntrySize = 16;
constexpr uint16_t kEmptyEntry = 0xFFFF;
constexpr uint32_t kItem = 20;
constexpr uint32_t kStreamInfo = 72, kStreamTextAt = 4, kStreamValueAt = 36;
constexpr uint32_t kCruiseCond = 40, kCruiseRecord = 1604;

uint32_t Host32(const uint8_t* p)
{
    // Copied rather than read through a cast, because these offsets in a caller's buffer need not
    // be aligned for a 32-bit read.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

void FirstStatus(CONFIG_PARAM* ctx, uint32_t value)
{
    // The status list is optional; without one the outcome of the item is dropped.
    if (ctx->lpStatusList != nullptr) {
        Put32(static_cast<uint8_t*>(ctx->lpStatusList), value);
    }
}

// The single-record exchange's outcome: 23 fails the call, any other error
// goes to the first status word.
int SingleRecordOutcome(CONFIG_PARAM* ctx, int rc)
{
    if (rc == 0) {
        FirstStatus(ctx, 0);
        return SEL_SERVED;
    }
    const uint32_t error = GetLastErrorNumber();
    if (error == 23) {
        return SEL_FAILED;
    }
    FirstStatus(ctx, error);
    return SEL_SERVED;
}

// Serves one stream per call. 6021 reads the older record that covers the stream and picks out its
// entry; the other command builds a record with a single filled entry and sends it. A condition or
// item that is missing or too short is refused before the device is asked.
int FallBackToSingleRecord(CONFIG_PARAM* ctx)
{
    const uint8_t* cond = static_cast<const uint8_t*>(ctx->lpCondBuffer);
    if (cond == nullptr || ctx->dwCondBufferSize < kStreamInfo) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // The single records know streams by number only.
    if (cond[kStreamTextAt] != 0) {
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    const uint32_t id = Host32(cond + kStreamValueAt);
    std::vector<uint8_t> record(kSingleRecord, 0);
    if (ctx->dwCommand == 6021) {
        uint8_t* item = RoadCallerRecord(ctx, kItem);
        if (item == nullptr) {
            return SEL_FAILED;
        }
        // The older record is chosen by blocks of 64 streams, but its entries hold the full stream
        // number: stream 130 asks for index 2 and is then matched as 130, not as 2.
        const int rc = RoadOlderGet(ctx, 6013, int32_t(id >> 6), record);
        if (rc == 0) {
            // Cleared after the read has succeeded, so a failed read leaves the caller's item as
            // it was. A stream that has no entry comes back as zeros with the size word 20 and
            // status 0.
            std::memset(item, 0, kItem);
            Put32(item, kItem);
            for (uint32_t k = 0; k < kEntries; ++k) {
                const uint8_t* e = &record[kEntryAt + kEntrySize * k];
                uint16_t ident;
                std::memcpy(&ident, e + 2, 2);
                // The search runs through to the end, so with a repeated number the last entry
                // wins. The number is 16 bits wide, so an id above 65535 matches nothing.
                if (ident == id) {
                    item[4] = e[1];
                    item[5] = e[8];
                    std::memcpy(item + 8, e + 4, 4);
                }
            }
        }
        return SingleRecordOutcome(ctx, rc);
    }
    const uint8_t* item = RoadCallerRecord(ctx, kItem);
    if (item == nullptr) {
        return SEL_FAILED;
    }
    Put32(record.data(), kSingleRecord);
    // Every entry is marked unused first. Left at zero, the other 63 would carry stream number 0,
    // which the read above accepts as a real stream.
    for (uint32_t k = 0; k < kEntries; ++k) {
        std::memcpy(&record[kEntryAt + kEntrySize * k + 2], &kEmptyEntry, 2);
    }
    uint8_t* e = &record[kEntryAt];
    const uint16_t ident = uint16_t(id);
    std::memcpy(e + 2, &ident, 2);
    // Mirrors the copy in the 6021 branch: item bytes 4, 5 and 8 to 11 go to entry bytes 1, 8 and
    // 4 to 7.
    e[0] = 1;
    e[1] = item[4];
    std::memcpy(e + 4, item + 8, 4);
    e[8] = item[5];
    return SingleRecordOutcome(ctx, RoadOlderSet(ctx, 6014, 0, record));
}

} // namespace

// Sends the device command once and throws the reply away; what counts is the error number it
// leaves. Error 23 leads to the older records, while success and other errors let the plain
// counted exchange go ahead.
int ProbeStreamRecordStatus(CONFIG_PARAM* ctx)
{
    // Counts 0 and 0xFFFFFFFF are probed as one item. The 64-bit type keeps the product below from
    // wrapping: 3 items need 72 reply bytes for 6021 and 12 for 6022.
    const uint64_t n = ctx->dwCount == 0xFFFFFFFF ? 1 : (ctx->dwCount == 0 ? 1 : ctx->dwCount);
    std::vector<uint8_t> reply(size_t((ctx->dwCommand == 6021 ? 24 : 4) * n), 0);
    uint32_t got = 0;
    if (SimpleCommandToDvr(ctx->lUserID, ctx->dwCommToDVR, nullptr, 0, 0, reply.data(), uint32_t(reply.size()), &got,
                           ctx->byLinkFlag, ctx->dwVersionedReply) == 0) {
        return SEL_FILLED;
    }
    if (GetLastErrorNumber() != 23) {
        // The flag is raised for 6021 after a failure other than 23; the counted exchange that
        // follows sees it in the context.
        if (ctx->dwCommand == 6021) {
            ctx->byVarLenReply = 1;
        }
        return SEL_FILLED;
    }
    return FallBackToSingleRecord(ctx);
}

// Makes one inner query per condition. The first failure ends the call with -1, and the items
// before it stay written in the caller's buffer.
int ServeCruiseByRoute(CONFIG_PARAM* ctx)
{
    const ConfigReentry& r = GetConfigReentry();
    const uint8_t* cond = static_cast<const uint8_t*>(ctx->lpCondBuffer);
    uint8_t* out = static_cast<uint8_t*>(ctx->lpOutBuffer);
    const uint32_t n = ctx->dwCount == 0 ? 1 : ctx->dwCount;
    // Both products are taken in 64 bits, so a large count cannot wrap and pass the check. Two
    // items need 80 condition bytes and 3208 output bytes.
    if (cond == nullptr || out == nullptr || ctx->dwCondBufferSize < uint64_t(n) * kCruiseCond ||
        ctx->dwOutBufferSize < uint64_t(n) * kCruiseRecord) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (r.GetPTZCruise == nullptr) {
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* c = cond + size_t(i) * kCruiseCond;
        // The context's channel is 0 on this road: the condition names it.
        const int32_t channel = int32_t(Host32(c + 4));
        uint16_t route;
        std::memcpy(&route, c + 8, 2);
        // A fresh zeroed buffer for each item, so nothing of the previous cruise can show up in
        // the next one.
        uint8_t cruise[kPtzCruiseSize] = {};
        if (!r.GetPTZCruise(ctx->lUserID, channel, route, cruise)) {
            return RoadInnerFailed();
        }
        if (ConvertCfg1018Old(out + size_t(i) * kCruiseRecord, cruise) != 0) {
            return SEL_FAILED;
        }
        if (ctx->lpStatusList != nullptr) {
            Put32(static_cast<uint8_t*>(ctx->lpStatusList) + 4 * size_t(i), 0);
        }
    }
    return SEL_SERVED;
}

// Queries the older work state and widens it. Errors 7 and 10 fail the call; another query error
// still gives a record, and its number goes to the status word.
int ServeWorkState(CONFIG_PARAM* ctx)
{
    // The output size must match exactly; a larger buffer is refused as well.
    if (!RoadIsGet(ctx) || ctx->lpOutBuffer == nullptr || ctx->dwOutBufferSize != kWorkStateRecordSize) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    const ConfigReentry& r = GetConfigReentry();
    if (r.GetDVRWorkState_V30 == nullptr) {
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    // Zeroed because the widening below also runs after a failed query.
    std::vector<uint8_t> state(kWorkStateSize, 0);
    if (!r.GetDVRWorkState_V30(ctx->lUserID, state.data())) {
        RoadInnerFailed();
        const uint32_t error = GetLastErrorNumber();
        if (error == 7 || error == 10) {
            return SEL_FAILED;   // no link to the device at all
        }
    }
    // Another failure still widens what arrived (nothing) and is the item's.
    const uint32_t error = GetLastErrorNumber();
    if (ConvertCfg6189Old(static_cast<uint8_t*>(ctx->lpOutBuffer), state.data(), 0) != 0) {
        return SEL_FAILED;
    }
    FirstStatus(ctx, error);
    return SEL_SERVED;
}

// Both directions go through the older record, picked by the channel at byte 4 of the condition.
// Unlike the stream fallback above, a failed exchange fails the whole call and is not put in the
// status word.
int ServeOlderAlarmLists(CONFIG_PARAM* ctx)
{
    constexpr uint32_t kCond = 76;
    const uint8_t* cond = static_cast<const uint8_t*>(ctx->lpCondBuffer);
    if (cond == nullptr || ctx->dwCondBufferSize < kCond) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    const int32_t channel = int32_t(Host32(cond + 4));
    uint8_t* rec = RoadCallerRecord(ctx, kAlarmListsRecordSize);
    if (rec == nullptr) {
        return SEL_FAILED;
    }
    std::vector<uint8_t> older(kAlarmListsOlderSize, 0);
    if (RoadIsGet(ctx)) {
        // The order matters: the widening runs after a successful read, so a failed read leaves no
        // converted data in the caller's record.
        if (RoadOlderGet(ctx, 1280, channel, older) != 0 || ConvertCfg6190Old(older.data(), rec, 0) != 0) {
            return SEL_FAILED;
        }
    } else {
        // The caller's record is only read.
        std::vector<uint8_t> copy(rec, rec + kAlarmListsRecordSize);
        // A record that cannot be narrowed is never sent to the device.
        if (ConvertCfg6190Old(older.data(), copy.data(), 1) != 0 || RoadOlderSet(ctx, 1281, channel, older) != 0) {
            return SEL_FAILED;
        }
    }
    FirstStatus(ctx, 0);
    return SEL_SERVED;
}
