// The storage-frame front end: header, bit unpacking into the codec's own bit
// order, parameter extraction and the decoder homing tests.
#pragma once
#include <cstdint>
#include "AmrTables.h"

namespace amrnb {

enum RxType : int16_t {
    RX_SPEECH_GOOD = 0,
    RX_SPEECH_BAD,
    RX_SID_FIRST,
    RX_SID_UPDATE,
    RX_SID_BAD,
    RX_NO_DATA,
};

// Frame type of a storage header (bits 6..3) and its quality bit (bit 2).
inline int HeaderFrameType(uint8_t h) { return (h >> 3) & 0x0f; }
inline int HeaderQuality(uint8_t h) { return (h >> 2) & 1; }

// Unpacks one storage frame (header first; the caller has checked its size).
// Writes the received bits into bits[] (left alone for no-data frames) and
// gives the receive type and the mode; prevMode stands in for a no-data frame.
void UnpackFrame(const uint8_t* frame, int16_t bits[kMaxBits], int16_t prevMode, RxType* type,
                 int16_t* mode);

// Parameters of a mode (or kModeSid) from the bit buffer, most significant bit first.
void BitsToParams(int mode, const int16_t bits[kMaxBits], int16_t* params);

// Whether the bit buffer holds the mode's decoder homing frame: the whole frame,
// or only up to the end of the first subframe.
bool IsHomingFrame(int mode, const int16_t bits[kMaxBits], bool firstSubframeOnly);

}  // namespace amrnb
