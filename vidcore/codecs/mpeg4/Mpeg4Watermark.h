// Gathering of the watermark block that rides in the parities of the chroma
// DC levels of the intra macroblocks of I-VOPs.
#pragma once
#include <cstdint>

#include "codecs/mpeg4/Mpeg4Context.h"

namespace mpeg4 {

// Size of the watermark buffer: one byte per four macroblocks.
inline uint32_t WatermarkCapacity(const MPEG4DEC_CONTEXT* c) {
  return static_cast<uint32_t>(c->mbCols * c->mbRows) >> 2;
}

// Start of every I-VOP while user data is on.
void WatermarkRestart(MPEG4DEC_CONTEXT* c);
// Two bits from one intra macroblock: the parities of its Cb and Cr DC levels.
void WatermarkAdd(MPEG4DEC_CONTEXT* c, int32_t cbLevel, int32_t crLevel);

}  // namespace mpeg4
