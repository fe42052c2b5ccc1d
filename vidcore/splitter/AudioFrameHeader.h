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

// The bytes, samples and sample rate of the audio frame at d, by its own
// header: an ADTS frame for codec 0x2001, an MPEG audio frame for 0x2000. 0
// when d does not begin with such a header, the frame is free-format, or it
// runs past n.
uint32_t AudioFrameBytes(uint32_t codec, const uint8_t* d, uint32_t n, uint32_t* samples, uint32_t* rate);
