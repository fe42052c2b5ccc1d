// Frame kinds and sizes, and the reading of a frame's fields.
#pragma once
#include <cstdint>

#include "audiodec/g7231/G7231State.h"

namespace g7231 {

constexpr int kMaxFrameBytes = 24;

// Size of the frame whose first byte is b: 24, 20, 4 or 1.
int FrameBytes(uint8_t first);
// Reads the fields of a frame from its first 24 bytes (zero beyond the frame).
// A forbidden lag or gain code marks the frame as erased.
FrameKind UnpackFrame(const uint8_t bytes[kMaxFrameBytes], FrameParams* p);

} // namespace g7231
