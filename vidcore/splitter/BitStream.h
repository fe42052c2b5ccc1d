// The big-endian bit reader of the intelligent-analysis record parsers. It
// stops at the end of its buffer: a read of more bits than remain fails.
#pragma once
#include <cstdint>

// The buffer record handed to BitStream_Init.
struct BITSTREAM_BUFFER {
    uint32_t nTag;          // not read
    const uint8_t* pData;
    uint32_t nLength;
};

struct BITSTREAM {
    const uint8_t* pStart;
    uint32_t nBits;         // bits held in the cache
    uint32_t nCache;        // most significant bit next
    const uint8_t* pNext;
    uint32_t nLength;
    const uint8_t* pEnd;
};

enum : uint32_t { BITSTREAM_ERROR = 0x80000000 };

// Loads up to the first four bytes; the reader, or null for null arguments.
BITSTREAM* BitStream_Init(BITSTREAM* reader, const BITSTREAM_BUFFER* buffer);
// The next n (<= 32) bits; 0x80000000 when fewer are held.
uint32_t BitStream_ReadBits(BITSTREAM* reader, uint32_t n);
