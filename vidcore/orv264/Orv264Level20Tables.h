// Code tables of the level-20 macroblock syntax.
#pragma once
#include <cstdint>

// Intra-mode pair code 0..35 -> (rank of the first block, rank of the second).
extern const uint8_t kOrvModePair[36][2];
// Mode of a block by the modes of its upper and left neighbours (-1 outside
// the picture) and a rank: kOrvModeContext[top + 1][left + 1][rank].
extern const uint8_t kOrvModeContext[7][7][6];

// Run-level codes: short codes by exp-Golomb prefix length L and info >> 1,
// as (run, level magnitude); long codes from the R tables.
struct OrvRunLevel {
    uint8_t run, level;
};
extern const OrvRunLevel kOrvInterShort[5][8];  // L 1..4
extern const OrvRunLevel kOrvIntraShort[5][8];
extern const OrvRunLevel kOrvChromaDcShort[3][2];  // L 1..2
extern const uint8_t kOrvR1[16];
extern const uint8_t kOrvR2[8];
extern const uint8_t kOrvR3[4];

// Scan positions (4x + y, 8x + y in 8x8 blocks).
extern const uint8_t kOrvZigzag4x4[16];
extern const uint8_t kOrvDoubleScan[2][8];
extern const uint8_t kOrvIntra8x8Groups[4][2][8];
extern const uint8_t kOrvInter8x8Runs[4][16];

enum OrvRunLevelCode { ORV_CODE_INTER, ORV_CODE_INTRA, ORV_CODE_CHROMA_DC };
struct H264DEC_BITSTREAM;
// Next code: 0 end of block, 1 a pair in *run / *level (signed).
int ORV264_ReadRunLevel(H264DEC_BITSTREAM* bs, OrvRunLevelCode code, int* run, int* level);
