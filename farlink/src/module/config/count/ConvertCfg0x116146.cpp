/*
 * Turns the caller's 220-byte record into its big-endian device form, field by field at unchanged
 * offsets, and leaves everything after byte 94 zero.
 */
#include "module/config/count/ConvertCfg0x116146.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "module/inquest/ConvertTime.h"

int ConvertCfg0x116146(uint8_t* wire, const uint8_t* api, int direction)
{
    uint32_t size = 0;
    // A null buffer leaves size at 0, so the one test below refuses it too.
    if (wire != nullptr && api != nullptr) {
        std::memcpy(&size, api, 4);
    }
    if (direction != 0 || size != kCfg0x116146Size) {
        SetLastErrorNumber(17);
        return -1;
    }
    // Copied before wire is cleared, so both pointers may name the same buffer.
    uint8_t rec[kCfg0x116146Size];
    std::memcpy(rec, api, sizeof rec);
    auto word = [&](uint32_t at) {
        uint32_t v = 0;
        std::memcpy(&v, rec + at, 4);
        wire::PutBe32(wire + at, v);
    };
    std::memset(wire, 0, kCfg0x116146Size);
    wire::PutBe16(wire, uint16_t(kCfg0x116146Size));
    word(4);
    std::memcpy(wire + 8, rec + 8, 64);
    ConvertTimeEx(wire + 72, rec + 72, 0);
    ConvertTimeEx(wire + 80, rec + 80, 0);
    word(88);
    wire[92] = rec[92];
    wire[93] = rec[93];
    wire[94] = rec[94];
    return 0;
}
