// Code tables of H.264 CAVLC residual blocks (clause 9.2): coeff_token
// (Table 9-5), total_zeros (Tables 9-7 to 9-9) and run_before (Table 9-10),
// packed so that one lookup gives a code's length and value.
#pragma once
#include <cstdint>

struct H264DEC_BITSTREAM;

// Code strings of the tables as the Recommendation prints them, for the
// lookups below and for checking that each table is a complete prefix code.
// Null or empty entries stand for pairs that do not exist.
// [nC class: 0-1, 2-3, 4-7, -1 (chroma DC)][TotalCoeff][TrailingOnes]
extern const char* const kH264CoeffTokenCodes[4][17][4];
extern const char* const kH264TotalZerosCodes[15][16];     // [TotalCoeff - 1][total_zeros], 4x4 blocks
extern const char* const kH264ChromaDcTotalZerosCodes[3][4];
extern const char* const kH264RunBeforeCodes[7][15];       // [min(zerosLeft, 7) - 1][run_before]

// Lookups: coeff_token by (class, leading zeros, three bits after the first
// one), entries length << 8 | TotalCoeff << 2 | TrailingOnes; the others by
// the next bits, entries length << 4 | value. 0 marks a bit pattern that is
// no code, but in the run_before rows: there zerosLeft 0 gives 0 (no bits,
// run 0) for every pattern, and 0xFF, whose run exceeds any zerosLeft a
// block can have, marks the one pattern of the long row that is no code.
struct H264DEC_CAVLC_LOOKUPS {
    uint16_t coeffToken[3][16][8];
    uint8_t chromaDcToken[256];  // TotalCoeff << 2 | TrailingOnes
    uint8_t chromaDcLength[256];
    uint8_t totalZeros[15][512];
    uint8_t chromaDcTotalZeros[3][8];
    // Rows of 8 for zerosLeft 0..6 by the next 3 bits, then the row of
    // zerosLeft 7 and up by the next 11 bits: row n starts at 8 n.
    uint8_t runBefore[7 * 8 + 2048];
};
// Filled before main, from the code strings above; the block readers use
// the object itself, whose address is known when linking.
extern const H264DEC_CAVLC_LOOKUPS kH264CavlcTables;
extern const H264DEC_CAVLC_LOOKUPS& kH264CavlcLookups;

// coeff_token for nC (-1 for chroma DC, else 0 and up). 1 read, 0 no such code.
int H264DEC_ReadCoeffToken(H264DEC_BITSTREAM* bs, int nC, int* totalCoeff, int* trailingOnes);
// total_zeros for a 4x4 block (TotalCoeff 1..15); -1 when no code matches.
int H264DEC_ReadTotalZeros(H264DEC_BITSTREAM* bs, int totalCoeff);
// Chroma DC forms (4:2:0).
int H264DEC_ChromaDcToken(H264DEC_BITSTREAM* bs, int* totalCoeff, int* trailingOnes);
int H264DEC_ChromaDcTotalZeros(H264DEC_BITSTREAM* bs, int totalCoeff);
// run_before for zerosLeft > 0; -1 when no code matches.
int H264DEC_ReadRunBefore(H264DEC_BITSTREAM* bs, int zerosLeft);
