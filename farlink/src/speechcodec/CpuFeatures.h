// The processor features the speech codecs report: bit 0 MMX, bit 1 SSE,
// bit 2 SSE2 (CPUID leaf 1), bit 3 3DNow! (leaf 0x80000001).
#pragma once
#include <cstdint>

namespace speechcodec {

constexpr uint32_t kCpuMmx = 1u << 0;
constexpr uint32_t kCpuSse = 1u << 1;
constexpr uint32_t kCpuSse2 = 1u << 2;
constexpr uint32_t kCpu3dNow = 1u << 3;

uint32_t CpuFeatureFlags();

} // namespace speechcodec
