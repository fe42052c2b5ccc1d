// A plain bit reader and writer over a byte range, most significant bit first.
#pragma once

#include <cstdint>

namespace mediaprobe {

struct BitReader {
    uint8_t* base = nullptr;
    uint64_t firstBit = 0;  // bit offset of the first bit inside base
    uint64_t totalBits = 0;
    uint64_t index = 0;

    void Init(const uint8_t* data, uint64_t bitOffset, uint64_t bits);
    bool AtEnd() const { return index >= totalBits; }
    uint32_t ReadBit();
    uint32_t ReadBits(int n);  // n from 0 to 32; bits past the end read as 0
    void SkipBits(uint64_t n);
    uint64_t ReadUe();  // up to 2^32 - 1 + 2^32 - 1 for 32 leading zeros
    int64_t ReadSe();
    void WriteBit(uint32_t bit);
    void WriteBits(uint32_t value, int n);
};

}  // namespace mediaprobe
