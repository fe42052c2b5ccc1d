// Decoding of one scan's entropy-coded segment, after its header was read.
#pragma once
#include "codecs/mjpeg/MjpegBitReader.h"
#include "codecs/mjpeg/MjpegState.h"

namespace mjpeg {

// False when the scan is corrupt; blocks already put out stay in the planes.
bool DecodeScan(State& s, BitReader& br);

}  // namespace mjpeg
