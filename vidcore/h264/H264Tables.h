// Fixed tables of ITU-T H.264 that the parameter sets and the transforms use.
#pragma once
#include <cstdint>

// Default scaling lists (Tables 7-3 and 7-4), in zig-zag scan order.
extern const uint8_t kH264Default4x4Intra[16];
extern const uint8_t kH264Default4x4Inter[16];
extern const uint8_t kH264Default8x8Intra[64];
extern const uint8_t kH264Default8x8Inter[64];

// Frame zig-zag scans: scan index -> storage position, where blocks are kept
// column by column (row i, column j at 4 * j + i, or 8 * j + i for 8x8).
extern const uint8_t kH264ZigzagCol4x4[16];
extern const uint8_t kH264ZigzagCol8x8[64];

// normAdjust of clause 8.5.9 for m = QP % 6, at storage position p.
int H264NormAdjust4x4(int m, int p);
int H264NormAdjust8x8(int m, int p);
