// Versioned records of the video control system: single records whose later
// versions append fields, the network record of 1780 whose length may run past
// 16 bits, the lists of 1733 and 1735, and the scene conditions.
#include "module/config/vcs/VCSVersioned.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Shared by the single records: the head may name a length greater than the known record, so a
// later version with appended fields is still accepted.
constexpr RecordPolicy Versioned(const char* name)
{
    return RecordPolicy{name, HeadForm::Versioned, HeadCompare::AtLeastTotal, ApiSizeRule::ApiSize,
                        ClearRule::Whole, 6, 17, true};
}
// 1780 checks its own head; the engine only runs the fields.
constexpr RecordPolicy kBare{"ConvertVCSCfg1780", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                             ClearRule::Whole, 6, 17, false};

constexpr FieldDesc k1730Fields[] = {fld::Byte(4, 4),   fld::U32(8, 8),   fld::U32(12, 12),
                                     fld::U32(16, 16), fld::U32(20, 20), fld::Bytes(28, 28, 32)};
FLK_RECORD(k1730, k1730Fields, 160, 160, 4, 4);
constexpr RecordPolicy k1730Policy = Versioned("ConvertVCSCfg1730");

// One table of 512 entries, 16 bytes apart, written as two repeated fields: a word at +0 and a
// byte at +4 of each entry. The entries end at 4 + 512 * 16 = 8196, and the rest of the record is
// not converted.
constexpr FieldDesc k1732Fields[] = {fld::Repeat(fld::U32(4, 4), 512, 16, 16), fld::Repeat(fld::Byte(8, 8), 512, 16, 16)};
FLK_RECORD(k1732, k1732Fields, 8324, 8324, 4, 4);
constexpr RecordPolicy k1732Policy = Versioned("ConvertVCSCfg1732");

constexpr FieldDesc k1738Fields[] = {
    fld::Byte(4, 4),   fld::Byte(5, 5),   fld::Byte(12, 12), fld::Byte(13, 13),        fld::Byte(14, 14),
    fld::Byte(16, 16), fld::Byte(17, 17), fld::Byte(18, 18), fld::U32(20, 20),         fld::U32(24, 24),
    fld::U32(28, 28),  fld::U32(32, 32),  fld::U32(40, 40),  fld::Bytes(44, 44, 512), fld::Bytes(556, 556, 4),
};
FLK_RECORD(k1738, k1738Fields, 684, 684, 4, 4);
constexpr RecordPolicy k1738Policy = Versioned("ConvertVCSCfg1738");

constexpr FieldDesc k1740Fields[] = {fld::Byte(4, 4)};
FLK_RECORD(k1740, k1740Fields, 36, 36, 4, 4);
constexpr RecordPolicy k1740Policy = Versioned("ConvertVCSCfg1740");

constexpr FieldDesc k1742Fields[] = {fld::U32(4, 4)};
FLK_RECORD(k1742, k1742Fields, 40, 40, 4, 4);
constexpr RecordPolicy k1742Policy = Versioned("ConvertVCSCfg1742");

constexpr FieldDesc k1748Fields[] = {fld::U32(4, 4), fld::Byte(8, 8), fld::Byte(9, 9), fld::U32(12, 12)};
FLK_RECORD(k1748, k1748Fields, 72, 72, 4, 4);
constexpr RecordPolicy k1748Policy = Versioned("ConvertVCSCtrl1748");

// Four address entries: wire stride 140, API stride 740, both from +8. The
// IPv4 words are in the text form (first byte = last part).
constexpr uint32_t kEntries = 4, kWireStride = 140, kApiStride = 740;
// The offsets passed in are those of the first entry, written as 8 plus the place inside the
// entry. For the third entry the first address lies at wire 8 + 2 * 140 = 288 and API 8 + 2 * 740
// = 1488.
constexpr FieldDesc E(FieldDesc f) { return fld::Repeat(f, kEntries, kWireStride, kApiStride); }
// An IPv4 and an IPv6 address together take 24 wire bytes and 144 API bytes. Each entry holds five
// such pairs, which accounts for 740 - 140 = 5 * 120.
constexpr FieldDesc k1780Fields[] = {
    fld::Byte(4, 4),
    fld::Byte(5, 5),
    E(fld::Ipv4Host(8 + 0, 8 + 0)),
    E(fld::Ipv6(8 + 4, 8 + 16)),
    E(fld::Ipv4Host(8 + 24, 8 + 144)),
    E(fld::Ipv6(8 + 28, 8 + 160)),
    E(fld::U32(8 + 48, 8 + 288)),
    E(fld::Byte(8 + 52, 8 + 292)),
    E(fld::U16(8 + 54, 8 + 294)),
    E(fld::U32Raw(8 + 56, 8 + 296)),
    E(fld::U16Raw(8 + 60, 8 + 300)),
    E(fld::Byte(8 + 64, 8 + 304)),
    E(fld::IpPair(8 + 68, 8 + 308, true)),
    E(fld::Ipv4Host(8 + 92, 8 + 452)),
    E(fld::Ipv6(8 + 96, 8 + 468)),
    E(fld::Ipv4Host(8 + 116, 8 + 596)),
    E(fld::Ipv6(8 + 120, 8 + 612)),
};
// Head, four entries and 128 closing bytes on each side: 8 + 560 + 128 = 696 and 8 + 2960 + 128 =
// 3096.
constexpr uint32_t k1780Wire = 696, k1780Api = 3096;
FLK_RECORD(k1780, k1780Fields, k1780Wire, k1780Api, 4, 4);

constexpr FieldDesc k1733Fields[] = {fld::Byte(4, 4),   fld::U32(8, 8),   fld::U32(12, 12), fld::U32(16, 16),
                                     fld::U32(20, 20), fld::U32(24, 24), fld::U32(28, 28)};
FLK_RECORD(k1733, k1733Fields, 100, 100, 4, 4);
// Unlike in 1733 the words start at +12; the four bytes at +8 are not converted.
constexpr FieldDesc k1735Fields[] = {fld::Byte(4, 4),   fld::U32(12, 12), fld::U32(16, 16), fld::U32(20, 20),
                                     fld::U32(24, 24), fld::U32(28, 28), fld::U32(32, 32)};
FLK_RECORD(k1735, k1735Fields, 104, 104, 4, 4);

constexpr uint32_t kAll = 0xFFFFFFFFu;
// Bounds the caller's count in ListGet and ListSet before an item is touched.
constexpr uint32_t kMaxItems = 256;

int Fail(uint32_t error)
{
    SetLastErrorNumber(error);
    return -1;
}

// Items of a list: with a first item of version 0 every item is exactly the
// record; a later first version lets each item say its own (longer) length.
int ListGet(CONFIG_PARAM* ctx, const RecordDesc& d, const char* name, bool idFilter)
{
    const RecordPolicy exact{name, HeadForm::Versioned, HeadCompare::Equal, ApiSizeRule::ApiSize,
                             ClearRule::Whole, 6, 17, true};
    const RecordPolicy atLeast{name, HeadForm::Versioned, HeadCompare::AtLeastTotal, ApiSizeRule::ApiSize,
                               ClearRule::Whole, 6, 17, true};
    // The span is bounded by dwDVRReturn, and the wire length checks below are made against it.
    const WireSpan wire{static_cast<uint8_t*>(ctx->lpWireBuffer), ctx->dwDVRReturn};
    uint8_t* api = static_cast<uint8_t*>(ctx->lpSdkBuffer);
    const uint32_t n = ctx->dwCount;
    if (wire.p == nullptr || api == nullptr) {
        return ConvNullBuffer(name);
    }
    if (n > kMaxItems) {
        return Fail(FLK_ERR_PARAMETER);
    }
    // Room for all n items is required even when the filter will keep fewer, because each item is
    // converted before it is tested.
    if (uint64_t(n) * d.apiSize > ctx->dwSdkBufSize) {
        return Fail(FLK_ERR_PARAMETER);
    }
    if (wire.n < 4) {
        return Fail(FLK_ERR_VERSION_MISMATCH);
    }
    bool filter = idFilter && ctx->dwSingleCond != 0;
    uint32_t want = 0;
    if (filter) {
        if (ctx->lpCondBuffer == nullptr || ctx->dwCondBufferSize < 4) {
            return Fail(FLK_ERR_PARAMETER);
        }
        // The wanted id comes in host order and is compared with the network-order word at +8 of
        // each wire item.
        std::memcpy(&want, ctx->lpCondBuffer, 4);
    }
    const uint8_t level = ctx->byConvFlag;
    // The version byte of the first item is read next, at +6, so a whole item must be present
    // first.
    if (n != 0 && wire.n < 4 + uint64_t(d.wireSize)) {
        return Fail(FLK_ERR_VERSION_MISMATCH);
    }
    const bool ownLength = n != 0 && wire.p[4 + 2] != 0;
    const RecordPolicy& pol = ownLength ? atLeast : exact;
    uint64_t at = 4;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (at + d.wireSize > wire.n) {
            return Fail(FLK_ERR_VERSION_MISMATCH);
        }
        const uint64_t len = ownLength ? ReadVersionedHead(wire.p + at).total : d.wireSize;
        if (len < d.wireSize || at + len > wire.n) {
            return Fail(FLK_ERR_VERSION_MISMATCH);
        }
        uint8_t* to = api + uint64_t(kept) * d.apiSize;
        if (ConvertRecord(d, pol, WireSpan{wire.p + at, len}, ApiSpan{to, d.apiSize}, 1, level) != 0) {
            return -1;
        }
        // A rejected item is wiped and its slot reused. With ids 7, 9, 7 and 7 wanted, the second
        // item is converted into slot 1 and cleared, then the third takes slot 1; kept ends at 2.
        if (!filter || GetBe32(wire.p + at + 8) == want) {
            ++kept;
        } else {
            std::memset(to, 0, d.apiSize);
        }
        // Steps by the item's own length: a 1733 item of 108 bytes at +4 puts the next at +112,
        // though the table covers only 100 bytes.
        at += len;
    }
    // Items left out leave no bytes behind.
    std::memset(api + uint64_t(kept) * d.apiSize, 0, uint64_t(n - kept) * d.apiSize);
    // The status words follow the head word and the items.
    ctx->dwStatusOffset = uint32_t(4 + uint64_t(d.wireSize) * n);
    // With a filter the caller's count becomes the number of items kept.
    if (filter) {
        ctx->dwCount = kept;
    }
    return 0;
}

// Writes the heads itself and runs only the fields through the engine, since a length may already
// stand in the wire item. Items start at the first wire byte, with no word ahead of them as on a
// get.
int ListSet(CONFIG_PARAM* ctx, const RecordDesc& d, const char* name)
{
    uint8_t* wire = static_cast<uint8_t*>(ctx->lpWireBuffer);
    const uint8_t* api = static_cast<const uint8_t*>(ctx->lpSdkBuffer);
    const uint32_t n = ctx->dwCount;
    if (n == 0) {
        return 0;   // nothing to send
    }
    if (wire == nullptr || api == nullptr) {
        return ConvNullBuffer(name);
    }
    if (n > kMaxItems || uint64_t(n) * d.wireSize > ctx->dwTempBufSize ||
        uint64_t(n) * d.apiSize > ctx->dwSdkBufSize) {
        return Fail(FLK_ERR_PARAMETER);
    }
    const uint8_t level = ctx->byConvFlag;
    for (uint32_t i = 0; i < n; ++i, wire += d.wireSize, api += d.apiSize) {
        if (i == 0) {
            wire[2] = level;
            if (level != 0) {
                return 0;   // a later level sends only its version
            }
        }
        // A length already in the wire item is kept, and the caller's size word is then not
        // tested. The wire buffer must therefore be zero on a first conversion.
        const bool lengthSet = GetBe16(wire) != 0;
        if (!lengthSet && GetHost<uint32_t>(api) != d.apiSize) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(api));
        }
        if (!lengthSet) {
            PutBe16(wire, uint16_t(d.wireSize));
        }
        // Clears all but the length and version bytes, so bytes that no field covers go out as
        // zero.
        std::memset(wire + 3, 0, d.wireSize - 3);
        if (RunFields(d, wire, const_cast<uint8_t*>(api), 0) != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

int ConvertVCSCfg1730(WireSpan w, ApiSpan a, int d, uint8_t level) { return ConvertRecord(k1730, k1730Policy, w, a, d, level); }
int ConvertVCSCfg1732(WireSpan w, ApiSpan a, int d, uint8_t level) { return ConvertRecord(k1732, k1732Policy, w, a, d, level); }
int ConvertVCSCfg1738(WireSpan w, ApiSpan a, int d, uint8_t level) { return ConvertRecord(k1738, k1738Policy, w, a, d, level); }
int ConvertVCSCfg1740(WireSpan w, ApiSpan a, int d, uint8_t level) { return ConvertRecord(k1740, k1740Policy, w, a, d, level); }
int ConvertVCSCfg1742(WireSpan w, ApiSpan a, int d, uint8_t level) { return ConvertRecord(k1742, k1742Policy, w, a, d, level); }
int ConvertVCSCtrl1748(WireSpan w, ApiSpan a, int d, uint8_t level) { return ConvertRecord(k1748, k1748Policy, w, a, d, level); }

int ConvertVCSCfg1780(WireSpan wire, ApiSpan api, int direction, uint8_t level)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertVCSCfg1780");
    }
    if (direction != 0) {
        if (wire.n < k1780Wire) {
            return ConvFail("ConvertVCSCfg1780", FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        // Read only after the span is known to hold the whole record. The total it names is
        // checked as well; one above 696 is accepted.
        const VersionedHead h = ReadVersionedHead(wire.p);
        if (h.total < k1780Wire) {
            return ConvFail("ConvertVCSCfg1780", FLK_ERR_VERSION_MISMATCH, "size", h.total);
        }
        // A later level of a later version has no fields in the table here, so the API record is
        // left as it is.
        if (h.version != 0 && level != 0) {
            return 0;
        }
        if (ConvertRecord(k1780, kBare, wire, api, 1, level) != 0) {
            return -1;
        }
        // kBare leaves the API size word alone, so it is set here, on level 0.
        if (level == 0) {
            PutHost<uint32_t>(api.p, k1780Api);
        }
        return 0;
    }
    if (wire.n < k1780Wire || api.cap < k1780Api) {
        return ConvFail("ConvertVCSCfg1780", FLK_ERR_PARAMETER, "size", api.cap);
    }
    // Written before the level test because a later level sends nothing but this byte.
    wire.p[2] = level;
    if (level != 0) {
        return 0;
    }
    if (GetHost<uint32_t>(api.p) < k1780Api) {
        return ConvFail("ConvertVCSCfg1780", FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(api.p));
    }
    if (ConvertRecord(k1780, kBare, wire, api, 0, level) != 0) {
        return -1;
    }
    // The head comes last, since kBare runs the fields without one.
    WriteVersionedHead(wire.p, k1780Wire, level);
    return 0;
}

int ConvertVCSCfg1733(CONFIG_PARAM* ctx)
{
    // Only 1733 may filter: its word at +8 is a field of the record, while 1735 does not convert
    // that word.
    return ctx->dwDirection != 0 ? ListGet(ctx, k1733, "ConvertVCSCfg1733", true)
                                 : ListSet(ctx, k1733, "ConvertVCSCfg1733");
}

int ConvertVCSCfg1735(CONFIG_PARAM* ctx)
{
    return ctx->dwDirection != 0 ? ListGet(ctx, k1735, "ConvertVCSCfg1735", false)
                                 : ListSet(ctx, k1735, "ConvertVCSCfg1735");
}

int ConvertVCSCfgCond(uint32_t count, uint8_t* wire, const uint8_t* api, int direction, uint8_t level)
{
    // No lengths are passed in, so the caller must supply 32 bytes per condition on both sides.
    if (direction != 0 || wire == nullptr || api == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    if (level != 0) {
        wire[2] = level;
        return 0;
    }
    // A count of 0 or 0xFFFFFFFF still carries one condition.
    const uint32_t n = count == 0 || count == kAll ? 1 : count;
    for (uint32_t i = 0; i < n; ++i, wire += 32, api += 32) {
        const bool lengthSet = GetBe16(wire) != 0;
        if (!lengthSet && GetHost<uint32_t>(api) != 32) {
            return Fail(FLK_ERR_PARAMETER);
        }
        if (!lengthSet) {
            PutBe16(wire, 32);
        }
        wire[2] = 0;
        wire[3] = 0;
        PutBe32(wire + 4, GetHost<uint32_t>(api + 4));
        PutBe32(wire + 8, GetHost<uint32_t>(api + 8));
        std::memset(wire + 12, 0, 20);
    }
    return 0;
}

int ConvertVCSCfgCond2(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    // Only the word at +8 of each condition travels: three conditions of 32 bytes become 12 wire
    // bytes. A count of 0 still sends one.
    const uint32_t n = count == 0 ? 1 : count;
    for (uint32_t i = 0; i < n; ++i, wire += 4, api += 32) {
        if (GetHost<uint32_t>(api) != 32) {
            return Fail(FLK_ERR_PARAMETER);
        }
        PutBe32(wire, GetHost<uint32_t>(api + 8));
    }
    return 0;
}
