// The wave format record the voice modules pass to capture and playback, and
// the ring size both take from it.
#pragma once
#include <cstddef>
#include <cstdint>

struct WAVE_FORMAT {
    uint16_t wFormatTag;  // 1 PCM
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
static_assert(offsetof(WAVE_FORMAT, nSamplesPerSec) == 4 && offsetof(WAVE_FORMAT, nAvgBytesPerSec) == 8 &&
                  offsetof(WAVE_FORMAT, nBlockAlign) == 12 && offsetof(WAVE_FORMAT, cbSize) == 16 &&
                  sizeof(WAVE_FORMAT) == 20,
              "wave format record in natural layout");

// Buffers for about 240 ms: bytes a second / buffer size x 240 / 1000, in
// integers as the voice modules expect. 0 for a zero buffer size.
inline uint32_t WaveBufferCount(uint32_t avgBytesPerSec, uint32_t bufferSize) {
    if (bufferSize == 0) return 0;
    return avgBytesPerSec / bufferSize * 240 / 1000;
}
