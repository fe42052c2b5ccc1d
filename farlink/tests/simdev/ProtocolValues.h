// The values device and client must share that the wire leaves open: login key, HMAC
// pad bytes, the scramble's multiplier and digit table, the listen key, the
// configuration mask and the firmware package key. They live in profiles/protocol-values.txt.
#pragma once

#include <cstdint>
#include <string>

namespace simdev {

struct ProtocolValues {
    uint8_t loginKey[16] = {};
    uint8_t hmacInnerPad = 0x36;
    uint8_t hmacOuterPad = 0x5C;
    uint32_t scrambleMultiplier = 0;
    char digitTable[10] = {};
    uint8_t listenKey[16] = {};
    uint32_t configMask = 0;
    uint8_t packageKey[16] = {};  // scrambles firmware package heads
};

// Reads the file; false with a message on a missing or bad value.
bool LoadProtocolValues(const std::string& path, ProtocolValues& out, std::string& error);
// The file beside the profiles that the build knows of.
std::string DefaultProfileDir();
const ProtocolValues& DefaultProtocolValues();

} // namespace simdev
