// Rows first, then columns, in 32-bit arithmetic kept in unsigned words so
// that wrapping is defined for any coefficients.
#include "codecs/common/IntegerIdct.h"

namespace {

// Wk is 2048 * sqrt(2) * cos(k * pi / 16), rounded: W1 = 2048 * 1.41421 * 0.98079 = 2841.
constexpr uint32_t W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;

inline uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
// The cast back to signed makes the shift carry the sign, which shifting the unsigned word would
// lose.
inline int32_t Sra(uint32_t v, int n) { return static_cast<int32_t>(v) >> n; }
// Drops the high bits instead of saturating: a lone row DC of 5000 gives 40000, stored as -25536.
inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
inline int16_t Clip256(int32_t v) { return static_cast<int16_t>(v < -256 ? -256 : (v > 255 ? 255 : v)); }

void Row(int16_t* b) {
  // With no AC terms the full path reduces to (2048 * b[0] + 128) >> 8 = 8 * b[0], so the shortcut
  // gives the same result.
  if ((b[1] | b[2] | b[3] | b[4] | b[5] | b[6] | b[7]) == 0) {
    const int16_t v = Wrap16(b[0] * 8);
    for (int i = 0; i < 8; ++i) b[i] = v;
    return;
  }
  uint32_t x0 = U(b[0]) * 2048u + 128u, x1 = U(b[4]) * 2048u, x2 = U(b[6]), x3 = U(b[2]);
  uint32_t x4 = U(b[1]), x5 = U(b[7]), x6 = U(b[5]), x7 = U(b[3]), x8;

  // Each rotation takes three multiplications instead of four: x4 becomes W1 * x4 + W7 * x5, and
  // x5 becomes W7 * x4 - W1 * x5.
  x8 = W7 * (x4 + x5);
  x4 = x8 + (W1 - W7) * x4;
  x5 = x8 - (W1 + W7) * x5;
  x8 = W3 * (x6 + x7);
  x6 = x8 - (W3 - W5) * x6;
  x7 = x8 - (W3 + W5) * x7;

  x8 = x0 + x1;
  x0 -= x1;
  x1 = W6 * (x3 + x2);
  x2 = x1 - (W2 + W6) * x2;
  x3 = x1 + (W2 - W6) * x3;
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;

  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  // 181 / 256 approximates 1 / sqrt(2); the 128 rounds the shift.
  x2 = U(Sra(181u * (x4 + x5) + 128u, 8));
  x4 = U(Sra(181u * (x4 - x5) + 128u, 8));

  b[0] = Wrap16(Sra(x7 + x1, 8));
  b[1] = Wrap16(Sra(x3 + x2, 8));
  b[2] = Wrap16(Sra(x0 + x4, 8));
  b[3] = Wrap16(Sra(x8 + x6, 8));
  b[4] = Wrap16(Sra(x8 - x6, 8));
  b[5] = Wrap16(Sra(x0 - x4, 8));
  b[6] = Wrap16(Sra(x3 - x2, 8));
  b[7] = Wrap16(Sra(x7 - x1, 8));
}

void Column(int16_t* b) {
  if ((b[8] | b[16] | b[24] | b[32] | b[40] | b[48] | b[56]) == 0) {
    // Removes the row pass's factor of 8 and the transform's own 8: a block with only DC 64 has
    // 512 across its first row, then (512 + 32) >> 6 = 8 everywhere.
    const int16_t v = Clip256((b[0] + 32) >> 6);
    for (int i = 0; i < 8; ++i) b[8 * i] = v;
    return;
  }
  // The scale is 256, not 2048, because the products below drop three bits to leave headroom in 32
  // bits; 8192 is half of the final 1 << 14.
  uint32_t x0 = U(b[0]) * 256u + 8192u, x1 = U(b[32]) * 256u, x2 = U(b[48]), x3 = U(b[16]);
  uint32_t x4 = U(b[8]), x5 = U(b[56]), x6 = U(b[40]), x7 = U(b[24]), x8;

  x8 = W7 * (x4 + x5) + 4u;
  x4 = U(Sra(x8 + (W1 - W7) * x4, 3));
  x5 = U(Sra(x8 - (W1 + W7) * x5, 3));
  x8 = W3 * (x6 + x7) + 4u;
  x6 = U(Sra(x8 - (W3 - W5) * x6, 3));
  x7 = U(Sra(x8 - (W3 + W5) * x7, 3));

  x8 = x0 + x1;
  x0 -= x1;
  x1 = W6 * (x3 + x2) + 4u;
  x2 = U(Sra(x1 - (W2 + W6) * x2, 3));
  x3 = U(Sra(x1 + (W2 - W6) * x3, 3));
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;

  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  x2 = U(Sra(181u * (x4 + x5) + 128u, 8));
  x4 = U(Sra(181u * (x4 - x5) + 128u, 8));

  b[0] = Clip256(Sra(x7 + x1, 14));
  b[8] = Clip256(Sra(x3 + x2, 14));
  b[16] = Clip256(Sra(x0 + x4, 14));
  b[24] = Clip256(Sra(x8 + x6, 14));
  b[32] = Clip256(Sra(x8 - x6, 14));
  b[40] = Clip256(Sra(x0 - x4, 14));
  b[48] = Clip256(Sra(x3 - x2, 14));
  b[56] = Clip256(Sra(x7 - x1, 14));
}

}  // namespace

// Both passes work in place, so all eight rows must be finished before the first column reads
// them.
void IntegerIdct8x8(int16_t* block) {
  for (int r = 0; r < 8; ++r) Row(block + 8 * r);
  for (int c = 0; c < 8; ++c) Column(block + c);
}
