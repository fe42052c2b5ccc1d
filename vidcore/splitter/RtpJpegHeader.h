// The JPEG frame header that RTP/JPEG (RFC 2435) leaves out: rebuilt from the
// payload's type, size and quantisation, with the standard Huffman tables.
#pragma once
#include <cstdint>

enum : uint32_t {
    RTP_JPEG_HEADER_SIZE = 618,     // types 0 and 1 with 8-bit tables
    RTP_JPEG_MAX_HEADER_SIZE = 1024,
};

// The luminance and chrominance tables of quality q (1..99 scaled, 100 and
// above all ones, 0 acts as 1), in zig-zag order.
void RtpJpegScaledTables(int q, uint8_t luma[64], uint8_t chroma[64]);

struct RTP_JPEG_FRAME {
    uint32_t nType;                 // 0: 4:2:2, 1: 4:2:0 (the restart bit 64 removed)
    uint32_t nWidth;                // pixels
    uint32_t nHeight;
    uint32_t nRestartInterval;      // 0: no DRI segment
    const uint8_t* pTables[2];      // luminance, chrominance in zig-zag order
    uint32_t bSixteenBit[2];        // table precision: 16-bit values, big-endian
};

// Writes the header (SOI to SOS) into out; its length, or 0 when it does not fit.
uint32_t RtpJpegWriteHeader(const RTP_JPEG_FRAME& frame, uint8_t* out, uint32_t capacity);
