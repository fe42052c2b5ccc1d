// The stand-in's transform-coded types through FFmpeg's libraries, used only
// inside libIntervox.so: MPEG-2 Layer II at 16 kHz and AAC-LC in ADTS at 32
// and 16 kHz.
#pragma once

#include <memory>

#include "IntervoxCodec.h"

namespace intervox {

std::unique_ptr<FrameEncoder> CreateAvEncoder(int32_t type);
std::unique_ptr<FrameDecoder> CreateAvDecoder(int32_t type);

}  // namespace intervox
