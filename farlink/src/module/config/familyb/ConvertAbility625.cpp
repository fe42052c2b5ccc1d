/*
 * Converts a fixed-size record by copying it whole and then correcting in place the words whose
 * byte order differs, so bytes outside them pass unchanged.
 */
#include "module/config/familyb/Ability625.h"

#include "module/config/engine/RecordPolicy.h"

namespace {

constexpr uint32_t kBlocks = 8, kBlockSize = 660, kCodesAt = 16, kCodes = 128;

} // namespace

int ConvertAbility625(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertAbility625";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction != 1) {
        return ConvFail(name, FLK_ERR_PARAMETER, "direction", uint64_t(direction));
    }
    if (wire.n < kAbility625Size || api.cap < kAbility625Size) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", wire.n < kAbility625Size ? wire.n : api.cap);
    }
    std::memcpy(api.p, wire.p, kAbility625Size);
    // Has to follow the copy, which brings the device's own first word along.
    std::memcpy(api.p, &kAbility625Size, 4);
    for (uint32_t b = 0; b < kBlocks; ++b) {
        for (uint32_t k = 0; k < kCodes; ++k) {
            // The last word starts at 660 * 7 + 16 + 4 * 127 = 5144, inside the 5352 bytes checked
            // above.
            uint8_t* at = api.p + kBlockSize * b + kCodesAt + 4 * k;
            const uint32_t v = GetBe32(at);
            std::memcpy(at, &v, 4);
        }
    }
    return 0;
}
