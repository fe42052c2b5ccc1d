// The CAVLC macroblock layer of the H.264 decoder: macroblock types, intra
// modes, coded block pattern, QP changes and residual blocks into the current
// macroblock record, the neighbour caches and the coefficient buffer.
// Routines return 1 to go on and 0 to refuse the macroblock.
#pragma once
#include <cstdint>

struct H264DEC_CONTEXT;
struct H264DEC_BITSTREAM;
struct H264DEC_MB_INFO;

// Field scans (Table 8-13) as storage positions.
extern const uint8_t kH264FieldCol4x4[16];
extern const uint8_t kH264FieldCol8x8[64];

int H264DEC_DecodeMbCavlc(H264DEC_CONTEXT* ctx, int16_t* coeffs);
// mb_skip_run / mb_type: the value as the mapping takes it (P: mb_type + 1,
// 0 for a skipped macroblock) in `value`.
int H264DEC_ReadMbTypeCavlc(H264DEC_CONTEXT* ctx, int* value);
int H264DEC_MapMbTypeCavlc(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb, int value);
int H264DEC_MapIntraMbType(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb, int intraType);
int H264DEC_ReadIntraModesCavlc(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb);
// prev_intra_pred_mode_flag / rem_intra_pred_mode for 16 (step 1) or 4
// (step 4) blocks into the mode cache.
int H264DEC_ReadIntraNxNModes(H264DEC_BITSTREAM* bs, int8_t* modeCache, int step);
void H264DEC_ReadPcmCavlc(H264DEC_CONTEXT* ctx, int16_t* coeffs);
int H264DEC_ResidualCavlc(H264DEC_CONTEXT* ctx, int16_t* coeffs);
// Luma 4x4 blocks of the 8x8 quarters set in `lumaPattern` (maximum count
// 16, or 15 for Intra_16x16 AC); luma 8x8 blocks as four interleaved 4x4
// blocks each; the eight chroma AC blocks.
int H264DEC_Luma4x4Cavlc(H264DEC_CONTEXT* ctx, int16_t* coeffs, int lumaPattern, int maxCount);
int H264DEC_Luma8x8Cavlc(H264DEC_CONTEXT* ctx, int16_t* coeffs, int lumaPattern);
int H264DEC_ChromaAcCavlc(H264DEC_CONTEXT* ctx, int16_t* coeffs);
// Levels of a block (trailing ones, level_prefix / level_suffix), highest
// frequency first; 0 for a prefix beyond the escape range.
int H264DEC_ReadLevels(H264DEC_BITSTREAM* bs, int total, int trailingOnes, int* levels);

// One residual block: levels placed at out[scan[position] & mask] for scan
// positions first .. first + maxCount - 1; TotalCoeff in *count.
int H264DEC_BlockCavlc(H264DEC_BITSTREAM* bs, const uint8_t* scan, int first, int maxCount, int nC, int16_t* out,
                       int* count, int mask);
// nC from the counts of the left and upper blocks (kH264NotAvailable when absent).
inline int H264DEC_PredictNc(int left, int up)
{
    int s = left + up;
    return s >= 0 ? (s + 1) >> 1 : s & 31;
}
