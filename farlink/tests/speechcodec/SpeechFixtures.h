// Fixture files and the measures the speech-codec tests share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> ReadFixture(const std::string& name);
std::vector<int16_t> ReadFixturePcm(const std::string& name);  // 16-bit little-endian

// Mean over 20 ms segments (segment samples each) of the SNR of `test`
// against `ref`, each segment clamped to [-10, 40] dB; segments quieter than
// -50 dB of full scale are left out.
double SegmentalSnr(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, size_t segment);
