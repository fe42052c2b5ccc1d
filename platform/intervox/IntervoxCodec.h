// The stand-in's encodings: each capture block (40 ms of 16 kHz mono 16-bit
// PCM, 1280 bytes) becomes whole device wire frames of one type, and each
// wire frame played becomes PCM at the type's own rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace intervox {

constexpr size_t kCaptureBlockBytes = 1280;
constexpr uint32_t kCaptureRate = 16000;

bool TypeKnown(int32_t type);
// The sample rate of the type's PCM (8000, 16000 or 32000); 0 for an unknown type.
uint32_t TypeSampleRate(int32_t type);

class FrameEncoder {
public:
    virtual ~FrameEncoder() = default;
    using Emit = std::function<void(const uint8_t* frame, size_t length)>;
    // Encodes one capture block; emits every wire frame it completes. False
    // when the codec failed.
    virtual bool Encode(const int16_t* block16k, Emit emit) = 0;
    static std::unique_ptr<FrameEncoder> Create(int32_t type);
};

class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;
    // Decodes one wire frame; appends the PCM to pcm. False when it is not a
    // frame of the type.
    virtual bool Decode(const uint8_t* frame, size_t length, std::vector<int16_t>& pcm) = 0;
    static std::unique_ptr<FrameDecoder> Create(int32_t type);
};

}  // namespace intervox
