// The watermark buffer each play window keeps: 64 bytes, all zero while the
// window has no watermark. Only its first 17 bytes carry anything.
#pragma once
#include <cstdint>

struct WndWatermarkInfo {
  // 0-3 packed time (little-endian, 0: none), 4-7 serial number, 8-13 MAC,
  // 14 device type, 15 device information, 16 channel.
  uint8_t bytes[64];
};
static_assert(sizeof(WndWatermarkInfo) == 64, "the watermark buffer is 64 bytes");
