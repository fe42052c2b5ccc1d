// Most-significant-bit-first reader over the input of one decode call. It
// keeps its place as a byte offset and a bit offset 0..7 inside that byte,
// and the current start-code unit's start and length. Bits beyond the end
// of the input read as zero, so no read ever leaves the caller's buffer.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mpeg4 {

struct Mpeg4BitReader {
  const uint8_t* data;  // the whole input
  size_t size;
  size_t bytePos;
  uint32_t bitPos;  // 0 = most significant bit of data[bytePos]
  size_t unitStart;
  size_t unitLen;
};

inline void BrInit(Mpeg4BitReader* br, const uint8_t* data, size_t size) {
  br->data = data;
  br->size = size;
  br->bytePos = 0;
  br->bitPos = 0;
  br->unitStart = 0;
  br->unitLen = size;
}

// Points the reader at a unit of the input.
inline void BrSetUnit(Mpeg4BitReader* br, size_t start, size_t len) {
  br->unitStart = start;
  br->unitLen = len;
  br->bytePos = start;
  br->bitPos = 0;
}

inline uint32_t BrByteAt(const Mpeg4BitReader* br, size_t i) { return i < br->size ? br->data[i] : 0u; }

// The next 32 bits (zeros past the input's end).
inline uint32_t BrShow32(const Mpeg4BitReader* br) {
  const size_t p = br->bytePos;
  uint64_t w = 0;
  if (p + 5 <= br->size) {
    const uint8_t* d = br->data + p;
    w = (uint64_t(d[0]) << 32) | (uint64_t(d[1]) << 24) | (uint64_t(d[2]) << 16) | (uint64_t(d[3]) << 8) | d[4];
  } else {
    for (size_t i = 0; i < 5; ++i) w = (w << 8) | BrByteAt(br, p + i);
  }
  return static_cast<uint32_t>(w >> (8 - br->bitPos));
}

// The next n bits, 0 <= n <= 32, without consuming them (none for n = 0).
inline uint32_t BrShow(const Mpeg4BitReader* br, int n) {
  return n <= 0 ? 0u : static_cast<uint32_t>(uint64_t(BrShow32(br)) >> (32 - n));
}

inline void BrSkip(Mpeg4BitReader* br, uint32_t n) {
  const uint64_t bits = uint64_t(br->bitPos) + n;
  br->bytePos += static_cast<size_t>(bits >> 3);
  br->bitPos = static_cast<uint32_t>(bits & 7);
  // Past the input there is nothing but zeros; stay a little beyond its end.
  if (br->bytePos > br->size + 8) br->bytePos = br->size + 8;
}

inline uint32_t BrRead(Mpeg4BitReader* br, int n) {
  if (n <= 0) return 0;
  const uint32_t v = BrShow(br, n);
  BrSkip(br, static_cast<uint32_t>(n));
  return v;
}

inline uint32_t BrRead1(Mpeg4BitReader* br) { return BrRead(br, 1); }

// Bits consumed since the start of the current unit.
inline uint64_t BrUnitBitsUsed(const Mpeg4BitReader* br) {
  return (uint64_t(br->bytePos - br->unitStart) << 3) + br->bitPos;
}

// True when the reader has moved beyond the end of the current unit.
inline bool BrBeyondUnit(const Mpeg4BitReader* br) {
  return br->bytePos < br->unitStart || BrUnitBitsUsed(br) > (uint64_t(br->unitLen) << 3);
}

inline void BrAlign(Mpeg4BitReader* br) {
  if (br->bitPos) BrSkip(br, 8 - br->bitPos);
}

}  // namespace mpeg4
