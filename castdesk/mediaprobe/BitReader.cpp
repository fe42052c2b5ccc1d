/*
 * Moves one shared index through a caller's buffer as it reads, skips and writes bits; past the
 * end reads give 0 and writes do nothing.
 */
#include "BitReader.h"

namespace mediaprobe {

void BitReader::Init(const uint8_t* data, uint64_t bitOffset, uint64_t bits) {
    base = const_cast<uint8_t*>(data);
    firstBit = bitOffset;
    totalBits = bits;
    index = 0;
}

uint32_t BitReader::ReadBit() {
    if (index >= totalBits) return 0;
    const uint64_t at = firstBit + index++;
    return (base[at >> 3] >> (7 - (at & 7))) & 1;
}

uint32_t BitReader::ReadBits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n && i < 32; ++i) v = v << 1 | ReadBit();
    return v;
}

// Compared with what is left, since index + n could wrap for a huge n.
void BitReader::SkipBits(uint64_t n) { index = n > totalBits - index ? totalBits : index + n; }

// Counts leading zeros, then reads as many bits: 00101 has two zeros and a tail of 01, so 3 + 1 =
// 4.
uint64_t BitReader::ReadUe() {
    int zeros = 0;
    while (!AtEnd() && ReadBit() == 0) ++zeros;
    // A longer run than 32 cannot be a value of any field the caller reads; it is capped.
    if (zeros > 32) zeros = 32;
    const uint64_t tail = zeros == 32 ? (uint64_t(ReadBits(32))) : ReadBits(zeros);
    return ((uint64_t(1) << zeros) - 1) + tail;
}

int64_t BitReader::ReadSe() {
    const uint64_t k = ReadUe();
    const int64_t magnitude = static_cast<int64_t>((k + 1) / 2);
    // Odd codes are positive, even ones negative: 3 gives 2, 4 gives -2.
    return (k & 1) ? magnitude : -magnitude;
}

void BitReader::WriteBit(uint32_t bit) {
    if (index >= totalBits) return;
    const uint64_t at = firstBit + index++;
    const uint8_t mask = uint8_t(1u << (7 - (at & 7)));
    if (bit & 1)
        base[at >> 3] |= mask;
    else
        base[at >> 3] &= uint8_t(~mask);
}

void BitReader::WriteBits(uint32_t value, int n) {
    if (n > 32) n = 32;
    for (int i = n - 1; i >= 0; --i) WriteBit((value >> i) & 1);
}

}  // namespace mediaprobe
