/*
 * Converts two kinds of ITS settings record between wire and API form, singly or in batches. A
 * field table and a policy describe each kind, and the record engine does the conversion from them
 * in either direction. The batch entries go through Batch, which adds a log line on failure; the
 * single entries return the engine's result directly.
 */
#include "module/config/vca/ItsBatchCfg.h"

#include "base/sdklog/SdkLog.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Fifty items of 20 bytes from 0: bytes 10, 11, 12 and 15 and the words at 16, 18.
constexpr FieldDesc kOverlapFields[] = {
    fld::Byte(4, 4),
    fld::Repeat(fld::Bytes(10, 10, 3), 50, 20, 20),
    fld::Repeat(fld::Byte(15, 15), 50, 20, 20),
    fld::Repeat(fld::U16(16, 16), 50, 20, 20),
    fld::Repeat(fld::U16(18, 18), 50, 20, 20),
    fld::U32(1008, 1008),
    fld::U32(1012, 1012),
    fld::Repeat(fld::U16(1016, 1016), 5, 2, 2),
    fld::U32(1028, 1028),
    fld::U32(1032, 1032),
    fld::Bytes(1036, 1036, 3),
    fld::U16(1040, 1040),
    fld::U16(1042, 1042),
    fld::Byte(1044, 1044),
    fld::Bytes(1068, 1068, 288),
    fld::Bytes(1388, 1388, 76),
};
FLK_RECORD(kOverlap, kOverlapFields, kItsOverlapCfgSize, kItsOverlapCfgSize, 4, 4);

// The addresses take more room in the API record, so everything from the port on sits 120 bytes
// later: 32 becomes 152 and 132 becomes 252. The last repeat has a stride of 8 but moves 4 bytes,
// so every second word there is left unmapped.
constexpr FieldDesc kCloudFields[] = {
    fld::Byte(4, 4),
    fld::Ipv4Host(8, 8),
    fld::Ipv6(12, 24),
    fld::U16(32, 152),
    fld::Bytes(36, 156, 48),
    fld::Bytes(84, 204, 48),
    fld::Repeat(fld::U32(132, 252), 16, 8, 8),
};
FLK_RECORD(kCloud, kCloudFields, kItsCloudStorageWire, kItsCloudStorageApi, 4, 4);

constexpr RecordPolicy kOverlapPolicy{"BatchITSOverlapCfgConvert", HeadForm::Len32, HeadCompare::Equal,
                                      ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};
constexpr RecordPolicy kCloudPolicy{"BatchITSCloudStorageCfgConvert", HeadForm::Versioned, HeadCompare::AtLeastTotal,
                                    ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};
constexpr BatchRule kBatch{BatchZero::OneItem, false, false, true};

// A failed batch returns -1 after logging the count and the size found in the record that stopped
// it.
int Batch(const RecordDesc& d, const RecordPolicy& pol, uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    uint32_t done = 0;
    if (ConvertBatch(d, pol, kBatch, count, wire, api, direction, &done) == 0) {
        return 0;
    }
    // The size the failing record says it has, where it is there to read.
    const bool get = direction == CONV_WIRE_TO_API;
    // The number of records done is also the index of the failing one. The stride is that of the
    // source side: wire size on a get, API size on a set.
    const uint64_t at = uint64_t(done) * (get ? d.wireSize : d.apiSize);
    uint64_t size = 0;
    // The failure may come from a null or short buffer, so the size is read only if its four bytes
    // are there. Otherwise 0 is logged.
    if (get && wire.p != nullptr && SpanHolds(wire.n, at, 4)) {
        size = pol.head == HeadForm::Versioned ? ReadVersionedHead(wire.p + at).total : GetBe32(wire.p + at);
    } else if (!get && api.p != nullptr && SpanHolds(api.cap, at, 4)) {
        size = GetHost<uint32_t>(api.p + at);
    }
    // Only a set of the versioned record is logged as an error; the other cases go out at debug
    // level.
    WriteSdkLog(get || pol.head != HeadForm::Versioned ? SDK_LOG_DBG : SDK_LOG_ERR, __FILE__, __LINE__,
                "%s IDCount[%d] size[%d] is wrong", pol.name, int(count), int(size));
    return -1;
}

} // namespace

int ConvertITSOverlapCfg(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kOverlap, kOverlapPolicy, wire, api, direction);
}

int ConvertITSCloudStorageCfg(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCloud, kCloudPolicy, wire, api, direction);
}

int BatchITSOverlapCfgConvert(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return Batch(kOverlap, kOverlapPolicy, count, wire, api, direction);
}

int BatchITSCloudStorageCfgConvert(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return Batch(kCloud, kCloudPolicy, count, wire, api, direction);
}
