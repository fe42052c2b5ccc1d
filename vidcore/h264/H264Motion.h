// Motion information of H.264 inter macroblocks: the motion caches, the
// motion-vector predictor, P_Skip and the direct (spatial and temporal)
// derivations, and what a macroblock leaves for later pictures.
#pragma once
#include <cstdint>

struct H264DEC_CONTEXT;

// Cache geometry: rows of 8 entries per list; the macroblock's 4x4 block
// (x, y) is at kH264CacheOrigin + 8 * y + x, its left neighbours at -1, the
// row above at -8, above-right at -8 + 4 and above-left at -9 of block (0, 0).
constexpr int kH264CacheOrigin = 9;
constexpr int kH264CacheList = 40;   // entries per list; list 1 follows list 0
// 4x4 blocks in decoding order: the offset of block n from the cache origin
// (rows of 8), and where its coefficients start (raster order of the blocks,
// 16 values each).
constexpr uint8_t kH264BlockCache[16] = {0, 1, 8, 9, 2, 3, 10, 11, 16, 17, 24, 25, 18, 19, 26, 27};
constexpr uint16_t kH264BlockCoeffs[16] = {0, 16, 64, 80, 32, 48, 96, 112, 128, 144, 192, 208, 160, 176, 224, 240};

// Availability word bits of a block or macroblock.
enum : uint32_t {
    kH264AvailA = 1,  // left
    kH264AvailB = 2,  // above
    kH264AvailC = 4,  // above-right
    kH264AvailD = 8,  // above-left
};

// MbTypeWord bits used by the motion routines.
enum : uint32_t {
    kH264MbShapeMask = 0x7,  // 0 16x16, 1 16x8, 2 8x16, 3 8x8, 4 below 8x8
    kH264MbIntraMask = 0xB0,
    kH264MbRef0 = 0x200,     // P_8x8ref0
    kH264MbSkip = 0x400,
    kH264MbDirect = 0x800,
};

// Sub-macroblock type words.
enum : uint32_t {
    kH264SubShapeMask = 0xF,  // 0 8x8, 1 8x4, 2 4x8, 3 4x4
    kH264SubDirect = 0x800,
    kH264SubL0 = 0x1000,
    kH264SubL1 = 0x4000,
};

// Reference cache (signed bytes; negative: not available or list not used)
// and vector cache ((x, y) pairs of quarter samples) of one macroblock.
struct H264DEC_MOTION_CACHE {
    int8_t ref[2 * kH264CacheList];
    alignas(8) int16_t mv[2 * kH264CacheList * 2];

    int8_t* RefOrigin(int list) { return ref + list * kH264CacheList + kH264CacheOrigin; }
    int16_t* MvOrigin(int list) { return mv + 2 * (list * kH264CacheList + kH264CacheOrigin); }
    const int8_t* RefOrigin(int list) const { return ref + list * kH264CacheList + kH264CacheOrigin; }
    const int16_t* MvOrigin(int list) const { return mv + 2 * (list * kH264CacheList + kH264CacheOrigin); }
};

// Offsets of one list's block (x, y) from the origins.
inline int H264CacheIndex(int x, int y) { return 8 * y + x; }

// Sub-macroblock type word of a sub_mb_type (P types at 0..3, B at 4..16).
uint32_t H264DEC_SubMbTypeWord(int subMbType, int bSlice);

// Availability word of a w x h block (in 4x4 units) at (x, y) inside a
// macroblock with availability byte `mbAvail`, decoded in the standard's
// order: inner neighbours are available when decoded before the block.
uint32_t H264DEC_BlockAvailability(uint32_t mbAvail, int x, int y, int w);

// The predictor of clause 8.4.1.3.1 (the PredictMotionVector slot): `ref`
// and `mv` at the block's cache entry, block width in 4x4 units.
void H264DEC_PredictMv(const int8_t* ref, const int16_t* mv, int16_t* out, uint32_t avail, int width);
// The directional rules of 16x8 and 8x16 partitions, then the median:
// partition 0 or 1, `ref` and `mv` at the cache origin, the partition's
// reference already in the cache.
void H264DEC_PredictMv16x8(const int8_t* ref, const int16_t* mv, int16_t* out, uint32_t mbAvail, int part);
void H264DEC_PredictMv8x16(const int8_t* ref, const int16_t* mv, int16_t* out, uint32_t mbAvail, int part);

// P_Skip: list-0 references 0 and the skip vector in all sixteen blocks.
void H264DEC_PSkipMv(int8_t* ref, int16_t* mv, uint32_t mbAvail);

// Co-located record of a reference picture's macroblock: shape byte,
// a reference byte per 8x8 quarter and sixteen vectors. A quarter that uses
// list 0 keeps its list-0 index and vectors; one that uses only list 1 keeps
// kH264ColList1 + its list-1 index and its list-1 vectors; intra gives -1.
// The shape byte holds the shape in bits 0-2 and, from bit 4, the list set
// of the macroblock's slice (the instance's colocRefs), through which the
// indices name pictures.
constexpr int kH264ColList1 = 32;
constexpr int kH264ColocSets = 8;
constexpr int kH264ColSetShift = 4;
void H264DEC_StoreColocatedMotion(const H264DEC_MOTION_CACHE* cache, uint32_t typeWord, int set, uint8_t* shape,
                                  int8_t* refBytes, int16_t* vectors);

// Direct prediction of a whole macroblock (B_Skip, B_Direct_16x16) by the
// co-located shape (0..4), into both lists of the caches, spatial or
// temporal as the slice says. `colAddr` indexes the co-located records.
// Returns the shape the prediction was made in (0..4) for the type word.
int H264DEC_DirectMacroblock(H264DEC_CONTEXT* ctx, int8_t* ref, int16_t* mv, int colAddr, uint32_t mbAvail);
// One B_8x8 quarter coded as direct; 1 when its blocks may move apart at
// 4x4 granularity (the macroblock's shape then becomes 4), else 0.
int H264DEC_DirectQuarter(H264DEC_CONTEXT* ctx, int8_t* ref, int16_t* mv, int colAddr, uint32_t mbAvail,
                          int quarter);
// How the current picture and the co-located picture (list 1, entry 0)
// were coded: the same way, the current one a field over a frame, or a
// frame over a field pair. `parity` (may be null) receives the co-located
// field: the list entry's own, or for a frame the pair's field nearer in
// order count (0 top, 1 bottom).
enum : int { kH264ColSame = 0, kH264ColFrameToField = 1, kH264ColFieldToFrame = 2 };
int H264DEC_ColocatedMode(const H264DEC_CONTEXT* ctx, int* parity);
// The co-located macroblock of (mbX, mbY) in the current structure: for a
// field over a frame the frame macroblock of its upper half (the lower one
// follows a row later); for a frame over a field pair the field macroblock,
// with kH264ColOddRow added for an odd macroblock row.
constexpr int kH264ColOddRow = 1 << 24;
int H264DEC_ColocatedAddress(const H264DEC_CONTEXT* ctx, int mbX, int mbY);

// Fields of a macroblock's H264DEC_MB_INFO that the motion routines use.
enum : int {
    kH264MbInfoRef0 = 0,   // list-0 references of the bottom row of 4x4 blocks
    kH264MbInfoRef1 = 4,   // list 1
    kH264MbInfoMv0 = 8,    // four list-0 vectors (x, y) of the bottom row
    kH264MbInfoMv1 = 24,   // list 1
    kH264MbInfoType = 52,  // MbTypeWord, 16 bits
};

// Motion neighbours of the current macroblock into the caches, for `lists`
// lists: the left column from the cache itself (the previous macroblock,
// still there), the row above, above-right and above-left from the
// neighbours' records (null when absent). Missing and intra neighbours give
// reference -1 and vector zero.
void H264DEC_LoadMotionNeighbours(H264DEC_MOTION_CACHE* cache, int lists, uint32_t mbAvail, const uint8_t* left,
                                  const uint8_t* above, const uint8_t* aboveRight, const uint8_t* aboveLeft);

// The motion tail: the bottom row of both lists into the macroblock's record.
void H264DEC_MotionTail(const H264DEC_MOTION_CACHE* cache, uint8_t* mbInfo);

// CAVLC partition motion of shapes 0..3 (16x16, 16x8, 8x16, 8x8): ref_idx
// and mvd from the instance's reader into the caches, vectors predicted and
// completed. `colAddr` serves the direct quarters of B_8x8. Returns the type
// word (an 8x8 macroblock may become shape 4), or -1 for a refused
// macroblock (a reference index beyond the active list, a sub_mb_type out
// of range).
using H264MotionCavlcFn = int32_t (*)(H264DEC_CONTEXT* ctx, H264DEC_MOTION_CACHE* cache, uint32_t typeWord,
                                      uint32_t mbAvail, int colAddr);
extern const H264MotionCavlcFn kH264MotionCavlc[4];

// The motion of one inter macroblock of a CAVLC slice by its type word:
// P_Skip, direct (B_Skip, B_Direct_16x16) or the partition entry of its
// shape, then the motion tail into `mbInfo`. Returns the final type word,
// or -1 for a refused macroblock.
int32_t H264DEC_MotionInfo(H264DEC_CONTEXT* ctx, H264DEC_MOTION_CACHE* cache, uint32_t typeWord, uint32_t mbAvail,
                           int colAddr, uint8_t* mbInfo);
// The P_Skip part of it: vectors, list 1 cleared, the motion tail.
void H264DEC_PSkipMotion(H264DEC_CONTEXT* ctx, H264DEC_MOTION_CACHE* cache, uint32_t mbAvail, uint8_t* mbInfo);
