/*
 * Converts arrays of 72-byte rule conditions to their wire form. Both public functions share
 * RuleCondItems and behave alike.
 */
#include "module/config/count/ConvertRuleCond.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"

namespace {

int RuleCondItems(uint32_t count, uint8_t* wire, const uint8_t* api, int direction)
{
    // A direction other than 0 is refused with the same error as a null buffer.
    if (wire == nullptr || api == nullptr || direction != 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const uint32_t n = count == 0 ? 1 : count;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* a = api + size_t(i) * kRuleCondSize;
        uint8_t* w = wire + size_t(i) * kRuleCondSize;
        uint32_t size = 0, value = 0;
        std::memcpy(&size, a, 4);
        if (size != kRuleCondSize) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        std::memcpy(&value, a + 4, 4);
        // Cleared after the size check, so a refused item leaves its own wire slot untouched.
        std::memset(w, 0, kRuleCondSize);
        // The 32-bit size becomes a 16-bit one with two zero bytes behind it: 72 goes out as 00 48
        // 00 00.
        wire::PutBe16(w, uint16_t(kRuleCondSize));
        wire::PutBe32(w + 4, value);
    }
    return 0;
}

} // namespace

int ConvertCond3405(uint32_t count, uint8_t* wire, const uint8_t* api, int direction)
{
    return RuleCondItems(count, wire, api, direction);
}

int ConvertCond3407(uint32_t count, uint8_t* wire, const uint8_t* api, int direction)
{
    return RuleCondItems(count, wire, api, direction);
}
