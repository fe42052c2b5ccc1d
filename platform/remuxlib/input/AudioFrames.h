// Frame headers of ADTS (ISO/IEC 13818-7) and MPEG audio (ISO/IEC 11172-3,
// 13818-3): a frame's length in bytes and its duration in 90 kHz ticks.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rmx {

struct AudioFrameInfo {
    uint32_t length = 0;     // bytes, header included
    uint32_t samples = 0;
    uint32_t sampleRate = 0;
};

// False when no valid header of the codec starts at data.
bool ReadAdtsHeader(const uint8_t* data, size_t length, AudioFrameInfo* out);
bool ReadMpaHeader(const uint8_t* data, size_t length, AudioFrameInfo* out);

} // namespace rmx
