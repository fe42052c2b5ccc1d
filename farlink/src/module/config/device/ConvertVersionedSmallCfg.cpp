// The versioned small records. Three length rules: the 9036 series and 20004
// compare the total (low + high x 65535) and clear the caller's record before
// they look; 1332 and 1335 compare the 16-bit length alone and clear after; the
// 11001 series compares the 16-bit length, takes a longer versioned record and
// clears and sizes the caller's record only at record version 0. These
// converters log nothing.
#include <cstring>
#include "module/config/ConfigBaseFun.h"

#include "base/globalcontrol/LastError.h"
#include "module/config/device/VersionedSmallCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Besides the length test, the rule decides when the API record is cleared and sized on a get, and
// whether a set clears the wire buffer first.
enum class Rule : uint8_t { Total, Length16, Camera };

// Converts one record by its descriptor, with rv as the caller's record version. A direction the
// record does not support returns 0 with both buffers untouched, so success does not prove that
// data was moved.
int ConvertSmall(const RecordDesc& d, Rule rule, bool canGet, bool canSet, WireSpan wire, ApiSpan api,
                 int direction, uint8_t rv)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (direction == CONV_WIRE_TO_API) {
        if (!canGet) {
            return 0;
        }
        // Must come before the clearing below, which writes the full API size.
        if (api.cap < d.apiSize) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        // A get refused after this point leaves the caller with an all-zero record, its size word
        // included. Under the other two rules a refused length leaves the record as it was.
        if (rule == Rule::Total) {
            std::memset(api.p, 0, d.apiSize);
        }
        if (wire.n < d.wireSize) {
            return Refuse(FLK_ERR_VERSION_MISMATCH);
        }
        const uint8_t v = wire.p[2];
        const uint64_t len = rule == Rule::Total ? ReadVersionedHead(wire.p).total : GetBe16(wire.p);
        // This matters only for a version above 0. An 80-byte Camera record of version 1 may state
        // a length of 80, while a 20-byte Total record of version 1 must state at least 21. At
        // version 0 the length must match exactly under every rule.
        const bool longer = rule == Rule::Camera ? len >= d.wireSize : len > d.wireSize;
        if (v == 0 ? len != d.wireSize : !longer) {
            return Refuse(FLK_ERR_VERSION_MISMATCH);
        }
        // If just one side is at version 0 the conversion goes on. On this early return a Total
        // record has already been zeroed and has no size, while the others still hold the caller's
        // bytes.
        if (rv != 0 && v != 0) {
            return 0;   // only the level-0 fields are this converter's
        }
        // A Camera record of a later caller is not cleared, so what the caller had outside the
        // converted fields survives.
        if (rule == Rule::Length16 || (rule == Rule::Camera && rv == 0)) {
            std::memset(api.p, 0, d.apiSize);
        }
        // Has to follow the clearing, which would wipe the size. With rv above 0 a Total record
        // keeps a size word of 0 and a Camera record keeps the caller's own.
        if (rule == Rule::Length16 || rv == 0) {
            PutHost<uint32_t>(api.p, d.apiSize);
        }
        return RunFields(d, wire.p, api.p, direction);
    }
    if (!canSet) {
        return 0;
    }
    // Both sizes are checked before the first write, so a buffer that is too small is left
    // unchanged.
    if (wire.n < d.wireSize || api.cap < d.apiSize) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // The camera records leave the bytes no field writes as the buffer holds them.
    if (rule != Rule::Camera) {
        // Bytes that no field covers go out as zero: a 9036 record fills 2 bytes after its head
        // and leaves 14 zero.
        std::memset(wire.p, 0, d.wireSize);
    }
    // Written after the clearing, which would erase it. For a later version this byte is all that
    // is set here, and the API size word is not looked at.
    wire.p[2] = rv;
    if (rv != 0) {
        return 0;
    }
    if (GetHost<uint32_t>(api.p) != d.apiSize) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    WriteVersionedHead(wire.p, d.wireSize, 0);
    return RunFields(d, wire.p, api.p, direction);
}

constexpr FieldDesc k9050Fields[] = {fld::Bytes(4, 4, 84)};
FLK_RECORD(k9050, k9050Fields, 88, 88, 4, 4);
// The 9036, 9038 and 9048 layouts are all 20 bytes long and differ only in how many bytes after
// the head are carried: 2, 5 and 3.
constexpr FieldDesc k9036Fields[] = {fld::Bytes(4, 4, 2)};
FLK_RECORD(k9036, k9036Fields, 20, 20, 4, 4);
constexpr FieldDesc k9038Fields[] = {fld::Bytes(4, 4, 5)};
FLK_RECORD(k9038, k9038Fields, 20, 20, 4, 4);
constexpr FieldDesc k9048Fields[] = {fld::Bytes(4, 4, 3)};
FLK_RECORD(k9048, k9048Fields, 20, 20, 4, 4);
// The repeat covers four 16-bit values at offsets 8, 10, 12 and 14 on both sides.
constexpr FieldDesc k9060Fields[] = {fld::Bytes(4, 4, 3), fld::Repeat(fld::U16(8, 8), 4, 2, 2)};
FLK_RECORD(k9060, k9060Fields, 28, 28, 4, 4);
constexpr FieldDesc k1332Fields[] = {fld::U32(4, 4), fld::U32(8, 8)};
FLK_RECORD(k1332, k1332Fields, 76, 76, 4, 4);
constexpr FieldDesc k1335Fields[] = {fld::Repeat(fld::U32(4, 4), 256, 4, 4)};
FLK_RECORD(k1335, k1335Fields, 1284, 1284, 4, 4);
constexpr FieldDesc k20004Fields[] = {fld::U32(4, 4)};
FLK_RECORD(k20004, k20004Fields, 32, 32, 4, 4);
// Same fields as 1332, but the record is 44 bytes instead of 76. The sizes feed the head and the
// size checks, so the two cannot share a descriptor.
constexpr FieldDesc k1334Fields[] = {fld::U32(4, 4), fld::U32(8, 8)};
FLK_RECORD(k1334, k1334Fields, 44, 44, 4, 4);

// The address pair takes 24 bytes on the wire and 144 in the API record. Each later field
// therefore sits 120 bytes further on in the API record, as 32 to 152 and 246 to 366, and the
// sizes differ by the same 120.
constexpr FieldDesc k11001Fields[] = {
    fld::Byte(4, 4),         fld::Byte(5, 5),          fld::IpPair(8, 8, false),
    fld::U16(32, 152),       fld::Bytes(36, 156, 32),  fld::Repeat(fld::U32Raw(68, 188), 4, 4, 4),
    fld::Bytes(84, 204, 32), fld::Bytes(116, 236, 128), fld::U16(244, 364),
    fld::Byte(246, 366),
};
FLK_RECORD(k11001, k11001Fields, 376, 496, 4, 4);
constexpr FieldDesc k11003Fields[] = {fld::Bytes(4, 4, 4), fld::U16(8, 8), fld::U32(12, 12)};
FLK_RECORD(k11003, k11003Fields, 80, 80, 4, 4);
constexpr FieldDesc k11005Fields[] = {fld::Bytes(4, 4, 2), fld::U16(6, 6), fld::U16(8, 8)};
FLK_RECORD(k11005, k11005Fields, 40, 40, 4, 4);
// Bytes 6, 7, 9 to 11, 45 to 47 and 80 to 151 belong to no field, so on a set they keep what the
// wire buffer held.
constexpr FieldDesc k11007Fields[] = {fld::Bytes(4, 4, 2), fld::Byte(8, 8), fld::Bytes(12, 12, 32), fld::Byte(44, 44),
                                      fld::Bytes(48, 48, 32)};
FLK_RECORD(k11007, k11007Fields, 152, 152, 4, 4);
// The mask is the last field, so no other offset shifts although the API record is 80 bytes longer
// than the wire form.
constexpr FieldDesc k11009Fields[] = {fld::Byte(4, 4), fld::U32(8, 8), fld::ChannelMask(12, 12)};
FLK_RECORD(k11009, k11009Fields, 56, 136, 4, 4);
constexpr FieldDesc k11011Fields[] = {fld::Byte(4, 4), fld::ChannelMask(8, 8)};
FLK_RECORD(k11011, k11011Fields, 52, 132, 4, 4);

} // namespace

// The two booleans after the rule are canGet and canSet.
int ConvertCfg9050(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k9050, Rule::Total, true, true, w, a, d, rv); }
int ConvertCfg9036(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k9036, Rule::Total, true, true, w, a, d, rv); }
int ConvertCfg9038(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k9038, Rule::Total, true, true, w, a, d, rv); }
// Shares the 9036 layout, so a change to k9036 changes this record too. 9045 depends on k9038 in
// the same way.
int ConvertCfg9040(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k9036, Rule::Total, true, true, w, a, d, rv); }
int ConvertCfg9045(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k9038, Rule::Total, true, true, w, a, d, rv); }
int ConvertCfg9048(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k9048, Rule::Total, true, true, w, a, d, rv); }
int ConvertCfg9060(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k9060, Rule::Total, true, true, w, a, d, rv); }
int ConvertCfg1332(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k1332, Rule::Length16, true, true, w, a, d, rv); }
// Get only: a set returns 0 and writes nothing, not even the version byte.
int ConvertCfg1335(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k1335, Rule::Length16, true, false, w, a, d, rv); }
int ConvertCfg20004(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k20004, Rule::Total, true, true, w, a, d, rv); }
// Set only: a get returns 0 and leaves the caller's record as it was, without a size.
int ConvertCfg1334(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k1334, Rule::Length16, false, true, w, a, d, rv); }
int ConvertCfg11001(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k11001, Rule::Camera, true, true, w, a, d, rv); }
int ConvertCfg11003(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k11003, Rule::Camera, true, true, w, a, d, rv); }
int ConvertCfg11005(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k11005, Rule::Camera, true, true, w, a, d, rv); }
int ConvertCfg11007(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k11007, Rule::Camera, true, true, w, a, d, rv); }
int ConvertCfg11009(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k11009, Rule::Camera, true, true, w, a, d, rv); }
int ConvertCfg11011(WireSpan w, ApiSpan a, int d, uint8_t rv) { return ConvertSmall(k11011, Rule::Camera, true, true, w, a, d, rv); }
