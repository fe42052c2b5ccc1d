/*
 * XORs a buffer in place with a fixed mask, word by word.
 */
#include "base/crypto/ConfigScramble.h"

#include <cstring>

#include "base/DeviceProtocolValues.h"

void ScrambleConfigBuffer(uint8_t* buffer, uint32_t length)
{
    if (buffer == nullptr) {
        return;
    }
    for (uint32_t at = 0; at + 4 <= length; at += 4) {
        uint32_t w;
        // Copying with memcpy lets the buffer start at any address.
        std::memcpy(&w, buffer + at, 4);
        w ^= devproto::kConfigMask;
        std::memcpy(buffer + at, &w, 4);
    }
}
