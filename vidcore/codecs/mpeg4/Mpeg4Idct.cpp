// Plain inverse DCT (the shared integer Chen-Wang form) and its put and add
// members.
#include "codecs/mpeg4/Mpeg4Idct.h"

#include <cstddef>
#include <cstring>

#include "codecs/common/IntegerIdct.h"

namespace mpeg4 {
namespace {

inline uint8_t ClipByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void Idct8x8(int16_t* block) { IntegerIdct8x8(block); }

// Each block has its own destination and stride, so one call can serve blocks from different
// planes.
void IdctPutBlocks_C(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count) {
  for (int32_t i = 0; i < count; ++i, blocks += 64) {
    Idct8x8(blocks);
    for (int r = 0; r < 8; ++r) {
      uint8_t* d = dst[i] + static_cast<ptrdiff_t>(r) * strides[i];
      for (int c = 0; c < 8; ++c) d[c] = ClipByte(blocks[8 * r + c]);
    }
    // The transform works in place, so the block now holds samples. Clearing it leaves zeros for
    // the next coefficients.
    std::memset(blocks, 0, 64 * sizeof(int16_t));
  }
}

void IdctAddBlocks_C(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count) {
  for (int32_t i = 0; i < count; ++i, blocks += 64) {
    Idct8x8(blocks);
    for (int r = 0; r < 8; ++r) {
      uint8_t* d = dst[i] + static_cast<ptrdiff_t>(r) * strides[i];
      // The sum is formed in int and clipped once: 250 + 20 = 270 is stored as 255 and does not
      // wrap to 14.
      for (int c = 0; c < 8; ++c) d[c] = ClipByte(d[c] + blocks[8 * r + c]);
    }
    std::memset(blocks, 0, 64 * sizeof(int16_t));
  }
}

}  // namespace mpeg4
