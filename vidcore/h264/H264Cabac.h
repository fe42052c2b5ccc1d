// CABAC of the H.264 decoder: the arithmetic decoding engine, the context
// variables and the binarizations of the macroblock-layer syntax elements.
// The syntax-element readers take the engine and the context increments that
// the caller derived from the neighbouring macroblocks; they know nothing of
// the caches, so the macroblock layer decides what a neighbour contributes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "h264/H264Bitstream.h"

constexpr int kH264CabacContexts = 460;

// Engine state. codIRange stays within 256..510 after every decision. The
// offset lives in a wide window: codIOffset is window >> bits, and the bits
// below it are read ahead (8..55 of them between bins), so renormalisation
// is a shift and the input is read six bytes at a time. The reader's bit
// position is brought up to the standard's read position by every
// terminating bin, so I_PCM samples and the slice end are found through it.
struct H264DEC_CABAC {
    uint64_t window;
    uint32_t codIRange;
    int32_t bits;        // read-ahead bits below codIOffset
    uint32_t next;       // byte after the window, from data
    uint32_t size;       // readable bytes from data; beyond them bits read as 0
    const uint8_t* data;
    H264DEC_BITSTREAM* bs;
    uint8_t* state;  // 460 x {pStateIdx, valMPS}
};

// Tables 9-44 (rangeTabLPS, columns 4..7 of each row hold qCodIRangeIdx 0..3,
// indexed by pStateIdx * 8 + ((codIRange >> 6) & 7)) and 9-45 (transIdxLPS).
extern const uint8_t kH264RangeTabLps[64 * 8];
extern const uint8_t kH264TransIdxLps[64];
// transIdxMPS: pStateIdx + 1, saturating at 62.

// Initialisation values (m, n) by ctxIdx: column 0 for I slices, column
// 1 + cabac_init_idc for P and B slices.
extern const int8_t kH264CabacInit[kH264CabacContexts][4][2];

// Context initialisation of clause 9.3.1.1. sliceType: 0 P, 1 B, 2 I.
void H264DEC_InitCabacContexts(uint8_t* table, int sliceType, int sliceQp, int cabacInitIdc);
// One context from (m, n) and SliceQP.
void H264DEC_InitCabacContext(uint8_t* ctxState, int m, int n, int sliceQp);

// codIRange = 510, codIOffset = next 9 bits of the reader. 0 when the offset
// is 510 or 511 (no conforming slice starts so), else 1.
int H264DEC_InitCabacEngine(H264DEC_CABAC* c, H264DEC_BITSTREAM* bs);

// The six bytes from `next` near the end of the input, zeros past it, as a
// 48-bit number. It takes no engine address, so the loops' engine copies can
// stay in registers.
uint64_t H264DEC_CabacTailBytes(const uint8_t* data, uint32_t size, uint32_t next);

// The engine is inline so the syntax and residual loops keep it in
// registers. Eight bytes are loaded while eight remain, so nothing past the
// input is ever read.
inline void H264CabacRefill(H264DEC_CABAC* c)
{
    if (c->bits >= 8)
        return;
    uint64_t bytes;
    if (uint64_t(c->next) + 8 <= c->size) {
        std::memcpy(&bytes, c->data + c->next, 8);
        bytes = __builtin_bswap64(bytes) >> 16;
    } else {
        bytes = H264DEC_CabacTailBytes(c->data, c->size, c->next);
    }
    c->window = (c->window << 48) | bytes;
    c->next += 6;
    c->bits += 48;
}

// The standard's read position, in bits from the reader's data.
inline uint32_t H264CabacReadPosition(const H264DEC_CABAC* c) { return c->next * 8u - uint32_t(c->bits); }

// rangeTabLPS is at most half of codIRange, so the MPS range (128..510)
// needs at most one doubling. A select keeps the count of leading zeros off
// the range's chain from bin to bin; the compiler would test the bound
// twice, so x86 gets it written out.
inline void H264CabacRenormMps(H264DEC_CABAC* c, uint32_t range)
{
#if defined(__x86_64__) || defined(__i386__)
    int32_t bits = c->bits;
    uint32_t doubled;
    __asm__("cmpl $256, %[r]\n\t"
            "leal (%q[r],%q[r]), %[d]\n\t"
            "cmovbl %[d], %[r]\n\t"
            "sbbl $0, %[b]"
            : [r] "+r"(range), [b] "+r"(bits), [d] "=&r"(doubled)
            :
            : "cc");
    c->codIRange = range;
    c->bits = bits;
#else
    const uint32_t low = range < 256;
    c->codIRange = low ? range * 2 : range;
    c->bits -= int32_t(low);
#endif
}

// One decision on a context held in registers (pStateIdx, valMPS), with the
// refill. Loops that decide on one context bin after bin keep it there, so
// no bin waits for the store of the one before.
inline int H264CabacDecideHeld(H264DEC_CABAC* c, uint32_t& pState, uint32_t& valMps)
{
    uint32_t range = c->codIRange;
    // codIRange < 512, so range >> 6 is already a column 0..7.
    const uint32_t lps = kH264RangeTabLps[pState * 8 + (range >> 6)];
    range -= lps;
    const uint64_t scaled = uint64_t(range) << c->bits;
    uint32_t bin = valMps;
    if (c->window >= scaled) {
        c->window -= scaled;
        valMps ^= uint32_t(pState == 0);
        bin ^= 1;
        pState = kH264TransIdxLps[pState];
        // codIRange becomes rangeTabLPS (2..240): a shift of 1..7.
        const int shift = __builtin_clz(lps) - 23;
        c->codIRange = lps << shift;
        c->bits -= shift;
    } else {
        // transIdxMPS without its table: pStateIdx + 1 up to 62.
        pState += uint32_t(pState < 62);
        H264CabacRenormMps(c, range);
    }
    H264CabacRefill(c);
    return int(bin);
}

// One decision on the context at s (two bytes, pStateIdx and valMPS), as
// H264CabacDecideHeld; valMPS is written only when it may change.
inline int H264CabacDecideAt(H264DEC_CABAC* c, uint8_t* s)
{
    const uint32_t pState = s[0];
    uint32_t bin = s[1];
    uint32_t range = c->codIRange;
    const uint32_t lps = kH264RangeTabLps[pState * 8 + (range >> 6)];
    range -= lps;
    const uint64_t scaled = uint64_t(range) << c->bits;
    if (c->window >= scaled) {
        c->window -= scaled;
        s[1] = uint8_t(bin ^ (pState == 0));
        bin ^= 1;
        s[0] = kH264TransIdxLps[pState];
        const int shift = __builtin_clz(lps) - 23;
        c->codIRange = lps << shift;
        c->bits -= shift;
    } else {
        s[0] = uint8_t(pState + (pState < 62));
        H264CabacRenormMps(c, range);
    }
    H264CabacRefill(c);
    return int(bin);
}

inline int H264DEC_DecodeDecision(H264DEC_CABAC* c, int ctxIdx) { return H264CabacDecideAt(c, c->state + 2 * ctxIdx); }

inline int H264DEC_DecodeBypass(H264DEC_CABAC* c)
{
    c->bits -= 1;
    const uint64_t scaled = uint64_t(c->codIRange) << c->bits;
    // A mask, not a branch: sign and suffix bins are as good as random.
    const uint64_t take = 0 - uint64_t(c->window >= scaled);
    c->window -= scaled & take;
    H264CabacRefill(c);
    return int(take & 1);
}

inline int H264DEC_DecodeTerminate(H264DEC_CABAC* c)
{
    uint32_t range = c->codIRange - 2;
    if (c->window >= uint64_t(range) << c->bits) {
        c->codIRange = range;
        c->bs->pos = H264CabacReadPosition(c);
        return 1;
    }
    const int shift = __builtin_clz(range) - 23;
    c->codIRange = range << shift;
    c->bits -= shift;
    H264CabacRefill(c);
    c->bs->pos = H264CabacReadPosition(c);
    return 0;
}

// ---- syntax elements -------------------------------------------------------
// Context increments are the sums of the standard's condTermFlagA and
// condTermFlagB (weighted as the element's clause says); the comments give
// what a neighbour contributes.

// mb_skip_flag: 11 (P) or 24 (B) + inc; inc counts the left and upper
// neighbours that are available and not skipped.
int H264DEC_SkipFlagCabac(H264DEC_CABAC* c, int sliceType, int inc);
// mb_field_decoding_flag: 70 + inc (neighbour pairs that are field pairs).
int H264DEC_FieldFlagCabac(H264DEC_CABAC* c, int inc);

// mb_type of an I slice, 0..25 in Table 7-11 numbering (0 I_NxN, 1..24
// Intra_16x16, 25 I_PCM); inc counts the available neighbours that are not
// I_NxN.
int H264DEC_IntraMbTypeCabac(H264DEC_CABAC* c, int inc);
// The intra mb_type that follows the prefix of a P (base 17) or B (base 32)
// slice, in Table 7-11 numbering.
int H264DEC_IntraSuffixCabac(H264DEC_CABAC* c, int base);
// mb_type of a P slice: 0 P_L0_16x16, 1 P_L0_L0_16x8, 2 P_L0_L0_8x16,
// 3 P_8x8, or 5 + the intra type.
int H264DEC_PMbTypeCabac(H264DEC_CABAC* c);
// mb_type of a B slice: 0..22 of Table 7-14 or 23 + the intra type; inc
// counts the available neighbours that are neither skipped nor B_Direct_16x16.
int H264DEC_BMbTypeCabac(H264DEC_CABAC* c, int inc);
// sub_mb_type: P 0..3 (Table 7-17), B 0..12 (Table 7-18).
int H264DEC_PSubMbTypeCabac(H264DEC_CABAC* c);
int H264DEC_BSubMbTypeCabac(H264DEC_CABAC* c);

// transform_size_8x8_flag: 399 + inc (available neighbours with the 8x8 transform).
int H264DEC_Transform8x8FlagCabac(H264DEC_CABAC* c, int inc);

// prev_intra_pred_mode_flag and rem_intra_pred_mode, as the resulting
// Intra4x4/8x8 mode given the predicted one.
int H264DEC_IntraPredModeCabac(H264DEC_CABAC* c, int predicted);
// intra_chroma_pred_mode 0..3: 64 + inc (available neighbours, intra, not
// I_PCM, whose chroma mode is not 0).
int H264DEC_ChromaPredModeCabac(H264DEC_CABAC* c, int inc);

// coded_block_pattern luma bits 0..3. leftCbp, upperCbp: the neighbours'
// coded_block_pattern, with 15 in the luma bits for a neighbour that is not
// available or is I_PCM, and 0 for a skipped one.
int H264DEC_CbpLumaCabac(H264DEC_CABAC* c, int leftCbp, int upperCbp);
// Chroma part 0..2; leftChroma, upperChroma: the neighbours' chroma pattern
// (0 for unavailable or skipped neighbours, 2 for I_PCM).
int H264DEC_CbpChromaCabac(H264DEC_CABAC* c, int leftChroma, int upperChroma);

// mb_qp_delta: the number of unary bins set (at most kH264QpDeltaMaxBins), and
// the value it maps to. prevNonZero: the previous macroblock in decoding
// order had a non-zero mb_qp_delta.
constexpr int kH264QpDeltaMaxBins = 103;
int H264DEC_QpDeltaBinsCabac(H264DEC_CABAC* c, int prevNonZero);
int H264DEC_QpDeltaCabac(H264DEC_CABAC* c, int prevNonZero);
inline int H264QpDeltaFromBins(int k) { return (k & 1) ? (k + 1) / 2 : -(k / 2); }

// ref_idx: 54 + inc for the first bin, inc = condA + 2 * condB (neighbour
// partitions using the list with a reference index above 0; skipped and
// direct-predicted ones count as 0 in B slices). -1 for a unary run longer
// than any reference list (damaged data).
constexpr int kH264RefIdxMaxBins = 32;
int H264DEC_RefIdxCabac(H264DEC_CABAC* c, int inc);

// One mvd component: base 40 (horizontal) or 47 (vertical), absSum the sum of
// the neighbours' absolute differences of that component. 1 and *mvd, or 0
// for an Exp-Golomb prefix beyond any legal difference (damaged data).
int H264DEC_MvdCabac(H264DEC_CABAC* c, int base, int absSum, int32_t* mvd);

// ---- residual blocks ---------------------------------------------------------

// coded_block_flag: 85 + 4 * category + inc, inc = condA + 2 * condB.
inline int H264CodedBlockFlagCtx(int category, int condA, int condB)
{
    return 85 + 4 * category + condA + 2 * condB;
}
int H264DEC_CodedBlockFlagCabac(H264DEC_CABAC* c, int category, int inc);

// condTermFlag of one neighbour for coded_block_flag (clause 9.3.3.1.1.9):
// kind says what the neighbouring block is.
enum : int {
    H264_CBF_UNAVAILABLE = 0,  // neighbour macroblock not available
    H264_CBF_PCM = 1,          // neighbour is I_PCM
    H264_CBF_NOT_CODED = 2,    // the block is absent: skipped, pattern bit clear, not Intra_16x16 (DC) ...
    H264_CBF_CODED = 3,        // the block exists; coded says whether it had coefficients
};
inline int H264CodedBlockFlagCond(int kind, int coded, int currentIntra)
{
    switch (kind) {
    case H264_CBF_UNAVAILABLE:
        return currentIntra ? 1 : 0;
    case H264_CBF_PCM:
        return 1;
    case H264_CBF_NOT_CODED:
        return 0;
    default:
        return coded ? 1 : 0;
    }
}

// Block categories: 0 Intra_16x16 DC, 1 Intra_16x16 AC, 2 luma 4x4,
// 3 chroma DC, 4 chroma AC, 5 luma 8x8.
//
// Significance map and levels of a block of categories 0..4 whose
// coded_block_flag was 1. maxCount: 16, 15 or 4. Levels go to
// out[scan[first + i]] for scan index i (first = 1 for blocks of 15, else 0),
// or out[i] when scan is null (chroma DC). field selects the field-coded
// significance contexts. Returns the number of coefficients (1..maxCount).
int H264DEC_ResidualCoeffsCabac(H264DEC_CABAC* c, int category, int field, int maxCount, const uint8_t* scan,
                                int16_t* out);
// coded_block_flag (with ctxInc) and then the coefficients; 0 when the flag is 0.
int H264DEC_ResidualBlockCabac(H264DEC_CABAC* c, int category, int cbfInc, int field, int maxCount,
                               const uint8_t* scan, int16_t* out);
// The 4x4 blocks of category 1, 2 or 4 in the 8x8 quadrants set in pattern,
// in decoding order (a chroma component's four are quadrant 0), on one engine
// copy: each block's coded_block_flag context comes from the counts left of
// and above it in nz (the count cache at the first block, rows of 8;
// notAvailable marks an absent neighbour, which counts as intra), and its
// count is written there. Block n's coefficients go to coeffs + blockCoeffs[n].
void H264DEC_BlocksCabac(H264DEC_CABAC* engine, int category, int pattern, int intra, int field,
                         const uint8_t* scan, int8_t* nz, int8_t notAvailable, const uint16_t* blockCoeffs,
                         int16_t* coeffs);
// A category-5 block (no coded_block_flag in 4:2:0): 64 coefficients through
// the 8x8 scan `scan`. Returns the number of coefficients (at least 1).
int H264DEC_Residual8x8Cabac(H264DEC_CABAC* c, int field, const uint8_t* scan, int16_t* out);
// The category-5 blocks of the 8x8 quadrants set in pattern, in order, on one
// engine copy; quadrant q's coefficients go to coeffs + 64 * q.
void H264DEC_Luma8x8Cabac(H264DEC_CABAC* c, int pattern, int field, const uint8_t* scan, int16_t* coeffs);

// Table 9-43 increments for category 5, by scan position 0..62.
extern const uint8_t kH264Sig8x8Frame[63];
extern const uint8_t kH264Sig8x8Field[63];
extern const uint8_t kH264Last8x8[63];
// The same as byte offsets from the significance row (402 frame, 436 field):
// [field][position] = {significance, last flag}.
extern const uint8_t kH264SigLast8x8[2][63][2];

// coeff_abs_level_minus1's bounded suffix: Exp-Golomb prefixes longer than
// this are damaged data and end the level.
constexpr int kH264LevelSuffixMaxPrefix = 24;
