// The video control system's two ability records and its decode channel list.
#include "module/config/decoder/ConvertDecoderMatrixParam.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vcs/VCSCfg.h"

namespace {

// The fields end at 130 although groups are 132 bytes apart. The fourth group therefore ends at 24
// + 3 * 132 + 130 = 550, just where the four 16-bit values of the ability record begin.
constexpr FieldDesc kGroupFields[] = {fld::Repeat(fld::U32(0, 0), 32, 4, 4), fld::Bytes(128, 128, 2)};
FLK_RECORD(kGroup, kGroupFields, 130, 130, 0, 0);
// The first field writes the API size word, 608, since the policy leaves that word at zero.
constexpr FieldDesc kAbilityFields[] = {
    fld::ConstApi(0, 4, 608),
    fld::Bytes(4, 4, 8),
    fld::Bytes(17, 17, 5),
    fld::Nested(24, 24, &kGroup, 4, 132, 132),
    fld::Repeat(fld::U16(550, 550), 4, 2, 2),
    fld::Byte(558, 558),
};
FLK_RECORD(kAbility, kAbilityFields, 559, 608, 0, 0);

constexpr FieldDesc kEntryFields[] = {fld::U32(0, 0), fld::Bytes(4, 4, 16)};
FLK_RECORD(kEntry, kEntryFields, 20, 20, 0, 0);
// Twenty entries of 20 bytes from offset 32 end at 432, the wire size. No field writes the
// remaining 24 bytes of the API record.
constexpr FieldDesc kAbility2Fields[] = {
    fld::ConstApi(0, 4, 456), fld::Bytes(4, 4, 5), fld::Bytes(28, 28, 2), fld::U16(30, 30),
    fld::Nested(32, 32, &kEntry, 20, 20, 20),
};
FLK_RECORD(kAbility2, kAbility2Fields, 432, 456, 0, 0);

// For replies without a size head: the length of the buffer is all there is to check on the wire
// side.
constexpr RecordPolicy Fixed(const char* name)
{
    return RecordPolicy{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17,
                        false};
}
constexpr RecordPolicy kAbilityPolicy = Fixed("ConvertVCSAbility");
constexpr RecordPolicy kAbility2Policy = Fixed("ConvertVCSAbility2");

} // namespace

int ConvertVCSAbility(WireSpan reply, ApiSpan api, int direction)
{
    return direction == 0 ? -1 : ConvertRecord(kAbility, kAbilityPolicy, reply, api, direction);
}

int ConvertVCSAbility2(WireSpan reply, ApiSpan api, int direction)
{
    return direction == 0 ? -1 : ConvertRecord(kAbility2, kAbility2Policy, reply, api, direction);
}

// Converts from wire to API only, hence no direction argument. A count of 0 succeeds if neither
// buffer is null.
int ConvertVCSCfg1749(uint32_t count, WireSpan wire, ApiSpan api)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertVCSCfg1749");
    }
    // In 64 bits the products below cannot wrap, so a huge count is refused and not mistaken for a
    // small one.
    const uint64_t n = count;
    if (wire.n < n * kDecChanInfoV41Wire || api.cap < n * kDecChanInfoV41Api) {
        // If both buffers are too short, the wire side decides and the error is 6.
        return ConvFail("ConvertVCSCfg1749", wire.n < n * kDecChanInfoV41Wire ? 6 : 17, "size", wire.n);
    }
    for (uint64_t i = 0; i < n; ++i) {
        if (ConvertDecChanInfoV41(WireSpan{wire.p + kDecChanInfoV41Wire * i, kDecChanInfoV41Wire},
                                  ApiSpan{api.p + kDecChanInfoV41Api * i, kDecChanInfoV41Api}, 1) != 0) {
            // Entries converted before the failing one stay in the caller's buffer.
            return -1;
        }
    }
    return 0;
}
