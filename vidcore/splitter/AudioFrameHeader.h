// What an audio frame's own header says of its stream, for splitters whose
// container gives no sound parameters: rate, channels, bit rate.
#pragma once
#include <cstdint>

#include "splitter/FrameRecords.h"

// An MPEG audio frame header (ISO/IEC 11172-3, 13818-3): sample rate, bit
// rate, channels, 16 bits, and the frame's duration. False (and nothing
// written) for anything else or a free-format frame.
bool ReadMpegAudioHeader(const uint8_t* d, uint32_t n, AUDIO_PARA* a);

// An ADTS header (ISO/IEC 13818-7, 14496-3): sample rate and channels from
// the sampling-frequency index and channel configuration, 16 bits, and the
// frame's own bit rate from its length. False (nothing written) for anything
// else, or a channel configuration of 0 (the layout is not in the header).
bool ReadAdtsHeader(const uint8_t* d, uint32_t n, AUDIO_PARA* a);
