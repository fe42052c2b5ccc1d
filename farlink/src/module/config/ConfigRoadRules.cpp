// The older-device roads whose rules go beyond fetch and convert: the schedule
// codes of 1008/1009 and the fallback of 1038/1039. The adapters are handed in,
// so a rule runs as soon as its adapters exist; without them it answers 23.
#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigRoadCalls.h"
#include "module/config/device/DeviceCfg.h"
#include "module/config/device/DeviceParamCfg.h"
#include "module/config/device/NetworkCfg.h"

namespace {

constexpr uint32_t kSchedRecord = 508;    // the 1004/1005 record
constexpr uint32_t kSchedApi = 2620;      // the 1008/1009 record
constexpr uint32_t kFull1156 = 1156;      // the 230/231 record
constexpr uint32_t kOld376 = 376;         // the 102/103 record
constexpr uint32_t kApi5508 = 5508;       // the 1038/1039 record

// Day codes at 10 + 4d, segment codes at 40 + 64d + 8s; 13 is the code older
// firmware may not know, 3 the one it does.
template <typename Fn> void ForEachScheduleCode(std::vector<uint8_t>& rec, Fn fn)
{
    // The last code touched sits at 40 + 64 * 6 + 8 * 7 = 480, so rec must hold at least 481
    // bytes; the 508-byte record does. The callback gets a reference and can rewrite a code in
    // place.
    for (uint32_t d = 0; d < 7; ++d) {
        fn(rec[10 + 4 * d]);
        for (uint32_t s = 0; s < 8; ++s) {
            fn(rec[40 + 64 * d + 8 * s]);
        }
    }
}

} // namespace

// The legacy adapter converts between the older record and the caller's, with 1 towards the caller
// and 0 towards the device. A get turns 3 into 13 and a set may turn 13 into 3, so a 13 that was
// stored as 3 reaches the adapter as 13 again on the next get.
int RunScheduleCodeRoad(CONFIG_PARAM* ctx, const RoadRow& road, RoadAdapter legacy)
{
    if (legacy == nullptr) {
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    uint8_t* rec = RoadCallerRecord(ctx, kSchedApi);
    if (rec == nullptr) {
        return SEL_FAILED;
    }
    std::vector<uint8_t> older(kSchedRecord, 0);
    if (RoadIsGet(ctx)) {
        if (RoadOlderGet(ctx, road.olderGet, ctx->lChannel, older) != 0) {
            return SEL_FAILED;
        }
        // Has to run before the conversion, because the adapter reads the codes from older.
        ForEachScheduleCode(older, [](uint8_t& c) { c = c == 3 ? 13 : c; });
        if (legacy(older.data(), rec, 1) != 0) {
            return SEL_FAILED;
        }
        SetLastErrorNumber(FLK_ERR_NONE);
        return SEL_SERVED;
    }
    // The adapter takes a writable pointer; working on a copy keeps the caller's input record out
    // of its reach.
    std::vector<uint8_t> copy(rec, rec + kSchedApi);
    if (legacy(older.data(), copy.data(), 0) != 0) {
        return SEL_FAILED;
    }
    bool has13 = false;
    ForEachScheduleCode(older, [&](uint8_t& c) { has13 = has13 || c == 13; });
    auto replace13 = [&] { ForEachScheduleCode(older, [](uint8_t& c) { c = c == 13 ? 3 : c; }); };
    if (has13) {
        // Without bit 0x80 no 13 is sent: a day code 13 at offset 14 leaves as 3.
        if (GetConfigSupport(ctx, SUPPORT_A) & 0x80) {
            // Devices that may know the code get the record as it is first.
            if (RoadOlderSet(ctx, road.olderSet, ctx->lChannel, older) != 0) {
                // Read straight after the failed send, before another call can replace it. Errors
                // 29 and 11 lead to a further send with 3 in place of 13; other errors end the
                // set.
                uint32_t err = GetLastErrorNumber();
                if (err != 29 && err != 11) {
                    return SEL_FAILED;
                }
                replace13();
            }
        } else {
            replace13();
        }
    }
    if (RoadOlderSet(ctx, road.olderSet, ctx->lChannel, older) != 0) {
        return SEL_FAILED;
    }
    // Clears the 29 or 11 a refused send may have left, so a served call does not report it.
    SetLastErrorNumber(FLK_ERR_NONE);
    return SEL_SERVED;
}

// The 1156-byte record is the middle form on both paths: to1156 links it to the caller's 5508
// bytes, and to376 links it to the 376-byte record. Only error 23 from the first older command
// opens the 376-byte path; other errors end the road at once.
int RunFallbackRoad4198(CONFIG_PARAM* ctx, const RoadRow& road, RoadAdapter to1156, RoadAdapter to376)
{
    if (to1156 == nullptr || to376 == nullptr) {
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    uint8_t* rec = RoadCallerRecord(ctx, kApi5508);
    if (rec == nullptr) {
        return SEL_FAILED;
    }
    std::vector<uint8_t> full(kFull1156, 0), old(kOld376, 0);
    if (RoadIsGet(ctx)) {
        if (RoadOlderGet(ctx, road.olderGet, ctx->lChannel, full) != 0) {
            if (GetLastErrorNumber() != 23) {
                return SEL_FAILED;
            }
            if (RoadOlderGet(ctx, road.altGet, ctx->lChannel, old) != 0) {
                return SEL_FAILED;
            }
            // The failed get was handed this buffer, so it is zeroed again; fields that to376
            // leaves alone then reach to1156 as zero.
            std::fill(full.begin(), full.end(), 0);
            if (to376(old.data(), full.data(), 1) != 0) {
                return SEL_FAILED;
            }
        }
        if (to1156(full.data(), rec, 1) != 0) {
            return SEL_FAILED;
        }
        SetLastErrorNumber(FLK_ERR_NONE);
        return SEL_SERVED;
    }
    std::vector<uint8_t> copy(rec, rec + kApi5508);
    if (to1156(full.data(), copy.data(), 0) != 0) {
        return SEL_FAILED;
    }
    if (RoadOlderSet(ctx, road.olderSet, ctx->lChannel, full) != 0) {
        if (GetLastErrorNumber() != 23) {
            return SEL_FAILED;
        }
        // The oldest devices: the fields they keep merged into their own record.
        if (RoadOlderGet(ctx, road.altGet, ctx->lChannel, old) != 0) {
            return SEL_FAILED;
        }
        // The record fetched just above is the target here, so fields the adapter does not write
        // go back with the device's own values, not as zeros.
        if (to376(old.data(), full.data(), 0) != 0) {
            return SEL_FAILED;
        }
        if (RoadOlderSet(ctx, road.altSet, ctx->lChannel, old) != 0) {
            return SEL_FAILED;
        }
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    return SEL_SERVED;
}

int Road4202(CONFIG_PARAM* ctx, const RoadRow& road)
{
    return RunScheduleCodeRoad(ctx, road, ConvertCfg4202Legacy);
}

int Road4198(CONFIG_PARAM* ctx, const RoadRow& road)
{
    return RunFallbackRoad4198(ctx, road, ConvertCfg4198Legacy, ConvertCfg4136Legacy);
}

// There is no second command to fall back on: the first step that fails ends the road. On a set,
// older starts as zeros, so fields the adapter does not write are sent as zero.
int Road4174(CONFIG_PARAM* ctx, const RoadRow& road)
{
    uint8_t* rec = RoadCallerRecord(ctx, 1956);
    if (rec == nullptr) {
        return SEL_FAILED;
    }
    std::vector<uint8_t> older(road.olderSize, 0);
    if (RoadIsGet(ctx)) {
        if (RoadOlderGet(ctx, road.olderGet, ctx->lChannel, older) != 0 ||
            ConvertCfg4174Legacy(older.data(), rec, 1, ctx->lUserID) != 0) {
            return SEL_FAILED;
        }
    } else {
        std::vector<uint8_t> copy(rec, rec + 1956);
        // The order matters: a failed conversion stops the expression before anything is sent.
        if (ConvertCfg4174Legacy(older.data(), copy.data(), 0, ctx->lUserID) != 0 ||
            RoadOlderSet(ctx, road.olderSet, ctx->lChannel, older) != 0) {
            return SEL_FAILED;
        }
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    return SEL_SERVED;
}

// 1010/1011: the server record of 274/275; a device without it (error 23) is
// served from the record of 222/223 or the address of its network record.
int Road4208(CONFIG_PARAM* ctx, const RoadRow& road)
{
    constexpr uint32_t kList = 1900;
    uint8_t* rec = RoadCallerRecord(ctx, kList);
    if (rec == nullptr) {
        return SEL_FAILED;
    }
    // No older command in this road fills net; it goes to the address converter as zeros, together
    // with the user id.
    std::vector<uint8_t> older(road.olderSize, 0), server(road.altSize, 0), net(264, 0);
    if (RoadIsGet(ctx)) {
        if (RoadOlderGet(ctx, road.olderGet, ctx->lChannel, older) == 0) {
            if (ConvertCfg4208Legacy(older.data(), rec, 1) != 0) {
                return SEL_FAILED;
            }
        } else {
            if (GetLastErrorNumber() != 23) {
                return SEL_FAILED;
            }
            std::memset(rec, 0, kList);
            // A failed fetch is tolerated here: the record then holds zeros plus what the address
            // converter writes. That converter runs last, so its bytes win wherever both write.
            if (RoadOlderGet(ctx, road.altGet, ctx->lChannel, server) == 0) {
                ConvertCfg4208Server(server.data(), rec, 1);
            }
            ConvertCfg4208Address(net.data(), rec, 1, ctx->lUserID);
        }
        SetLastErrorNumber(FLK_ERR_NONE);
        return SEL_SERVED;
    }
    std::vector<uint8_t> copy(rec, rec + kList);
    if (ConvertCfg4208Legacy(older.data(), copy.data(), 0) != 0) {
        return SEL_FAILED;
    }
    if (RoadOlderSet(ctx, road.olderSet, ctx->lChannel, older) != 0) {
        if (GetLastErrorNumber() != 23) {
            return SEL_FAILED;
        }
        // Reached only after the device answered 23. Byte 1 of the record picks the substitute: 2
        // uses the server record, 0 the address. A value of 1 passes on a device that accepts the
        // first command, but ends here as a parameter error.
        switch (copy[1]) {
        case 2:
            // Fetch, merge, send: each step runs only if the one before succeeded, so a failed
            // fetch or merge sends nothing.
            if (RoadOlderGet(ctx, road.altGet, ctx->lChannel, server) != 0 ||
                ConvertCfg4208Server(server.data(), copy.data(), 0) != 0 ||
                RoadOlderSet(ctx, road.altSet, ctx->lChannel, server) != 0) {
                return SEL_FAILED;
            }
            break;
        case 0:
            // No older set follows on this branch, so its outcome rests on the converter's return
            // value alone.
            if (ConvertCfg4208Address(net.data(), copy.data(), 0, ctx->lUserID) != 0) {
                return SEL_FAILED;
            }
            break;
        default:
            return Refuse(FLK_ERR_PARAMETER);
        }
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    return SEL_SERVED;
}
