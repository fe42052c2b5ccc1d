// The later device parameter records of the first family. The address records
// of 4241, 4245 and 4246 hold their IPv4 words in network order; those of 4257
// and 4260 as host-order integers.
#include <cstring>
#include <initializer_list>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/device/LaterDeviceCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// These records check the wire length on a get but not the API size on a set.
constexpr RecordPolicy WireCheckOnly(const char* name)
{
    return RecordPolicy{name, HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, false};
}
constexpr RecordPolicy NoHead(const char* name)
{
    // With no length word the first bytes belong to a field, as in 4258 and 4260, so no API size
    // may be stamped over them.
    return RecordPolicy{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17, false};
}

constexpr FieldDesc kCfg4219Fields[] = {
    fld::Bytes(4, 4, 32),   fld::U32(36, 36),      fld::U32(40, 40), fld::Bytes(44, 44, 48),
    fld::Repeat(fld::U32(92, 92), 6, 4, 4),        fld::Bytes(116, 116, 22),
    fld::U16(138, 138),     fld::Bytes(140, 140, 40),
};
// The 22-byte run at 116 covers bytes 123, 133 and 137, and the 40 bytes at 140 include the type
// name; ConvertCfg4219 works on those after the descriptor pass.
FLK_RECORD(kCfg4219, kCfg4219Fields, 180, 180, 4, 4);

constexpr FieldDesc kCfg4220Fields[] = {
    fld::Byte(4, 4), fld::U16(8, 8), fld::U16(10, 10), fld::Bytes(12, 12, 128), fld::U16(140, 140),
    fld::Bytes(142, 142, 32),
};
FLK_RECORD(kCfg4220, kCfg4220Fields, 244, 244, 4, 4);

// The address pair fills 24 wire bytes and 144 API bytes, which moves what follows from 100 to
// 220.
constexpr FieldDesc kCfg4241Fields[] = {
    fld::U16(4, 4), fld::Byte(6, 6), fld::IpPair24(76, 76, false), fld::Bytes(100, 220, 64),
};
FLK_RECORD(kCfg4241, kCfg4241Fields, 164, 284, 4, 4);

// The items of 4242 are converted by hand: the date field's form follows byte 1.
constexpr FieldDesc kCfg4242Fields[] = {
    fld::Repeat(fld::Bytes(4, 4, 2), 32, 68, 68),
    fld::Repeat(fld::Bytes(20, 20, 32), 32, 68, 68),
};
// In each 68-byte item this covers bytes 0-1 and 16-47, leaving the date field at 4 to
// ConvertDateField.
FLK_RECORD(kCfg4242, kCfg4242Fields, 2340, 2340, 4, 4);

constexpr FieldDesc kCfg4243Fields[] = {fld::Bytes(4, 4, 32)};
FLK_RECORD(kCfg4243, kCfg4243Fields, 136, 276, 4, 4);

constexpr FieldDesc kCfg4244Fields[] = {
    fld::U16(4, 4), fld::Byte(6, 6), fld::Repeat(fld::Bytes(8, 8, 6), 8, 8, 8),
};
FLK_RECORD(kCfg4244, kCfg4244Fields, 92, 92, 4, 4);

// Three address pairs at 120 extra bytes each make the API item 360 bytes longer, 476 against 116;
// the fields between the second and third shift by 240.
constexpr FieldDesc kItem4245Fields[] = {
    fld::Bytes(0, 0, 8),    fld::IpPair24(8, 8, false), fld::IpPair24(32, 152, false), fld::U32(56, 296),
    fld::U16(60, 300),      fld::U16(62, 302),          fld::Bytes(64, 304, 4),        fld::Bytes(68, 308, 2),
    fld::IpPair24(72, 312, false),
};
FLK_RECORD(kItem4245, kItem4245Fields, 116, 476, 0, 0);
constexpr FieldDesc kCfg4245Fields[] = {fld::Bytes(4, 4, 2), fld::Nested(8, 8, &kItem4245, 2, 116, 476)};
FLK_RECORD(kCfg4245, kCfg4245Fields, 280, 1000, 4, 4);

// The offsets are those of item 0, and the strides 60 and 180 reach the rest: item 1 has its
// addresses at 68 and 188 and its word at 92 and 332.
constexpr FieldDesc kCfg4246Fields[] = {
    fld::U16(4, 4),
    fld::Repeat(fld::IpPair24(8, 8, false), 128, 60, 180),
    fld::Repeat(fld::U32(32, 152), 128, 60, 180),
};
FLK_RECORD(kCfg4246, kCfg4246Fields, 7720, 23080, 4, 4);

constexpr FieldDesc kCfg4247Fields[] = {
    fld::Repeat(fld::Byte(4, 4), 2, 48, 48),    fld::Repeat(fld::U16(10, 10), 2, 48, 48),
    fld::Repeat(fld::U32(12, 12), 2, 48, 48),   fld::Repeat(fld::U32(16, 16), 2, 48, 48),
    fld::Repeat(fld::U32(20, 20), 2, 48, 48),   fld::Repeat(fld::U32(24, 24), 2, 48, 48),
    fld::Repeat(fld::Byte(28, 28), 2, 48, 48),
};
FLK_RECORD(kCfg4247, kCfg4247Fields, 160, 160, 4, 4);

// The wire packs its 16-byte runs back to back while the API gives each a 36-byte slot, so 544 on
// the wire matches 1184: 32 + 32 * 16 against 32 + 32 * 36. The last 20 bytes of a slot have no
// source.
constexpr FieldDesc kCfg4248Fields[] = {
    fld::U16(4, 4),   fld::U16(6, 6),   fld::U32(8, 8),
    fld::U16(24, 24), fld::U16(26, 26), fld::U32(28, 28),
    fld::Repeat(fld::Bytes(32, 32, 16), 32, 16, 36),
    fld::Repeat(fld::Bytes(544, 1184, 16), 16, 16, 36),
    fld::Byte(800, 1760),
};
FLK_RECORD(kCfg4248, kCfg4248Fields, 880, 1840, 4, 4);

constexpr FieldDesc kCfg4249Fields[] = {
    fld::Byte(4, 4),
    fld::U32(552, 552),
    fld::Repeat(fld::Bytes(8, 8, 2), 7, 4, 4),
    fld::Repeat(fld::Bytes(36, 36, 5), 56, 8, 8),
    fld::Bytes(484, 484, 2),
    fld::Repeat(fld::Bytes(488, 488, 5), 8, 8, 8),
};
FLK_RECORD(kCfg4249, kCfg4249Fields, 596, 596, 4, 4);

constexpr FieldDesc kCfg4250Fields[] = {fld::U16(4, 4), fld::Repeat(fld::U32(152, 152), 6, 4, 4)};
FLK_RECORD(kCfg4250, kCfg4250Fields, 248, 248, 4, 4);

constexpr FieldDesc kCfg4256Fields[] = {fld::Bytes(4, 4, 3)};
FLK_RECORD(kCfg4256, kCfg4256Fields, 68, 68, 4, 4);

// The addresses span 8 to 32 on the wire and 8 to 152 in the API record. The two repeated 16-bit
// rows then interleave: 32, 34, 48, 50, 64 and 66 on the wire.
constexpr FieldDesc kCfg4257Fields[] = {
    fld::U16(4, 4),
    fld::U16(6, 6),
    fld::Ipv4Host(8, 8),
    fld::Ipv6(12, 24),
    fld::Repeat(fld::U16(32, 152), 3, 16, 16),
    fld::Repeat(fld::U16(34, 154), 3, 16, 16),
    fld::Bytes(80, 200, 64),
    fld::Bytes(144, 264, 4),
    fld::U16(148, 268),
    fld::U16(150, 270),
};
FLK_RECORD(kCfg4257, kCfg4257Fields, 240, 360, 4, 4);

constexpr FieldDesc kCfg4258Fields[] = {fld::Bytes(0, 0, 16)};
FLK_RECORD(kCfg4258, kCfg4258Fields, 80, 80, 0, 0);

constexpr FieldDesc kCfg4260Fields[] = {fld::Ipv4Host(0, 0), fld::Ipv6(4, 16)};
FLK_RECORD(kCfg4260, kCfg4260Fields, 152, 272, 0, 0);

constexpr FieldDesc kCfg4261Fields[] = {
    fld::U32(4, 4),        fld::Bytes(8, 8, 16),   fld::U32(88, 88),  fld::Bytes(92, 92, 2), fld::U16(94, 94),
    fld::Bytes(96, 96, 256), fld::Bytes(352, 352, 2), fld::U16(354, 354), fld::Bytes(356, 356, 256),
};
FLK_RECORD(kCfg4261, kCfg4261Fields, 812, 812, 4, 4);

// The device-type name goes into an empty 24-byte text.
void FillTypeName(uint8_t* api, uint8_t type)
{
    char* text = reinterpret_cast<char*>(api + 140);
    // A name already in the record is kept; only an empty text is filled from the table.
    if (text[0] != 0) {
        return;
    }
    const char* name = GetGlobalCtrl()->GetDeviceTypeName(type);
    std::memset(text, 0, 24);
    // At most 23 characters go into the cleared 24 bytes, so the text stays terminated even when
    // the name is cut.
    std::strncpy(text, name != nullptr ? name : "UNKNOWN TYPE", 23);
}

// The date field of one 4242 item, by its date mode (byte 1).
void ConvertDateField(uint8_t* w, uint8_t* a, bool get, uint8_t mode)
{
    // Both pointers are the start of an item, and the field begins at +4. The longest form ends at
    // +12, short of the 32-byte run at +16.
    uint8_t* to = get ? a : w;
    const uint8_t* from = get ? w : a;
    switch (mode) {
    case 0:
        std::memcpy(to + 4, from + 4, 4);
        break;
    case 1:
        std::memcpy(to + 4, from + 4, 6);
        break;
    case 2:
        // Two values of four bytes each: a 16-bit number that changes byte order, then two bytes
        // copied as they are. On a get, 07 E8 becomes the host integer 2024.
        for (uint32_t at : {4u, 8u}) {
            if (get) {
                PutHost<uint16_t>(a + at, GetBe16(w + at));
            } else {
                PutBe16(w + at, GetHost<uint16_t>(a + at));
            }
            to[at + 2] = from[at + 2];
            to[at + 3] = from[at + 3];
        }
        break;
    default:
        // An unknown mode is logged but does not fail the record; the date field stays zero.
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Unknown date mode");
        break;
    }
}

} // namespace

// The id is pasted into the function name, the descriptor name and the policy's name, so a kCfg
// descriptor with that number has to exist above.
#define CONVERTER(id, policy)                                              \
    int ConvertCfg##id(WireSpan wire, ApiSpan api, int direction)          \
    {                                                                      \
        static constexpr RecordPolicy kPolicy = policy("ConvertCfg" #id);  \
        return ConvertRecord(kCfg##id, kPolicy, wire, api, direction);     \
    }

CONVERTER(4220, WireCheckOnly)
CONVERTER(4241, WireCheckOnly)
CONVERTER(4243, WireCheckOnly)
CONVERTER(4244, Len32Policy)
CONVERTER(4246, WireCheckOnly)
CONVERTER(4247, WireCheckOnly)
CONVERTER(4248, WireCheckOnly)
CONVERTER(4249, WireCheckOnly)
CONVERTER(4250, Len32Policy)
CONVERTER(4256, Len32Policy)
CONVERTER(4257, Len32Policy)
CONVERTER(4258, NoHead)
CONVERTER(4260, NoHead)
CONVERTER(4261, Len32Policy)

#undef CONVERTER

int ConvertCfg4245(WireSpan wire, ApiSpan api, int direction)
{
    static constexpr RecordPolicy kPolicy = WireCheckOnly("ConvertCfg4245");
    return ConvertRecord(kCfg4245, kPolicy, wire, api, direction);
}

int ConvertCfg4242(WireSpan wire, ApiSpan api, int direction)
{
    static constexpr RecordPolicy kPolicy = WireCheckOnly("ConvertCfg4242");
    // The descriptor pass has to come first, since it clears the destination and would wipe the
    // dates.
    if (ConvertRecord(kCfg4242, kPolicy, wire, api, direction) != 0) {
        return -1;
    }
    const bool get = direction == CONV_WIRE_TO_API;
    for (uint32_t i = 0; i < 32; ++i) {
        uint8_t* w = wire.p + 4 + 68 * i;
        uint8_t* a = api.p + 4 + 68 * i;
        ConvertDateField(w, a, get, get ? w[1] : a[1]);
    }
    return 0;
}

int ConvertCfg4219(WireSpan wire, ApiSpan api, int direction, uint8_t supportA, uint8_t supportB)
{
    static constexpr RecordPolicy kPolicy = Len32Policy("ConvertCfg4219");
    if (ConvertRecord(kCfg4219, kPolicy, wire, api, direction) != 0) {
        return -1;
    }
    if (direction == CONV_WIRE_TO_API) {
        // These overwrite two bytes the descriptor has just copied from the wire, so they must be
        // set after it.
        api.p[133] = supportA;
        api.p[137] = supportB;
        const uint8_t type = wire.p[123];
        // A nonzero one-byte type replaces the 16-bit value already converted at 138; zero leaves
        // that value and the name as received.
        if (type != 0) {
            PutHost<uint16_t>(api.p + 138, type);
            FillTypeName(api.p, type);
        }
    }
    return 0;
}

int ConvertCfg4219Legacy(uint8_t* older, uint8_t* newer, int direction)
{
    const char* name = "ConvertCfg4219Legacy";
    if (older == nullptr || newer == nullptr) {
        return ConvNullBuffer(name);
    }
    // A nonzero direction expands the 132-byte record to 180 bytes; zero cuts it back.
    if (direction != 0) {
        uint32_t sz = GetHost<uint32_t>(older);
        if (sz != 132) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", sz);
        }
        std::memset(newer, 0, 180);
        std::memcpy(newer, older, 132);
        PutHost<uint32_t>(newer, 180);
        // Bytes 134 and 135 lie past the older record's end, so they get a fixed 255 instead of
        // the clear's zero.
        newer[134] = 255;
        newer[135] = 255;
        // Unlike in ConvertCfg4219, a zero type is stored too, and it replaces whatever the record
        // held at 138. The clear has emptied the text at 140 unless the type name is written here.
        PutHost<uint16_t>(newer + 138, older[123]);
        FillTypeName(newer, older[123]);
        return 0;
    }
    uint32_t sz = GetHost<uint32_t>(newer);
    if (sz != 180) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", sz);
    }
    // What lies from 132 on is dropped; the copied length of 180 is then replaced by 132.
    std::memcpy(older, newer, 132);
    PutHost<uint32_t>(older, 132);
    return 0;
}
