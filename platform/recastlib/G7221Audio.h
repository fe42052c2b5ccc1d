#pragma once
// G.722.1 in and out of the conversion: decoded by the engine's own decoder
// (as the player decodes the maker's files) and encoded by the speech-codec
// library's encoder. Frames of 20 ms, 320 samples at 16 kHz, one channel;
// coded frames are rate / 800 16-bit words, least significant byte first.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rcl {

class G7221Decoder {
public:
    G7221Decoder() = default;
    G7221Decoder(const G7221Decoder&) = delete;
    G7221Decoder& operator=(const G7221Decoder&) = delete;

    // 16000, 24000 or 32000 bit/s; false for any other rate.
    bool Open(int32_t bitRate);
    // Every whole frame of the data appended to pcm (16-bit samples); the
    // bytes of a frame cut short carry on into the next call.
    void Decode(const uint8_t* data, size_t size, std::vector<int16_t>* pcm);

private:
    std::vector<uint8_t> m_mem;
    void* m_pHandle = nullptr;
    size_t m_nFrameBytes = 0;
    std::vector<uint8_t> m_pending;
};

class G7221Encoder {
public:
    G7221Encoder() = default;
    G7221Encoder(const G7221Encoder&) = delete;
    G7221Encoder& operator=(const G7221Encoder&) = delete;

    static constexpr int kFrameSamples = 320;
    bool Open(int32_t bitRate);
    size_t FrameBytes() const { return m_nFrameBytes; }
    // One frame of kFrameSamples samples; false when the encoder fails.
    bool Encode(const int16_t* samples, std::vector<uint8_t>* out);

private:
    std::vector<uint8_t> m_mem;
    void* m_pHandle = nullptr;
    size_t m_nFrameBytes = 0;
};

} // namespace rcl
