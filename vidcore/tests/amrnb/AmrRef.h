// The reference codec (opencore-amrnb) as the tests use it: storage frames
// from its encoder, PCM from its decoder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Frames = std::vector<std::vector<uint8_t>>;

std::vector<int16_t> ReadFixturePcm(const std::string& name);

// Encodes whole 160-sample frames of pcm in one mode; each frame keeps its
// header. With switchEvery > 0 the mode steps on by 3 (mod 8) every that many frames.
Frames RefEncode(const std::vector<int16_t>& pcm, int mode, bool dtx, int switchEvery = 0);

// Decodes storage frames with one fresh reference decoder, 160 samples each.
std::vector<int16_t> RefDecode(const Frames& frames);
