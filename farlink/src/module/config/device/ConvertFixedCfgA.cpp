// Fixed records at the end of the first converter family. The versioned ones
// follow the small records' version rule: a get stops with success when both the
// caller's and the device's version are set; a set with a caller's version writes
// only the version byte.
#include "module/config/device/FixedCfgA.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

int Refuse(const char* name, uint32_t error, const char* what, uint64_t value)
{
    return ConvFail(name, error, what, value);
}

// 20615 and 20616: the total length, the caller's record cleared before the head is looked at.
int FullLength(const char* name, const RecordDesc& d, WireSpan wire, ApiSpan api, int direction, uint8_t rv)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction == CONV_WIRE_TO_API) {
        // The capacity is checked before the clear writes, and the clear comes before the wire
        // checks, so a refused length leaves the caller with a zeroed record, size word included.
        if (api.cap < d.apiSize) {
            return Refuse(name, 17, "size", api.cap);
        }
        std::memset(api.p, 0, d.apiSize);
        if (wire.n < d.wireSize) {
            return Refuse(name, 6, "size", wire.n);
        }
        const VersionedHead h = ReadVersionedHead(wire.p);
        // Version 0 demands exactly the record's size, any other version strictly more: for a
        // 40-byte record, version 0 passes at 40 only and version 1 from 41 up.
        if (h.version == 0 ? h.total != d.wireSize : h.total <= d.wireSize) {
            return Refuse(name, 6, "length", h.total);
        }
        // Success without data: the caller's record was cleared above and stays all zero.
        if (rv != 0 && h.version != 0) {
            return 0;
        }
        // With a caller's version and a device version of 0 the fields are still converted, but
        // the size word stays zero.
        if (rv == 0) {
            PutHost<uint32_t>(api.p, d.apiSize);
        }
        return RunFields(d, wire.p, api.p, direction);
    }
    if (wire.n < d.wireSize || api.cap < d.apiSize) {
        return Refuse(name, 17, "size", wire.n);
    }
    // The version byte goes in before the API record is looked at, so a set with a version
    // succeeds whatever the caller's size word holds. At version 0 a wrong size word is refused
    // with the wire record already cleared.
    std::memset(wire.p, 0, d.wireSize);
    wire.p[2] = rv;
    if (rv != 0) {
        return 0;
    }
    const uint32_t sz = GetHost<uint32_t>(api.p);
    if (sz != d.apiSize) {
        return Refuse(name, 17, "size", sz);
    }
    WriteVersionedHead(wire.p, d.wireSize, 0);
    return RunFields(d, wire.p, api.p, direction);
}

// 9118 and 8017: the 16-bit length alone, which a versioned record must exceed.
bool Length16Ok(const uint8_t* w, uint32_t size)
{
    // Bytes 0-1 hold the length and byte 2 the version. For size 404, version 0 needs exactly 404,
    // while a versioned record needs at least 405.
    const uint32_t len = GetBe16(w);
    return w[2] == 0 ? len == size : len > size;
}

// 6303 and 3392: the head's total must cover the record; items, when given, take
// the place of the descriptor's fields.
int AtLeast(const char* name, const RecordDesc& d, WireSpan wire, ApiSpan api, int direction, uint8_t rv,
            void (*items)(uint8_t*, uint8_t*, int))
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction == CONV_WIRE_TO_API) {
        if (wire.n < d.wireSize) {
            return Refuse(name, 6, "size", wire.n);
        }
        const VersionedHead h = ReadVersionedHead(wire.p);
        // One bound serves every version, and rv plays no part in a get: for 6303 a total of 516
        // or 600 passes, 515 does not.
        if (h.total < d.wireSize) {
            return Refuse(name, 6, "length", h.total);
        }
        if (api.cap < d.apiSize) {
            return Refuse(name, 17, "size", api.cap);
        }
        // Nothing is written until the checks have passed, so a refusal leaves the caller's record
        // as it was, unlike in FullLength.
        std::memset(api.p, 0, d.apiSize);
        PutHost<uint32_t>(api.p, d.apiSize);
    } else {
        if (api.cap < d.apiSize || wire.n < d.wireSize) {
            return Refuse(name, 17, "size", api.cap);
        }
        const uint32_t sz = GetHost<uint32_t>(api.p);
        if (sz != d.apiSize) {
            return Refuse(name, 17, "size", sz);
        }
        std::memset(wire.p, 0, d.wireSize);
        // The head carries rv and the fields follow whatever its value; a versioned set does not
        // stop early here.
        WriteVersionedHead(wire.p, d.wireSize, rv);
    }
    if (items != nullptr) {
        items(wire.p, api.p, direction);
        return 0;
    }
    return RunFields(d, wire.p, api.p, direction);
}

constexpr FieldDesc k20615Fields[] = {fld::Bytes(4, 4, 3)};
FLK_RECORD(k20615, k20615Fields, 40, 40, 4, 4);
constexpr FieldDesc k20616Fields[] = {fld::Bytes(4, 4, 2)};
FLK_RECORD(k20616, k20616Fields, 40, 40, 4, 4);
constexpr FieldDesc k9118Fields[] = {fld::U32(4, 4), fld::Byte(8, 8)};
FLK_RECORD(k9118, k9118Fields, 40, 40, 4, 4);
// k3392 borrows this list only to complete its descriptor; it is not run there, because AtLeast
// calls Items3392 instead.
constexpr FieldDesc k6303Fields[] = {fld::Byte(4, 4)};
FLK_RECORD(k6303, k6303Fields, 516, 516, 4, 4);
// 3392's sixteen items are walked by hand (each chooses its fields by its mode);
// the descriptor gives the sizes.
FLK_RECORD(k3392, k6303Fields, 5380, 5380, 4, 4);

// The 96 flags take wire 48-59 and API 48-143, so the 224 bytes at wire 64 land at API 144. The 64
// flags take wire 288-295 and API 368-431; the rest of either side has no field.
constexpr FieldDesc k8017Fields[] = {
    fld::Byte(4, 4),       fld::Bytes(8, 8, 32),   fld::U16(40, 40),        fld::U16(42, 42),
    fld::U32(44, 44),      fld::Flags(48, 48, 96), fld::Bytes(64, 144, 224), fld::Flags(288, 368, 64),
};
FLK_RECORD(k8017, k8017Fields, 404, 532, 4, 4);

// Sixteen items of 336 bytes after the 4-byte head give 5380, the size in k3392; both sides use
// the same stride.
void Items3392(uint8_t* wire, uint8_t* api, int direction)
{
    for (uint32_t i = 0; i < 16; ++i) {
        ConvertIpcChanItem(wire + 4 + 336 * i, api + 4 + 336 * i, direction);
    }
}

} // namespace

// Clears the whole 336-byte target first, so parts the mode does not select read as zero. The two
// buffers must not overlap, or the clear would wipe the source.
void ConvertIpcChanItem(uint8_t* wire, uint8_t* api, int direction)
{
    const bool get = direction == CONV_WIRE_TO_API;
    uint8_t* src = get ? wire : api;
    uint8_t* dst = get ? api : wire;
    std::memset(dst, 0, 336);
    dst[0] = src[0];
    std::memcpy(dst + 4, src + 4, 192);
    // The only field of the item that changes byte order; the others are single bytes or copied as
    // they are.
    get ? PutHost<uint16_t>(dst + 196, GetBe16(src + 196)) : PutBe16(dst + 196, GetHost<uint16_t>(src + 196));
    // Byte 200 counts only when byte 0 is 0, and the 48 bytes at 204 only when byte 200 is also 2.
    // With byte 0 at 1, the target stays zero from 198 on.
    if (src[0] == 0) {
        dst[200] = src[200];
        if (src[200] == 2) {
            std::memcpy(dst + 204, src + 204, 48);
        }
    }
}

int ConvertCfg20615(WireSpan w, ApiSpan a, int d, uint8_t rv) { return FullLength("ConvertCfg20615", k20615, w, a, d, rv); }
int ConvertCfg20616(WireSpan w, ApiSpan a, int d, uint8_t rv) { return FullLength("ConvertCfg20616", k20616, w, a, d, rv); }

// Follows FullLength with two differences: the length is judged by Length16Ok, and a get does not
// clear the caller's record, so bytes outside the fields keep their content.
int ConvertCfg9118(WireSpan wire, ApiSpan api, int direction, uint8_t rv)
{
    const char* name = "ConvertCfg9118";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction == CONV_WIRE_TO_API) {
        if (wire.n < k9118.wireSize) {
            return Refuse(name, 6, "size", wire.n);
        }
        if (!Length16Ok(wire.p, k9118.wireSize)) {
            return Refuse(name, 6, "length", GetBe16(wire.p));
        }
        if (api.cap < k9118.apiSize) {
            return Refuse(name, 17, "size", api.cap);
        }
        if (rv != 0 && wire.p[2] != 0) {
            return 0;
        }
        if (rv == 0) {
            PutHost<uint32_t>(api.p, k9118.apiSize);
        }
        return RunFields(k9118, wire.p, api.p, direction);
    }
    if (wire.n < k9118.wireSize || api.cap < k9118.apiSize) {
        return Refuse(name, 17, "size", wire.n);
    }
    std::memset(wire.p, 0, k9118.wireSize);
    // As in FullLength, a versioned set ends here with a cleared record and this one byte, before
    // the size word is read.
    wire.p[2] = rv;
    if (rv != 0) {
        return 0;
    }
    const uint32_t sz = GetHost<uint32_t>(api.p);
    if (sz != k9118.apiSize) {
        return Refuse(name, 17, "size", sz);
    }
    WriteVersionedHead(wire.p, k9118.wireSize, 0);
    return RunFields(k9118, wire.p, api.p, direction);
}

int ConvertCfg6303(WireSpan w, ApiSpan a, int d, uint8_t rv) { return AtLeast("ConvertCfg6303", k6303, w, a, d, rv, nullptr); }
int ConvertCfg3392(WireSpan w, ApiSpan a, int d, uint8_t rv) { return AtLeast("ConvertCfg3392", k3392, w, a, d, rv, Items3392); }

int ConvertCfg8017(WireSpan wire, ApiSpan api, int direction, uint8_t rv)
{
    const char* name = "ConvertCfg8017";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction == CONV_WIRE_TO_API) {
        if (wire.n < k8017.wireSize) {
            return Refuse(name, 6, "size", wire.n);
        }
        if (!Length16Ok(wire.p, k8017.wireSize)) {
            return Refuse(name, 6, "length", GetBe16(wire.p));
        }
        if (api.cap < k8017.apiSize) {
            return Refuse(name, 17, "size", api.cap);
        }
        if (rv != 0 && wire.p[2] != 0) {
            return 0;
        }
        // The clear waits until after the version stop, so when both versions are set the caller's
        // record is left untouched. The size word is written whatever rv is.
        std::memset(api.p, 0, k8017.apiSize);
        PutHost<uint32_t>(api.p, k8017.apiSize);
        return RunFields(k8017, wire.p, api.p, direction);
    }
    if (wire.n < k8017.wireSize || api.cap < k8017.apiSize) {
        return Refuse(name, 17, "size", wire.n);
    }
    // With a caller's version this is the only wire byte that changes; the others keep what the
    // buffer held.
    wire.p[2] = rv;
    if (rv != 0) {
        return 0;
    }
    const uint32_t sz = GetHost<uint32_t>(api.p);
    if (sz != k8017.apiSize) {
        return Refuse(name, 17, "size", sz);
    }
    // The head is written by hand: length 404 goes in as bytes 01 94, byte 2 already holds version
    // 0, and byte 3 is zeroed because no clear has done it.
    PutBe16(wire.p, uint16_t(k8017.wireSize));
    wire.p[3] = 0;
    // The wire record is not cleared here, so the bit fields start from zero
    // before the flags are folded in.
    std::memset(wire.p + 48, 0, 12);
    // 64 flags at one bit each make these 8 bytes, as 96 flags make the 12 above; a changed flag
    // count must change the matching clear.
    std::memset(wire.p + 288, 0, 8);
    return RunFields(k8017, wire.p, api.p, direction);
}
