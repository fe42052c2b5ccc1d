// The analysis records read and written without a check of their heads: the
// six targets (8198), the 28 entries around part one's 8211 record (8199), the
// sixteen entries (8200), the mask regions (8201), the
// word and polygon (8202) and their 28 (7 x 4) records of 8204 and 8205. The
// output is cleared and gets its own size, each nested record too.
#include <cstring>

#include "module/config/device/IpParaCfg.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/VcaBlocks.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// Converts records 8198 to 8202, 8204 and 8205 in both directions: a nonzero direction fills the
// API record from the big-endian wire, zero fills the wire from the API record. Single records
// pass through Unchecked, which runs a field table and then puts the size word on the output. 8204
// and 8205 pass through Groups, which repeats that for 28 records behind an outer size. 8199 walks
// its own entries and hands the body of each to ConvertCfg8211. The first failure ends a call with
// -1.
#define POLYGON(w, a) fld::Nested(w, a, &kVcaPolygon, 1, kVcaPolygonWire, kVcaPolygonApi)

constexpr FieldDesc kTargetFields[] = {
    fld::PointF(0, 0),
    fld::Repeat(fld::U16(4, 8), 4, 2, 2),
    fld::Bytes(12, 16, 8),
};
FLK_RECORD(kTarget, kTargetFields, 20, 24, 0, 0);

constexpr FieldDesc kCfg8198Fields[] = {
    fld::Byte(4, 4), fld::Byte(5, 5), fld::Byte(6, 6), fld::Byte(8, 8), fld::Nested(12, 12, &kTarget, 6, 20, 24),
};
// Six targets behind a 12-byte front give both sizes: 12 + 6 * 20 = 132 on the wire and 12 + 6 *
// 24 = 156 in the API.
FLK_RECORD(kCfg8198, kCfg8198Fields, 132, 156, 0, 0);

constexpr FieldDesc kCfg8200Fields[] = {
    fld::Repeat(fld::Bytes(4, 4, 6), 16, 8, 8),
};
// Entries are 8 bytes apart but only 6 are copied: entry 15 starts at 4 + 15 * 8 = 124 and ends at
// 129, so bytes 130 to 147 are not converted.
FLK_RECORD(kCfg8200, kCfg8200Fields, 148, 148, 0, 0);

constexpr FieldDesc kMaskRegionFields[] = {
    fld::Byte(0, 0),
    POLYGON(4, 4),
};
FLK_RECORD(kMaskRegion, kMaskRegionFields, 48, 88, 0, 0);

constexpr FieldDesc kCfg8201Fields[] = {
    fld::Nested(8, 8, &kMaskRegion, 4, 48, 88),
};
// 8 + 4 * 48 = 200 and 8 + 4 * 88 = 360. Bytes 4 to 7 are in no field and stay zero in the output.
FLK_RECORD(kCfg8201, kCfg8201Fields, 200, 360, 0, 0);

constexpr FieldDesc kCfg8202Fields[] = {
    fld::Bytes(4, 4, 4),
    POLYGON(8, 8),
};
FLK_RECORD(kCfg8202, kCfg8202Fields, 68, 108, 0, 0);

#undef POLYGON

constexpr uint32_t kGroups = 28;

int Unchecked(const RecordDesc& d, const char* name, WireSpan wire, ApiSpan api, int direction)
{
    // LeaveZero keeps the size word out of ConvertRecord, so this function has to write it below.
    // A failure is 6 when reading and 17 when writing.
    const RecordPolicy pol{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17,
                           false};
    if (ConvertRecord(d, pol, wire, api, direction) != 0) {
        return -1;
    }
    // This comes after the conversion because ClearRule::Whole would wipe a size word written
    // earlier.
    if (direction != 0) {
        PutHost<uint32_t>(api.p, d.apiSize);
    } else {
        PutBe32(wire.p, d.wireSize);
    }
    return 0;
}

// 28 records of one kind behind the outer size.
int Groups(const RecordDesc& sub, const char* name, uint32_t wireSize, uint32_t apiSize, WireSpan wire, ApiSpan api,
           int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    // Only a short buffer is refused; a longer one passes and its tail is not touched.
    if (wire.n < wireSize) {
        return ConvFail(name, direction != 0 ? 6 : 17, "size", wire.n);
    }
    if (api.cap < apiSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    // The outer size can go first here, since each Unchecked call clears just its own slice, which
    // starts at byte 4 or later.
    direction != 0 ? PutHost<uint32_t>(api.p, apiSize) : PutBe32(wire.p, wireSize);
    for (uint32_t k = 0; k < kGroups; ++k) {
        // Each slice has exactly the size of one record. For 8204, record 1 is at 4 + 200 = 204 on
        // the wire and 4 + 360 = 364 in the API.
        WireSpan w{wire.p + 4 + uint64_t(sub.wireSize) * k, sub.wireSize};
        ApiSpan a{api.p + 4 + uint64_t(sub.apiSize) * k, sub.apiSize};
        if (Unchecked(sub, name, w, a, direction) != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

int ConvertVcaCfg8198(WireSpan wire, ApiSpan api, int direction)
{
    return Unchecked(kCfg8198, "ConvertVcaCfg8198", wire, api, direction);
}

int ConvertVcaCfg8199(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertVcaCfg8199";
    constexpr uint32_t kWire = 7172, kApi = 13892, kEntryWire = 256, kEntryApi = 496;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (wire.n < kWire) {
        return ConvFail(name, direction != 0 ? 6 : 17, "size", wire.n);
    }
    if (api.cap < kApi) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    const bool get = direction != 0;
    // The clear must come before the size word on the next line, or it would erase it.
    get ? std::memset(api.p, 0, kApi) : std::memset(wire.p, 0, kWire);
    get ? PutHost<uint32_t>(api.p, kApi) : PutBe32(wire.p, kWire);
    for (uint32_t k = 0; k < kGroups; ++k) {
        uint8_t* w = wire.p + 4 + uint64_t(kEntryWire) * k;
        uint8_t* a = api.p + 4 + uint64_t(kEntryApi) * k;
        // The first four bytes of an entry are copied as they are, with no change of byte order;
        // the 8211 record takes the rest, 252 bytes on the wire and 492 in the API.
        get ? std::memcpy(a, w, 4) : std::memcpy(w, a, 4);
        if (ConvertCfg8211(WireSpan{w + 4, kEntryWire - 4}, ApiSpan{a + 4, kEntryApi - 4}, direction) != 0) {
            return -1;
        }
    }
    return 0;
}

int ConvertVcaCfg8200(WireSpan wire, ApiSpan api, int direction)
{
    return Unchecked(kCfg8200, "ConvertVcaCfg8200", wire, api, direction);
}

int ConvertVcaCfg8201(WireSpan wire, ApiSpan api, int direction)
{
    return Unchecked(kCfg8201, "ConvertVcaCfg8201", wire, api, direction);
}

int ConvertVcaCfg8202(WireSpan wire, ApiSpan api, int direction)
{
    return Unchecked(kCfg8202, "ConvertVcaCfg8202", wire, api, direction);
}

int ConvertVcaCfg8204(WireSpan wire, ApiSpan api, int direction)
{
    // The sizes must stay in step with kCfg8201 and kGroups: 4 + 28 * 200 = 5604 and 4 + 28 * 360
    // = 10084.
    return Groups(kCfg8201, "ConvertVcaCfg8204", 5604, 10084, wire, api, direction);
}

int ConvertVcaCfg8205(WireSpan wire, ApiSpan api, int direction)
{
    // Likewise for kCfg8202: 4 + 28 * 68 = 1908 and 4 + 28 * 108 = 3028.
    return Groups(kCfg8202, "ConvertVcaCfg8205", 1908, 3028, wire, api, direction);
}
