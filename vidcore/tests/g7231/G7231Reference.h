// Test side: FFmpeg's g723_1 decoder (post-filter on) as the reference, a
// packer that builds frames from their fields, and our decoder driven the
// way the engine drives it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

Bytes ReadFixture(const std::string& name);
// Splits back-to-back frames by the size their first byte gives.
std::vector<Bytes> SplitFrames(const Bytes& stream);
Bytes Join(const std::vector<Bytes>& frames);

// FFmpeg's decoder, one packet a frame.
std::vector<int16_t> DecodeReference(const std::vector<Bytes>& frames);

// The fields of a frame, as the bit allocation orders them.
struct FrameFields {
    int kind = 0;  // 0 6.3k, 1 5.3k, 2 SID, 3 untransmitted
    uint32_t lsp = 0;
    int lagCode[2] = {0, 0};
    int lagOffset[2] = {0, 0};  // subframes 1 and 3
    int gain[4] = {0, 0, 0, 0};  // combined 12-bit gain codes
    int grid[4] = {0, 0, 0, 0};
    int combined = 0;            // 6.3k: 13-bit position index
    uint32_t pos[4] = {0, 0, 0, 0};
    int sign[4] = {0, 0, 0, 0};
    int sidGain = 0;
};
FrameFields ParseFields(const Bytes& frame);
Bytes PackFields(const FrameFields& f);

struct OurDecoder {
    alignas(32) uint8_t block[672];
    void* handle = nullptr;
    explicit OurDecoder(int bitRate = 5300);
    uint32_t Call(const uint8_t* in, uint32_t len, int16_t* out, uint32_t* consumed, uint32_t* produced);
    // One call a frame; stops at the first result other than 1.
    std::vector<int16_t> DecodeAll(const Bytes& stream);
};
