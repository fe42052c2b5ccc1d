/*
 * Serves a configuration command through an older form of its record, converting between that form
 * and the caller's layout. RunRoad picks a table row by road id and command, then hands control to
 * the row's runner or, where there is none, to PlainRoad with the row's adapter. A get fetches the
 * older record and then converts it; a set converts first and sends only if that worked. Inner
 * calls go through the function table from GetConfigReentry. Outcomes travel as SEL_SERVED or
 * SEL_FAILED, with the detail in the last error number.
 */
#include "module/config/ConfigBaseFun.h"

#include <cstring>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "export/include/FlkPictureCfg.h"
#include "module/config/ConfigReentry.h"
#include "module/config/ConfigRoadCalls.h"
#include "module/config/device/DeviceParamCfg.h"
#include "module/config/device/IpParaCfg.h"
#include "module/config/device/LaterDeviceCfg.h"
#include "module/config/device/ListCfg.h"
#include "module/config/device/NetworkCfg.h"
#include "module/config/device/UserCfg.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/picture/PictureCfg.h"

// The three dword capabilities are cut to their low byte, so a stored 0x100 would read as 0. An
// unknown selector also reads as 0. From SUPPORT_D on, the selector letters no longer match the
// field letters.
uint8_t GetConfigSupport(const CONFIG_PARAM* ctx, ConfigSupport which)
{
    switch (which) {
    case SUPPORT_A: return uint8_t(ctx->dwCapabilityA);
    case SUPPORT_B: return uint8_t(ctx->dwCapabilityB);
    case SUPPORT_C: return uint8_t(ctx->dwCapabilityC);
    case SUPPORT_D: return ctx->byCapabilityE;
    case SUPPORT_E: return ctx->byCapabilityF;
    case SUPPORT_F: return ctx->bySummaryByte72;
    case SUPPORT_G: return ctx->bySummaryByte82;
    default: return 0;
    }
}

// Uses the same selector-to-field mapping as GetConfigSupport, and the two must stay in step.
// Writing a dword field replaces all of it, so its upper bytes become zero. An unknown selector
// changes nothing.
void SetConfigSupport(CONFIG_PARAM* ctx, ConfigSupport which, uint8_t value)
{
    switch (which) {
    case SUPPORT_A: ctx->dwCapabilityA = value; break;
    case SUPPORT_B: ctx->dwCapabilityB = value; break;
    case SUPPORT_C: ctx->dwCapabilityC = value; break;
    case SUPPORT_D: ctx->byCapabilityE = value; break;
    case SUPPORT_E: ctx->byCapabilityF = value; break;
    case SUPPORT_F: ctx->bySummaryByte72 = value; break;
    case SUPPORT_G: ctx->bySummaryByte82 = value; break;
    default: break;
    }
}

void ApplyLocalRecordVersion(CONFIG_PARAM* ctx)
{
    // Only the low byte of the count matters: 356 gives 100, just as 100 does.
    uint32_t v = GetGlobalCtrl()->GetCfgEntryCount() & 0xFF;
    // Below 100 the context stays untouched. At 102 the flag becomes 102 and the buffer grows by 4
    // * 3 = 12 bytes. The size is added to, not set, so a second call on the same context would
    // grow it again.
    if (v >= 100) {
        ctx->byConvFlag = uint8_t(v);
        ctx->dwTempBufSize += 4 * (v - 99);
    }
}

// ---- roads ----

int Refuse(uint32_t error)
{
    // The error is set along with the failure value, so a caller can refuse in a single return
    // statement.
    SetLastErrorNumber(error);
    return SEL_FAILED;
}

// The inner call's error, as the registered exports report it.
int RoadInnerFailed()
{
    const ConfigReentry& r = GetConfigReentry();
    // Without a registered GetLastError the last error number stays as it was.
    if (r.GetLastError != nullptr) {
        SetLastErrorNumber(r.GetLastError());
    }
    return SEL_FAILED;
}

// Any nonzero direction counts as a get; zero alone means a set.
bool RoadIsGet(const CONFIG_PARAM* ctx) { return ctx->dwDirection != 0; }

// The caller's record of a road: the output buffer of a get, the input of a set;
// it must hold the full record of the row.
uint8_t* RoadCallerRecord(CONFIG_PARAM* ctx, uint32_t apiSize)
{
    void* p = RoadIsGet(ctx) ? ctx->lpOutBuffer : ctx->lpSdkBuffer;
    uint32_t n = RoadIsGet(ctx) ? ctx->dwOutBufferSize : ctx->dwSdkBufSize;
    // A larger buffer is accepted, but a short one is refused outright rather than partly filled
    // or read. The caller sees FLK_ERR_PARAMETER.
    if (p == nullptr || n < apiSize) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return nullptr;
    }
    return static_cast<uint8_t*>(p);
}

// The vector must already have the older record's size: that size is the length offered to the
// inner call, and nothing here resizes it.
int RoadOlderGet(const CONFIG_PARAM* ctx, uint32_t command, int32_t channel, std::vector<uint8_t>& buf)
{
    const ConfigReentry& r = GetConfigReentry();
    if (r.GetDVRConfig == nullptr) {
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    // Cleared before the call so that bytes the inner call does not fill reach the converter as
    // zeros, not as leftovers.
    std::fill(buf.begin(), buf.end(), 0);
    uint32_t returned = 0;
    if (!r.GetDVRConfig(ctx->lUserID, command, channel, buf.data(), uint32_t(buf.size()), &returned)) {
        return RoadInnerFailed();
    }
    return 0;
}

// Sends the whole vector, so its size decides the record length the inner call sees. As with the
// get, an unregistered function is refused, while a failed call passes on the inner error.
int RoadOlderSet(const CONFIG_PARAM* ctx, uint32_t command, int32_t channel, std::vector<uint8_t>& buf)
{
    const ConfigReentry& r = GetConfigReentry();
    if (r.SetDVRConfig == nullptr) {
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    if (!r.SetDVRConfig(ctx->lUserID, command, channel, buf.data(), uint32_t(buf.size()))) {
        return RoadInnerFailed();
    }
    return 0;
}

namespace {

// Rows marked channelZero ask for channel 0 whatever channel the caller gave; the others pass the
// caller's channel through.
int32_t RoadChannel(const CONFIG_PARAM* ctx, const RoadRow& road) { return road.channelZero ? 0 : ctx->lChannel; }

// Fetch and convert one older record, or convert and send it.
int PlainRoad(CONFIG_PARAM* ctx, const RoadRow& road, uint32_t olderGet, uint32_t olderSet, uint32_t olderSize,
              RoadAdapter adapter, uint32_t apiSize)
{
    // Checked before any inner call, so a missing or short caller buffer costs no request and, on
    // a set, changes nothing.
    uint8_t* rec = RoadCallerRecord(ctx, apiSize);
    if (rec == nullptr) {
        return SEL_FAILED;
    }
    // Starts zeroed, so on a set any field the adapter leaves alone is sent as zero.
    std::vector<uint8_t> older(olderSize, 0);
    if (RoadIsGet(ctx)) {
        if (RoadOlderGet(ctx, olderGet, RoadChannel(ctx, road), older) != 0) {
            return SEL_FAILED;
        }
        // Direction 1 turns the older record into the caller's, 0 the reverse. Here the adapter
        // writes straight into the caller's buffer, so after a failure its contents should not be
        // relied on.
        if (adapter(older.data(), rec, 1) != 0) {
            return SEL_FAILED;
        }
    } else {
        // The caller's input is never written: the adapter reads it into a record of our own.
        std::vector<uint8_t> copy(rec, rec + apiSize);
        if (adapter(older.data(), copy.data(), 0) != 0) {
            return SEL_FAILED;
        }
        if (RoadOlderSet(ctx, olderSet, RoadChannel(ctx, road), older) != 0) {
            return SEL_FAILED;
        }
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    return SEL_SERVED;
}

// From kVerOldest on, the row's first set of columns applies: commands 200/201 with 892 bytes.
// Below it the alt columns do: 104/105 with 868 bytes. Either way the caller's record is a full
// FLK_PICCFG, and each size must stay paired with its own converter.
int PictureRoad(CONFIG_PARAM* ctx, const RoadRow& road)
{
    bool newer = ctx->dwDevVersion >= kVerOldest;
    return newer ? PlainRoad(ctx, road, road.olderGet, road.olderSet, road.olderSize, ConvertCfg4175LegacyB,
                             sizeof(FLK_PICCFG))
                 : PlainRoad(ctx, road, road.altGet, road.altSet, road.altSize, ConvertCfg4175Legacy,
                             sizeof(FLK_PICCFG));
}

// One exact version counts as oldest wherever it falls in the numbering; otherwise the limit is
// kVerCompress204, itself not included.
bool OldestCompression(uint32_t v) { return v == kVerExactOld || v < kVerCompress204; }

// 1006/1007: the 5444-byte form from 0x0104155E on, the 5252-byte form below.
int UserTableRoad(CONFIG_PARAM* ctx, const RoadRow& road)
{
    bool newer = ctx->dwDevVersion >= kVerOldest;
    return newer ? PlainRoad(ctx, road, road.olderGet, road.olderSet, road.olderSize, ConvertCfg4177LegacyB, 25348)
                 : PlainRoad(ctx, road, road.altGet, road.altSet, road.altSize, ConvertCfg4177Legacy, 25348);
}

// The list records through their compact older records: the converters take
// 1 to reduce, the road 1 to expand. The rows of 6183, 6185 and 6192 carry no API
// size, so the caller's record is measured against the converter's own.
template <int (*Convert)(uint8_t*, uint8_t*, int), uint32_t kApiSize>
int ListRoad(CONFIG_PARAM* ctx, const RoadRow& road)
{
    // The converter's direction runs opposite to the road's, so it is flipped: the road's 1 (get)
    // becomes 0, and its 0 (set) becomes 1. Convert is a template argument, so the lambda needs no
    // capture.
    auto adapter = [](uint8_t* older, uint8_t* newer, int direction) {
        return Convert(older, newer, direction != 0 ? 0 : 1);
    };
    return PlainRoad(ctx, road, road.olderGet, road.olderSet, road.olderSize, adapter, kApiSize);
}

// 6183 and 6185 serve gets only, and only from the main version on; what they
// cannot serve is refused before anything is asked.
template <int (*Convert)(uint8_t*, uint8_t*, int), uint32_t kApiSize, uint32_t kOlderError, uint32_t kSetError>
int GetOnlyListRoad(CONFIG_PARAM* ctx, const RoadRow& road)
{
    // The set test comes first, so a set gets kSetError at any version. For 6185 that means a set
    // fails with 17, and a get below kVerMain with 6; for 6183 both give 23.
    if (!RoadIsGet(ctx)) {
        return Refuse(kSetError);
    }
    if (ctx->dwDevVersion < kVerMain) {
        return Refuse(kOlderError);
    }
    return ListRoad<Convert, kApiSize>(ctx, road);
}

// Builds one FLK_COMPRESSIONCFG out of two older records, the main part and the event part, and
// splits it again on a set. The event part may be missing: error 23 on it is tolerated, while any
// other error fails the call.
int CompressionRebuild(CONFIG_PARAM* ctx, const RoadRow& road)
{
    uint8_t* rec = RoadCallerRecord(ctx, sizeof(FLK_COMPRESSIONCFG));
    if (rec == nullptr) {
        return SEL_FAILED;
    }
    const bool oldest = OldestCompression(ctx->dwDevVersion);
    // Here the row's first columns belong to the oldest versions (106/107, 28 bytes) and the alt
    // columns to the later ones (204/205, 36 bytes), the reverse of PictureRoad. Commands, size
    // and adapter all hang on the same flag and must change together.
    const uint32_t get1 = oldest ? road.olderGet : road.altGet;
    const uint32_t set1 = oldest ? road.olderSet : road.altSet;
    std::vector<uint8_t> first(oldest ? road.olderSize : road.altSize, 0);
    std::vector<uint8_t> event(sizeof(FLK_COMPRESSIONCFG_28), 0);
    auto adapter = oldest ? ConvertCfg4199Legacy : ConvertCfg4199LegacyB;
    // The event part's commands.
    const uint32_t get132 = 132, set133 = 133;
    if (RoadIsGet(ctx)) {
        if (RoadOlderGet(ctx, get1, ctx->lChannel, first) != 0) {
            return SEL_FAILED;
        }
        uint32_t tolerated = 0;
        if (RoadOlderGet(ctx, get132, ctx->lChannel, event) != 0) {
            // Read before the log call, so nothing logging might do to the last error can affect
            // the decision below.
            uint32_t err = GetLastErrorNumber();
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "FLK_GET_EVENTCOMPCFG err[%d]", int(err));
            if (err != 23) {
                return SEL_FAILED;
            }
            // Cleared again because the failed call may have written part of the record; the event
            // part is then converted from zeros.
            std::fill(event.begin(), event.end(), 0);
            tolerated = err;
        }
        adapter(first.data(), event.data(), rec, 1);
        // The call still counts as served, but a tolerated 23 stays visible as the last error;
        // otherwise this sets 0.
        SetLastErrorNumber(tolerated);
        return SEL_SERVED;
    }
    std::vector<uint8_t> copy(rec, rec + sizeof(FLK_COMPRESSIONCFG));
    if (adapter(first.data(), event.data(), copy.data(), 0) != 0) {
        return SEL_FAILED;   // a record of the wrong size is not sent as empty records
    }
    // The main part goes first. If the event part then fails with anything but 23, the call
    // reports failure although the main part has already been sent.
    if (RoadOlderSet(ctx, set1, ctx->lChannel, first) != 0) {
        return SEL_FAILED;
    }
    uint32_t tolerated = 0;
    if (RoadOlderSet(ctx, set133, ctx->lChannel, event) != 0) {
        uint32_t err = GetLastErrorNumber();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "FLK_SET_EVENTCOMPCFG err[%d]", int(err));
        if (err != 23) {
            return SEL_FAILED;
        }
        tolerated = err;
    }
    SetLastErrorNumber(tolerated);
    return SEL_SERVED;
}

// Does not look at the device version: it uses the row's first columns, 106/107 with 28 bytes, for
// a caller's record of FLK_COMPRESSIONCFG_36.
int Compression204Road(CONFIG_PARAM* ctx, const RoadRow& road)
{
    return PlainRoad(ctx, road, road.olderGet, road.olderSet, road.olderSize, ConvertCfg4123Legacy,
                     sizeof(FLK_COMPRESSIONCFG_36));
}

// The older compression road serves two config ids.
int CompressionRoad(CONFIG_PARAM* ctx, const RoadRow& road)
{
    // Chosen by the context's inter command, not by the row, so a new row using this runner also
    // needs a case here or it is refused.
    switch (ctx->dwInterCommand) {
    case 4199:
        return CompressionRebuild(ctx, road);
    case 4123:
        return Compression204Road(ctx, road);
    default:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "compress cmd 0x%x ver0x[%x]", ctx->dwInterCommand,
                    ctx->dwDevVersion);
        return Refuse(FLK_ERR_PARAMETER);
    }
}

// Goes through a plain FLK_PICCFG with commands 1002/1003, which are also the API pair of row
// 4175. The buffer is sized from the struct, not from the row's olderSize.
int ExtendedPictureRoad(CONFIG_PARAM* ctx, const RoadRow& road)
{
    uint8_t* rec = RoadCallerRecord(ctx, sizeof(FLK_PICCFG_EX));
    if (rec == nullptr) {
        return SEL_FAILED;
    }
    std::vector<uint8_t> older(sizeof(FLK_PICCFG), 0);
    if (RoadIsGet(ctx)) {
        if (RoadOlderGet(ctx, road.olderGet, ctx->lChannel, older) != 0) {
            return SEL_FAILED;
        }
        ExpandCfg1002To6179(older.data(), rec);
    } else {
        if (rec[offsetof(FLK_PICCFG_EX, struGrid.byExtendedOnly)] != 0) {
            return Refuse(FLK_ERR_PARAMETER);   // cannot be said in the older record: nothing is sent
        }
        if (ReduceCfg6179To1002(older.data(), rec) != 0) {
            return SEL_FAILED;
        }
        if (RoadOlderSet(ctx, road.olderSet, ctx->lChannel, older) != 0) {
            return SEL_FAILED;
        }
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    return SEL_SERVED;
}

} // namespace

// Every older road; rows whose adapters are not built yet fail with 23.
const RoadRow kRoadRows[] = {
    {4174, 1000, 1001, 102, 103, 376, 0, 0, 0, false, nullptr, Road4174, "ConvertCfg4174Legacy", true},
    {4175, 1002, 1003, 200, 201, 892, 104, 105, 868, false, nullptr, PictureRoad, "ConvertCfg4175LegacyB", true},
    {4111, 200, 201, 104, 105, 868, 0, 0, 0, false, ConvertCfg4111Legacy, nullptr, "ConvertCfg4111Legacy", true},
    {4176, 1004, 1005, 108, 109, 268, 0, 0, 0, false, ConvertCfg4176Legacy, nullptr, "ConvertCfg4176Legacy", true},
    {4202, 1008, 1009, 1004, 1005, 508, 0, 0, 0, false, nullptr, Road4202, "ConvertCfg4202Legacy", true},
    {4177, 1006, 1007, 202, 203, 5444, 124, 125, 5252, false, nullptr, UserTableRoad, "ConvertCfg4177LegacyB", true},
    {4120, 202, 203, 124, 125, 5252, 0, 0, 0, false, ConvertUserCfgUpgrade, nullptr, "ConvertUserCfgUpgrade", true},
    {4266, 6187, 6188, 1006, 1007, 25348, 0, 0, 0, true, ConvertCfg6187OldRoad, nullptr, "ConvertCfg6187Old", true},
    {4208, 1010, 1011, 274, 275, 196, 222, 223, 692, false, nullptr, Road4208, "ConvertCfg4208Legacy", true},
    {4180, 1012, 1013, 250, 251, 344, 0, 0, 0, false, ConvertCfg4180Legacy, nullptr, "ConvertCfg4180Legacy", true},
    {4186, 1024, 1025, 114, 115, 272, 0, 0, 0, false, ConvertCfg4186Legacy, nullptr, "ConvertCfg4186Legacy", true},
    {4263, 6181, 6182, 1024, 1025, 1020, 0, 0, 0, false, nullptr, ListRoad<ConvertCfg6181Old, kCfg6181Size>, "ConvertCfg6181Old", true},
    {4187, 1026, 1027, 116, 117, 152, 0, 0, 0, false, ConvertCfg4187Legacy, nullptr, "ConvertCfg4187Legacy", true},
    {4189, 1028, 1029, 122, 123, 36, 0, 0, 0, false, ConvertCfg4189Legacy, nullptr, "ConvertCfg4189Legacy", true},
    {4191, 1030, 1031, 130, 131, 212, 0, 0, 0, false, ConvertCfg4191Legacy, nullptr, "ConvertCfg4191Legacy", true},
    {4192, 1032, 1033, 140, 141, 92, 0, 0, 0, false, ConvertCfg4192Legacy, nullptr, "ConvertCfg4192Legacy", true},
    {4193, 1034, 1035, 126, 127, 132, 0, 0, 0, false, ConvertCfg4193Legacy, nullptr, "ConvertCfg4193Legacy", true},
    {4267, 6177, 6178, 1034, 1035, 3204, 0, 0, 0, true, nullptr, ListRoad<ConvertCfg6177Old, kCfg6177Size>, "ConvertCfg6177Old", true},
    {4197, 1036, 1037, 112, 113, 152, 0, 0, 0, false, ConvertCfg4197Legacy, nullptr, "ConvertCfg4197Legacy", true},
    {4198, 1038, 1039, 230, 231, 1156, 102, 103, 376, false, nullptr, Road4198, "ConvertCfg4198Legacy", true},
    {3392, 3392, 3393, 1038, 1039, 5508, 0, 0, 0, false, ConvertCfg3392Old, nullptr, "ConvertCfg3392Old", true},
    {4199, 1040, 1041, 106, 107, 28, 204, 205, 36, false, nullptr, CompressionRoad, "ConvertCfg4199Legacy", true},
    {4123, 204, 205, 106, 107, 28, 0, 0, 0, false, nullptr, CompressionRoad, "ConvertCfg4123Legacy", true},
    {4200, 1042, 1043, 110, 111, 400, 0, 0, 0, false, ConvertCfg4200Legacy, nullptr, "ConvertCfg4200Legacy", true},
    {4178, 1044, 1045, 120, 121, 24, 0, 0, 0, false, ConvertCfg4178Legacy, nullptr, "ConvertCfg4178Legacy", true},
    {4178, 1046, 1047, 142, 143, 24, 0, 0, 0, false, ConvertCfg4178Legacy, nullptr, "ConvertCfg4178Legacy", true},
    {4264, 6183, 0, 1050, 0, 2564, 0, 0, 0, true, nullptr, GetOnlyListRoad<ConvertCfg6183Old, kCfg6183Size, 23, 23>, "ConvertCfg6183Old", true},
    {4265, 6185, 0, 1052, 0, 1284, 0, 0, 0, true, nullptr, GetOnlyListRoad<ConvertCfg6185Old, kCfg6183Size, 6, 17>, "ConvertCfg6185Old", true},
    {4269, 6192, 6193, 1056, 1057, 1224, 0, 0, 0, true, nullptr, ListRoad<ConvertCfg6192Old, kCfg6192Size>, "ConvertCfg6192Old", true},
    {4216, 1060, 1061, 1048, 1049, 8612, 0, 0, 0, false, ConvertIpParaCfgUpgrade, nullptr, "ConvertIpParaCfgUpgrade", true},
    {4221, 1062, 1063, 1060, 1061, 10660, 0, 0, 0, false, nullptr, RoadIpParaV40, "ConvertIpParaCfgV40Upgrade", true},
    {4219, 1100, 1101, 100, 101, 132, 0, 0, 0, false, ConvertCfg4219Legacy, nullptr, "ConvertCfg4219Legacy", true},
    {4220, 1114, 1115, 1112, 1113, 244, 0, 0, 0, false, ConvertCfg1114Legacy, nullptr, "ConvertCfg1114Legacy", true},
    {4224, 1161, 1162, 1000, 1001, 1956, 0, 0, 0, false, ConvertCfg4224Legacy, nullptr, "ConvertCfg4224Legacy", true},
    {4262, 6179, 6180, 1002, 1003, 7752, 0, 0, 0, false, nullptr, ExtendedPictureRoad, "ExpandCfg1002To6179", true},
};
// Derived from the table, so adding a row needs no second edit.
const size_t kRoadRowCount = sizeof kRoadRows / sizeof kRoadRows[0];

// Both keys are needed because a config id can repeat: 4178 has one row for 1044/1045 and another
// for 1046/1047. The first match wins, and a command without a row gives nullptr.
const RoadRow* FindRoadRow(uint32_t configId, uint32_t apiCommand)
{
    for (const RoadRow& r : kRoadRows) {
        if (r.configId == configId && (r.apiGet == apiCommand || r.apiSet == apiCommand)) {
            return &r;
        }
    }
    return nullptr;
}

int RunRoad(CONFIG_PARAM* ctx, const CmdRow& row)
{
    const RoadRow* road = FindRoadRow(row.roadId, ctx->dwCommand);
    if (road == nullptr) {
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    // A runner takes precedence over an adapter and checks the caller's buffer against a size of
    // its own. Adapter rows rely on apiSize from the command row instead, so that value must match
    // what the adapter reads and writes.
    if (road->runner != nullptr) {
        return road->runner(ctx, *road);
    }
    if (road->adapter != nullptr) {
        return PlainRoad(ctx, *road, road->olderGet, road->olderSet, road->olderSize, road->adapter, row.apiSize);
    }
    // Reached only by a row with neither runner nor adapter; the log names the converter it would
    // need.
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "cmd[%u] older road %s not available", ctx->dwCommand,
                road->adapterName);
    return Refuse(FLK_ERR_NOT_SUPPORT);
}
