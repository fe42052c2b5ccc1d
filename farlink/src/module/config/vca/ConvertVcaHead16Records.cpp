// The analysis unit's 16-bit-head records: the sixteen regions of 5029/5030,
// the switch records of 5037/5038 and 5042/5043 (one record a call), the
// count-based records of 5035/5036 and the camera unit's 804-byte record.
#include "base/protocol/WireBytes.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/VcaBlocks.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// In these tables the wire offset comes first and the API offset second. The polygon is longer on
// the API side, which makes a region 108 bytes there against 68 on the wire.
constexpr FieldDesc kRegion5029Fields[] = {
    fld::U32(0, 0),
    fld::Byte(4, 4),
    fld::Nested(8, 8, &kVcaPolygon, 1, kVcaPolygonWire, kVcaPolygonApi),
};
FLK_RECORD(kRegion5029, kRegion5029Fields, 68, 108, 0, 0);

// The last 64 bytes of each side are not carried.
constexpr FieldDesc kCfg5029Fields[] = {
    fld::Nested(4, 4, &kRegion5029, 16, 68, 108),
};
// Sixteen regions end at 4 + 16 * 68 = 1092 on the wire and 4 + 16 * 108 = 1732 in the API record;
// 64 more bytes give 1156 and 1796.
FLK_RECORD(kCfg5029, kCfg5029Fields, 1156, 1796, 4, 4);

// Shared by two records that carry the same single byte and differ only in total length.
constexpr FieldDesc kSwitchFields[] = {
    fld::Byte(4, 4),
};
FLK_RECORD(kCfg5037, kSwitchFields, 68, 68, 4, 4);
FLK_RECORD(kCfg5042, kSwitchFields, 132, 132, 4, 4);

// The offsets agree up to the 96 flags at 308. These take 96 bytes on the API side but at most 16
// on the wire, so the bytes behind them move from 324 to 404, and the total grows by the same 80,
// from 580 to 660.
constexpr FieldDesc kCfg5035Fields[] = {
    fld::Bytes(4, 4, 4),
    fld::Byte(8, 8),
    fld::Byte(9, 9),
    fld::Byte(10, 10),
    fld::U32(12, 12),
    fld::Bytes(80, 80, 224),
    fld::U32(304, 304),
    fld::Flags(308, 308, 96),
    fld::Bytes(324, 404, 128),
};
FLK_RECORD(kCfg5035, kCfg5035Fields, 580, 660, 4, 4);

// The 804-byte record the camera unit calls: 5033's 152-byte block at 8 and
// 8198's six targets at 164.
constexpr FieldDesc kTarget3261Fields[] = {
    fld::PointF(0, 0),
    fld::Repeat(fld::U16(4, 8), 4, 2, 2),
    fld::Bytes(12, 16, 8),
};
// The point takes 4 bytes on the wire and 8 in the API record, which shifts all that follows by 4.
FLK_RECORD(kTarget3261, kTarget3261Fields, 20, 24, 0, 0);

// Six targets end at 164 + 120 = 284 on the wire and 164 + 144 = 308 in the API record, where the
// four 16-bit words begin. The bytes behind those words are not carried.
constexpr FieldDesc kCfg3261Fields[] = {
    fld::Byte(4, 4),
    fld::Byte(5, 5),
    fld::Bytes(8, 8, 64),
    fld::U16(72, 72),
    fld::Bytes(76, 76, 32),
    fld::Bytes(108, 108, 16),
    fld::U32(124, 124),
    fld::Byte(160, 160),
    fld::Nested(164, 164, &kTarget3261, 6, 20, 24),
    fld::Repeat(fld::U16(284, 308), 4, 2, 2),
};
FLK_RECORD(kCfg3261, kCfg3261Fields, 804, 828, 4, 4);

// The head is this file's; the engine runs the fields only.
int Head16Record(const RecordDesc& d, const char* name, WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    // The engine is told there is no head, so the checks and the writing of both head forms are
    // left to this function.
    const RecordPolicy body{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17,
                            false};
    if (direction == CONV_WIRE_TO_API) {
        if (wire.n < d.wireSize) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        const VersionedHead h = ReadVersionedHead(wire.p);
        // A longer stated length is accepted and the extra bytes are ignored; only a shorter one
        // is refused.
        if (h.total < d.wireSize) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "length", h.total);
        }
        if (ConvertRecord(d, body, wire, api, direction) != 0) {
            return -1;
        }
        // The API head is a 32-bit host size, set once the fields have been converted.
        PutHost<uint32_t>(api.p, d.apiSize);
        return 0;
    }
    if (api.cap < d.apiSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    const uint32_t stated = GetHost<uint32_t>(api.p);
    // The caller must have set the size word to the exact API length before writing; this is
    // tested before the wire is touched.
    if (stated != d.apiSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", stated);
    }
    if (ConvertRecord(d, body, wire, api, direction) != 0) {
        return -1;
    }
    // The rows set the record version level to 0.
    WriteVersionedHead(wire.p, d.wireSize, 0);
    return 0;
}

} // namespace

int ConvertVcaCfg5029(WireSpan wire, ApiSpan api, int direction)
{
    return Head16Record(kCfg5029, "ConvertVcaCfg5029", wire, api, direction);
}

int ConvertCfg3261(WireSpan wire, ApiSpan api, int direction)
{
    return Head16Record(kCfg3261, "ConvertCfg3261", wire, api, direction);
}

int ConvertVcaCfg5037(WireSpan wire, ApiSpan api, int direction)
{
    return Head16Record(kCfg5037, "ConvertVcaCfg5037", wire, api, direction);
}

int ConvertVcaCfg5042(WireSpan wire, ApiSpan api, int direction)
{
    return Head16Record(kCfg5042, "ConvertVcaCfg5042", wire, api, direction);
}

int ConvertVcaCfg5035(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    static const char* kName = "ConvertVcaCfg5035";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    // A count of 0 stands for one record, and 64 bits keep the products below from wrapping.
    const uint64_t n = count == 0 ? 1 : count;
    if (wire.n < n * kCfg5035.wireSize || api.cap < n * kCfg5035.apiSize) {
        const bool shortReply = direction == CONV_WIRE_TO_API && wire.n < n * kCfg5035.wireSize;
        return ConvFail(kName, shortReply ? 6 : 17, "size", shortReply ? wire.n : api.cap);
    }
    // Every record has a head of its own, so each is checked singly. The first bad one ends the
    // batch, with those before it already converted.
    for (uint64_t i = 0; i < n; ++i) {
        WireSpan w{wire.p + i * kCfg5035.wireSize, kCfg5035.wireSize};
        ApiSpan a{api.p + i * kCfg5035.apiSize, kCfg5035.apiSize};
        if (Head16Record(kCfg5035, kName, w, a, direction) != 0) {
            return -1;
        }
    }
    return 0;
}
