// The reference codec (opencore-amrnb) as the tests use it: storage frames
// from its encoder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<int16_t> ReadFixturePcm(const std::string& name);

// Encodes whole 160-sample frames of pcm in one mode; each frame keeps its header.
std::vector<std::vector<uint8_t>> RefEncode(const std::vector<int16_t>& pcm, int mode, bool dtx);
