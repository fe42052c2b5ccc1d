// NAL unit cutting, emulation-prevention removal and the bit reader of the
// H.264 decoder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct H264DEC_BITSTREAM {
    int32_t payloadBits;    // bits from the start code up to the rbsp_stop_one_bit
    const uint8_t* data;    // first byte of the NAL unit's start code
    uint32_t pos;           // next bit, counted from data, MSB first
    const uint8_t* end;     // first byte past the readable data; bits beyond read as 0
};

// Length of the next NAL unit from the first byte of its start code, 0 when
// the buffer holds no further start code.
uint32_t H264DEC_FindNalUnit(const uint8_t* buf, uint32_t length, uint32_t* start, int* type);

// Removes the emulation-prevention bytes in place; returns how many were removed.
uint32_t H264DEC_RemoveEmulationPrevention(uint8_t* nal, uint32_t length);

// Trailing bits walking back from lastByte over length bytes (see the reader).
uint32_t H264DEC_CountTrailingBits(const uint8_t* lastByte, uint32_t length);

// Reader over a NAL unit as cut (start code first), length after removal.
// Returns nal_ref_idc.
int H264DEC_InitBitReader(H264DEC_BITSTREAM* bs, const uint8_t* nal, uint32_t length);

// Reader at the first bit of `address`; the payload bit count is left unset.
// `length` bounds the reads: bits past it read as zero.
void H264DEC_InitBitReaderAt(H264DEC_BITSTREAM* bs, const uint8_t* address, uint32_t length);

// Eight bytes from byte index `at` as a big-endian word where fewer than
// eight remain: bytes at or past `size` read as zero.
uint64_t H264DEC_LoadWindowTail(const uint8_t* data, size_t size, uint32_t at);

// Inline, so the CAVLC loops read their code words without a call; eight
// bytes are loaded while eight remain, nothing past the input is read.
inline uint32_t H264DEC_PeekBits(const H264DEC_BITSTREAM* bs, int n)  // n = 0..32
{
    if (n <= 0)
        return 0;
    const uint32_t at = bs->pos >> 3;
    const size_t size = size_t(bs->end - bs->data);
    uint64_t w;
    if (at < size && size - at >= 8) {
        std::memcpy(&w, bs->data + at, 8);
        w = __builtin_bswap64(w);
    } else {
        w = H264DEC_LoadWindowTail(bs->data, size, at);
    }
    return uint32_t((w << (bs->pos & 7)) >> 32) >> (32 - n);
}

inline uint32_t H264DEC_ReadBits(H264DEC_BITSTREAM* bs, int n)  // n = 0..32
{
    const uint32_t v = H264DEC_PeekBits(bs, n);
    bs->pos += uint32_t(n > 0 ? n : 0);
    return v;
}

inline void H264DEC_SkipBits(H264DEC_BITSTREAM* bs, int n) { bs->pos += uint32_t(n); }
void H264DEC_AlignToByte(H264DEC_BITSTREAM* bs);

// ue(v) and se(v). Code words of any length are consumed; values are exact
// while they fit a signed 32-bit integer and saturate beyond that, so a
// damaged code never turns into a small or negative number.
// Inline for code words of up to 15 leading zeros (one 32-bit window), the
// rest through the full readers.
int32_t H264DEC_ReadUeFull(H264DEC_BITSTREAM* bs);
int32_t H264DEC_ReadSeFull(H264DEC_BITSTREAM* bs);

inline int32_t H264DEC_ReadUe(H264DEC_BITSTREAM* bs)
{
    const uint32_t w = H264DEC_PeekBits(bs, 32);
    if (w < 0x00010000u)
        return H264DEC_ReadUeFull(bs);
    const int len = 2 * __builtin_clz(w) + 1;
    bs->pos += uint32_t(len);
    return int32_t((w >> (32 - len)) - 1);
}

inline int32_t H264DEC_ReadSe(H264DEC_BITSTREAM* bs)
{
    const uint32_t w = H264DEC_PeekBits(bs, 32);
    if (w < 0x00010000u)
        return H264DEC_ReadSeFull(bs);
    const int len = 2 * __builtin_clz(w) + 1;
    bs->pos += uint32_t(len);
    const uint32_t k = (w >> (32 - len)) - 1;
    // Odd code numbers are the positive values.
    const int32_t half = int32_t((k + 1) >> 1);
    const int32_t negative = int32_t(k & 1) - 1;
    return (half ^ negative) - negative;
}

// me(v) for 4:2:0 / 4:2:2: coded_block_pattern of an intra (inter = 0) or an
// inter (inter = 1) macroblock; -1 for a code number above 47.
int32_t H264DEC_ReadMe(H264DEC_BITSTREAM* bs, int inter);
