// The further device parameter records of the first family. Every record but
// 4214 and 4202 has the 32-bit length head; both sides are cleared before the
// fields are written.
#include "module/config/device/DeviceParamCfg.h"

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// In each fld entry the wire offset comes first and the API offset second. Flags packs one bit per
// flag on the wire and one byte per flag in the API record, so the 16 flags at 160 take 2 wire
// bytes but fill API 160-175. Wire 162-175 belongs to no field and stays zero on a set.
constexpr FieldDesc kCfg4103Fields[] = {
    fld::Bytes(4, 4, 32),      fld::Bytes(36, 36, 3),     fld::U32(40, 40), fld::FlagsBE32(44, 44, 4),
    fld::Bytes(48, 48, 112),   // 28 words, unswapped
    fld::Flags(160, 160, 16),  fld::Bytes(176, 176, 96),
};
FLK_RECORD(kCfg4103, kCfg4103Fields, 272, 272, 4, 4);

constexpr FieldDesc kCfg4104Fields[] = {fld::Bytes(4, 4, 32), fld::U32(36, 36), fld::Bytes(40, 40, 112)};
FLK_RECORD(kCfg4104, kCfg4104Fields, 152, 152, 4, 4);

constexpr FieldDesc kCfg4106Fields[] = {fld::Bytes(4, 4, 2), fld::U16(6, 6), fld::Bytes(8, 8, 16)};
FLK_RECORD(kCfg4106, kCfg4106Fields, 24, 24, 4, 4);

// The 10-byte entry of 4107 and 4189.
constexpr FieldDesc kEntry10Fields[] = {
    fld::Bytes(0, 0, 2), fld::U16(2, 2), fld::U16(4, 4), fld::U16(6, 6), fld::Bytes(8, 8, 2),
};
// An entry has no head of its own: its first field sits at offset 0, and the Nested line of the
// enclosing record places it.
FLK_RECORD(kEntry10, kEntry10Fields, 10, 10, 0, 0);

constexpr FieldDesc kCfg4107Fields[] = {
    fld::Nested(4, 4, &kEntry10, 2, 10, 10), fld::U16(24, 24), fld::U16(26, 26), fld::U32(28, 28),
    fld::U16(32, 32),                        fld::U16(34, 34),
};
FLK_RECORD(kCfg4107, kCfg4107Fields, 36, 36, 4, 4);

// Each of the 16 entries stays at its own place; the four words at wire 76-91
// are entries 9 and 10 themselves, not a second copy for API 44-59.
constexpr FieldDesc kCfg4109Fields[] = {
    fld::Repeat(fld::U32(4, 4), 16, 8, 8),
    fld::Repeat(fld::FlagsBE32(8, 8, 4), 16, 8, 8),
};
FLK_RECORD(kCfg4109, kCfg4109Fields, 132, 132, 4, 4);

// The nine words from 28 end at 63, right before the word at 64, so the count cannot grow without
// moving that field.
constexpr FieldDesc kCfg4110Fields[] = {
    fld::U32(4, 4),   fld::Bytes(8, 8, 12), fld::U32(20, 20), fld::Byte(24, 24), fld::Bytes(25, 25, 2),
    fld::Byte(27, 27), fld::Repeat(fld::U32(28, 28), 9, 4, 4), fld::U32(64, 64),
};
FLK_RECORD(kCfg4110, kCfg4110Fields, 68, 68, 4, 4);

constexpr FieldDesc kCfg4214Fields[] = {fld::Repeat(fld::U16(0, 0), 6, 2, 2)};
FLK_RECORD(kCfg4214, kCfg4214Fields, 12, 12, 0, 0);
// Bytes 0-3 of 4214 are already two of its six values, so no length may be read from them or
// written over them.
constexpr RecordPolicy kCfg4214Policy{"ConvertCfg4214", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                                      ClearRule::Whole, 6, 17, false};

// The 56 segments are seven days of eight in one run, so segment s of day d starts at 36 + 64 * d
// + 8 * s: day 2, segment 3 lies at 188. The last slot ends at 483, just before the word at 484.
constexpr FieldDesc kCfg4176Fields[] = {
    fld::U32(4, 4),
    fld::Repeat(fld::U16(8, 8), 7, 4, 4),
    fld::Repeat(fld::Schedule96(10, 10), 7, 4, 4),
    fld::Repeat(fld::Bytes(36, 36, 4), 56, 8, 8),
    fld::Repeat(fld::Schedule96(40, 40), 56, 8, 8),
    fld::U32(484, 484),
    fld::U32(488, 488),
    fld::U32(492, 492),
    fld::Bytes(496, 496, 4),
    fld::U16(500, 500),
    fld::Bytes(502, 502, 3),
};
FLK_RECORD(kCfg4176, kCfg4176Fields, 508, 508, 4, 4);

// Shared by the descriptor and the hand-written checks in ConvertCfg4202, so that the two cannot
// drift apart.
constexpr uint32_t k4202Size = 2620;
// Day entries are 64 bytes apart here and segments 36, so segment s of day d starts at 456 + 288 *
// d + 36 * s; day 6, segment 7 starts at 2436 and its slot ends at 2471. The byte at 2492 travels
// only on a set; a get leaves it at the zero of the cleared record.
constexpr FieldDesc kCfg4202Fields[] = {
    fld::U32(4, 4),
    fld::Repeat(fld::Byte(8, 8), 7, 64, 64),
    fld::Repeat(fld::Schedule96(9, 9), 7, 64, 64),
    fld::Repeat(fld::Bytes(456, 456, 4), 56, 36, 36),
    fld::Repeat(fld::Schedule96(460, 460), 56, 36, 36),
    fld::U32(2472, 2472),
    fld::U32(2476, 2476),
    fld::U32(2480, 2480),
    fld::Bytes(2484, 2484, 4),
    fld::U16(2488, 2488),
    fld::Bytes(2490, 2490, 2),
    fld::OneWay(fld::Byte(2492, 2492), DIR_SET),
};
FLK_RECORD(kCfg4202, kCfg4202Fields, k4202Size, k4202Size, 4, 4);
// The head is checked and written here: any version, a total of at least the record.
constexpr RecordPolicy kCfg4202Policy{"ConvertCfg4202", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                                      ClearRule::Whole, 6, 17, false};

// The fields end at 263; the last 24 bytes of the record have no field and stay zero.
constexpr FieldDesc kCfg4178Fields[] = {fld::Bytes(4, 4, 2), fld::U16(6, 6), fld::Bytes(8, 8, 256)};
FLK_RECORD(kCfg4178, kCfg4178Fields, 288, 288, 4, 4);

// The offsets part after the first flags: 96 flags are 12 bytes on the wire and 96 in the API
// record, so the run at wire 60 lands at API 140. The 64 flags at wire 284 widen the gap from 80
// to 128 bytes, which then holds for every later field.
constexpr FieldDesc kCfg4186Fields[] = {
    fld::Bytes(4, 4, 32),      fld::Bytes(36, 36, 3),     fld::U32(40, 40),          fld::Flags(44, 44, 96),
    fld::Bytes(60, 140, 224),  fld::Flags(284, 364, 64),  fld::Bytes(300, 428, 64),  fld::Bytes(364, 492, 64),
    fld::Bytes(428, 556, 64),  fld::Repeat(fld::U16(492, 620), 64, 2, 2),
    fld::Bytes(620, 748, 64),  fld::Bytes(684, 812, 64),  fld::Bytes(748, 876, 64),  fld::Bytes(812, 940, 64),
};
FLK_RECORD(kCfg4186, kCfg4186Fields, 876, 1020, 4, 4);

constexpr FieldDesc kCfg4187Fields[] = {fld::Bytes(4, 4, 32), fld::U32(36, 36), fld::Bytes(40, 40, 224)};
FLK_RECORD(kCfg4187, kCfg4187Fields, 280, 280, 4, 4);

constexpr FieldDesc kBlock80Fields[] = {
    fld::Repeat(fld::U16(0, 0), 32, 2, 2), fld::U16(64, 64), fld::Bytes(66, 66, 12), fld::Bytes(78, 78, 2),
};
FLK_RECORD(kBlock80, kBlock80Fields, 80, 80, 0, 0);

// Four entries fill 4-43, four 8-byte groups 44-75 and sixteen blocks 76-1355; the last 16 bytes
// stay zero. The three Repeat lines interleave: together they describe one group, at 44, 46 and
// 48, repeated every 8 bytes.
constexpr FieldDesc kCfg4189Fields[] = {
    fld::Nested(4, 4, &kEntry10, 4, 10, 10),
    fld::Repeat(fld::U16(44, 44), 4, 8, 8),
    fld::Repeat(fld::U16(46, 46), 4, 8, 8),
    fld::Repeat(fld::U32(48, 48), 4, 8, 8),
    fld::Nested(76, 76, &kBlock80, 16, 80, 80),
};
FLK_RECORD(kCfg4189, kCfg4189Fields, 1372, 1372, 4, 4);

constexpr FieldDesc kCfg4191Fields[] = {
    fld::Repeat(fld::U16(4, 4), 8, 52, 52),  fld::Repeat(fld::U16(6, 6), 8, 52, 52),
    fld::Repeat(fld::U16(8, 8), 8, 52, 52),  fld::Repeat(fld::U16(10, 10), 8, 52, 52),
    fld::Repeat(fld::Bytes(12, 12, 44), 8, 52, 52),
};
FLK_RECORD(kCfg4191, kCfg4191Fields, 420, 420, 4, 4);

// An entry is 20 bytes on the wire and 100 in the API record, since its 96 flags pack into 12 wire
// bytes. Entry 5 starts at wire 104 and API 504. The last 4 bytes of a wire entry have no field.
constexpr FieldDesc kCfg4193Fields[] = {
    fld::Repeat(fld::U32(4, 4), 32, 20, 100),
    fld::Repeat(fld::Flags(8, 8, 96), 32, 20, 100),
};
FLK_RECORD(kCfg4193, kCfg4193Fields, 644, 3204, 4, 4);

// The address fields separate the two sides: a pair takes 24 wire bytes and 144 API bytes, the
// single address 4 and 16. So wire 124 and 148 become API 244 and 388, and from wire 152 on the
// API offset is 252 higher.
constexpr FieldDesc kCfg4197Fields[] = {
    fld::Repeat(fld::U32(4, 4), 8, 12, 12),
    fld::Repeat(fld::Bytes(8, 8, 4), 8, 12, 12),
    fld::Repeat(fld::U32(12, 12), 8, 12, 12),
    fld::IpPair24(100, 100, true),
    fld::IpPair24(124, 244, true),
    fld::Ipv4Host(148, 388),
    fld::Bytes(152, 404, 32),
    fld::Bytes(184, 436, 16),
    fld::Bytes(200, 452, 4),
    fld::U32(204, 456),
    fld::Bytes(208, 460, 32),
};
FLK_RECORD(kCfg4197, kCfg4197Fields, 240, 492, 4, 4);

constexpr FieldDesc kCfg4209Fields[] = {fld::Bytes(4, 4, 2560)};
FLK_RECORD(kCfg4209, kCfg4209Fields, 2564, 2564, 4, 4);

constexpr FieldDesc kCfg4210Fields[] = {fld::Bytes(4, 4, 1280)};
FLK_RECORD(kCfg4210, kCfg4210Fields, 1284, 1284, 4, 4);

// Fields cover only the first 40 bytes, with a gap at 19. The full 144 must stay as the size,
// because it is the stride of the 33 entries in 4211: 8 + 33 * 144 = 4760.
constexpr FieldDesc kEntry144Fields[] = {
    fld::U32(0, 0),   fld::U32(4, 4),   fld::U32(8, 8),   fld::U32(12, 12), fld::Bytes(16, 16, 3),
    fld::U32(20, 20), fld::Bytes(24, 24, 4), fld::U32(28, 28), fld::U32(32, 32), fld::U32(36, 36),
};
FLK_RECORD(kEntry144, kEntry144Fields, 144, 144, 0, 0);

constexpr FieldDesc kCfg4211Fields[] = {fld::U32(4, 4), fld::Nested(8, 8, &kEntry144, 33, 144, 144)};
FLK_RECORD(kCfg4211, kCfg4211Fields, 4760, 4760, 4, 4);

// The 64 flags of an entry take 8 bytes on the wire and 64 in the API record, hence the strides 20
// and 76. Entry 1 starts at wire 28 and API 84.
constexpr FieldDesc kCfg4212Fields[] = {
    fld::U32(4, 4),
    fld::Repeat(fld::U32(8, 8), 16, 20, 76),
    fld::Repeat(fld::Flags(12, 12, 64), 16, 20, 76),
    fld::Repeat(fld::Bytes(20, 76, 8), 16, 20, 76),
};
FLK_RECORD(kCfg4212, kCfg4212Fields, 328, 1224, 4, 4);

} // namespace


// The records with the 32-bit length head.
#define LEN32_CONVERTER(id)                                                \
    int ConvertCfg##id(WireSpan wire, ApiSpan api, int direction)          \
    {                                                                      \
        static constexpr RecordPolicy kPolicy = Len32Policy("ConvertCfg" #id); \
        return ConvertRecord(kCfg##id, kPolicy, wire, api, direction);     \
    }

// The id is pasted into the function name, the descriptor name and the policy's error name, so a
// line here compiles only if a kCfg record with that number stands above.
LEN32_CONVERTER(4103)
LEN32_CONVERTER(4104)
LEN32_CONVERTER(4106)
LEN32_CONVERTER(4107)
LEN32_CONVERTER(4109)
LEN32_CONVERTER(4110)
LEN32_CONVERTER(4176)
LEN32_CONVERTER(4178)
LEN32_CONVERTER(4186)
LEN32_CONVERTER(4187)
LEN32_CONVERTER(4189)
LEN32_CONVERTER(4191)
LEN32_CONVERTER(4193)
LEN32_CONVERTER(4197)
LEN32_CONVERTER(4209)
LEN32_CONVERTER(4210)
LEN32_CONVERTER(4211)
LEN32_CONVERTER(4212)

#undef LEN32_CONVERTER

int ConvertCfg4214(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg4214, kCfg4214Policy, wire, api, direction);
}

int ConvertCfg4202(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = kCfg4202Policy.name;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction == CONV_WIRE_TO_API) {
        // The buffer is measured before the head is read, since the head lies inside it.
        if (wire.n < k4202Size) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        VersionedHead h = ReadVersionedHead(wire.p);
        // A longer total passes and only the first 2620 bytes are converted: 2700 is accepted,
        // 2619 refused.
        if (h.total < k4202Size) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", h.total);
        }
        if (ConvertRecord(kCfg4202, kCfg4202Policy, wire, api, direction) != 0) {
            return -1;
        }
        // Comes after the conversion, because ConvertRecord clears the API record and an earlier
        // size word would be lost.
        PutHost<uint32_t>(api.p, k4202Size);
        return 0;
    }
    if (api.cap < k4202Size) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    uint32_t sz = GetHost<uint32_t>(api.p);
    if (sz != k4202Size) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", sz);
    }
    if (ConvertRecord(kCfg4202, kCfg4202Policy, wire, api, direction) != 0) {
        return -1;
    }
    // Written last for the same reason: the conversion clears the wire record first. A failed
    // conversion returns before any head is written.
    WriteVersionedHead(wire.p, k4202Size, 0);
    return 0;
}
