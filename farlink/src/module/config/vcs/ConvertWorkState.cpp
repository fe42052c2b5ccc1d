// Work state records. The callers ask for exactly the length of the form they
// expect; a span too short for it is still refused.
#include "module/config/vcs/WorkState.h"

#include <cstdio>
#include <cstring>

#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

constexpr FieldDesc kChanFields[] = {fld::Bytes(0, 0, 4), fld::Repeat(fld::U32(4, 4), 8, 4, 4)};
FLK_RECORD(kChan, kChanFields, 36, 36, 0, 0);

// The fields leave no gap: 4 + 48 * 4 = 196, 16 channels of 36 bytes reach 772, and the last word
// ends at 796.
constexpr FieldDesc k796Fields[] = {
    fld::U32(0, 0),
    fld::Repeat(fld::U32(4, 4), 48, 4, 4),
    fld::Nested(196, 196, &kChan, 16, 36, 36),
    fld::Bytes(772, 772, 20),
    fld::U32(792, 792),
};
FLK_RECORD(k796, k796Fields, kWorkState796, kWorkState796, 0, 0);
// The 700-byte form has 24 words where the API has 48, so every later field lies 96 bytes further
// on in the API. API bytes 100 to 195 get nothing from the wire.
constexpr FieldDesc k700Fields[] = {
    fld::U32(0, 0),
    fld::Repeat(fld::U32(4, 4), 24, 4, 4),
    fld::Nested(100, 196, &kChan, 16, 36, 36),
    fld::Bytes(676, 772, 20),
    fld::U32(696, 792),
};
FLK_RECORD(k700, k700Fields, kWorkState700, kWorkState796, 0, 0);

// Six address pairs of 24 wire bytes become 144 API bytes each, so a channel grows by 720, from
// 172 to 892.
constexpr FieldDesc kChanV30Fields[] = {
    fld::Bytes(0, 0, 4),
    fld::U32(4, 4),
    fld::U32(8, 8),
    fld::Repeat(fld::IpPair24(12, 12, true), 6, 24, 144),
    fld::U32(156, 876),
    fld::Byte(160, 880),
};
FLK_RECORD(kChanV30, kChanV30Fields, 172, 892, 0, 0);
constexpr FieldDesc kV30Fields[] = {
    fld::U32(0, 0),
    fld::Repeat(fld::U32(4, 4), 99, 4, 4),
    fld::Nested(400, 400, &kChanV30, 64, 172, 892),
    fld::Bytes(11408, 57488, 256),
    fld::U32(11664, 57744),
};
FLK_RECORD(kV30, kV30Fields, kWorkStateV30Wire, kWorkStateV30Api, 0, 0);

// These records have no length word, so only the spans can show that a reply is too short.
constexpr RecordPolicy Plain(const char* name)
{
    return RecordPolicy{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17,
                        false};
}
constexpr RecordPolicy k796Policy = Plain("ConvertWorkState796");
constexpr RecordPolicy k700Policy = Plain("ConvertWorkState700");
constexpr RecordPolicy kV30Policy = Plain("ConvertWorkStateV30");

constexpr FieldDesc kVcaChanFields[] = {
    fld::Byte(0, 0), fld::IpPair(4, 4, false), fld::U16(28, 148), fld::U16(30, 150), fld::Byte(32, 152),
};
FLK_RECORD(kVcaChan, kVcaChanFields, 52, 172, 0, 0);
// The API channels start at +6, straight after the two bytes, with no padding: channel i lies at 6
// + 172 * i there and at 8 + 52 * i on the wire.
constexpr FieldDesc kVcaFields[] = {fld::Bytes(4, 4, 2), fld::Nested(8, 6, &kVcaChan, 16, 52, 172)};
FLK_RECORD(kVca, kVcaFields, kVcaDevWorkStateWire, kVcaDevWorkStateApi, 4, 4);
constexpr RecordPolicy kVcaPolicy = Len32Policy("ConvertVcaDevWorkState");
constexpr RecordPolicy kVcaChanPolicy = Plain("ConvertVcaDevWorkStateChan");

int GetOnly(const char* name, int direction)
{
    return direction == 0 ? ConvFail(name, FLK_ERR_PARAMETER, "direction", 0) : 0;
}

} // namespace

int ConvertWorkState700(WireSpan wire, ApiSpan api, int direction)
{
    return GetOnly("ConvertWorkState700", direction) != 0 ? -1 : ConvertRecord(k700, k700Policy, wire, api, direction);
}

int ConvertWorkState796(WireSpan wire, ApiSpan api, int direction)
{
    return GetOnly("ConvertWorkState796", direction) != 0 ? -1 : ConvertRecord(k796, k796Policy, wire, api, direction);
}

int ConvertWorkStateV30(WireSpan wire, ApiSpan api, int direction)
{
    if (GetOnly("ConvertWorkStateV30", direction) != 0 || ConvertRecord(kV30, kV30Policy, wire, api, direction) != 0) {
        return -1;
    }
    // The wire packs two flags into one byte, and its other bits are dropped: 2 gives 0 here and 1
    // in the next byte.
    api.p[57748] = wire.p[11668] & 1;
    api.p[57749] = (wire.p[11668] >> 1) & 1;
    return 0;
}

// Widens a 796 record already in API form into the V30 API form. Both sides are host data, so
// words are copied without a change of byte order.
int ConvertWorkStateV30Ex(ApiSpan s, ApiSpan d, int direction)
{
    if (GetOnly("ConvertWorkStateV30Ex", direction) != 0) {
        return -1;
    }
    if (s.p == nullptr || d.p == nullptr) {
        return ConvNullBuffer("ConvertWorkStateV30Ex");
    }
    if (s.cap < kWorkState796 || d.cap < kWorkStateV30Api) {
        return ConvFail("ConvertWorkStateV30Ex", FLK_ERR_PARAMETER, "size", s.cap < kWorkState796 ? s.cap : d.cap);
    }
    std::memset(d.p, 0, kWorkStateV30Api);
    std::memcpy(d.p, s.p, 4);
    std::memcpy(d.p + 57744, s.p + 792, 4);
    std::memcpy(d.p + 4, s.p + 4, 16 * 12);
    // Only 16 of the 64 channels have a source; the rest stay zero from the memset.
    for (uint32_t c = 0; c < 16; ++c) {
        const uint8_t* e = s.p + 196 + 36 * c;
        uint8_t* o = d.p + 400 + 892 * c;
        std::memcpy(o, e, 12);
        for (uint32_t i = 0; i < 6; ++i) {
            // The address as it lies in memory, part by part.
            const uint8_t* a = e + 12 + 4 * i;
            std::snprintf(reinterpret_cast<char*>(o + 12 + 144 * i), 16, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
        }
    }
    // The 20 source bytes are split: 16 go to the start of the 256-byte area and the last 4 to 160
    // bytes into it.
    std::memcpy(d.p + 57488, s.p + 772, 16);
    std::memcpy(d.p + 57648, s.p + 788, 4);
    // The 796 form has no source for these two bytes; 0xFF cannot be confused with the 0 or 1 that
    // ConvertWorkStateV30 writes.
    d.p[57748] = 0xFF;
    d.p[57749] = 0xFF;
    return 0;
}

int ConvertVcaDevWorkState(WireSpan wire, ApiSpan api, int direction)
{
    return GetOnly("ConvertVcaDevWorkState", direction) != 0 ? -1
                                                              : ConvertRecord(kVca, kVcaPolicy, wire, api, direction);
}

int ConvertVcaDevWorkStateChan(WireSpan wire, ApiSpan api, int direction)
{
    return GetOnly("ConvertVcaDevWorkStateChan", direction) != 0
               ? -1
               : ConvertRecord(kVcaChan, kVcaChanPolicy, wire, api, direction);
}
