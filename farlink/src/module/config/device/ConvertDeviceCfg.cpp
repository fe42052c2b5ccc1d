// The classic device parameter records of configuration ids 4096 to 4215 (the
// picture records have a file of their own). IPv4 words travel as host-order
// integers; records with a size word have it at 0.
#include <cstring>

#include "module/config/device/DeviceCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Describes each record as a constexpr table of fields with wire and API offsets, which
// ConvertRecord applies in the direction asked for. Two macros generate the plain converters: one
// with the Len32 policy for records that start with a size word, one with the NoHead policy built
// here for those that have none. Converters that choose a table by device version, or must touch
// up the result after ConvertRecord, are written out at the end. A field missing from a table is
// not moved, so each table has to name all that should travel.
constexpr RecordPolicy NoHead(const char* name)
{
    return RecordPolicy{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17, false};
}

// 4096: the words at 0, 36, 40 and 92-112 swapped, every other byte as it is.
constexpr FieldDesc kCfg4096Fields[] = {
    fld::Bytes(4, 4, 32),  fld::U32(36, 36), fld::U32(40, 40),
    fld::Bytes(44, 44, 48), fld::Repeat(fld::U32(92, 92), 6, 4, 4), fld::Bytes(116, 116, 16),
};
FLK_RECORD(kCfg4096, kCfg4096Fields, 132, 132, 4, 4);

// An address takes 4 wire bytes but a 16-byte API slot, so the second one moves from wire 4 to API
// 16 and all behind it shifts further.
constexpr FieldDesc kNetIf4097Fields[] = {
    fld::Ipv4Host(0, 0), fld::Ipv4Host(4, 16), fld::U32(8, 32), fld::U16(12, 36), fld::Bytes(16, 38, 6),
};
FLK_RECORD(kNetIf4097, kNetIf4097Fields, 24, 44, 0, 0);

// The two interfaces end at wire 4 + 2 * 24 = 52 and API 4 + 2 * 44 = 92. Field order is not kept:
// the u16 at wire 58 lands at API 372, behind the last address. Wire bytes 256 to 259 have no
// field.
constexpr FieldDesc kCfg4097Fields[] = {
    fld::Nested(4, 4, &kNetIf4097, 2, 24, 44),
    fld::Ipv4Host(52, 92),
    fld::U16(56, 108),
    fld::U16(58, 372),
    fld::Repeat(fld::Ipv4Host(60, 110), 4, 4, 16),
    fld::Bytes(76, 174, 128),
    fld::U32(204, 304),
    fld::Bytes(208, 308, 32),
    fld::Bytes(240, 340, 16),   // four words, no byte-order change
    fld::Ipv4Host(260, 356),
};
FLK_RECORD(kCfg4097, kCfg4097Fields, 264, 376, 4, 4);

// The two 12-byte halves differ in the last argument of StreamFlag, so they cannot be folded into
// one Repeat.
constexpr FieldDesc kCfg4099Fields[] = {
    fld::StreamFlag(4, 4, true), fld::Bytes(5, 5, 3),    fld::U32(8, 8),   fld::U32(12, 12),
    fld::StreamFlag(16, 16, false), fld::Bytes(17, 17, 3), fld::U32(20, 20), fld::U32(24, 24),
};
FLK_RECORD(kCfg4099, kCfg4099Fields, 28, 28, 4, 4);

// Seven groups of 4 bytes run from 8 to 36, then 28 groups of 8 bytes from 36 to 260, where the
// two closing words follow.
constexpr FieldDesc kCfg4100Fields[] = {
    fld::U32(4, 4),
    fld::Repeat(fld::U16(8, 8), 7, 4, 4),
    fld::Repeat(fld::Schedule96(10, 10), 7, 4, 4),
    fld::Repeat(fld::Bytes(36, 36, 4), 28, 8, 8),
    fld::Repeat(fld::Schedule96(40, 40), 28, 8, 8),
    fld::Repeat(fld::Byte(41, 41), 28, 8, 8),
    fld::U32(260, 260),
    fld::U32(264, 264),
};
FLK_RECORD(kCfg4100, kCfg4100Fields, 268, 268, 4, 4);

#define CFG4101_TAIL                                                                                      \
    fld::Bytes(32, 144, 16), fld::Bytes(48, 272, 16)   // eight words passed as they are
// The 16 wire bytes at 16 hold 128 flags and open into 128 API bytes, which end at 144 where the
// tail begins.
constexpr FieldDesc kCfg4101BitsFields[] = {
    fld::U32(4, 4), fld::Bytes(8, 8, 4), fld::U16(12, 12), fld::U16(14, 14), fld::Flags(16, 16, 128), CFG4101_TAIL,
};
FLK_RECORD(kCfg4101Bits, kCfg4101BitsFields, 64, 400, 4, 4);
// Same sizes as the bit form, but the 16 bytes are copied unexpanded, so API bytes 32 to 143 have
// no field.
constexpr FieldDesc kCfg4101PlainFields[] = {
    fld::U32(4, 4), fld::Bytes(8, 8, 4), fld::U16(12, 12), fld::U16(14, 14), fld::Bytes(16, 16, 16), CFG4101_TAIL,
};
#undef CFG4101_TAIL
FLK_RECORD(kCfg4101Plain, kCfg4101PlainFields, 64, 400, 4, 4);
constexpr uint32_t kVer4101Bits = 0x0104155E;

// Each of the three addresses widens the API side by 12 bytes, so from wire 28 on the API offset
// is 36 higher, and 116 becomes 152.
constexpr FieldDesc kCfg4102Fields[] = {
    fld::U32(4, 4),        fld::Bytes(8, 8, 4),   fld::U32(12, 12),       fld::Ipv4Host(16, 16),
    fld::Ipv4Host(20, 32), fld::Ipv4Host(24, 48), fld::Bytes(28, 64, 32), fld::Bytes(60, 96, 16),
    fld::Bytes(76, 112, 4), fld::U32(80, 116),    fld::Bytes(84, 120, 32),
};
FLK_RECORD(kCfg4102, kCfg4102Fields, 116, 152, 4, 4);

// An entry is four u16 and 44 plain bytes. The count fixes the record size: 4 + 4 * 52 = 212 for
// 4117, 4 + 8 * 52 = 420 for 4153.
#define ENTRIES52(n)                                                                                   \
    fld::Repeat(fld::U16(4, 4), n, 52, 52), fld::Repeat(fld::U16(6, 6), n, 52, 52),                     \
        fld::Repeat(fld::U16(8, 8), n, 52, 52), fld::Repeat(fld::U16(10, 10), n, 52, 52),               \
        fld::Repeat(fld::Bytes(12, 12, 44), n, 52, 52)
constexpr FieldDesc kCfg4117Fields[] = {ENTRIES52(4)};
FLK_RECORD(kCfg4117, kCfg4117Fields, 212, 212, 4, 4);
constexpr FieldDesc kCfg4153Fields[] = {ENTRIES52(8)};
FLK_RECORD(kCfg4153, kCfg4153Fields, 420, 420, 4, 4);
#undef ENTRIES52

constexpr FieldDesc kCfg4122Fields[] = {
    fld::U32(4, 4), fld::U32(8, 8), fld::Repeat(fld::U32(12, 12), 4, 4, 4), fld::Bytes(28, 28, 64),
};
FLK_RECORD(kCfg4122, kCfg4122Fields, 92, 92, 4, 4);
// The layout of 4122 with 16 words and 256 bytes in place of 4 and 64; bytes 332 to 355 belong to
// no field.
constexpr FieldDesc kCfg4192Fields[] = {
    fld::U32(4, 4), fld::U32(8, 8), fld::Repeat(fld::U32(12, 12), 16, 4, 4), fld::Bytes(76, 76, 256),
};
FLK_RECORD(kCfg4192, kCfg4192Fields, 356, 356, 4, 4);

// 4131: no size word; the two ports at wire 72 and 78 swapped.
constexpr FieldDesc kCfg4131Fields[] = {
    fld::Ipv4Host(4, 4), fld::Bytes(8, 20, 64), fld::U16(72, 84), fld::Bytes(74, 86, 4), fld::U16(78, 90),
    fld::Bytes(80, 92, 8), fld::Bytes(88, 100, 128), fld::Bytes(216, 228, 464),
};
FLK_RECORD(kCfg4131, kCfg4131Fields, 680, 692, 0, 0);

// Byte 69 and bytes 72 to 79 have no field. The u16 at 70 is the one ConvertCfg4132 adjusts
// afterwards.
constexpr FieldDesc kCfg4132Fields[] = {fld::Bytes(0, 0, 64), fld::U16(64, 64), fld::Bytes(66, 66, 3), fld::U16(70, 70)};
FLK_RECORD(kCfg4132, kCfg4132Fields, 80, 80, 0, 0);

constexpr FieldDesc kCfg4133Fields[] = {fld::Bytes(0, 0, 112), fld::Byte(112, 112)};
FLK_RECORD(kCfg4133, kCfg4133Fields, 128, 128, 0, 0);

constexpr FieldDesc kCfg4134Fields[] = {fld::Bytes(0, 0, 448)};
FLK_RECORD(kCfg4134, kCfg4134Fields, 464, 464, 0, 0);

// Strides differ because of the address slot: entry 1 starts at wire 136 and API 148.
constexpr FieldDesc kCfg4136Fields[] = {
    fld::Repeat(fld::Ipv4Host(4, 4), 8, 132, 144),
    fld::Repeat(fld::Bytes(8, 20, 128), 8, 132, 144),
};
FLK_RECORD(kCfg4136, kCfg4136Fields, 1060, 1156, 4, 4);

constexpr FieldDesc kCfg4138Fields[] = {fld::Ipv4Host(4, 4), fld::Ipv4Host(8, 20), fld::Bytes(12, 36, 32)};
FLK_RECORD(kCfg4138, kCfg4138Fields, 44, 68, 4, 4);

constexpr FieldDesc kCfg4140Fields[] = {fld::Bytes(0, 0, 2), fld::U16(2, 2), fld::Bytes(4, 4, 192)};
FLK_RECORD(kCfg4140, kCfg4140Fields, 196, 196, 0, 0);

constexpr FieldDesc kCfg4162Fields[] = {fld::Bytes(4, 4, 340)};
FLK_RECORD(kCfg4162, kCfg4162Fields, 344, 344, 4, 4);

// The wire pads its blocks and the API does not: the 48-byte blocks step by 64 against 48, and the
// three 80-byte groups by 96 against 80. The 16 padding bytes after each are not carried.
constexpr FieldDesc kCfg4180Fields[] = {
    fld::Bytes(4, 4, 96),
    fld::Bytes(100, 100, 48),
    fld::Bytes(164, 148, 48),
    fld::Bytes(228, 196, 48),
    fld::Repeat(fld::Bytes(292, 244, 32), 3, 96, 80),
    fld::Repeat(fld::Bytes(324, 276, 48), 3, 96, 80),
    fld::Bytes(580, 484, 4),
    fld::U16(584, 488),
    fld::Byte(586, 490),
};
FLK_RECORD(kCfg4180, kCfg4180Fields, 660, 564, 4, 4);

constexpr FieldDesc kCfg4184Fields[] = {fld::Bytes(4, 4, 64), fld::Repeat(fld::U16(68, 68), 32, 2, 2), fld::Byte(132, 132)};
FLK_RECORD(kCfg4184, kCfg4184Fields, 196, 148, 4, 4);

// One item of 4198; the fields behind byte 158 depend on the kind bytes and are
// moved by hand.
constexpr FieldDesc kItem4198Fields[] = {
    fld::Bytes(0, 0, 4), fld::IpPair24(4, 4, true), fld::Bytes(28, 148, 128), fld::U16(156, 276), fld::Byte(158, 278),
};
FLK_RECORD(kItem4198, kItem4198Fields, 224, 344, 0, 0);
constexpr FieldDesc kCfg4198Fields[] = {fld::Nested(4, 4, &kItem4198, 16, 224, 344)};
FLK_RECORD(kCfg4198, kCfg4198Fields, 3588, 5508, 4, 4);

// Each run of 32 wire bytes becomes 256 API bytes, one per flag, so the runs start at wire 16, 48,
// 80 and API 16, 272, 528.
constexpr FieldDesc kCfg4200Fields[] = {
    fld::U32(4, 4), fld::Bytes(8, 8, 4), fld::U16(12, 12), fld::U16(14, 14),
    fld::Flags(16, 16, 256), fld::Flags(48, 272, 256), fld::Flags(80, 528, 256),
};
FLK_RECORD(kCfg4200, kCfg4200Fields, 112, 784, 4, 4);

// Only the u16 at offset 176 of an entry needs its byte order changed, which is why the entry is
// split in three. Ten entries end at 1884; the last 16 bytes have no field.
constexpr FieldDesc kCfg4208Fields[] = {
    fld::Bytes(0, 0, 2),
    fld::Repeat(fld::Bytes(4, 4, 176), 10, 188, 188),
    fld::Repeat(fld::U16(180, 180), 10, 188, 188),
    fld::Repeat(fld::Bytes(182, 182, 10), 10, 188, 188),
};
FLK_RECORD(kCfg4208, kCfg4208Fields, 1900, 1900, 0, 0);

constexpr FieldDesc kCfg4215Fields[] = {fld::Byte(0, 0)};
FLK_RECORD(kCfg4215, kCfg4215Fields, 8, 8, 0, 0);
constexpr FieldDesc kCfg12325Fields[] = {fld::Bytes(0, 0, 3)};
FLK_RECORD(kCfg12325, kCfg12325Fields, 8, 8, 0, 0);
constexpr FieldDesc kCfg12330Fields[] = {fld::Bytes(4, 4, 2)};
FLK_RECORD(kCfg12330, kCfg12330Fields, 12, 12, 4, 4);

// A port of 0 from the device reads as 123; nothing maps it back.
void PortZeroReadsAs123(uint8_t* api, uint32_t off)
{
    // Runs on the converted record, so the port is already in host order.
    if (GetHost<uint16_t>(api + off) == 0) {
        PutHost<uint16_t>(api + off, 123);
    }
}

} // namespace

// The id is pasted into the function, table and policy names, so a table must be called kCfg
// followed by its id before it can be listed below.
#define LEN32_CONVERTER(id)                                                    \
    int ConvertCfg##id(WireSpan wire, ApiSpan api, int direction)              \
    {                                                                          \
        static constexpr RecordPolicy kPolicy = Len32Policy("ConvertCfg" #id); \
        return ConvertRecord(kCfg##id, kPolicy, wire, api, direction);         \
    }
#define PLAIN_CONVERTER(id)                                                \
    int ConvertCfg##id(WireSpan wire, ApiSpan api, int direction)          \
    {                                                                      \
        static constexpr RecordPolicy kPolicy = NoHead("ConvertCfg" #id);  \
        return ConvertRecord(kCfg##id, kPolicy, wire, api, direction);     \
    }

// 4101, 4131, 4132 and 4198 are absent because each needs more than one table and policy; their
// converters follow by hand.
LEN32_CONVERTER(4096)
LEN32_CONVERTER(4097)
LEN32_CONVERTER(4099)
LEN32_CONVERTER(4100)
LEN32_CONVERTER(4102)
LEN32_CONVERTER(4117)
LEN32_CONVERTER(4153)
LEN32_CONVERTER(4122)
LEN32_CONVERTER(4192)
LEN32_CONVERTER(4136)
LEN32_CONVERTER(4138)
LEN32_CONVERTER(4162)
LEN32_CONVERTER(4180)
LEN32_CONVERTER(4184)
LEN32_CONVERTER(4200)
LEN32_CONVERTER(12330)
PLAIN_CONVERTER(4133)
PLAIN_CONVERTER(4134)
PLAIN_CONVERTER(4140)
PLAIN_CONVERTER(4208)
PLAIN_CONVERTER(4215)
PLAIN_CONVERTER(12325)

#undef LEN32_CONVERTER
#undef PLAIN_CONVERTER

int ConvertCfg4101(WireSpan wire, ApiSpan api, int direction, uint32_t version)
{
    static constexpr RecordPolicy kPolicy = Len32Policy("ConvertCfg4101");
    // The threshold itself already selects the bit form, unlike in ConvertCfg4098, where the
    // version must be above it.
    return ConvertRecord(version >= kVer4101Bits ? kCfg4101Bits : kCfg4101Plain, kPolicy, wire, api, direction);
}

int ConvertCfg4131(WireSpan wire, ApiSpan api, int direction)
{
    static constexpr RecordPolicy kPolicy = NoHead("ConvertCfg4131");
    if (ConvertRecord(kCfg4131, kPolicy, wire, api, direction) != 0) {
        return -1;
    }
    // Only a get adjusts the port, and only the one at API 90; the port at API 84 keeps a 0. A set
    // sends what the caller's record holds, so a 123 read earlier goes out as 123.
    if (direction == CONV_WIRE_TO_API) {
        PortZeroReadsAs123(api.p, 90);
    }
    return 0;
}

int ConvertCfg4132(WireSpan wire, ApiSpan api, int direction)
{
    static constexpr RecordPolicy kPolicy = NoHead("ConvertCfg4132");
    if (ConvertRecord(kCfg4132, kPolicy, wire, api, direction) != 0) {
        return -1;
    }
    if (direction == CONV_WIRE_TO_API) {
        PortZeroReadsAs123(api.p, 70);
    }
    return 0;
}

// The table moves the fixed part of all 16 items first; when ConvertRecord refuses the record, the
// loop below never runs.
int ConvertCfg4198(WireSpan wire, ApiSpan api, int direction)
{
    static constexpr RecordPolicy kPolicy = Len32Policy("ConvertCfg4198");
    if (ConvertRecord(kCfg4198, kPolicy, wire, api, direction) != 0) {
        return -1;
    }
    // Items of kind 0 carry byte 160, and when that is 2 a text and four words.
    const bool get = direction == CONV_WIRE_TO_API;
    for (uint32_t i = 0; i < 16; ++i) {
        // Item 2, for example, starts at wire 4 + 448 = 452 and API 4 + 688 = 692.
        uint8_t* w = wire.p + 4 + 224 * i;
        uint8_t* a = api.p + 4 + 344 * i;
        // The kind, like the byte after it, is read from the side being converted from. For a kind
        // other than 0 nothing behind wire byte 158 is moved.
        uint8_t kind = get ? w[0] : a[0];
        if (kind != 0) {
            continue;
        }
        uint8_t sub = get ? w[160] : a[280];
        get ? (a[280] = w[160]) : (w[160] = a[280]);
        if (sub == 2) {
            // One 48-byte copy takes the text and the words together, so the words keep their byte
            // order.
            get ? std::memcpy(a + 284, w + 164, 48) : std::memcpy(w + 164, a + 284, 48);
        }
    }
    return 0;
}
