// The heat-map and people-counting rule batches (3407/3408, 3405/3406): fixed
// items behind versioned heads, and their 72-byte condition items.
#include <cstring>

#include "module/config/camera/IpcRecords.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/familyc/FamilyCCfg.h"
#include "module/config/vca/VcaBlocks.h"

namespace {

using namespace fld;

// The API items are larger because polygons and lines take more room there: 84 bytes against 44,
// and 16 against 8.
constexpr uint32_t kHeatWire = 1448, kHeatApi = 1768, kPdcWire = 912, kPdcApi = 960, kCond = 72;

// Eight polygons end at 8 + 8 * 44 = 360 on the wire and 8 + 8 * 84 = 680 in the API. The fields
// behind them therefore stand 320 further on in the API, the same difference as between 1448 and
// 1768.
constexpr FieldDesc kHeatFields[] = {
    Byte(4, 4),
    Nested(8, 8, &kVcaPolygon, 8, 44, 84),
    Bytes(360, 680, 5),
    U32(380, 700),
    U32(384, 704),
    U32(388, 708),
    Repeat(U32(392, 712), 64, 4, 4),
    Bytes(712, 1032, 224),
};
FLK_RECORD(kHeatItem, kHeatFields, kHeatWire, kHeatApi, 4, 4);

constexpr FieldDesc kPdcFields[] = {
    Byte(4, 4),
    Nested(28, 28, &kVcaPolygon, 1, 44, 84),
    Nested(72, 112, &kVcaLine, 1, 8, 16),
    Bytes(80, 128, 224),
    Time8(304, 352),
    Time8(312, 360),
    U32(320, 368),
    U32(324, 372),
    U32(328, 376),
    Repeat(U32(332, 380), 64, 4, 4),
    Bytes(652, 700, 6),
};
FLK_RECORD(kPdcItem, kPdcFields, kPdcWire, kPdcApi, 4, 4);

// Shared by both rule kinds, which differ in descriptor and name. The whole batch is measured up
// front in 64 bits; a failing item then ends the loop and leaves the earlier ones converted.
int Batch(const RecordDesc& d, const char* name, uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    const uint64_t n = count;
    if (wire.n < n * d.wireSize) {
        return ConvFail(name, direction == CONV_WIRE_TO_API ? 6 : 17, "size", wire.n);
    }
    if (api.cap < n * d.apiSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    for (uint64_t i = 0; i < n; ++i) {
        // The spans are cut to one item, so the converter is told of no bytes belonging to its
        // neighbours.
        if (IpcVersionedRecord(d, name, WireSpan{wire.p + d.wireSize * i, d.wireSize},
                               ApiSpan{api.p + d.apiSize * i, d.apiSize}, direction) != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

// Converts a single item with the same descriptor as the batch; here the caller's spans go on as
// they are, without a size check first.
int ConvertHeatMapItem(WireSpan wire, ApiSpan api, int direction)
{
    return IpcVersionedRecord(kHeatItem, "ConvertHeatMapItem", wire, api, direction);
}
int ConvertPdcRuleItem(WireSpan wire, ApiSpan api, int direction)
{
    return IpcVersionedRecord(kPdcItem, "ConvertPdcRuleItem", wire, api, direction);
}
int ConvertBatchHeatMapCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    (void)recordVersion;
    return Batch(kHeatItem, "ConvertBatchHeatMapCfg", count, wire, api, direction);
}
int ConvertBatchPDCRuleCfgV42(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    (void)recordVersion;
    return Batch(kPdcItem, "ConvertBatchPDCRuleCfgV42", count, wire, api, direction);
}

// Any command other than 3407 and 3408 is handled as a people-counting batch, so the caller must
// send only the two pairs here.
int MemberHeatMapPdc(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    const int d = int(ctx->dwDirection);
    if (ctx->dwCommand == 3407 || ctx->dwCommand == 3408) {
        return ConvertBatchHeatMapCfg(ctx->dwCount, wire, api, d, ctx->byConvFlag);
    }
    return ConvertBatchPDCRuleCfgV42(ctx->dwCount, wire, api, d, ctx->byConvFlag);
}
