/*
 * Builds the start conditions of two remote configurations; the first also converts back. Each
 * direction clears its whole target before filling it, and CopyText32 depends on that.
 */
#include "module/config/count/ConvertRemoteConfigCond.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"

namespace {

// At most 32 bytes, up to the first NUL.
void CopyText32(uint8_t* dst, const uint8_t* src)
{
    // Writes no NUL itself: a shorter text ends in the zeros the caller has put there, and a text
    // of 32 characters fills the field without a terminator.
    for (size_t i = 0; i < 32 && src[i] != 0; ++i) {
        dst[i] = src[i];
    }
}

} // namespace

int ConvertCfg6202(uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (direction != 0) {
        std::memset(api, 0, kCfg6202ApiSize);
        // The two layouts are ordered differently. The wire has value, size, text at 8 and byte at
        // 40; the caller's record has size, text at 4, byte at 36 and value at 40.
        const uint32_t size = kCfg6202ApiSize, value = wire::GetBe32(wire);
        std::memcpy(api, &size, 4);
        CopyText32(api + 4, wire + 8);
        api[36] = wire[40];
        std::memcpy(api + 40, &value, 4);
        return 0;
    }
    std::memset(wire, 0, kCfg6202WireSize);
    uint32_t value;
    std::memcpy(&value, api + 40, 4);
    wire::PutBe32(wire, value);
    wire::PutBe32(wire + 4, kCfg6202WireSize);
    CopyText32(wire + 8, api + 4);
    wire[40] = api[36];
    return 0;
}

int ConvertCfg3370(uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The caller's own size word is not looked at.
    std::memset(wire, 0, kCfg3370Size);
    wire::PutBe32(wire, kCfg3370Size);
    wire[4] = api[4];
    return 0;
}
