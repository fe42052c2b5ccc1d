// Picture-level parser: walks the markers of one JPEG picture, reads tables
// and headers into the instance and hands each scan to the scan decoder.
#pragma once
#include "codecs/mjpeg/MjpegState.h"

#include <cstdint>

namespace mjpeg {

// 1, or 0x80000003 / 0x80000005 / 0x80000006. The data is only read.
int32_t DecodePicture(State& s, const uint8_t* data, int32_t length);

}  // namespace mjpeg
