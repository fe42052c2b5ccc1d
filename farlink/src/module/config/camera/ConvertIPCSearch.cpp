// The camera unit's long-configuration conditions and results, and its batch
// PTZ-limit and privacy-mask records.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/camera/IpcRecords.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/VcaBlocks.h"
#include "module/longcfg/LongCfgConverters.h"

namespace {

// Field descriptors give the wire offset first and the API offset second; the heat-map value word
// below, at 24 and 32, shows the order. In this table the two sides agree. The heat-map and PDC
// conditions both convert through it, so a change here alters both commands.
constexpr FieldDesc kSearchCondFields[] = {fld::U32(4, 4), fld::Time8(8, 8), fld::Time8(16, 16), fld::Byte(24, 24)};
FLK_RECORD(kSearchCond, kSearchCondFields, 152, 152, 4, 4);
constexpr FieldDesc kPtzLockCondFields[] = {fld::U32(4, 4)};
FLK_RECORD(kPtzLockCond, kPtzLockCondFields, 72, 72, 4, 4);

// The heat-map result: the API side holds a pointer at 24, so its value word sits at 32.
constexpr FieldDesc kHeatMapInfoFields[] = {fld::Time8(4, 4), fld::Time8(12, 12), fld::U32(20, 20),
                                            fld::U32(24, 32)};
FLK_RECORD(kHeatMapInfo, kHeatMapInfoFields, kHeatMapWireSize, kHeatMapApiSize, 4, 4);
constexpr FieldDesc kPdcResultFields[] = {fld::Time8(4, 4), fld::Time8(12, 12), fld::U32(20, 20), fld::U32(24, 24)};
FLK_RECORD(kPdcResult, kPdcResultFields, 284, 284, 4, 4);
constexpr FieldDesc kPtzLockInfoFields[] = {fld::U32(4, 4)};
FLK_RECORD(kPtzLockInfo, kPtzLockInfoFields, 136, 136, 4, 4);

constexpr FieldDesc kPtzLimitCondFields[] = {fld::U32(4, 4), fld::Byte(8, 8)};
FLK_RECORD(kPtzLimitCond, kPtzLimitCondFields, 72, 72, 4, 4);
constexpr FieldDesc kMaskCondFields[] = {fld::U32(4, 4), fld::Byte(8, 8), fld::Byte(9, 9)};
FLK_RECORD(kMaskCond, kMaskCondFields, 72, 72, 4, 4);
constexpr FieldDesc kPtzLimitFields[] = {fld::Byte(4, 4), fld::Byte(5, 5)};
FLK_RECORD(kPtzLimit, kPtzLimitFields, 128, 128, 4, 4);
// The polygon starts at 40 on both sides but is longer in the API record, so the byte behind it
// moves from 84 on the wire to 124 in memory. That shift of 40 is also the difference between the
// record sizes, 212 and 252.
constexpr FieldDesc kMaskFields[] = {fld::Bytes(4, 4, 4), fld::Bytes(8, 8, 32),
                                     fld::Nested(40, 40, &kVcaPolygon, 1, kVcaPolygonWire, kVcaPolygonApi),
                                     fld::Byte(84, 124)};
FLK_RECORD(kMask, kMaskFields, 212, 252, 4, 4);

// The caller picks the log level: single records report a null buffer at debug level, batches at
// error level. The last error and the -1 are the same for both.
int NullAt(uint32_t level, const char* name)
{
    WriteSdkLog(level, __FILE__, __LINE__, "%s buffer is NULL", name);
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return -1;
}

// Conditions travel from caller to device only, so the direction is fixed here. The null test
// comes first because a span carries a bare pointer.
int Condition(const RecordDesc& d, const char* name, WireSpan wire, ApiSpan api)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return NullAt(SDK_LOG_DBG, name);
    }
    return IpcVersionedRecord(d, name, wire, api, CONV_API_TO_WIRE);
}

int Result(const RecordDesc& d, const char* name, WireSpan wire, ApiSpan api)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return NullAt(SDK_LOG_DBG, name);
    }
    return IpcVersionedRecord(d, name, wire, api, CONV_WIRE_TO_API);
}

// The items of a batch condition: the first item whose size word is wrong ends
// the walk, and a walk that did not reach the count fails (17).
int BatchCond(const RecordDesc& d, const char* name, uint32_t count, WireSpan wire, ApiSpan api)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return NullAt(SDK_LOG_ERR, name);
    }
    const uint64_t n = count;
    // With n held in 64 bits the products cannot wrap. A count of 60,000,000 at 72 bytes needs
    // 4,320,000,000 bytes, which 32 bits would reduce to 25,032,704 and so let a far too small
    // buffer pass. A count of 0 passes and converts nothing.
    if (wire.n < n * d.wireSize || api.cap < n * d.apiSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "count", count);
    }
    for (uint64_t i = 0; i < n; ++i) {
        // The item's span covers exactly one record, so the record converter is told of 72 bytes
        // and not of the whole batch. Item 2 starts at 144.
        WireSpan w{wire.p + i * d.wireSize, d.wireSize};
        ApiSpan a{api.p + i * d.apiSize, d.apiSize};
        if (IpcVersionedRecord(d, name, w, a, CONV_API_TO_WIRE) != 0) {
            // The index equals the number of items already converted, and it is what the failure
            // reports. Those earlier items stay written on the wire.
            return ConvFail(name, FLK_ERR_PARAMETER, "converted items", i);
        }
    }
    return 0;
}

// The items of a batch record, up to the first that fails.
int BatchCfg(const RecordDesc& d, const char* name, uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return NullAt(SDK_LOG_ERR, name);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    const uint64_t n = count;
    if (wire.n < n * d.wireSize) {
        // A short wire buffer gives 6 on a get, where it holds the device's reply, and 17 on a
        // set. It is tested before the API buffer, so its error is the one reported when both are
        // short.
        return ConvFail(name, get ? 6 : 17, "size", wire.n);
    }
    if (api.cap < n * d.apiSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    for (uint64_t i = 0; i < n; ++i) {
        // The two sides advance by their own record sizes. For privacy masks, item 2 is at 424 on
        // the wire and at 504 in the API buffer.
        WireSpan w{wire.p + i * d.wireSize, d.wireSize};
        ApiSpan a{api.p + i * d.apiSize, d.apiSize};
        if (IpcVersionedRecord(d, name, w, a, direction) != 0) {
            // No second failure is raised here, unlike in BatchCond, so the error left by the
            // record converter stands.
            return -1;
        }
    }
    return 0;
}

} // namespace

int ConvertHeatMapCond(WireSpan wire, ApiSpan api) { return Condition(kSearchCond, "ConvertHeatMapCond", wire, api); }
int ConvertPdcResultCond(WireSpan wire, ApiSpan api)
{
    return Condition(kSearchCond, "ConvertPdcResultCond", wire, api);
}
int ConvertPtzLockCond(WireSpan wire, ApiSpan api) { return Condition(kPtzLockCond, "ConvertPtzLockCond", wire, api); }

int ConvertHeatMapInfo(WireSpan wire, ApiSpan api)
{
    const char* name = "ConvertHeatMapInfo";
    // This has to succeed before the length at wire offset 20 is read, since it is also the null
    // check for both spans.
    if (Result(kHeatMapInfo, name, wire, api) != 0) {
        return -1;
    }
    // The data follows the record in the same reply; it is pointed at only
    // when all of it is there.
    const uint32_t len = GetBe32(wire.p + 20);
    if (len != 0) {
        // The length is compared with what is left behind the record instead of being added to
        // 156, so a huge length cannot wrap a sum. In a reply of 1156 bytes, 1000 remain: a length
        // of 1000 passes and 1001 fails. The subtraction relies on the span holding at least 156
        // bytes.
        if (wire.n - kHeatMapWireSize < len) {
            // The other fields are already converted at this point, so the pointer is cleared to
            // keep a failed result from carrying an address.
            std::memset(api.p + 24, 0, sizeof(uint8_t*));
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "data length", len);
        }
        uint8_t* data = wire.p + kHeatMapWireSize;
        // This copies the pointer's own bytes, not the data. memcpy is used because api.p is a
        // byte buffer with no promised alignment for a pointer. The stored address is good only
        // while the reply buffer lives.
        std::memcpy(api.p + 24, &data, sizeof data);
    }
    return 0;
}

int ConvertPdcResultInfo(WireSpan wire, ApiSpan api) { return Result(kPdcResult, "ConvertPdcResultInfo", wire, api); }
int ConvertPtzLockInfo(WireSpan wire, ApiSpan api) { return Result(kPtzLockInfo, "ConvertPtzLockInfo", wire, api); }

int ConvertBatchPtzLimitCond(uint32_t count, WireSpan wire, ApiSpan api)
{
    return BatchCond(kPtzLimitCond, "ConvertBatchPtzLimitCond", count, wire, api);
}
int ConvertBatchPrivacyMasksCond(uint32_t count, WireSpan wire, ApiSpan api)
{
    return BatchCond(kMaskCond, "ConvertBatchPrivacyMasksCond", count, wire, api);
}
int ConvertBatchPtzLimitCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return BatchCfg(kPtzLimit, "ConvertBatchPtzLimitCfg", count, wire, api, direction);
}
int ConvertBatchPrivacyMasksCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return BatchCfg(kMask, "ConvertBatchPrivacyMasksCfg", count, wire, api, direction);
}

int MBatchPtzLimitCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    // Count and direction come from the context, while the spans must already be sized for that
    // many items.
    return ConvertBatchPtzLimitCfg(ctx->dwCount, wire, api, int(ctx->dwDirection));
}
int MBatchPrivacyMasksCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertBatchPrivacyMasksCfg(ctx->dwCount, wire, api, int(ctx->dwDirection));
}

namespace {

// The long-configuration session reads these results with the unit's converters.
const bool kResultsRegistered = [] {
    // The lambda runs during static initialisation, so no explicit call is needed; the constant
    // exists only to trigger it. Only results are registered here, not the conditions.
    SetLongCfgConverter(LongCfgConv::HeatMapInfo, &ConvertHeatMapInfo);
    SetLongCfgConverter(LongCfgConv::PdcResultInfo, &ConvertPdcResultInfo);
    SetLongCfgConverter(LongCfgConv::PtzLockInfo, &ConvertPtzLockInfo);
    return true;
}();

} // namespace
