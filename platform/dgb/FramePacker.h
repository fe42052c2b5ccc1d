#pragma once
// One H.264 access unit into program-stream bytes through the engine's packer:
// system header and stream map before key pictures, stream type 0x1B, PTS and
// SCR from the capture time.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dgb {

class FramePacker {
public:
    ~FramePacker();
    bool Open(uint32_t width, uint32_t height, uint32_t fps, uint32_t bitRate);
    // timeUs: capture time relative to the first picture. The bytes stay valid
    // until the next call; null on failure.
    const uint8_t* Pack(const uint8_t* au, size_t length, bool key, int64_t timeUs, uint32_t& outLength);
    void Close();

private:
    void* m_state = nullptr;
    void* m_mem = nullptr;
    uint32_t m_sequence = 0;
    std::vector<uint8_t> m_out;
};

} // namespace dgb
