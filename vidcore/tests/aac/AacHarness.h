// Helpers of the AAC decoder tests: fixture files, an instance in an aligned
// work block, and decoding the way the audio decoder adapter drives it.
#pragma once
#include "audiodec/aac/AacDec.h"

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> ReadFixture(const std::string& name);
std::vector<int16_t> ReadFixturePcm(const std::string& name);

// ADTS frames of a stream, split by their frame_length fields.
std::vector<std::vector<uint8_t>> SplitAdts(const std::vector<uint8_t>& stream);

class AacInstance {
public:
    AacInstance();
    ~AacInstance();
    AacInstance(const AacInstance&) = delete;
    AacInstance& operator=(const AacInstance&) = delete;

    // One Decode call on data; pcm receives what it produced.
    uint32_t Decode(const uint8_t* data, size_t len, AUDIODEC_IO& io);
    // The adapter's loop over one frame: calls until all is consumed or a call fails.
    uint32_t DecodeFrame(const std::vector<uint8_t>& frame, std::vector<int16_t>& pcm, int* calls = nullptr);
    void* handle() const { return m_handle; }

private:
    void* m_block = nullptr;
    void* m_handle = nullptr;
    std::vector<int16_t> m_out;
};

struct PcmDiff {
    double rms = 0;
    int peak = 0;
};
PcmDiff Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b);
