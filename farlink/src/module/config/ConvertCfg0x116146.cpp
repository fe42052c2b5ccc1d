/*
 * Encodes one upload record into a zeroed 220-byte wire buffer, after refusing null buffers, the
 * read direction and a wrong size word, in that order. Every check precedes the first write.
 */
#include "module/config/ConvertCfg0x116146.h"

#include <cstring>

#include "module/config/engine/ConvSpan.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/inquest/ConvertTime.h"

namespace {
const char kName[] = "ConvertCfg0x116146";
}

int ConvertCfg0x116146(uint8_t* wire, const uint8_t* api, int direction, uint8_t /*recordVersion*/)
{
    if (wire == nullptr || api == nullptr) {
        return ConvNullBuffer(kName);
    }
    if (direction != 0) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "direction", uint64_t(direction));
    }
    const uint32_t size = GetHost<uint32_t>(api);
    if (size != kCfg0x116146Size) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "dwSize", size);
    }
    // Bytes not set below, such as 95 to 219, go out as zero.
    std::memset(wire, 0, kCfg0x116146Size);
    WriteVersionedHead(wire, kCfg0x116146Size, 0);
    PutBe32(wire + 4, GetHost<uint32_t>(api + 4));
    std::memcpy(wire + 8, api + 8, 64);
    // The time converter only reads its source in this direction.
    uint8_t times[16];
    // Copied because the source is const; each of the two times takes 8 bytes.
    std::memcpy(times, api + 72, sizeof times);
    ConvertTimeEx(wire + 72, times, 0);
    ConvertTimeEx(wire + 80, times + 8, 0);
    PutBe32(wire + 88, GetHost<uint32_t>(api + 88));
    wire[92] = api[92];
    wire[93] = api[93];
    wire[94] = api[94];
    return 0;
}
