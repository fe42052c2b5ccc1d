// The alarm-host records with structure of their own: the large zone records,
// the flag tables, the four-entry address records, the kind record, the point
// configurations, the entry lists and the block record.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/alarmhost/AlarmHostCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Converts alarm-host records that need more than one flat field list between the device's
// big-endian layout and the caller's. Fixed parts come from constant tables run by ConvertRecord;
// code around it adds what a table does not say, such as a default for an absent flag array, words
// chosen by kind, or a head written per entry. The list converters check the count against both
// buffers before looping over entries of fixed size, and stop at the first entry that fails, with
// earlier ones already converted. Policies made by this helper clear the whole destination first.
constexpr RecordPolicy Policy(const char* name, HeadForm head, ApiSizeRule apiSize = ApiSizeRule::ApiSize,
                              uint8_t setError = 17)
{
    return RecordPolicy{name, head, HeadCompare::Equal, apiSize, ClearRule::Whole, 6, setError, true};
}

// 512 flags fill 64 wire bytes but 512 API bytes, so behind +156 the sides part: wire +220 pairs
// with API +668. The order differs as well: wire +230 goes to API +678, between the partners of
// wire +222 and +223.
constexpr FieldDesc k16387Fields[] = {
    fld::Bytes(4, 4, 32),   fld::U16(36, 36),      fld::Byte(38, 38),       fld::Byte(39, 39),
    fld::U32(40, 40),       fld::Bytes(44, 44, 112), fld::Flags(156, 156, 512), fld::Flags(220, 668, 8),
    fld::Byte(221, 676),    fld::Byte(222, 677),   fld::Byte(230, 678),     fld::Byte(223, 679),
    fld::U16(224, 680),     fld::Byte(226, 682),   fld::Byte(227, 683),     fld::U16(228, 684),
};
FLK_RECORD(k16387, k16387Fields, 280, 728, 4, 4);
constexpr RecordPolicy k16387Policy = Policy("ConvertAlarmHostCfg16387", HeadForm::Len32);

// Offsets are equal up to the flags. Their 64 wire bytes against 512 API bytes shift the rest by
// 448, so wire +104 pairs with API +552.
constexpr FieldDesc k16388Fields[] = {
    fld::Bytes(4, 4, 32),  fld::U16(36, 36),    fld::U16(38, 38),    fld::Flags(40, 40, 512),
    fld::Byte(104, 552),   fld::Byte(105, 553), fld::U16(106, 554),  fld::Byte(108, 556),
};
FLK_RECORD(k16388, k16388Fields, 164, 612, 4, 4);
constexpr RecordPolicy k16388Policy = Policy("ConvertAlarmHostCfg16388", HeadForm::Len32);

// The flag tables: four arrays, a word of 32 flags and a fifth array; the
// newer record holds a sixth array behind them.
constexpr FieldDesc k16391Fields[] = {
    fld::Repeat(fld::Flags(4, 4, 512), 4, 64, 512),
    fld::FlagsBE32(260, 2052, 32),
    fld::Flags(264, 2084, 512),
};
FLK_RECORD(k16391, k16391Fields, 340, 2652, 4, 4);
// Unlike the other flag tables, this one clears nothing: API bytes from +2596 to the end of the
// record keep what the caller had.
constexpr RecordPolicy k16391Policy{"ConvertAlarmHostCfg16391", HeadForm::Len32, HeadCompare::Equal,
                                    ApiSizeRule::ApiSize, ClearRule::Nothing, 6, 17, true};
// The older wire form goes into the newer 4132-byte API record: the fields are the same, and
// FlagTable fills the sixth array.
FLK_RECORD(k16391Ex, k16391Fields, 340, 4132, 4, 4);
constexpr RecordPolicy k16391ExPolicy = Policy("ConvertAlarmHostCfg16391Ex", HeadForm::Len32, ApiSizeRule::LeaveZero);
constexpr FieldDesc k16400Fields[] = {
    fld::Repeat(fld::Flags(4, 4, 512), 4, 64, 512),
    fld::FlagsBE32(260, 2052, 32),
    fld::Flags(264, 2084, 512),
    fld::Flags(328, 2596, 512),
};
// The sixth array follows the fifth directly: 264 + 64 = 328 on the wire and 2084 + 512 = 2596 in
// the API record.
FLK_RECORD(k16400, k16400Fields, 520, 4132, 4, 4);
constexpr RecordPolicy k16400Policy = Policy("ConvertAlarmHostCfg16400", HeadForm::Len16Any, ApiSizeRule::LeaveZero);

// One address entry of 2005/2007: wire 136, API 256.
constexpr FieldDesc kHostEntryFields[] = {
    fld::ConstWire(0, 4, 136), fld::ConstApi(0, 4, 256),
    fld::IpPair24(4, 4, true), fld::U16(28, 148),     fld::U16Raw(30, 150), fld::Bytes(32, 152, 64),
    fld::Byte(96, 216),        fld::Bytes(97, 217, 4), fld::Bytes(101, 221, 2), fld::Bytes(103, 223, 32),
    fld::Byte(135, 255),
};
// An entry opens with its own size word, 136 on the wire and 256 in the API record. Each side
// therefore gets a constant rather than the other side's value.
FLK_RECORD(kHostEntry, kHostEntryFields, 136, 256, 0, 0);

// Four entries put the next field at 4 + 4 * 136 = 548 on the wire and 4 + 4 * 256 = 1028 in the
// API record.
constexpr FieldDesc k2005Fields[] = {
    fld::Nested(4, 4, &kHostEntry, 4, 136, 256),
    fld::Bytes(548, 1028, 32), fld::Bytes(580, 1060, 24), fld::Bytes(604, 1084, 16), fld::Bytes(620, 1100, 3),
    fld::Bytes(624, 1104, 32), fld::IpPair24(656, 1136, true),
};
FLK_RECORD(k2005, k2005Fields, 744, 1344, 4, 4);
constexpr RecordPolicy k2005Policy = Policy("ConvertAlarmHostCfg2005", HeadForm::Len32);
constexpr FieldDesc k2007Fields[] = {fld::Nested(4, 4, &kHostEntry, 4, 136, 256)};
FLK_RECORD(k2007, k2007Fields, 580, 1060, 4, 4);
constexpr RecordPolicy k2007Policy = Policy("ConvertAlarmHostCfg2007", HeadForm::Len32, ApiSizeRule::ApiSize, 6);

// Eight runs of 5 bytes start 16 apart, from +8 to +120 in the block; the 11 bytes behind each run
// are not carried.
constexpr FieldDesc k2068BlockFields[] = {fld::Byte(0, 0), fld::Bytes(4, 4, 4), fld::Repeat(fld::Bytes(8, 8, 5), 8, 16, 16)};
FLK_RECORD(k2068Block, k2068BlockFields, 152, 152, 0, 0);
constexpr FieldDesc k2068Fields[] = {fld::Nested(4, 4, &k2068Block, 8, 152, 152)};
FLK_RECORD(k2068, k2068Fields, 1284, 1284, 4, 4);
constexpr RecordPolicy k2068Policy = Policy("ConvertAlarmHostCfg2068", HeadForm::Len16V0);

// The point configuration: the words behind +40 travel only for kind 1.
constexpr FieldDesc kPointKind1Fields[] = {
    fld::U32(0, 0), fld::U32(4, 4), fld::Byte(8, 8), fld::Repeat(fld::U32(12, 12), 7, 4, 4)};
FLK_RECORD(kPointKind1, kPointKind1Fields, 40, 40, 0, 0);
constexpr UnionArm kPointArms[] = {{1, &kPointKind1}};
// The selector at +104 lies behind the union it governs, which spans +40 to +79.
constexpr FieldDesc kPointFields[] = {fld::U32(4, 4), fld::Bytes(8, 8, 32), fld::Byte(104, 104),
                                      fld::Union(40, 40, 40, 40, 104, 104, kPointArms)};
FLK_RECORD(kPoint, kPointFields, 136, 136, 4, 4);
constexpr RecordPolicy kPointGetPolicy = Policy("ConvertAlarmHostPointCfg", HeadForm::Len16Any);
constexpr RecordPolicy kPointSetPolicy = Policy("ConvertAlarmHostPointCfg", HeadForm::Len16V1);

// Entry lists: the caller's entry of 828 bytes, the device's of 112 (new form,
// head handled below) or 44 (old form).
const uint32_t kEntryApi = 828;
const uint32_t kEntryWire = 112;
const uint32_t kEntryWireOld = 44;
const uint32_t kEntriesInRecord = 16;   // the 13248-byte record of all entries
constexpr FieldDesc kEntryFields[] = {
    fld::Bytes(4, 4, 2), fld::Bytes(8, 8, 20), fld::Flags(28, 28, 512), fld::FlagsBE32(92, 540, 32)};
FLK_RECORD(kEntry, kEntryFields, kEntryWire, kEntryApi, 4, 4);
// The head form is None because ConvertAlarmHostEntryList checks and writes the first four bytes
// of an entry itself.
constexpr RecordPolicy kEntryPolicy{"ConvertAlarmHostEntryList", HeadForm::None, HeadCompare::Equal,
                                    ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, false};
// The byte at wire +28 lands beside the first one, at API +5. The old entry has no flag arrays, so
// API +28 to +571 read as zero after a get.
constexpr FieldDesc kEntryOldFields[] = {fld::Byte(4, 4), fld::Byte(28, 5), fld::Bytes(8, 8, 20)};
FLK_RECORD(kEntryOld, kEntryOldFields, kEntryWireOld, kEntryApi, 4, 4);
constexpr RecordPolicy kEntryOldPolicy = Policy("ConvertAlarmHostEntryListOld", HeadForm::Len32);

// Shared by the flag records, which go from device to caller: a set returns -1 before a buffer is
// touched. The last argument asks for the default of the sixth array.
int FlagTable(const RecordDesc& d, const RecordPolicy& p, WireSpan wire, ApiSpan api, int direction, bool sixth)
{
    if (direction != CONV_WIRE_TO_API) {
        return -1;
    }
    if (ConvertRecord(d, p, wire, api, direction) != 0) {
        return -1;
    }
    if (sixth) {
        // This has to follow ConvertRecord, whose clearing would wipe it. The bytes +2596 to +3107
        // are where 16400 puts its sixth array.
        std::memset(api.p + 2596, 0xFF, 512);   // the older record does not say: everything allowed
    }
    return 0;
}

// 2050's union: by kind, runs of big-endian words {offset, count} at the same
// offsets both sides, and a run of plain bytes.
struct WordRun {
    // Counted in bytes from the start of the union, so the record offset is 8 more.
    uint16_t off;
    uint16_t words;
};
// One row per kind; a byteCount of 0 means the kind has no plain bytes.
struct KindRule {
    uint8_t kind;
    const WordRun* runs;
    size_t count;
    uint16_t byteOff;
    uint16_t byteCount;
};
// Bytes between runs are not carried: 17 words end at 68 and the next run starts at 72, so 68 to
// 71 stay zero.
constexpr WordRun k2050Kind1[] = {{0, 17},  {72, 3},  {88, 3},  {104, 4}, {124, 3}, {140, 3}, {156, 4},
                                  {176, 3}, {192, 3}, {208, 3}, {224, 5}, {248, 3}};
constexpr WordRun k2050Kind2[] = {{0, 8}, {36, 11}};
constexpr WordRun k2050Kind3[] = {{0, 5}};
constexpr WordRun k2050Kind4[] = {{0, 2}};
constexpr WordRun k2050Kind6[] = {{0, 13}, {56, 3}, {72, 3}, {88, 3}, {104, 69}};
constexpr WordRun k2050Kind7[] = {{0, 4}};
// Kind 5 reuses the two words of kind 4 and adds one byte right behind them, at 8. The run counts
// are typed by hand and have to match the arrays above.
constexpr KindRule k2050Kinds[] = {
    {1, k2050Kind1, 12, 260, 5}, {2, k2050Kind2, 2, 0, 0}, {3, k2050Kind3, 1, 0, 0},
    {4, k2050Kind4, 1, 0, 0},    {5, k2050Kind4, 1, 8, 1}, {6, k2050Kind6, 5, 0, 0},
    {7, k2050Kind7, 1, 0, 0},
};
const uint32_t k2050Union = 8;
const uint32_t k2050UnionSize = 512;

// Runs at compile time through the static_assert, so a run that leaves the union stops the build.
// The furthest reach is kind 6 with 104 + 4 * 69 = 380, within 512. A run count above its array's
// length also fails to compile; one below it goes unnoticed.
constexpr bool RunsFit()
{
    for (const KindRule& k : k2050Kinds) {
        for (size_t i = 0; i < k.count; ++i) {
            if (k.runs[i].off + 4u * k.runs[i].words > k2050UnionSize) {
                return false;
            }
        }
        if (k.byteOff + k.byteCount > k2050UnionSize) {
            return false;
        }
    }
    return true;
}
static_assert(RunsFit(), "a word of the kind record lies outside its union");

constexpr FieldDesc k2050Fields[] = {fld::Byte(4, 4)};
FLK_RECORD(k2050, k2050Fields, 552, 552, 4, 4);
constexpr RecordPolicy k2050Policy = Policy("ConvertAlarmHostCfg2050", HeadForm::Len32);

} // namespace

int ConvertAlarmHostCfg16387(WireSpan w, ApiSpan a, int d) { return ConvertRecord(k16387, k16387Policy, w, a, d); }
int ConvertAlarmHostCfg16388(WireSpan w, ApiSpan a, int d) { return ConvertRecord(k16388, k16388Policy, w, a, d); }
int ConvertAlarmHostCfg16391(WireSpan w, ApiSpan a, int d) { return FlagTable(k16391, k16391Policy, w, a, d, false); }
int ConvertAlarmHostCfg16391Ex(WireSpan w, ApiSpan a, int d)
{
    return FlagTable(k16391Ex, k16391ExPolicy, w, a, d, true);
}
int ConvertAlarmHostCfg16400(WireSpan w, ApiSpan a, int d) { return FlagTable(k16400, k16400Policy, w, a, d, false); }
int ConvertAlarmHostCfg2005(WireSpan w, ApiSpan a, int d) { return ConvertRecord(k2005, k2005Policy, w, a, d); }
int ConvertAlarmHostCfg2007(WireSpan w, ApiSpan a, int d) { return ConvertRecord(k2007, k2007Policy, w, a, d); }
int ConvertAlarmHostCfg2068(WireSpan w, ApiSpan a, int d) { return ConvertRecord(k2068, k2068Policy, w, a, d); }

int ConvertAlarmHostCfg2050(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != CONV_WIRE_TO_API) {
        return 0;
    }
    // The table pass comes first: it clears the caller's record and carries the kind byte. A kind
    // without a row then leaves the union zero, and the call still returns 0.
    if (ConvertRecord(k2050, k2050Policy, wire, api, direction) != 0) {
        return -1;
    }
    const uint8_t* w = wire.p + k2050Union;
    uint8_t* a = api.p + k2050Union;
    for (const KindRule& k : k2050Kinds) {
        if (k.kind != wire.p[4]) {
            continue;
        }
        for (size_t i = 0; i < k.count; ++i) {
            for (uint32_t j = 0; j < k.runs[i].words; ++j) {
                // For kind 2, the second word of the run at 36 has offset 40 in the union, which
                // is +48 in the record on both sides.
                const uint32_t off = k.runs[i].off + 4 * j;
                PutHost<uint32_t>(a + off, GetBe32(w + off));
            }
        }
        // For kinds without plain bytes the count is 0 and nothing is copied.
        std::memcpy(a + k.byteOff, w + k.byteOff, k.byteCount);
    }
    return 0;
}

// Converts count records of 136 bytes that lie back to back on both sides, each with its own head.
// Both buffers are measured for the whole run before the first record is written; a count of 0
// returns 0.
int ConvertAlarmHostPointCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    static const char* kName = "ConvertAlarmHostPointCfg";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    // Widened before the multiplication, as a 32-bit product would wrap from a count of 31580642
    // on and let a short buffer pass.
    const uint64_t need = uint64_t(count) * 136;
    if (wire.n < need) {
        return ConvFail(kName, direction == CONV_WIRE_TO_API ? 6 : 17, "size", wire.n);
    }
    if (api.cap < need) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", api.cap);
    }
    const RecordPolicy& p = direction == CONV_WIRE_TO_API ? kPointGetPolicy : kPointSetPolicy;
    for (uint64_t i = 0; i < count; ++i) {
        if (ConvertRecord(kPoint, p, WireSpan{wire.p + i * 136, 136}, ApiSpan{api.p + i * 136, 136}, direction) != 0) {
            return -1;
        }
    }
    return 0;
}

namespace {

// The entries a get may read: the count bounded by the caller's record in
// all-entries mode and, always, by the device bytes that are there.
int EntryCount(const char* name, uint64_t count, uint64_t start, uint64_t entry, WireSpan wire, ApiSpan api,
               uint32_t allItems, int direction)
{
    // A get in all-entries mode fills the fixed record of 16 entries; in other cases the two size
    // checks below set the limit.
    if (direction == CONV_WIRE_TO_API && allItems != 0 && count > kEntriesInRecord) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "count", count);
    }
    // The first test keeps the unsigned subtraction from wrapping. Dividing avoids a product: 228
    // bytes with start 4 and entries of 112 hold (228 - 4) / 112 = 2.
    if (wire.n < start || (wire.n - start) / entry < count) {
        return ConvFail(name, direction == CONV_WIRE_TO_API ? 6 : 17, "size", wire.n);
    }
    if (api.cap / kEntryApi < count) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    return 0;
}

} // namespace

int ConvertAlarmHostEntryList(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint32_t allItems)
{
    static const char* kName = "ConvertAlarmHostEntryList";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    // In all-entries mode a get skips the 4 bytes in front of the first entry; otherwise the
    // entries start at offset 0.
    const uint64_t start = get && allItems != 0 ? 4 : 0;
    if (EntryCount(kName, count, start, kEntryWire, wire, api, allItems, direction) != 0) {
        return -1;
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* w = wire.p + start + i * kEntryWire;
        uint8_t* a = api.p + i * kEntryApi;
        if (get) {
            if (GetBe16(w) != kEntryWire && w[2] != 1) {
                return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "size", GetBe16(w));
            }
        } else if (GetHost<uint32_t>(a) != kEntryApi) {
            return ConvFail(kName, FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(a));
        }
        if (ConvertRecord(kEntry, kEntryPolicy, WireSpan{w, kEntryWire}, ApiSpan{a, kEntryApi}, direction) != 0) {
            return -1;
        }
        // The head goes in last, because the policy clears the whole destination, its first four
        // bytes included. A set writes 00 70 01 00.
        if (get) {
            PutHost<uint32_t>(a, kEntryApi);
        } else {
            PutBe16(w, kEntryWire);
            w[2] = 1;
            w[3] = 0;
        }
    }
    return 0;
}

int ConvertAlarmHostEntryListOld(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint32_t allItems)
{
    static const char* kName = "ConvertAlarmHostEntryListOld";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    // In all-entries mode a get swaps the value: 0x05000000 becomes 5 entries. Left unswapped, it
    // would exceed the limit of 16 in EntryCount.
    uint64_t n = count;
    if (get && allItems != 0) {
        // The device's count sits in the first byte of its word; the word came
        // in read as network order.
        n = __builtin_bswap32(count);
    }
    // A get skips 4 bytes with or without allItems, which differs from the newer list; a set
    // starts at 0.
    const uint64_t start = get ? 4 : 0;
    // The checks use n, the count after the swap, since the loop below runs on it.
    if (EntryCount(kName, n, start, kEntryWireOld, wire, api, allItems, direction) != 0) {
        return -1;
    }
    for (uint64_t i = 0; i < n; ++i) {
        WireSpan w{wire.p + start + i * kEntryWireOld, kEntryWireOld};
        // Here the policy handles the 32-bit head of each entry, so the loop writes none itself.
        if (ConvertRecord(kEntryOld, kEntryOldPolicy, w, ApiSpan{api.p + i * kEntryApi, kEntryApi}, direction) != 0) {
            return -1;
        }
    }
    return 0;
}
