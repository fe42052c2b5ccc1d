// Index lists against flags and compact entries. A reduce reads a list up to its
// first -1 or its capacity; an expand pre-fills the lists with -1 and appends
// the numbers of the set flags in ascending order.
#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/config/ConfigReentry.h"
#include "module/config/device/ListCfg.h"
#include "module/config/device/UserCfg.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

bool Null(const uint8_t* a, const uint8_t* b, const char* name)
{
    if (a == nullptr || b == nullptr) {
        ConvNullBuffer(name);
        return true;
    }
    return false;
}

void Clear(uint8_t* rec, uint32_t size)
{
    std::memset(rec, 0, size);
    PutHost<uint32_t>(rec, size);
}

// k counts 4-byte words, so pair lists pass 2 * k for the number and 2 * k + 1 for its value.
int32_t Entry(const uint8_t* list, uint32_t k) { return GetHost<int32_t>(list + 4 * k); }

// Numbers base .. base + count - 1 of a flag array into a list of values.
uint32_t FlagsToList(const uint8_t* flags, uint32_t count, int32_t base, uint8_t* list, uint32_t capacity)
{
    // Writes neither a count nor a closing -1: the caller pre-fills the list and stores the
    // returned number if its record has a place for it. Flags 0 and 3 set with base 1 give 1, 4
    // and a return of 2.
    uint32_t at = 0;
    for (uint32_t i = 0; i < count && at < capacity; ++i) {
        if (flags[i] != 0) {
            PutHost<int32_t>(list + 4 * at++, base + int32_t(i));
        }
    }
    return at;
}

// A list of values (base-numbered) into a flag array, reading at most take entries.
void ListToFlags(const uint8_t* list, uint32_t take, int32_t base, uint8_t* flags, uint32_t count)
{
    // With base 1 and count 64, value 4 sets flags[3], while 0 and 65 are passed over without
    // ending the scan. A repeated value sets the same flag again.
    for (uint32_t k = 0; k < take; ++k) {
        int32_t v = Entry(list, k);
        if (v == -1) {
            break;
        }
        if (v >= base && v < base + int32_t(count)) {
            flags[v - base] = 1;
        }
    }
}

// ---- 6181: five lists against flag arrays ----
constexpr uint32_t k6181Older = 1020;
// Offsets only: countAt and listAt are in the newer record, flagsAt and valuesAt in the older one.
struct PairList {
    uint32_t countAt, listAt, flagsAt, valuesAt;
};
constexpr PairList kPairLists[] = {{18848, 18852, 428, 492}, {23464, 23468, 748, 812}, {27564, 27568, 876, 940}};

// ---- 6183 / 6185: counted number-value entries against compact entries ----
constexpr uint32_t kEntriesAt = 8;
// A newer entry takes 40 bytes, of which the first two words are used here; an older one takes 20,
// with the same pair in its first two bytes.
constexpr uint32_t kEntrySize = 40;

// olderSize must be 4 + 20 * olderEntries: 2564 for 128 entries and 1284 for 64. A nonzero
// direction reduces to the older record, zero expands.
int NumberValueOld(uint8_t* older, uint8_t* newer, int direction, uint32_t olderSize, uint32_t olderEntries,
                   const char* name)
{
    if (Null(older, newer, name)) {
        return -1;
    }
    if (direction != 0) {
        const uint32_t count = GetHost<uint32_t>(newer + 4);
        if (count > olderEntries) {
            return ConvFail(name, FLK_ERR_PARAMETER, "count", count);
        }
        Clear(older, olderSize);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* n = newer + kEntriesAt + kEntrySize * i;
            uint32_t value = GetHost<uint32_t>(n + 4);
            // A value that does not fit a byte is skipped and slot i stays zero. The expand
            // ignores slots whose number is 0, so such a gap closes on the way back.
            if (value == 0xFFFFFFFFu || value > 255) {
                continue;
            }
            uint8_t* o = older + 4 + 20 * i;
            o[0] = uint8_t(GetHost<uint32_t>(n));
            o[1] = uint8_t(value);
        }
        return 0;
    }
    Clear(newer, kCfg6183Size);
    uint32_t count = 0;
    for (uint32_t i = 0; i < olderEntries; ++i) {
        const uint8_t* o = older + 4 + 20 * i;
        if (o[0] == 0) {
            continue;
        }
        // Used slots are packed to the front: if only slots 0 and 2 are used, they become entries
        // 0 and 1, and the count is 2.
        uint8_t* n = newer + kEntriesAt + kEntrySize * count++;
        PutHost<uint32_t>(n, o[0]);
        PutHost<uint32_t>(n + 4, o[1]);
    }
    PutHost<uint32_t>(newer + 4, count);
    return 0;
}

// ---- 6177: 32 groups of a value and a list of 0-based numbers ----
constexpr uint32_t k6177Older = 3204;
// A group is a value, one more word, 4128 list entries at +8 and 64 further bytes: 8 + 16512 + 64.
// The older group is 100 bytes, a value and 96 flags.
constexpr uint32_t k6177Group = 16584;
constexpr uint32_t k6177List = 4128;

// ---- 6192: counted groups of a value and a list of numbers 1-64 ----
constexpr uint32_t k6192Older = 1224;
constexpr uint32_t k6192Groups = 16;
// 4 + 512 * 4 + 64 bytes, against 4 + 64 + 8 in the older group; sixteen of those after two head
// words make 1224.
constexpr uint32_t k6192Group = 2116;
constexpr uint32_t k6192OlderGroup = 76;

} // namespace

int ConvertCfg6181Old(uint8_t* older, uint8_t* newer, int direction)
{
    if (Null(older, newer, "ConvertCfg6181Old")) {
        return -1;
    }
    if (direction != 0) {
        Clear(older, k6181Older);
        std::memcpy(older + 4, newer + 4, 35);
        std::memcpy(older + 40, newer + 40, 4);
        std::memcpy(older + 140, newer + 16564, 224);
        // This list is 0-based and the next one 1-based, so the same number lands on different
        // flags: 5 sets flag 5 here and flag 4 there.
        ListToFlags(newer + 52, 4128, 0, older + 44, 96);
        ListToFlags(newer + 16796, 64, 1, older + 364, 64);
        for (const PairList& p : kPairLists) {
            for (uint32_t k = 0; k < 64; ++k) {
                // Pair k sits in words 2k and 2k + 1, and -1 in the number half ends the list. In
                // the first list a number of 5 sets byte 433 and puts its value at 497.
                int32_t v = Entry(newer + p.listAt, 2 * k);
                if (v == -1) {
                    break;
                }
                if (v >= 0 && v < 64) {
                    older[p.flagsAt + v] = 1;
                    older[p.valuesAt + v] = uint8_t(Entry(newer + p.listAt, 2 * k + 1));
                }
            }
        }
        return 0;
    }
    Clear(newer, kCfg6181Size);
    std::memcpy(newer + 4, older + 4, 35);
    std::memcpy(newer + 40, older + 40, 4);
    std::memcpy(newer + 16564, older + 140, 224);
    // Filling with 0xFF bytes makes each 32-bit entry -1. It has to sit between the clear and the
    // appending of numbers, which leaves the rest of the list as terminator.
    std::memset(newer + 52, 0xFF, 4128 * 4);
    std::memset(newer + 16796, 0xFF, 512 * 4);
    // The word ahead of the count receives the number of flags the older record has, 96 here and
    // 64 for the second list.
    PutHost<uint32_t>(newer + 44, 96);
    PutHost<uint32_t>(newer + 48, FlagsToList(older + 44, 96, 0, newer + 52, 4128));
    PutHost<uint32_t>(newer + 16788, 64);
    PutHost<uint32_t>(newer + 16792, FlagsToList(older + 364, 64, 1, newer + 16796, 512));
    for (const PairList& p : kPairLists) {
        std::memset(newer + p.listAt, 0xFF, 64 * 8);
        uint32_t at = 0;
        for (uint32_t n = 0; n < 64; ++n) {
            if (older[p.flagsAt + n] != 0) {
                PutHost<int32_t>(newer + p.listAt + 8 * at, int32_t(n));
                PutHost<int32_t>(newer + p.listAt + 8 * at + 4, older[p.valuesAt + n]);
                ++at;
            }
        }
        PutHost<uint32_t>(newer + p.countAt, at);
    }
    return 0;
}

int ConvertCfg6183Old(uint8_t* older, uint8_t* newer, int direction)
{
    return NumberValueOld(older, newer, direction, 2564, 128, "ConvertCfg6183Old");
}

int ConvertCfg6185Old(uint8_t* older, uint8_t* newer, int direction)
{
    return NumberValueOld(older, newer, direction, 1284, 64, "ConvertCfg6185Old");
}

int ConvertCfg6177Old(uint8_t* older, uint8_t* newer, int direction)
{
    const char* name = "ConvertCfg6177Old";
    if (Null(older, newer, name)) {
        return -1;
    }
    if (direction != 0) {
        uint32_t sz = GetHost<uint32_t>(newer);
        if (sz != kCfg6177Size) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", sz);
        }
        Clear(older, k6177Older);
        for (uint32_t g = 0; g < 32; ++g) {
            const uint8_t* n = newer + 8 + k6177Group * g;
            uint8_t* o = older + 4 + 100 * g;
            std::memcpy(o, n, 4);
            ListToFlags(n + 8, k6177List, 0, o + 4, 96);
        }
        return 0;
    }
    Clear(newer, kCfg6177Size);
    for (uint32_t g = 0; g < 32; ++g) {
        uint8_t* n = newer + 8 + k6177Group * g;
        const uint8_t* o = older + 4 + 100 * g;
        std::memcpy(n, o, 4);
        PutHost<uint32_t>(n + 4, 96);
        std::memset(n + 8, 0xFF, k6177List * 4);
        // The returned length is not stored, as the first -1 marks the end of the list.
        FlagsToList(o + 4, 96, 0, n + 8, k6177List);
    }
    return 0;
}

int ConvertCfg6192Old(uint8_t* older, uint8_t* newer, int direction)
{
    const char* name = "ConvertCfg6192Old";
    if (Null(older, newer, name)) {
        return -1;
    }
    const bool reduce = direction != 0;
    // The count stands at +8 in the newer record, behind a word that is set to 16 on an expand,
    // but at +4 in the older one. It is checked before the destination is cleared.
    const uint32_t count = GetHost<uint32_t>(reduce ? newer + 8 : older + 4);
    if (count > k6192Groups) {
        return ConvFail(name, reduce ? 17 : 6, "group count", count);
    }
    Clear(reduce ? older : newer, reduce ? k6192Older : kCfg6192Size);
    if (reduce) {
        PutHost<uint32_t>(older + 4, count);
    } else {
        PutHost<uint32_t>(newer + 4, 16);
        PutHost<uint32_t>(newer + 8, count);
    }
    // Groups from count on keep the zeros of the clear on the destination side; their lists are
    // not filled with -1.
    for (uint32_t g = 0; g < count; ++g) {
        uint8_t* n = newer + 12 + k6192Group * g;
        uint8_t* o = older + 8 + k6192OlderGroup * g;
        reduce ? std::memcpy(o, n, 4) : std::memcpy(n, o, 4);
        ConvertIndexFlags(n + 4, o + 4, 512, 64, reduce ? 1 : 0);
    }
    return 0;
}

int ConvertCfg3392Old(uint8_t* older, uint8_t* newer, int direction)
{
    const char* name = "ConvertCfg3392Old";
    constexpr uint32_t kOlder = 5508, kNewer = 5380;
    if (Null(older, newer, name)) {
        return -1;
    }
    // A nonzero direction fills the newer record here, whereas in the converters for 6181, 6177,
    // 6192 and 6190 it fills the older one.
    const bool expand = direction != 0;
    uint32_t sz = GetHost<uint32_t>(expand ? older : newer);
    if (sz != (expand ? kOlder : kNewer)) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", sz);
    }
    Clear(expand ? newer : older, expand ? kNewer : kOlder);
    auto move = [expand](uint8_t* n, uint32_t no, uint8_t* o, uint32_t oo, uint32_t len) {
        expand ? std::memcpy(n + no, o + oo, len) : std::memcpy(o + oo, n + no, len);
    };
    for (uint32_t i = 0; i < 8; ++i) {
        uint8_t* n = newer + 4 + 336 * i;
        uint8_t* o = older + 4 + 344 * i;
        move(n, 0, o, 0, 1);
        // The 128-byte and 16-byte blocks stand in opposite order: at 148 and 4 in the older item,
        // at 4 and 132 in the newer.
        move(n, 4, o, 148, 128);
        move(n, 132, o, 4, 16);
        // The two records hold this value in opposite byte orders.
        uint16_t v = GetHost<uint16_t>(expand ? o + 276 : n + 196);
        // The swap is its own inverse, so one line serves both directions: 0x1F40 becomes 0x401F
        // and back.
        PutHost<uint16_t>(expand ? n + 196 : o + 276, uint16_t(v >> 8 | v << 8));
        // Both tests read the source side. Byte 0 must be zero for the selector byte to be copied,
        // and the selector must be 2 for the last two blocks; otherwise they stay zero.
        if ((expand ? o[0] : n[0]) == 0) {
            move(n, 200, o, 280, 1);
            if ((expand ? o[280] : n[200]) == 2) {
                move(n, 204, o, 284, 32);
                move(n, 236, o, 316, 16);
            }
        }
    }
    return 0;
}

namespace {

// Wire bytes ahead of the first entry. Entries take 40 bytes on both sides, so three of them need
// 264 + 120 = 384 wire bytes.
constexpr uint32_t kEntryFixed = 264;
constexpr uint64_t kEntryCapacity = (kCfg6183Size - kEntriesAt) / kEntrySize;   // 4102

int GetEntryList(const char* name, WireSpan wire, ApiSpan api, uint8_t recordVersion)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (wire.n < kEntryFixed) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    if (api.cap < kCfg6183Size) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    const VersionedHead h = ReadVersionedHead(wire.p);
    const uint64_t n = GetBe32(wire.p + 4);
    // Every entry must fit the API record and have arrived.
    if (n > kEntryCapacity) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "count", n);
    }
    const uint64_t need = kEntryFixed + kEntrySize * n;
    if (wire.n < need) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    // Version 0 must state exactly the length its count implies; another version must state more.
    // With three entries that is 384 against at least 385.
    const bool lengthOk = h.version == 0 ? h.total == need : h.total > need;
    if (!lengthOk) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "length", h.total);
    }
    if (recordVersion == 0) {
        PutHost<uint32_t>(api.p, kCfg6183Size);
    }
    // The count is skipped only when both versions are nonzero; the entries below are written
    // either way.
    if (!(recordVersion != 0 && h.version != 0)) {
        PutHost<uint32_t>(api.p + 4, uint32_t(n));
    }
    for (uint64_t k = 0; k < n; ++k) {
        const uint8_t* w = wire.p + kEntryFixed + kEntrySize * k;
        uint8_t* a = api.p + kEntriesAt + kEntrySize * k;
        PutHost<uint32_t>(a, GetBe32(w));
        PutHost<uint32_t>(a + 4, GetBe32(w + 4));
    }
    return 0;
}

} // namespace

int ConvertCfg4264(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    if (direction != CONV_WIRE_TO_API) {
        return -1;   // no command sets this record
    }
    return GetEntryList("ConvertCfg4264", wire, api, recordVersion);
}

int ConvertCfg4265(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    if (direction != CONV_WIRE_TO_API) {
        return ConvFail("ConvertCfg4265", FLK_ERR_PARAMETER, "direction", uint64_t(direction));
    }
    return GetEntryList("ConvertCfg4265", wire, api, recordVersion);
}

int ConvertCfg4269(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    const char* name = "ConvertCfg4269";
    constexpr uint32_t kFixed = 140, kGroupHead = 40, kListCap = 512;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction != CONV_WIRE_TO_API) {
        return ConvFail(name, FLK_ERR_PARAMETER, "direction", uint64_t(direction));
    }
    if (wire.n < kFixed) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    if (api.cap < kCfg6192Size) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    const VersionedHead h = ReadVersionedHead(wire.p);
    const uint32_t groups = GetBe32(wire.p + 8);
    if (groups > k6192Groups) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "group count", groups);
    }
    // Measure every group against the bytes received before anything is written.
    uint64_t at = kFixed;
    for (uint32_t g = 0; g < groups; ++g) {
        // A group's length depends on its own entry count, so the head must be known to lie within
        // the buffer before that count is read.
        if (!SpanHolds(wire.n, at, kGroupHead)) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        const uint32_t m = GetBe32(wire.p + at + 4);
        if (m > kListCap || !SpanHolds(wire.n, at + kGroupHead, uint64_t(m) * 4)) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "entry count", m);
        }
        // Groups of 3 and 0 entries end at 140 + 52 + 40 = 232, which is what a version 0 head
        // must then state.
        at += kGroupHead + uint64_t(m) * 4;
    }
    const bool lengthOk = h.version == 0 ? h.total == at : h.total > kFixed;
    if (!lengthOk) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "length", h.total);
    }
    if (recordVersion == 0) {
        Clear(api.p, kCfg6192Size);
    }
    if (!(recordVersion != 0 && h.version != 0)) {
        PutHost<uint32_t>(api.p + 4, GetBe32(wire.p + 4));
        PutHost<uint32_t>(api.p + 8, groups);
    }
    // The same walk again, now without checks, since the first pass has measured these offsets.
    at = kFixed;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint8_t* w = wire.p + at;
        uint8_t* a = api.p + 12 + k6192Group * g;
        const uint32_t m = GetBe32(w + 4);
        PutHost<uint32_t>(a, GetBe32(w));
        // The count m has no field in the API group, so a shorter list must end in -1. A full list
        // of 512 has no terminator and is bounded by its capacity alone.
        std::memset(a + 4, 0xFF, kListCap * 4);
        for (uint32_t k = 0; k < m; ++k) {
            PutHost<uint32_t>(a + 4 + 4 * k, GetBe32(w + kGroupHead + 4 * k));
        }
        at += kGroupHead + uint64_t(m) * 4;
    }
    return 0;
}

int ConvertCfg4267(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    const char* name = "ConvertCfg4267";
    // 8 head bytes and 32 rows of 44 make 1416; the fixed part runs on to 1544, where the lists
    // begin.
    constexpr uint32_t kFixed = 1544;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (api.cap < kCfg6177Size) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    if (wire.n < kFixed) {
        return ConvFail(name, get ? 6 : 17, "size", wire.n);
    }
    if (get) {
        const VersionedHead h = ReadVersionedHead(wire.p);
        uint64_t sum = 0;
        // The rows stand together in the fixed part and the lists follow one after another in
        // group order, so the counts can be summed before a list is touched.
        for (uint32_t g = 0; g < 32; ++g) {
            const uint32_t m = GetBe32(wire.p + 8 + 44 * g + 8);
            if (m > k6177List) {
                return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "entry count", m);
            }
            sum += m;
        }
        const uint64_t need = kFixed + 4 * sum;
        if (wire.n < need) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        const bool lengthOk = h.version == 0 ? h.total == need : h.total > need;
        if (!lengthOk) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "length", h.total);
        }
        if (recordVersion == 0) {
            Clear(api.p, kCfg6177Size);
        }
        // False only when both versions are nonzero; then the head and group values stay the
        // caller's and just the lists are replaced.
        const bool fixed = !(recordVersion != 0 && h.version != 0);
        if (fixed) {
            PutHost<uint32_t>(api.p + 4, GetBe32(wire.p + 4));
        }
        uint64_t at = kFixed;
        for (uint32_t g = 0; g < 32; ++g) {
            const uint8_t* w = wire.p + 8 + 44 * g;
            uint8_t* a = api.p + 8 + k6177Group * g;
            if (fixed) {
                PutHost<uint32_t>(a, GetBe32(w));
                PutHost<uint32_t>(a + 4, GetBe32(w + 4));
            }
            const uint32_t m = GetBe32(w + 8);
            std::memset(a + 8, 0xFF, k6177List * 4);
            for (uint32_t k = 0; k < m; ++k) {
                PutHost<uint32_t>(a + 8 + 4 * k, GetBe32(wire.p + at + 4 * k));
            }
            // Lists carry no offsets: each starts where the previous one ended.
            at += 4 * uint64_t(m);
        }
        return 0;
    }
    wire.p[2] = recordVersion;
    // A nonzero version stamps byte 2 and goes no further.
    if (recordVersion != 0) {
        return 0;
    }
    // Measure the lists first: the wire buffer must hold them all.
    uint32_t counts[32];
    uint64_t sum = 0;
    for (uint32_t g = 0; g < 32; ++g) {
        const uint8_t* list = api.p + 8 + k6177Group * g + 8;
        uint32_t m = 0;
        // The capacity is tested first, so a full list without a -1 is not read past its end.
        while (m < k6177List && Entry(list, m) != -1) {
            ++m;
        }
        counts[g] = m;
        sum += m;
    }
    const uint64_t total = kFixed + 4 * sum;
    if (wire.n < total) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", wire.n);
    }
    uint64_t at = kFixed;
    for (uint32_t g = 0; g < 32; ++g) {
        uint8_t* w = wire.p + 8 + 44 * g;
        const uint8_t* a = api.p + 8 + k6177Group * g;
        PutBe32(w, GetHost<uint32_t>(a));
        PutBe32(w + 8, counts[g]);
        for (uint32_t k = 0; k < counts[g]; ++k) {
            PutBe32(wire.p + at + 4 * k, GetHost<uint32_t>(a + 8 + 4 * k));
        }
        at += 4 * uint64_t(counts[g]);
    }
    WriteVersionedHead(wire.p, total, 0);
    return 0;
}

namespace {

// 6190: 32 groups of 2084 bytes from 32 and 16 more from 66720, each with a
// 512-entry list at +4; the older record keeps one 36-byte bit row per group, of
// which the first 16 bytes (numbers 1 to 128) are used.
constexpr uint32_t k6190Older = 1840;
constexpr uint32_t k6190Size = 100148;
constexpr uint32_t k6190Groups = 48;
constexpr uint32_t k6190Numbers = 128;

// Includes the +4 for the list, so it is not the group's start. The two runs adjoin, as 32 + 32 *
// 2084 = 66720; group 32 has its list at 66724.
uint32_t List6190At(uint32_t g) { return (g < 32 ? 32 + 2084 * g : 66720 + 2084 * (g - 32)) + 4; }
// The rows adjoin likewise, 32 + 32 * 36 = 1184, and the 48th ends at 1760, where the single byte
// is kept.
uint32_t Row6190At(uint32_t g) { return g < 32 ? 32 + 36 * g : 1184 + 36 * (g - 32); }

} // namespace

int ConvertCfg6190Old(uint8_t* older, uint8_t* newer, int direction)
{
    if (Null(older, newer, "ConvertCfg6190Old")) {
        return -1;
    }
    if (direction != 0) {
        Clear(older, k6190Older);
        std::memcpy(older + 4, newer + 4, 28);
        older[1760] = newer[100068];
        for (uint32_t g = 0; g < k6190Groups; ++g) {
            const uint8_t* list = newer + List6190At(g);
            uint8_t* row = older + Row6190At(g);
            for (uint32_t k = 0; k < 512; ++k) {
                int32_t v = Entry(list, k);
                if (v == -1) {
                    break;
                }
                if (v >= 1 && v <= int32_t(k6190Numbers)) {
                    // Bits count from the lowest up: number 10 is bit 1 of byte 1. The range test
                    // keeps the index within the first 16 bytes of the row.
                    row[(v - 1) / 8] |= uint8_t(1u << ((v - 1) % 8));
                }
            }
        }
        return 0;
    }
    Clear(newer, k6190Size);
    std::memcpy(newer + 4, older + 4, 28);
    newer[100068] = older[1760];
    for (uint32_t g = 0; g < k6190Groups; ++g) {
        uint8_t* list = newer + List6190At(g);
        const uint8_t* row = older + Row6190At(g);
        std::memset(list, 0xFF, 512 * 4);
        uint32_t at = 0;
        for (uint32_t n = 1; n <= k6190Numbers; ++n) {
            // The shift binds before the mask, so this tests bit (n - 1) % 8 of its byte. Numbers
            // come out ascending, whatever order a list had before it was reduced.
            if (row[(n - 1) / 8] >> ((n - 1) % 8) & 1) {
                PutHost<int32_t>(list + 4 * at++, int32_t(n));
            }
        }
    }
    return 0;
}

int ConvertCfg6189Old(uint8_t* newer, const uint8_t* result, int direction)
{
    constexpr uint32_t kSize = 490264;
    if (Null(newer, result, "ConvertCfg6189Old")) {
        return -1;
    }
    if (direction != 0) {
        return 0;   // the query has no set side
    }
    // Cleared so that nothing of the caller's buffer is left beside what the query says.
    Clear(newer, kSize);
    // The result has no size word, so these blocks shift by 4: 0 to 4, 4 to 8 and 400 to 404.
    std::memcpy(newer + 4, result, 4);
    std::memcpy(newer + 8, result + 4, 396);
    std::memcpy(newer + 404, result + 400, 64 * 892);
    std::memset(newer + 457108, 0xFF, 4128 * 4);
    // 160 flags at 57488 and 96 at 57648 become two lists of numbers from 1. Each list takes 16512
    // bytes, so the first ends at 473620, where the second begins.
    FlagsToList(result + 57488, 160, 1, newer + 457108, 4128);
    std::memset(newer + 473620, 0xFF, 4128 * 4);
    FlagsToList(result + 57648, 96, 1, newer + 473620, 4128);
    std::memcpy(newer + 490132, result + 57744, 4);
    std::memcpy(newer + 490136, result + 57488, 2);
    return 0;
}

int ConvertCfg1018Old(uint8_t* newer, const uint8_t* source)
{
    if (Null(newer, source, "ConvertCfg1018Old")) {
        return -1;
    }
    Clear(newer, 1604);
    // The 32 entries widen from four bytes to twelve: the first two bytes become 16-bit values,
    // the next two stay bytes. They end at 388; the rest of the 1604 bytes stays zero.
    for (uint32_t k = 0; k < 32; ++k) {
        const uint8_t* s = source + 4 * k;
        uint8_t* n = newer + 4 + 12 * k;
        PutHost<uint16_t>(n, s[0]);
        PutHost<uint16_t>(n + 2, s[1]);
        n[4] = s[2];
        n[5] = s[3];
    }
    return 0;
}

// ---- 4263: the newer form of 6181 ----

namespace {

struct List4263 {
    // capacity counts entries rather than words: a list takes 4 * capacity * per bytes, which is
    // 4096 for 512 pairs.
    uint32_t wireCount, apiCount, apiList, capacity, per;   // per: values an entry holds
};
constexpr List4263 kLists4263[] = {
    {272, 48, 52, 4128, 1}, {280, 16792, 16796, 512, 1}, {288, 18848, 18852, 512, 2},
    {296, 23464, 23468, 512, 2}, {300, 27564, 27568, 512, 2},
};
constexpr uint32_t k4263Fixed = 560;
// Plain fields: wire offset, API offset, bytes (or 0 for a word swapped).
struct Plain4263 {
    uint32_t wire, api, len;
};
// The three words with length 0 stand directly before the counts of the first three lists, on both
// sides.
constexpr Plain4263 kPlain4263[] = {{4, 4, 32}, {36, 36, 3}, {40, 16564, 224}, {268, 44, 0}, {276, 16788, 0},
                                    {284, 18844, 0}};

int Get4263(WireSpan wire, ApiSpan api, uint8_t rv)
{
    const char* name = "ConvertCfg4263";
    if (wire.n < k4263Fixed) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    if (api.cap < kCfg6181Size) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    const VersionedHead h = ReadVersionedHead(wire.p);
    uint32_t counts[5];
    uint64_t carried = k4263Fixed;
    for (uint32_t i = 0; i < 5; ++i) {
        counts[i] = GetBe32(wire.p + kLists4263[i].wireCount);
        if (counts[i] > kLists4263[i].capacity) {
            return ConvFail(name, FLK_ERR_PARAMETER, "count", counts[i]);
        }
        carried += uint64_t(4) * counts[i] * kLists4263[i].per;
    }
    // The pairs of the word at 292 are counted in the length but not carried.
    const uint64_t need = carried + uint64_t(8) * GetBe32(wire.p + 292);
    // With no entries and 2 in the word at 292, version 0 must state 560 + 16 = 576, though 560
    // received bytes are enough for the check below.
    if (h.version == 0 ? h.total != need : h.total <= k4263Fixed) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "length", h.total);
    }
    if (wire.n < carried) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    if (rv == 0) {
        Clear(api.p, kCfg6181Size);
    }
    if (!(rv != 0 && h.version != 0)) {
        for (const Plain4263& f : kPlain4263) {
            f.len != 0 ? void(std::memcpy(api.p + f.api, wire.p + f.wire, f.len))
                       : PutHost<uint32_t>(api.p + f.api, GetBe32(wire.p + f.wire));
        }
        for (uint32_t i = 0; i < 5; ++i) {
            PutHost<uint32_t>(api.p + kLists4263[i].apiCount, counts[i]);
        }
    }
    // The lists are the caller's also when the fixed part is not.
    uint64_t at = k4263Fixed;
    for (uint32_t i = 0; i < 5; ++i) {
        const List4263& l = kLists4263[i];
        uint8_t* list = api.p + l.apiList;
        // The fill covers the whole capacity and comes first, so that a list shorter than the one
        // already there leaves none of its old entries.
        std::memset(list, 0xFF, size_t(4) * l.capacity * l.per);
        for (uint32_t k = 0; k < counts[i] * l.per; ++k) {
            PutHost<uint32_t>(list + 4 * k, GetBe32(wire.p + at + 4 * k));
        }
        at += uint64_t(4) * counts[i] * l.per;
    }
    return 0;
}

int Set4263(WireSpan wire, ApiSpan api, uint8_t rv)
{
    const char* name = "ConvertCfg4263";
    // Four wire bytes suffice at this point because a nonzero version only writes byte 2; the full
    // length is checked once the lists are measured.
    if (wire.n < 4 || api.cap < kCfg6181Size) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", wire.n);
    }
    if (rv != 0) {
        wire.p[2] = rv;   // the caller's own version says the rest
        return 0;
    }
    uint32_t counts[5];
    uint64_t total = k4263Fixed;
    for (uint32_t i = 0; i < 5; ++i) {
        const List4263& l = kLists4263[i];
        uint32_t k = 0;
        // The stride covers a whole entry, so for pairs only the first value is compared; -1 in
        // the second does not end the list.
        while (k < l.capacity && GetHost<int32_t>(api.p + l.apiList + 4 * l.per * k) != -1) {
            ++k;
        }
        counts[i] = k;
        total += uint64_t(4) * k * l.per;
    }
    if (wire.n < total) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", wire.n);
    }
    // Clearing also leaves the word at 292 zero, so the total matches what Get4263 computes from
    // the counts.
    std::memset(wire.p, 0, size_t(total));
    for (const Plain4263& f : kPlain4263) {
        f.len != 0 ? void(std::memcpy(wire.p + f.wire, api.p + f.api, f.len))
                   : PutBe32(wire.p + f.wire, GetHost<uint32_t>(api.p + f.api));
    }
    uint64_t at = k4263Fixed;
    for (uint32_t i = 0; i < 5; ++i) {
        const List4263& l = kLists4263[i];
        PutBe32(wire.p + l.wireCount, counts[i]);
        for (uint32_t k = 0; k < counts[i] * l.per; ++k) {
            PutBe32(wire.p + at + 4 * k, GetHost<uint32_t>(api.p + l.apiList + 4 * k));
        }
        at += uint64_t(4) * counts[i] * l.per;
    }
    WriteVersionedHead(wire.p, total, 0);
    return 0;
}

} // namespace

int ConvertCfg4263(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertCfg4263");
    }
    return direction == CONV_WIRE_TO_API ? Get4263(wire, api, recordVersion) : Set4263(wire, api, recordVersion);
}

// ---- 16401: preset entries of a channel ----

int ConvertCfg16401(int32_t userId, int32_t channel, WireSpan wire, ApiSpan api)
{
    const char* name = "ConvertCfg16401";
    constexpr uint32_t kItem = 104, kMaxItems = 300, kWhole = 26624;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (wire.n < 4) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    const uint64_t n = GetBe32(wire.p);
    if (GetUserCtrl()->CheckUserIndex(userId) != 0) {
        return -1;   // the summary byte is read only for a user in the table
    }
    // Bit 0x10 decides the form. Without it the wire items are not used: the whole record is
    // fetched by a second call for the same channel.
    if ((GetUserCtrl()->GetSummaryByte72ByIndex(userId) & 0x10) == 0) {
        // Devices without the per-item form: the whole record of 3383.
        if (n >= 256) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "count", n);
        }
        if (api.cap < kWhole) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", api.cap);
        }
        const ConfigReentry& r = GetConfigReentry();
        // Fetched into a temporary, so a failed call leaves the caller's record unchanged.
        std::vector<uint8_t> whole(kWhole, 0);
        uint32_t returned = 0;
        if (r.GetDVRConfig == nullptr) {
            return ConvFail(name, FLK_ERR_NOT_SUPPORT, "export", 0);
        }
        if (!r.GetDVRConfig(userId, 3383, channel, whole.data(), kWhole, &returned)) {
            return -1;
        }
        std::memcpy(api.p, whole.data(), kWhole);
        return 0;
    }
    // The wire needs 4 + 104 * n bytes and the API 104 * n, as it has no count word; 300 items
    // come to 31200 API bytes.
    if (n > kMaxItems || !SpanHolds(wire.n, 4, n * kItem) || n * kItem > api.cap) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "count", n);
    }
    // The items are examined before the first is written, so a bad one leaves the API record
    // unchanged.
    for (uint64_t k = 0; k < n; ++k) {
        const uint8_t* w = wire.p + 4 + kItem * k;
        // A length other than 104 is accepted if byte 2 is nonzero, but items are still stepped by
        // 104.
        if (GetBe16(w) != kItem && w[2] == 0) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "item length", GetBe16(w));
        }
    }
    for (uint64_t k = 0; k < n; ++k) {
        const uint8_t* w = wire.p + 4 + kItem * k;
        uint8_t* a = api.p + kItem * k;
        std::memset(a, 0, kItem);
        PutHost<uint32_t>(a, kItem);
        PutHost<uint16_t>(a + 4, GetBe16(w + 4));
        std::memcpy(a + 8, w + 8, 32);
    }
    return 0;
}
