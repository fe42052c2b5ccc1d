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

// Builds bit streams most significant bit first.
class BitWriter {
public:
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (m_n % 8 == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1)
                m_bytes.back() |= uint8_t(0x80 >> (m_n % 8));
            ++m_n;
        }
    }
    void Align()
    {
        while (m_n % 8)
            Put(0, 1);
    }
    void Bytes(const std::vector<uint8_t>& b)
    {
        for (uint8_t v : b)
            Put(v, 8);
    }
    size_t Bits() const { return m_n; }
    const std::vector<uint8_t>& Data() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_n = 0;
};

// A 7- or 9-byte ADTS header (rawBlocks = number_of_raw_data_blocks + 1; with
// protection the header check follows, positions included).
std::vector<uint8_t> AdtsHeader(int profile, int sfIndex, int channelConfig, size_t frameLength, int rawBlocks = 1,
                                bool protection = false, int layer = 0);
// The raw data block of an ADTS frame made by FFmpeg (7-byte header).
std::vector<uint8_t> RawBlock(const std::vector<uint8_t>& frame);
