// CRC-32 (the reflected 0xEDB88320 form of zlib and Ethernet), kept over what
// the device streams so that a reader can compare without keeping the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simdev {

// Start with crc = 0; feed the pieces in order.
uint32_t Crc32Update(uint32_t crc, const uint8_t* p, size_t n);

} // namespace simdev
