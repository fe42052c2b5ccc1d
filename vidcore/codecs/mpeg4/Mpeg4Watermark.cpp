#include "codecs/mpeg4/Mpeg4Watermark.h"

#include <cstring>

namespace mpeg4 {

void WatermarkRestart(MPEG4DEC_CONTEXT* c) {
  c->wmBytes = 0;
  c->wmBitPos = 0;
  c->wmByte = 0;
  c->wmExpected = WatermarkCapacity(c);
}

void WatermarkAdd(MPEG4DEC_CONTEXT* c, int32_t cbLevel, int32_t crLevel) {
  // The length read from the stream may exceed the buffer; the buffer bounds
  // the gathering either way.
  if (!c->userDataOn || c->wmBytes >= c->wmExpected || c->wmBytes >= WatermarkCapacity(c)) return;
  c->wmByte = static_cast<uint8_t>(c->wmByte | ((cbLevel & 1) << c->wmBitPos) | ((crLevel & 1) << (c->wmBitPos + 1)));
  c->wmBitPos += 2;
  if (c->wmBitPos < 8) return;
  c->wmBuffer[c->wmBytes++] = c->wmByte;
  c->wmByte = 0;
  c->wmBitPos = 0;
  if (c->wmBytes == 6) {
    const uint8_t* b = c->wmBuffer;
    c->wmExpected = std::memcmp(b, "ZWMI", 4) == 0 ? (uint32_t(b[4]) | (uint32_t(b[5]) << 8)) + 6u : 0u;
  }
}

}  // namespace mpeg4
