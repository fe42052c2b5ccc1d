// The codec information Remuxlib hands over before the first packet: a byte
// format, little-endian words read at their offsets.
#pragma once
#include <cstdint>
#include <vector>

struct CodecInfo {
    uint32_t videoPayloadType = 0;
    uint32_t audioPayloadType = 0;
    std::vector<uint8_t> sps, pps;
};

// False when the block does not hold what it announces (nothing is copied
// then) or the copies cannot be made.
bool ParseCodecInfo(const uint8_t* data, uint32_t length, CodecInfo* out);
