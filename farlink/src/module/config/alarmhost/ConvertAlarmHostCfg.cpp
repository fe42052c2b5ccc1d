// The alarm-host records of the configuration dispatch whose rule is a plain
// field list: heads, raw runs, swapped words and flag arrays.
#include "module/config/alarmhost/AlarmHostCfg.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Converts alarm-host configuration records between the big-endian device layout and the caller's
// host-order layout. Each record is a constant table: a field list of wire offset, API offset and
// length, a record built from it with both sizes, and a policy for head, clearing and error codes.
// The exported functions pair a table with its policy and hand both to ConvertRecord, mostly
// through Plain, or through GetOnly where a set is refused. Two records switch policy by
// direction, and 16384 adds its float fields by hand after the table has run.
constexpr RecordPolicy Len32(const char* name, ClearRule clear, uint8_t setError = 17)
{
    return RecordPolicy{name, HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize, clear, 6, setError, true};
}
constexpr RecordPolicy Len16(const char* name, HeadForm head, ClearRule clear)
{
    return RecordPolicy{name, head, HeadCompare::Equal, ApiSizeRule::ApiSize, clear, 6, 17, true};
}
// kZero clears the whole destination before the fields go in, so gaps read as zero; kKeep leaves
// the bytes that no field covers as they were.
constexpr ClearRule kZero = ClearRule::Whole;
constexpr ClearRule kKeep = ClearRule::Nothing;

// 16384: the signed thousandths are written by hand below.
constexpr FieldDesc k16384Fields[] = {fld::Bytes(4, 4, 36), fld::U32(64, 64), fld::Byte(72, 72)};
// The list leaves +40 to +63 and +68 to +71 open for the seven float words.
FLK_RECORD(k16384, k16384Fields, 188, 188, 4, 4);
constexpr RecordPolicy k16384Policy = Len32("ConvertAlarmHostCfg16384", kKeep);

// Three big-endian words open into 32 flag bytes each, so wire +4, +8 and +12 become API +4 to
// +99. The byte at wire +16 gives eight more from +100, which puts wire +17 at API +108.
constexpr FieldDesc k16386Fields[] = {
    fld::FlagsBE32(4, 4, 32), fld::FlagsBE32(8, 36, 32), fld::FlagsBE32(12, 68, 32),
    fld::Flags(16, 100, 8),   fld::Byte(17, 108),
};
FLK_RECORD(k16386, k16386Fields, 80, 172, 4, 4);
constexpr RecordPolicy k16386Policy = Len32("ConvertAlarmHostCfg16386", kZero);

// The 16-bit device values go to 32-bit caller values: the API side takes the
// low half of each (little-endian host), the clearing gives the zero extension.
constexpr FieldDesc k16389Fields[] = {
    fld::Bytes(4, 4, 32), fld::U16(36, 36), fld::U16(38, 40), fld::Repeat(fld::U16(40, 44), 32, 2, 4)};
// Wire steps of 2 meet API steps of 4: the third of the 32 values moves between wire +44 and API
// +52.
FLK_RECORD(k16389, k16389Fields, 172, 620, 4, 4);
constexpr RecordPolicy k16389Policy = Len32("ConvertAlarmHostCfg16389", kZero);

constexpr FieldDesc k16390Fields[] = {fld::Bytes(4, 4, 32), fld::U16(36, 36), fld::U16(38, 38), fld::U32(40, 40),
                                      fld::Bytes(44, 44, 6)};
FLK_RECORD(k16390, k16390Fields, 88, 88, 4, 4);
constexpr RecordPolicy k16390Policy = Len32("ConvertAlarmHostCfg16390", kKeep);

// One wire byte opens into eight API flag bytes, +4 to +11.
constexpr FieldDesc k16392Fields[] = {fld::Flags(4, 4, 8)};
FLK_RECORD(k16392, k16392Fields, 104, 104, 4, 4);
constexpr RecordPolicy k16392Policy = Len32("ConvertAlarmHostCfg16392", kKeep);

// Four blocks of 112 bytes follow the head: 4 + 4 * 112 = 452, where the single fields begin.
// Within a block the six bytes between the two runs, +72 to +77 in the first, are not carried and
// stay zero.
constexpr FieldDesc k16417Fields[] = {
    fld::Repeat(fld::Bytes(4, 4, 68), 4, 112, 112),
    fld::Repeat(fld::Bytes(78, 78, 6), 4, 112, 112),
    fld::U16(452, 452), fld::U16(454, 454), fld::Byte(456, 456), fld::Bytes(457, 457, 18), fld::Byte(475, 475),
};
FLK_RECORD(k16417, k16417Fields, 476, 476, 4, 4);
constexpr RecordPolicy k16417Policy = Len32("ConvertAlarmHostCfg16417", kZero);

// 16419: the word at +16 is carried only for kinds 0 and 1.
constexpr FieldDesc k16419WordFields[] = {fld::U32(0, 0)};
FLK_RECORD(k16419Word, k16419WordFields, 4, 4, 0, 0);
constexpr UnionArm k16419Arms[] = {{0, &k16419Word}, {1, &k16419Word}};
// Byte +15 is both a field of its own and the selector of the union at +16. Bytes +20 to +35 are
// not carried, and kZero leaves them zero.
constexpr FieldDesc k16419Fields[] = {
    fld::U16(4, 4), fld::U16(6, 6), fld::Bytes(8, 8, 4), fld::U16(12, 12), fld::Byte(15, 15),
    fld::Union(16, 16, 4, 4, 15, 15, k16419Arms), fld::Bytes(36, 36, 4),
};
FLK_RECORD(k16419, k16419Fields, 120, 664, 4, 4);
constexpr RecordPolicy k16419Policy = Len32("ConvertAlarmHostCfg16419", kZero);

constexpr FieldDesc k16422Fields[] = {fld::Bytes(4, 4, 16)};
FLK_RECORD(k16422, k16422Fields, 20, 20, 4, 4);
constexpr RecordPolicy k16422Policy = Len32("ConvertAlarmHostCfg16422", kZero);

constexpr FieldDesc k2009Fields[] = {fld::Bytes(4, 4, 38), fld::U16(44, 44), fld::U16(46, 46)};
FLK_RECORD(k2009, k2009Fields, 112, 112, 4, 4);
// The set error is 6 here in place of the default 17, as it is for 2011, 2015, 2018, 2021 and
// 2023.
constexpr RecordPolicy k2009Policy = Len32("ConvertAlarmHostCfg2009", kZero, 6);

constexpr FieldDesc k2011Fields[] = {fld::Bytes(4, 4, 548)};
FLK_RECORD(k2011, k2011Fields, 552, 552, 4, 4);
constexpr RecordPolicy k2011Policy = Len32("ConvertAlarmHostCfg2011", kZero, 6);

// A block has no head of its own, so its offsets count from 0. The word at +4 of the second block
// sits at record offset 4 + 20 + 4 = 28 on both sides.
constexpr FieldDesc k2015BlockFields[] = {fld::Byte(0, 0), fld::U16(4, 4), fld::Bytes(6, 6, 5), fld::U16(12, 12),
                                          fld::Bytes(14, 14, 5)};
FLK_RECORD(k2015Block, k2015BlockFields, 20, 20, 0, 0);
constexpr FieldDesc k2015Fields[] = {fld::Nested(4, 4, &k2015Block, 3, 20, 20)};
FLK_RECORD(k2015, k2015Fields, 128, 128, 4, 4);
constexpr RecordPolicy k2015Policy = Len32("ConvertAlarmHostCfg2015", kZero, 6);

constexpr FieldDesc k2018Fields[] = {fld::Byte(4, 4), fld::Bytes(8, 8, 48)};
FLK_RECORD(k2018, k2018Fields, 104, 104, 4, 4);
constexpr RecordPolicy k2018Policy = Len32("ConvertAlarmHostCfg2018", kZero, 6);

constexpr FieldDesc k2020Fields[] = {fld::U16(0, 0), fld::Bytes(2, 2, 5)};
FLK_RECORD(k2020, k2020Fields, 8, 8, 0, 0);
// There is no length head: the fields start at offset 0. The policy is spelled out because Len32
// always names a head and Len16 fixes the last flag at true.
constexpr RecordPolicy k2020Policy{"ConvertAlarmHostCfg2020", HeadForm::None, HeadCompare::Equal,
                                   ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, false};

constexpr FieldDesc k2021Fields[] = {fld::Bytes(4, 4, 528)};
FLK_RECORD(k2021, k2021Fields, 660, 660, 4, 4);
constexpr RecordPolicy k2021Policy = Len32("ConvertAlarmHostCfg2021", kZero, 6);

constexpr FieldDesc k2023Fields[] = {fld::Bytes(4, 4, 2)};
FLK_RECORD(k2023, k2023Fields, 68, 68, 4, 4);
constexpr RecordPolicy k2023Policy = Len32("ConvertAlarmHostCfg2023", kZero, 6);

// Bytes +229 to +231 lie between the runs; they and the bytes from +336 on stay zero.
constexpr FieldDesc k2030Fields[] = {fld::Bytes(4, 4, 225), fld::Bytes(232, 232, 104)};
FLK_RECORD(k2030, k2030Fields, 848, 848, 4, 4);
constexpr RecordPolicy k2030Policy = Len32("ConvertAlarmHostCfg2030", kZero);

constexpr FieldDesc k2032Fields[] = {fld::Bytes(4, 4, 3), fld::U32(8, 8), fld::U32(12, 12), fld::U32(16, 16)};
FLK_RECORD(k2032, k2032Fields, 276, 276, 4, 4);
// A get and a set name different versions of the same 16-bit head, so the two policies cannot be
// merged.
constexpr RecordPolicy k2032GetPolicy = Len16("ConvertAlarmHostCfg2032", HeadForm::Len16V1, kZero);
constexpr RecordPolicy k2032SetPolicy = Len16("ConvertAlarmHostCfg2032", HeadForm::Len16V0, kZero);

// 66 words from +4 end at +267; with kKeep the rest of the 396 bytes keeps what the destination
// held.
constexpr FieldDesc k2037Fields[] = {fld::Repeat(fld::U32(4, 4), 66, 4, 4)};
FLK_RECORD(k2037, k2037Fields, 396, 396, 4, 4);
constexpr RecordPolicy k2037Policy = Len32("ConvertAlarmHostCfg2037", kKeep);

constexpr FieldDesc k2039Fields[] = {fld::Repeat(fld::U32(4, 4), 68, 4, 4)};
FLK_RECORD(k2039, k2039Fields, 336, 336, 4, 4);
constexpr RecordPolicy k2039Policy = Len32("ConvertAlarmHostCfg2039", kKeep);

constexpr FieldDesc k2044Fields[] = {fld::Byte(4, 4)};
FLK_RECORD(k2044, k2044Fields, 20, 20, 4, 4);
constexpr RecordPolicy k2044Policy = Len32("ConvertAlarmHostCfg2044", kZero);

constexpr FieldDesc k2046Fields[] = {fld::Bytes(4, 4, 4), fld::U16(8, 8), fld::U16(10, 10)};
FLK_RECORD(k2046, k2046Fields, 44, 44, 4, 4);
constexpr RecordPolicy k2046Policy = Len32("ConvertAlarmHostCfg2046", kZero);

// 2048: a set carries byte +4 only.
constexpr FieldDesc k2048Fields[] = {fld::OneWay(fld::Bytes(4, 4, 3), DIR_GET), fld::OneWay(fld::Byte(4, 4), DIR_SET)};
FLK_RECORD(k2048, k2048Fields, 260, 260, 4, 4);
constexpr RecordPolicy k2048Policy = Len32("ConvertAlarmHostCfg2048", kZero);

constexpr FieldDesc k2051Kind1Fields[] = {fld::Repeat(fld::U32(0, 0), 9, 4, 4)};
FLK_RECORD(k2051Kind1, k2051Kind1Fields, 36, 36, 0, 0);
constexpr FieldDesc k2051Kind2Fields[] = {fld::Repeat(fld::U32(0, 0), 4, 4, 4)};
FLK_RECORD(k2051Kind2, k2051Kind2Fields, 16, 16, 0, 0);
// Byte +4 selects the arm: kind 1 carries nine words, +8 to +43, and kind 2 carries four, +8 to
// +23. Another kind matches no arm, and the union area stays cleared.
constexpr UnionArm k2051Arms[] = {{1, &k2051Kind1}, {2, &k2051Kind2}};
constexpr FieldDesc k2051Fields[] = {fld::Byte(4, 4), fld::Union(8, 8, 100, 100, 4, 4, k2051Arms)};
FLK_RECORD(k2051, k2051Fields, 140, 140, 4, 4);
constexpr RecordPolicy k2051Policy = Len32("ConvertAlarmHostCfg2051", kZero);

// 512 flags take 64 wire bytes, so wire +68 pairs with API 4 + 512 = 516. Eight more flags from
// that one byte put wire +69 at API +524.
constexpr FieldDesc k2053Fields[] = {fld::Flags(4, 4, 512), fld::Flags(68, 516, 8), fld::Bytes(69, 524, 64),
                                     fld::Bytes(133, 588, 8)};
FLK_RECORD(k2053, k2053Fields, 196, 652, 4, 4);
constexpr RecordPolicy k2053Policy = Len32("ConvertAlarmHostCfg2053", kZero);

constexpr FieldDesc k2055Fields[] = {fld::Bytes(4, 4, 32), fld::U16(36, 36), fld::U16(38, 38), fld::U16(40, 40)};
FLK_RECORD(k2055, k2055Fields, 104, 104, 4, 4);
constexpr RecordPolicy k2055Policy = Len32("ConvertAlarmHostCfg2055", kZero);

constexpr FieldDesc k2061Fields[] = {fld::Byte(4, 4)};
FLK_RECORD(k2061, k2061Fields, 36, 36, 4, 4);
// A get takes any version byte from the device, while a set writes version 1.
constexpr RecordPolicy k2061GetPolicy = Len16("ConvertAlarmHostCfg2061", HeadForm::Len16Any, kKeep);
constexpr RecordPolicy k2061SetPolicy = Len16("ConvertAlarmHostCfg2061", HeadForm::Len16V1, kKeep);

int Plain(const RecordDesc& d, const RecordPolicy& p, WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(d, p, wire, api, direction);
}

// A set ends here with -1 before ConvertRecord runs, so both buffers stay untouched and no error
// number is set at this point.
int GetOnly(const RecordDesc& d, const RecordPolicy& p, WireSpan wire, ApiSpan api, int direction)
{
    return direction == CONV_WIRE_TO_API ? ConvertRecord(d, p, wire, api, direction) : -1;
}

// The panel's values in thousandths read exactly where a float can hold them
// (1500 is 1.5), so the factor is the double 0.001.
float SignedMilliToFloat(const uint8_t* w) { return float(double(int32_t(GetBe32(w))) * 0.001); }

} // namespace

// The table runs first and moves the fields that need no scaling; the seven scaled words follow by
// hand. When it fails, the raw offsets below are not touched.
int ConvertAlarmHostCfg16384(WireSpan wire, ApiSpan api, int direction)
{
    if (ConvertRecord(k16384, k16384Policy, wire, api, direction) != 0) {
        return -1;
    }
    // Six words from +40 to +60 in steps of 4, at the same offsets on both sides. Reading them as
    // signed matters: FF FF FA 24 is -1500 and becomes -1.5.
    for (uint32_t i = 0; i < 6; ++i) {
        uint8_t* w = wire.p + 40 + 4 * i;
        uint8_t* a = api.p + 40 + 4 * i;
        direction == CONV_WIRE_TO_API ? PutHost<float>(a, SignedMilliToFloat(w))
                                      : FloatToNetLongRound(w, GetHost<float>(a));
    }
    // The seventh scaled word stands outside the loop: the unscaled word at +64 lies in between,
    // and a set uses a different float helper from the six above.
    direction == CONV_WIRE_TO_API ? PutHost<float>(api.p + 68, SignedMilliToFloat(wire.p + 68))
                                  : FloatToNetLong(wire.p + 68, GetHost<float>(api.p + 68));
    return 0;
}

int ConvertAlarmHostCfg16386(WireSpan w, ApiSpan a, int d) { return Plain(k16386, k16386Policy, w, a, d); }
int ConvertAlarmHostCfg16389(WireSpan w, ApiSpan a, int d) { return Plain(k16389, k16389Policy, w, a, d); }
int ConvertAlarmHostCfg16390(WireSpan w, ApiSpan a, int d) { return Plain(k16390, k16390Policy, w, a, d); }
int ConvertAlarmHostCfg16392(WireSpan w, ApiSpan a, int d) { return GetOnly(k16392, k16392Policy, w, a, d); }
int ConvertAlarmHostCfg16417(WireSpan w, ApiSpan a, int d) { return Plain(k16417, k16417Policy, w, a, d); }
int ConvertAlarmHostCfg16419(WireSpan w, ApiSpan a, int d) { return Plain(k16419, k16419Policy, w, a, d); }
int ConvertAlarmHostCfg16422(WireSpan w, ApiSpan a, int d) { return Plain(k16422, k16422Policy, w, a, d); }
int ConvertAlarmHostCfg2009(WireSpan w, ApiSpan a, int d) { return Plain(k2009, k2009Policy, w, a, d); }
int ConvertAlarmHostCfg2011(WireSpan w, ApiSpan a, int d) { return Plain(k2011, k2011Policy, w, a, d); }
int ConvertAlarmHostCfg2015(WireSpan w, ApiSpan a, int d) { return Plain(k2015, k2015Policy, w, a, d); }
int ConvertAlarmHostCfg2018(WireSpan w, ApiSpan a, int d) { return Plain(k2018, k2018Policy, w, a, d); }
int ConvertAlarmHostCfg2020(WireSpan w, ApiSpan a, int d) { return Plain(k2020, k2020Policy, w, a, d); }
int ConvertAlarmHostCfg2021(WireSpan w, ApiSpan a, int d) { return Plain(k2021, k2021Policy, w, a, d); }
int ConvertAlarmHostCfg2023(WireSpan w, ApiSpan a, int d) { return Plain(k2023, k2023Policy, w, a, d); }
int ConvertAlarmHostCfg2030(WireSpan w, ApiSpan a, int d) { return Plain(k2030, k2030Policy, w, a, d); }
int ConvertAlarmHostCfg2032(WireSpan w, ApiSpan a, int d)
{
    return Plain(k2032, d == CONV_WIRE_TO_API ? k2032GetPolicy : k2032SetPolicy, w, a, d);
}
int ConvertAlarmHostCfg2037(WireSpan w, ApiSpan a, int d) { return Plain(k2037, k2037Policy, w, a, d); }
int ConvertAlarmHostCfg2039(WireSpan w, ApiSpan a, int d) { return Plain(k2039, k2039Policy, w, a, d); }
int ConvertAlarmHostCfg2044(WireSpan w, ApiSpan a, int d) { return Plain(k2044, k2044Policy, w, a, d); }
int ConvertAlarmHostCfg2046(WireSpan w, ApiSpan a, int d) { return Plain(k2046, k2046Policy, w, a, d); }
int ConvertAlarmHostCfg2048(WireSpan w, ApiSpan a, int d) { return Plain(k2048, k2048Policy, w, a, d); }
int ConvertAlarmHostCfg2051(WireSpan w, ApiSpan a, int d) { return Plain(k2051, k2051Policy, w, a, d); }
int ConvertAlarmHostCfg2053(WireSpan w, ApiSpan a, int d) { return Plain(k2053, k2053Policy, w, a, d); }
int ConvertAlarmHostCfg2055(WireSpan w, ApiSpan a, int d) { return Plain(k2055, k2055Policy, w, a, d); }
int ConvertAlarmHostCfg2061(WireSpan w, ApiSpan a, int d)
{
    return Plain(k2061, d == CONV_WIRE_TO_API ? k2061GetPolicy : k2061SetPolicy, w, a, d);
}
