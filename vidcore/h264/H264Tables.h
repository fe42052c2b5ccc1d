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

// QPc of Table 8-15 for qPI 0..51.
extern const uint8_t kH264ChromaQp[52];
// Tables 8-16 and 8-17: alpha' and beta' by indexA / indexB, tC0' by indexA
// and bS 1..3 (entry 0 is bS 0 and stays 0).
extern const uint8_t kH264Alpha[52];
extern const uint8_t kH264Beta[52];
extern const uint8_t kH264Tc0[52][4];

// Flat dequantisation per QP: 4x4 entries of 8 values (block columns 0 and 1;
// columns 2 and 3 repeat them), 8x8 entries of 4 x 8 values (column j uses
// sub-entry j % 4). Both equal the standard's scaling with weight 16.
struct alignas(16) H264DequantTables {
    int16_t flat4x4[52][8];
    int16_t flat8x8[52][32];
};
extern const H264DequantTables kH264Dequant;
