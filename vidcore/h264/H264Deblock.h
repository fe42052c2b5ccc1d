// In-loop deblocking of the H.264 decoder (clause 8.7), one macroblock at a
// time right after its reconstruction: boundary strengths, thresholds, the
// edge order and the luma and chroma edge kernels.
#pragma once
#include <cstdint>
#include <cstring>

struct H264DEC_CONTEXT;

// Fields of H264DEC_MB_INFO that the filter reads.
enum : int {
    kH264MbRefs0 = 0,      // 4 list-0 reference indices of the bottom 4x4 row
    kH264MbRefs1 = 4,      // the same for list 1
    kH264MbVectors0 = 8,   // 4 list-0 vectors of the bottom row (x, y as 16-bit)
    kH264MbVectors1 = 24,  // the same for list 1
    kH264MbBottomNz = 40,  // coefficient counts of the bottom luma row
    kH264MbType = 52,      // MbTypeWord (16 bits)
    kH264MbQp = 54,        // QP (byte)
    kH264MbCbp = 56,       // coded_block_pattern (16 bits)
    kH264MbSlice = 60,     // slice number (16 bits)
};

// Readers of a macroblock record, shared by the plain and SSE2 strengths.
namespace h264deblock {
constexpr uint32_t kAllFour = 0x04040404u;
constexpr uint32_t kAllThree = 0x03030303u;
inline uint16_t Word16(const uint8_t* rec, int offset)
{
    uint16_t v;
    std::memcpy(&v, rec + offset, 2);
    return v;
}
inline bool IsIntra(uint16_t type) { return (type & 0xB0) != 0; }
inline int MbQp(const uint8_t* rec) { return (Word16(rec, kH264MbType) & 0xFF) == 0x80 ? 0 : rec[kH264MbQp]; }
} // namespace h264deblock

// The previous macroblock's right 4x4 column, kept by the strength routines
// for the left edge of the next macroblock (its caches may not show it when
// it belongs to another slice).
struct H264DEC_EDGE_SIDE {
    int8_t ref[2][4];
    int16_t mv[2][4][2];
    uint8_t nz[4];
};

// What the macroblock layer hands the strength derivation.
struct H264DEC_STRENGTH_SOURCES {
    const uint8_t* cur;      // H264DEC_MB_INFO of the macroblock
    const uint8_t* left;     // record of the left neighbour (needed when mb_x > 0)
    const uint8_t* upper;    // record of the upper neighbour (needed when mb_y > 0)
    const int8_t* refCache;  // block 0 of the reference cache: rows of 8, list 1 40 bytes on
    const int16_t* mvCache;  // block 0 of the vector cache: (x, y) pairs, rows of 8, list 1 40 entries on
    const uint8_t* nzCache;  // block 0 of the luma coefficient-count cache, rows of 8
};

// Strengths of the current macroblock into the eight EdgeStrengths words
// (words 0..3 vertical edges at x = 0, 4, 8, 12; 4..7 horizontal edges).
// Both also keep what the next macroblock's left edge and the varying-QP
// thresholds need. The words must be zeroed by the caller.
void H264DEC_IntraStrengths(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths,
                            int mbX, int mbY);
void H264DEC_InterStrengths(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths,
                            int mbX, int mbY);
// Forms of the InterStrengths slot that H264DEC_InterStrengths calls.
void H264DEC_InterStrengths_C(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths,
                              int mbX, int mbY);
void H264DEC_InterStrengths_SSE2(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths,
                                 int mbX, int mbY);
void H264DEC_InterStrengths8x8(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths,
                               int mbX, int mbY);

// Per slice: computes the fast-path flag and chooses this instance's motion
// strength forms (fast forms from the routine table, or the full forms);
// also numbers the pictures of the active list entries.
void H264DEC_SelectStrengthForms(H264DEC_CONTEXT* ctx);

// Motion strength forms: four segments of a vertical (Left) or horizontal
// (Top) edge between the blocks at the cache position and their neighbours.
// mvLimit: low 16 bits the horizontal, high 16 bits the vertical limit (a
// difference above it gives 1).
void H264DEC_StrengthFromMotionLeft_C(H264DEC_CONTEXT* ctx, const int8_t* refCache, const int16_t* mvCache,
                                      uint8_t* out, int lists, uint32_t mvLimit);
void H264DEC_StrengthFromMotionTop_C(H264DEC_CONTEXT* ctx, const int8_t* refCache, const int16_t* mvCache,
                                     uint8_t* out, int lists, uint32_t mvLimit);
void H264DEC_StrengthFromMotionLeftFull(H264DEC_CONTEXT* ctx, const int8_t* refCache, const int16_t* mvCache,
                                        uint8_t* out, int lists, uint32_t mvLimit);
void H264DEC_StrengthFromMotionTopFull(H264DEC_CONTEXT* ctx, const int8_t* refCache, const int16_t* mvCache,
                                       uint8_t* out, int lists, uint32_t mvLimit);
// Macroblock edges towards a neighbour of slice `neighbourSlice`.
void H264DEC_StrengthAcrossSlicesLeft(H264DEC_CONTEXT* ctx, const int8_t* refCache, const int16_t* mvCache,
                                      uint8_t* out, int lists, uint32_t mvLimit, int neighbourSlice);
void H264DEC_StrengthAcrossSlicesTop(H264DEC_CONTEXT* ctx, const int8_t* refCache, const int16_t* mvCache,
                                     uint8_t* out, int lists, uint32_t mvLimit, int neighbourSlice);

// Coefficient forms: raise strengths to 2 where either block has coefficients.
void H264DEC_StrengthFromCoeffsLeft_C(uint8_t* strengths, const uint8_t* nzCache);
void H264DEC_StrengthFromCoeffsTop_C(uint8_t* strengths, const uint8_t* nzCache);
// From vertical edge 1 on: words 1..3 and 5..7 of the strength array.
void H264DEC_StrengthFromCoeffsInner_C(uint8_t* strengths, const uint8_t* nzCache);

// Thresholds of the three edge classes (left, top, inner) for luma, Cb and
// Cr, at index 3 * class + component, from the QPs the strength routines kept.
void H264DEC_EdgeThresholds(const H264DEC_CONTEXT* ctx, uint8_t* alpha, uint8_t* beta, const uint8_t** tc0);

// The whole macroblock: luma at its first sample, chroma at its first
// interleaved byte, pitch the current structure's row pitch.
void H264DEC_DeblockMacroblock_C(H264DEC_CONTEXT* ctx, uint8_t* luma, uint8_t* chroma, const uint32_t* strengths);

// Thresholds of one macroblock's edges at index 3 * class + component.
struct H264DEC_EDGE_THRESHOLDS {
    uint8_t alpha[9];
    uint8_t beta[9];
    const uint8_t* tc0[9];
};
// Only the classes with an edge to filter are set; false when the
// macroblock has none.
bool H264DEC_MacroblockThresholds(const H264DEC_CONTEXT* ctx, const uint32_t* strengths, H264DEC_EDGE_THRESHOLDS* t);

// Edge kernels, in place. q0 is the first sample on the right of (below) the
// edge; bS holds the strengths of the four 4-line segments; tc0 is a row
// indexed by bS (entry 0 unused).
void H264DEC_FilterLumaStrong(uint8_t* q0, int alpha, int beta, int horizontal, int pitch);
void H264DEC_FilterLumaVertical(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                                int pitch);
void H264DEC_FilterLumaHorizontal(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                                  int pitch);
void H264DEC_FilterChromaStrongVertical(uint8_t* q0, int alphaCb, int betaCb, int alphaCr, int betaCr, int pitch);
void H264DEC_FilterChromaStrongHorizontal(uint8_t* q0, int alphaCb, int betaCb, int alphaCr, int betaCr, int pitch);
void H264DEC_FilterChromaVertical(uint8_t* q0, const uint8_t* bS, int alphaCb, int betaCb, const uint8_t* tc0Cb,
                                  int alphaCr, int betaCr, const uint8_t* tc0Cr, int pitch);
void H264DEC_FilterChromaHorizontal(uint8_t* q0, const uint8_t* bS, int alphaCb, int betaCb, const uint8_t* tc0Cb,
                                    int alphaCr, int betaCr, const uint8_t* tc0Cr, int pitch);
