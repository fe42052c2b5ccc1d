// Test side: bcg729 as the reference encoder and decoder, streams framed with
// the three-byte header, and our decoder driven the way the engine drives it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CodedFrame {
    std::vector<uint8_t> payload;  // 10 speech, 2 SID, 0 untransmitted
};

std::vector<int16_t> ReadFixturePcm(const std::string& name);
// bcg729's encoder, whole frames of pcm.
std::vector<CodedFrame> EncodeReference(const std::vector<int16_t>& pcm, bool vad);
// bcg729's decoder, frame by frame; an untransmitted frame is given as erased,
// which the decoder takes as untransmitted after a SID frame.
std::vector<int16_t> DecodeReference(const std::vector<CodedFrame>& frames);
// 0x21 0x6B L payload for each frame.
std::vector<uint8_t> Frame(const std::vector<CodedFrame>& frames);

struct OurDecoder {
    alignas(8) uint8_t block[2048];
    void* handle = nullptr;
    OurDecoder();
    // One Decode call at in[0..len); returns its result.
    uint32_t Call(const uint8_t* in, uint32_t len, int16_t* out, uint32_t* consumed, uint32_t* produced);
    // Decodes a whole framed stream, one call per record.
    std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& stream);
};
