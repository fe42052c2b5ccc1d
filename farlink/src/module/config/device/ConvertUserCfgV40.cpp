// The versioned user record: 32 fixed user entries, then for each user its eight
// channel lists, each as many u32 as the entry's count says. Written on the
// bounded cursor because the list part has no fixed layout.
#include <cstring>

#include "module/config/device/UserCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

constexpr const char* kName = "ConvertUserCfgV40";
constexpr uint32_t kApiSize = 536584;
constexpr uint32_t kUsers = 32;
constexpr uint32_t kWireEntry = 236;
constexpr uint32_t kApiEntry = 16768;
// The eight leading bytes and 32 entries of 236 end at 7560, and the 256 reserved bytes bring that
// to 7816. The packed lists start at this offset, so a record whose lists are all empty is exactly
// this long.
constexpr uint32_t kFixed = 7816;   // head, the word, 32 entries, 256 reserved bytes
constexpr uint32_t kLists = 8;
constexpr uint32_t kListSlots = 512;
constexpr uint32_t kApiLists = 112;
constexpr uint32_t kApiListStride = 2048;
// Marks an unused slot in an API list. A list ends at its first such slot, or after 512 values
// with no marker at all.
constexpr uint32_t kNone = 0xFFFFFFFFu;

static_assert(8 + kUsers * kWireEntry <= kFixed, "user entries end inside the fixed part");
static_assert(8 + kUsers * kApiEntry == kApiSize, "API record of 32 entries");
static_assert(kApiLists + kLists * kApiListStride == 16496, "channel arrays end where the address text starts");

// The fixed fields of one user, apart from the rights word and the counts.
constexpr FieldDesc kUserFields[] = {
    fld::Scrambled(0, 0, 32),   fld::Scrambled(32, 32, 16),    fld::Ipv4Host(84, 16496),
    fld::Ipv6(88, 16512),       fld::Bytes(108, 16640, 4),     fld::Bytes(112, 16644, 6),
};
// The fields step over wire bytes 48 to 83, the rights word and the eight counts, and over API
// bytes 48 to 16495, where the flags and channel arrays lie. ConvertRights and the list loops
// handle those.
FLK_RECORD(kUser, kUserFields, kWireEntry, kApiEntry, 0, 0);

// Bit 11 is API byte 59 and bit 12 is byte 80; the bytes between the two runs are not touched. On
// a set only the lowest bit of a flag byte counts, so 1 and 3 set the right and 2 does not.
void ConvertRights(uint8_t* w, uint8_t* a, int direction)
{
    uint32_t word = direction == CONV_WIRE_TO_API ? GetBe32(w + 48) : 0;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        uint8_t* flag = bit < 12 ? a + 48 + bit : a + 80 + (bit - 12);
        if (direction == CONV_WIRE_TO_API) {
            *flag = (word >> bit) & 1;
        } else if (*flag & 1) {
            word |= 1u << bit;
        }
    }
    if (direction != CONV_WIRE_TO_API) {
        PutBe32(w + 48, word);
    }
}

int Get(WireSpan wire, ApiSpan api, uint8_t callerVersion)
{
    if (wire.n < kFixed) {
        return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    if (api.cap < kApiSize) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", api.cap);
    }
    VersionedHead head = ReadVersionedHead(wire.p);
    // Every count is checked before any list is copied: a count above its 512
    // slots, or a total that the reply does not hold, refuses the record.
    uint64_t sum = 0;
    for (uint32_t u = 0; u < kUsers; ++u) {
        for (uint32_t l = 0; l < kLists; ++l) {
            uint32_t n = GetBe32(wire.p + 8 + u * kWireEntry + 52 + 4 * l);
            if (n > kListSlots) {
                return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "count", n);
            }
            sum += n;
        }
    }
    // With two list values in the whole record this is 7816 + 8 = 7824. A version 0 reply must
    // state exactly 7824, a later version at least 7825.
    const uint64_t need = kFixed + 4 * sum;
    if (head.version == 0 ? head.total != need : head.total <= need) {
        return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "length", head.total);
    }
    // The stated length alone proves nothing about the buffer, so the bytes received must also
    // reach the last list value.
    if (need > wire.n) {
        return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "lists", need);
    }
    // The lower of the two versions decides. The fields are converted if either side is at version
    // 0; if both are above it, the call succeeds and leaves the caller's record untouched.
    uint8_t version = head.version < callerVersion ? head.version : callerVersion;
    if (version > 0) {
        return 0;
    }
    PutHost<uint32_t>(api.p + 4, GetBe32(wire.p + 4));
    BoundedCursor cur(wire.p, need);
    // Skips the fixed part, so the next Take yields the first value of the first list. The values
    // carry no user or list number, so the loops must keep the order user, then list.
    cur.Take(kFixed);
    for (uint32_t u = 0; u < kUsers; ++u) {
        uint8_t* w = wire.p + 8 + u * kWireEntry;
        uint8_t* a = api.p + 8 + u * kApiEntry;
        if (RunFields(kUser, w, a, CONV_WIRE_TO_API) != 0) {
            return -1;
        }
        ConvertRights(w, a, CONV_WIRE_TO_API);
        for (uint32_t l = 0; l < kLists; ++l) {
            uint8_t* list = a + kApiLists + l * kApiListStride;
            // Four bytes of 0xFF make kNone, so the slots past n read as unused and a count of 0
            // gives an empty list.
            std::memset(list, 0xFF, kApiListStride);
            uint32_t n = GetBe32(w + 52 + 4 * l);
            for (uint32_t k = 0; k < n; ++k) {
                const uint8_t* v = cur.Take(4);
                if (v == nullptr) {
                    return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "lists", need);
                }
                PutHost<uint32_t>(list + 4 * k, GetBe32(v));
            }
        }
    }
    // A caller at a later version that got a version 0 reply has its fields filled, but its first
    // four bytes stay as they were.
    if (callerVersion == 0) {
        PutHost<uint32_t>(api.p, kApiSize);
    }
    return 0;
}

int Set(WireSpan wire, ApiSpan api, uint8_t callerVersion)
{
    if (api.cap < kApiSize) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", api.cap);
    }
    // For a later version only byte 2 is written, so the head is all the room needed up to that
    // point.
    if (wire.n < 4) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", wire.n);
    }
    wire.p[2] = callerVersion;
    if (callerVersion != 0) {
        return 0;
    }
    // The list part is measured first, so a buffer too small for it is refused
    // before anything but the version byte is written.
    uint64_t values = 0;
    for (uint32_t u = 0; u < kUsers; ++u) {
        for (uint32_t l = 0; l < kLists; ++l) {
            const uint8_t* list = api.p + 8 + u * kApiEntry + kApiLists + l * kApiListStride;
            // A list of 5, 7, kNone, 9 counts two values and the 9 is not sent. The writing loop
            // below must stop by the same rule, or its offset would run past the measured total.
            for (uint32_t k = 0; k < kListSlots && GetHost<uint32_t>(list + 4 * k) != kNone; ++k) {
                ++values;
            }
        }
    }
    const uint64_t total = kFixed + 4 * values;
    if (total > wire.n) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", wire.n);
    }
    // Starting at byte 3 keeps the version byte just written. The reserved bytes and the gaps
    // between fields go out as zero.
    std::memset(wire.p + 3, 0, size_t(total) - 3);
    PutBe32(wire.p + 4, GetHost<uint32_t>(api.p + 4));
    uint64_t at = kFixed;
    for (uint32_t u = 0; u < kUsers; ++u) {
        uint8_t* w = wire.p + 8 + u * kWireEntry;
        uint8_t* a = api.p + 8 + u * kApiEntry;
        if (RunFields(kUser, w, a, CONV_API_TO_WIRE) != 0) {
            return -1;
        }
        ConvertRights(w, a, CONV_API_TO_WIRE);
        for (uint32_t l = 0; l < kLists; ++l) {
            const uint8_t* list = a + kApiLists + l * kApiListStride;
            uint32_t n = 0;
            for (; n < kListSlots; ++n) {
                uint32_t v = GetHost<uint32_t>(list + 4 * n);
                if (v == kNone) {
                    break;
                }
                PutBe32(wire.p + at, v);
                at += 4;
            }
            // The count is known only once the list has ended, and it is what lets a reader split
            // the packed values again.
            PutBe32(w + 52 + 4 * l, n);
        }
    }
    // Full lists give 7816 + 4 x 131072 = 532104 bytes, more than 16 bits can hold, so the length
    // goes into the versioned head.
    WriteVersionedHead(wire.p, total, 0);
    return 0;
}

} // namespace

int ConvertUserCfgV40(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    return direction == CONV_WIRE_TO_API ? Get(wire, api, recordVersion) : Set(wire, api, recordVersion);
}
