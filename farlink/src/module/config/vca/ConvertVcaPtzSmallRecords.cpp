// The small records of the analysis camera's PTZ group (8212, 8214, 8217) and
// the size filter record of 8216.
#include <cstring>

#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/VcaBlocks.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// Converts four small records between wire and API form, a nonzero direction meaning wire to API.
// 8214, 8216 and 8217 are each a field table with a policy that ConvertRecord carries out, so
// their differences in head check and clearing lie in the policies. 8212 is converted by hand with
// the same layout and size on both sides.
constexpr uint32_t k8212 = 96;

constexpr FieldDesc kCfg8214Fields[] = {
    fld::U16(4, 4),
    fld::U16(6, 6),
    fld::Bytes(8, 8, 7),
};
FLK_RECORD(kCfg8214, kCfg8214Fields, 24, 24, 4, 4);
// Reading checks the head; writing stores it whatever the caller's size word.
constexpr RecordPolicy kPolicy8214{"ConvertVcaCfg8214", HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize,
                                   ClearRule::Whole, 6, 17, false};

constexpr FieldDesc kCfg8216Fields[] = {
    fld::Nested(0, 0, &kVcaSizeFilter, 1, kVcaSizeFilterWire, kVcaSizeFilterApi),
};
FLK_RECORD(kCfg8216, kCfg8216Fields, 20, 36, 0, 0);
// The filter starts at byte 0 and there is no size word, so the policy must neither check nor
// write a head: a size put there would overwrite filter data.
constexpr RecordPolicy kPolicy8216{"ConvertVcaCfg8216", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                                   ClearRule::Whole, 6, 17, false};

// One value and nothing else of either side.
constexpr FieldDesc kCfg8217Fields[] = {
    fld::U16(0, 0),
};
FLK_RECORD(kCfg8217, kCfg8217Fields, 44, 44, 0, 0);
// ClearRule::Nothing leaves bytes 2 to 43 of the output as they were. The value itself sits at
// byte 0, so this record has no room for a head either.
constexpr RecordPolicy kPolicy8217{"ConvertVcaCfg8217", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                                   ClearRule::Nothing, 6, 17, false};

} // namespace

int ConvertVcaCfg8212(WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertVcaCfg8212");
    }
    if (wire.n < k8212) {
        return ConvFail("ConvertVcaCfg8212", direction != 0 ? 6 : 17, "size", wire.n);
    }
    if (api.cap < k8212) {
        return ConvFail("ConvertVcaCfg8212", FLK_ERR_PARAMETER, "size", api.cap);
    }
    // No head is checked either way: the record's own size goes on the other side.
    if (direction != 0) {
        // Clearing first keeps the bytes that are not converted at zero: 5 to 7, the gaps within
        // the entries, and 88 to 95.
        std::memset(api.p, 0, k8212);
        PutHost<uint32_t>(api.p, k8212);
        api.p[4] = wire.p[4];
        // Ten entries of 8 bytes start at 8, each with a byte at its start and a 16-bit value two
        // bytes in. For k = 9 these are at 80 and 82.
        for (uint32_t k = 0; k < 10; ++k) {
            api.p[8 + 8 * k] = wire.p[8 + 8 * k];
            PutHost<uint16_t>(api.p + 10 + 8 * k, GetBe16(wire.p + 10 + 8 * k));
        }
        return 0;
    }
    std::memset(wire.p, 0, k8212);
    PutBe32(wire.p, k8212);
    wire.p[4] = api.p[4];
    // This mirrors the reading loop; an offset changed in one must be changed in the other.
    for (uint32_t k = 0; k < 10; ++k) {
        wire.p[8 + 8 * k] = api.p[8 + 8 * k];
        PutBe16(wire.p + 10 + 8 * k, GetHost<uint16_t>(api.p + 10 + 8 * k));
    }
    return 0;
}

int ConvertVcaCfg8214(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8214, kPolicy8214, wire, api, direction);
}

int ConvertVcaCfg8216(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8216, kPolicy8216, wire, api, direction);
}

int ConvertVcaCfg8217(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8217, kPolicy8217, wire, api, direction);
}
