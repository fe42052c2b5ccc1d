// 6190/6191. The device's 48 list counts are believed only as far as each list
// holds 512 entries and all of them lie within the bytes received.
#include <cstring>

#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/familyc/FamilyCCfg.h"

namespace {

using namespace fld;

constexpr uint32_t kApiSize = 100148, kFixed = 2084, kLists = 48, kListMax = 512;

// The repeats move the word that stands before each list's count on the wire and before its
// entries in the API. The count words are not in this table, so the converter reads and writes
// them itself.
constexpr FieldDesc kFields[] = {
    U16(4, 4),   U16(6, 6),   U32(8, 8),   U16(24, 24),   U16(26, 26),   U32(28, 28),   U32(32, 100064),
    Repeat(U32(36, 32), 32, 40, 2084), Repeat(U32(1316, 66720), 16, 40, 2084), Byte(1956, 100068),
};
FLK_RECORD(k6190, kFields, kFixed, kApiSize, 4, 4);

// List k: its count word on the wire and its place in the API record.
uint32_t CountAt(uint32_t k) { return k < 32 ? 40 + 40 * k : 1320 + 40 * (k - 32); }
// An API block is one word and 512 entries, 4 + 2048 = 2084 bytes. The first 32 blocks start at 32
// and end at 66720, where the other 16 begin. List 33 thus has its count at 1360 and its entries
// at 68808.
uint32_t ListAt(uint32_t k) { return k < 32 ? 36 + 2084 * k : 66724 + 2084 * (k - 32); }

const char* const kName = "ConvertCfg6190";

} // namespace

// Converts one record whose 48 lists are packed behind the fixed part on the wire but have fixed
// places in the API. Both directions work out the total length before they move any entry.
int ConvertCfg6190(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    if (direction == CONV_WIRE_TO_API) {
        if (wire.n < kFixed) {
            return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        if (api.cap < kApiSize) {
            return ConvFail(kName, FLK_ERR_PARAMETER, "size", api.cap);
        }
        uint64_t entries = 0;
        // At most 48 * 512 = 24576 entries can pass, which bounds the length computed from them.
        for (uint32_t k = 0; k < kLists; ++k) {
            const uint32_t n = GetBe32(wire.p + CountAt(k));
            if (n > kListMax) {
                return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "list count", n);
            }
            entries += n;
        }
        const VersionedHead h = ReadVersionedHead(wire.p);
        const uint64_t need = kFixed + 4 * entries;
        // Version 0 must state the exact length: lists of 3 and 5 entries and 46 empty ones need
        // 2084 + 4 * 8 = 2116. Other versions need just more than the fixed part.
        if (h.version == 0 ? h.total != need : h.total <= kFixed) {
            return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "size", h.total);
        }
        // With both versions nonzero the call succeeds and leaves the API record as it was.
        if (h.version != 0 && recordVersion != 0) {
            return 0;
        }
        if (need > wire.n) {
            return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "lists", need);
        }
        // A nonzero recordVersion gets this far only with a version 0 wire record; the API record
        // then keeps its own size word and the bytes no field or list covers.
        if (recordVersion == 0) {
            std::memset(api.p, 0, kApiSize);
            PutHost<uint32_t>(api.p, kApiSize);
        }
        RunFields(k6190, wire.p, api.p, direction);
        // Runs on across the lists, which follow one another without gaps; an empty list takes no
        // bytes.
        uint64_t at = kFixed;
        for (uint32_t k = 0; k < kLists; ++k) {
            uint8_t* list = api.p + ListAt(k);
            std::memset(list, 0xFF, 4 * kListMax);
            const uint32_t n = GetBe32(wire.p + CountAt(k));
            for (uint32_t i = 0; i < n; ++i, at += 4) {
                PutHost<int32_t>(list + 4 * i, int32_t(GetBe32(wire.p + at)));
            }
        }
        return 0;
    }
    if (wire.n < 4) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", wire.n);
    }
    // The version is stamped first, and for a nonzero one that byte is all that is written.
    wire.p[2] = recordVersion;
    if (recordVersion != 0) {
        return 0;
    }
    if (api.cap < kApiSize || GetHost<uint32_t>(api.p) != kApiSize) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", api.cap < kApiSize ? api.cap : GetHost<uint32_t>(api.p));
    }
    // The lists are measured in a first pass, so that the total is known and checked before the
    // wire buffer is cleared.
    uint32_t counts[kLists];
    uint64_t entries = 0;
    for (uint32_t k = 0; k < kLists; ++k) {
        const uint8_t* list = api.p + ListAt(k);
        uint32_t n = 0;
        while (n < kListMax && GetHost<int32_t>(list + 4 * n) != -1) {
            ++n;
        }
        counts[k] = n;
        entries += n;
    }
    const uint64_t total = kFixed + 4 * entries;
    if (wire.n < total) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", wire.n);
    }
    std::memset(wire.p, 0, size_t(total));
    WriteVersionedHead(wire.p, total, 0);
    RunFields(k6190, wire.p, api.p, direction);
    uint64_t at = kFixed;
    for (uint32_t k = 0; k < kLists; ++k) {
        // Must come after the clear, and has to match the entries written below, since the reader
        // finds the next list from these counts.
        PutBe32(wire.p + CountAt(k), counts[k]);
        const uint8_t* list = api.p + ListAt(k);
        for (uint32_t i = 0; i < counts[k]; ++i, at += 4) {
            PutBe32(wire.p + at, uint32_t(GetHost<int32_t>(list + 4 * i)));
        }
    }
    return 0;
}

int MemberCfg6190(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg6190(wire, api, int(ctx->dwDirection), ctx->byConvFlag);
}
