/*
 * Describes linkage, camera and alarm-host records as field tables and runs them through three
 * paths. The versioned-head records share RunVersioned, which does its own size checks and head
 * handling before running the fields. The alarm linkage and alarm-host records go through
 * ConvertRecord with a policy. The single alarm units run their fields alone, for callers that
 * have already dealt with the enclosing record.
 */
#include "module/config/ConvertLinkageRecords.h"

#include <cstring>

#include "module/config/AlarmLinkUnits.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

using namespace fld;

// ---- versioned-head records ----

struct VersionedRec {
    const RecordDesc* desc;
    const char* name;
    // When false, target bytes that no field names keep what the caller had there: for 3396 that
    // is everything from byte 7 on.
    bool clear;
};

// Every check comes before the first write, so a refused record leaves the target untouched. A get
// takes a longer total than the record needs, while a set wants the exact size: for 3270 a total
// of 140 passes, but an API size word of 140 fails.
int RunVersioned(const VersionedRec& r, WireSpan wire, ApiSpan api, int direction)
{
    const RecordDesc& d = *r.desc;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(r.name);
    }
    if (direction == CONV_WIRE_TO_API) {
        if (api.cap < d.apiSize) {
            return ConvFail(r.name, FLK_ERR_PARAMETER, "size", api.cap);
        }
        if (wire.n < d.wireSize) {
            return ConvFail(r.name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        const VersionedHead h = ReadVersionedHead(wire.p);
        if (h.total < d.wireSize) {
            return ConvFail(r.name, FLK_ERR_VERSION_MISMATCH, "size", h.total);
        }
        if (r.clear) {
            std::memset(api.p, 0, d.apiSize);
        }
        // The 16-bit length alone, whatever the high byte adds.
        PutHost<uint32_t>(api.p, GetBe16(wire.p));
        return RunFields(d, wire.p, api.p, direction);
    }
    if (api.cap < d.apiSize || wire.n < d.wireSize) {
        return ConvFail(r.name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    const uint32_t size = GetHost<uint32_t>(api.p);
    if (size != d.apiSize) {
        return ConvFail(r.name, FLK_ERR_PARAMETER, "size", size);
    }
    if (r.clear) {
        std::memset(wire.p, 0, d.wireSize);
    }
    WriteVersionedHead(wire.p, d.wireSize, 0);
    return RunFields(d, wire.p, api.p, direction);
}

// Builds the field table, the descriptor and the row for RunVersioned. The one size stands for
// both wire and API, and the fields start at 4, behind the head.
#define VERSIONED(var, name, size, clear, ...)          \
    constexpr FieldDesc var##Fields[] = {__VA_ARGS__};  \
    FLK_RECORD(var##Desc, var##Fields, size, size, 4, 4); \
    constexpr VersionedRec var{&var##Desc, name, clear}

VERSIONED(k3270, "ConvertCfg3270", 136, true, Bytes(4, 4, 6));
VERSIONED(k3272, "ConvertCfg3272", 132, true, Bytes(4, 4, 3));
VERSIONED(k3274, "ConvertCfg3274", 132, true, Byte(4, 4));
VERSIONED(k3287, "ConvertCfg3287", 128, true, Byte(4, 4));
VERSIONED(k3396, "ConvertCfg3396", 132, false, U16(4, 4), Byte(6, 6));
VERSIONED(k3398, "ConvertCfg3398", 516, false, Bytes(4, 4, 2));
VERSIONED(k20200, "ConvertCfg20200", 36, true, U32(4, 4));

// ---- the alarm linkage record ----

constexpr FieldDesc kEightUnitsFields[] = {Nested(0, 0, &linkunit::kFull, 8, 104, 232)};
// The units are 104 and 232 bytes apart but only 64 and 200 long, so the last one is counted
// without its gap: 792 bytes on the wire and 1824 in the API.
FLK_RECORD(kEightUnits, kEightUnitsFields, 7 * 104 + 64, 7 * 232 + 200, 0, 0);
// Pairs each kind byte with the layout of its units. The largest arm, 1824 bytes in the API, fits
// the 1904 that an entry has after its first four bytes.
constexpr UnionArm kEntryArms[] = {{1, &linkunit::kEx}, {2, &kEightUnits}, {3, &linkunit::kShort}};

constexpr uint32_t kEntrySize = 1908;
constexpr FieldDesc kEntryFields[] = {
    Byte(0, 0),
    Union(4, 4, kEntrySize - 4, kEntrySize - 4, 0, 0, kEntryArms),
};
FLK_RECORD(kEntry, kEntryFields, kEntrySize, kEntrySize, 0, 0);

constexpr FieldDesc kLinkFields[] = {Nested(4, 4, &kEntry, 8, kEntrySize, kEntrySize)};
// Eight entries after the size word end at 4 + 8 * 1908 = 15268; no field covers the last 64
// bytes.
FLK_RECORD(kLink, kLinkFields, kAlarmLinkCfgSize, kAlarmLinkCfgSize, 4, 4);

// ---- alarm-host records ----

constexpr FieldDesc kHostEntryFields[] = {
    Repeat(U32(0, 0), 4, 4, 4),
    Bytes(16, 16, 3),
    Bytes(24, 24, 3),
};
FLK_RECORD(kHostEntry, kHostEntryFields, 44, 44, 0, 0);
// The 32 entries of 44 bytes start at 16 and end exactly at 1424.
constexpr FieldDesc k16393Fields[] = {Byte(4, 4), U32(12, 12), Nested(16, 16, &kHostEntry, 32, 44, 44)};
FLK_RECORD(k16393, k16393Fields, 1424, 1424, 4, 4);
constexpr FieldDesc k16416Fields[] = {Bytes(4, 4, 32), Bytes(36, 36, 2), U16(38, 38), Byte(40, 40)};
FLK_RECORD(k16416, k16416Fields, 72, 72, 4, 4);

// One policy for both alarm-host records, which differ here only in the name passed.
constexpr RecordPolicy HostPolicy(const char* name)
{
    return RecordPolicy{name, HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, false};
}

} // namespace

// Each of these seven only picks its row; the unnamed last argument has no effect.
int ConvertCfg3270(WireSpan w, ApiSpan a, int d, uint8_t) { return RunVersioned(k3270, w, a, d); }
int ConvertCfg3272(WireSpan w, ApiSpan a, int d, uint8_t) { return RunVersioned(k3272, w, a, d); }
int ConvertCfg3274(WireSpan w, ApiSpan a, int d, uint8_t) { return RunVersioned(k3274, w, a, d); }
int ConvertCfg3287(WireSpan w, ApiSpan a, int d, uint8_t) { return RunVersioned(k3287, w, a, d); }
int ConvertCfg3396(WireSpan w, ApiSpan a, int d, uint8_t) { return RunVersioned(k3396, w, a, d); }
int ConvertCfg3398(WireSpan w, ApiSpan a, int d, uint8_t) { return RunVersioned(k3398, w, a, d); }
int ConvertCfg20200(WireSpan w, ApiSpan a, int d, uint8_t) { return RunVersioned(k20200, w, a, d); }

int ConvertCfg12292(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kLink, Len32Policy("ConvertCfg12292"), wire, api, direction);
}

// The four unit converters check neither pointers nor lengths and drop the result of the field
// run, so the caller must have checked both buffers.
void ConvertAlarmLinkUnit(uint8_t* wire, uint8_t* api, int direction)
{
    RunFields(linkunit::kFull, wire, api, direction);
}
void ConvertAlarmLinkUnitLite(uint8_t* wire, uint8_t* api, int direction)
{
    RunFields(linkunit::kLite, wire, api, direction);
}
void ConvertAlarmLinkUnitEx(uint8_t* wire, uint8_t* api, int direction)
{
    RunFields(linkunit::kEx, wire, api, direction);
}
void ConvertAlarmLinkUnitShort(uint8_t* wire, uint8_t* api, int direction)
{
    RunFields(linkunit::kShort, wire, api, direction);
}

int ConvertCfg16393(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k16393, HostPolicy("ConvertCfg16393"), wire, api, direction);
}

int ConvertCfg16416(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k16416, HostPolicy("ConvertCfg16416"), wire, api, direction);
}
