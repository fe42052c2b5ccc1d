// Everything one decoder keeps between frames; it lives at the start of the
// caller's work block.
#pragma once
#include <cstdint>
#include "AmrSpeech.h"
#include "AmrTables.h"

namespace amrnb {

constexpr uint32_t kWorkBlockSize = 2352;
constexpr int kFrameSamples = 160;

struct Instance {
    int16_t bits[kMaxBits];  // received bits in the codec's parameter order
    int16_t prevMode;        // mode of the last frame that carried one
    int16_t homingPrev;      // the previous frame was a decoder homing frame
    int16_t homingCur;       // the current frame's homing test
    SpeechDecoder dec;
};

static_assert(sizeof(Instance) <= kWorkBlockSize, "instance must fit the work block");

// The state of a freshly created decoder (homing flags: previous set, current clear).
void ResetInstance(Instance* st);

// The decoder state proper, as at creation; the bit buffer and homing flags stay.
void ResetDecoderState(Instance* st);

}  // namespace amrnb
