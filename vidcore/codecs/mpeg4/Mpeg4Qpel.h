// Quarter-sample interpolation of the MPEG-4 decoder: the 8-tap mirrored
// half-sample filter and its twelve pass operations.
#pragma once
#include <cstdint>

#include "codecs/mpeg4/Mpeg4Dsp.h"

namespace mpeg4 {

// Slot order of both pass tables.
enum QpelSlot : int {
  kH16Half = 0,
  kH16Left,
  kH16Right,
  kV16Half,
  kV16Up,
  kV16Down,
  kH8Half,
  kH8Left,
  kH8Right,
  kV8Half,
  kV8Up,
  kV8Down,
  kQpelSlotCount
};

// Passes that store their result, and passes that average it into the
// destination as (D + v + 1) >> 1.
extern const QpelPassFn QpelPutTable[kQpelSlotCount];
extern const QpelPassFn QpelAvgTable[kQpelSlotCount];

}  // namespace mpeg4
