// Stream headers above the macroblock layer: visual object, video object
// layer, VOP, and the video packet header after a resynchronisation marker.
#pragma once
#include <cstdint>

#include "codecs/mpeg4/Mpeg4Context.h"

namespace mpeg4 {

// Result codes shared by the decoder's layers.
constexpr int32_t kOk = 1;
constexpr int32_t kErrNull = static_cast<int32_t>(0x80000001u);
constexpr int32_t kErrMemory = static_cast<int32_t>(0x80000002u);
constexpr int32_t kErrLength = static_cast<int32_t>(0x80000003u);
constexpr int32_t kErrStream = static_cast<int32_t>(0x80000005u);
constexpr int32_t kErrUnsupported = static_cast<int32_t>(0x80000006u);

// Bit length of v (0 for 0).
int32_t BitLength(uint32_t v);

// Each reader starts just behind the unit's 32-bit start code.
int32_t ReadVisualObjectHeader(Mpeg4BitReader* br);
int32_t ReadVolHeader(MPEG4DEC_CONTEXT* c);
int32_t ReadVopHeader(MPEG4DEC_CONTEXT* c);

// The VOL fields up to sprite_enable, for MPEG4DEC_ParseVOL: the width,
// height and interlaced flag are stored as soon as they are read.
int32_t ParseVolSize(Mpeg4BitReader* br, int32_t* width, int32_t* height, int32_t* interlaced);

// Before every macroblock: skips macroblock stuffing and, at a
// resynchronisation marker, reads the video packet header. Returns its
// macroblock number, or 0 when no marker starts here.
int32_t ReadVideoPacketHeader(MPEG4DEC_CONTEXT* c);

}  // namespace mpeg4
