// One decoder instance in a work block the test owns, and frame helpers.
#pragma once
#include <cstdint>
#include <vector>
#include "AmrRef.h"
#include "audiodec/amrnb/AmrDec.h"

struct TestDecoder {
    std::vector<uint8_t> block;
    void* handle = nullptr;

    TestDecoder();
    uint32_t Decode(const uint8_t* in, uint32_t len, int16_t* out, AUDIODEC_IO* io);
    // Decodes one whole frame that must succeed; appends its 160 samples.
    void DecodeFrame(const std::vector<uint8_t>& frame, std::vector<int16_t>* pcm);
    std::vector<int16_t> DecodeAll(const Frames& frames);
};

// The decoder homing frame of a mode as a storage frame.
std::vector<uint8_t> PackHomingFrame(int mode);

// Flips the payload bit that carries bit b (0 = most significant) of
// parameter p of a speech frame in its mode.
void FlipParamBit(std::vector<uint8_t>* frame, int p, int b);
