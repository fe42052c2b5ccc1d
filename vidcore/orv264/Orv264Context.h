// The ORV264 decoder instance: sizes, options, stream and macroblock state and
// the areas carved out of the caller's block. One thread uses an instance at
// a time; nothing here is locked.
//
// What the whole-picture loop filter (OrvDsp.DeblockPicture) reads:
//   codedWidth, codedHeight   luma size of the field or frame being filtered
//                             (luma pitch codedWidth, chroma pitch codedWidth / 2)
//   curY, curU, curV          planes of the field or frame being decoded
//   qp                        the picture QP (negative: use 0; above 39: use 39)
//   and, per macroblock, ORV264_BoundaryStrengths(ctx, mbX, mbY, bs) below,
//   which reads the macroblock info and the vector fields of this instance.
// What the temporal noise filter pass hands the kernel (OrvDsp.TemporalFilter)
// is all pointers; the pass itself reads codedWidth, codedHeight, the sets'
// prevOutY / filterState / colMv / mbByte and lastQp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "h264/H264Bitstream.h"

constexpr int kOrvLumaBorder = 32;
constexpr int kOrvChromaBorder = 16;
constexpr uint64_t kOrvMemoryCapacity = 0x40000000;
constexpr uint32_t kOrvAlignSlack = 1024;

// Macroblock kinds (16-bit word of the macroblock info).
enum : uint16_t {
    ORV_MB_SKIP_DIRECT = 0,  // P skip or B direct
    ORV_MB_INTER_B = 1,      // B inter 16x16 (P inter is 1..5)
    ORV_MB_INTRA4 = 9,       // Intra 4x4 (Intra 8x8 in 8x8 mode)
    ORV_MB_INTRA16 = 10,
};

// Picture-header flag bits.
enum : uint32_t {
    ORV_FLAG_6TAP = 0x01,
    ORV_FLAG_4TAP = 0x02,
    ORV_FLAG_H264_SCALE = 0x04,
    ORV_FLAG_8X8 = 0x08,
    ORV_FLAG_LEVEL90 = 0x10,
    ORV_FLAG_FIELD = 0x20,
    ORV_FLAG_REFMODE = 0x40,
    ORV_FLAG_SINGLE_FIELD = 0x80,
};

enum { ORV_SLICE_P = 0, ORV_SLICE_B = 1, ORV_SLICE_I = 2 };

// Per-macroblock info: kind and the coded-block bits (bit 4y + x of a luma
// 4x4 block with levels).
struct ORV264_MB_INFO {
    uint16_t kind;
    uint16_t codedBits;
};
static_assert(sizeof(ORV264_MB_INFO) == 4, "4 bytes per macroblock");

// One vector in quarter luma samples, x first.
struct ORV264_MV {
    int16_t x, y;
};
static_assert(sizeof(ORV264_MV) == 4, "two 16-bit components");

// Reference set of one field parity (or of the frame). Planes point at the
// padded plane's first byte (border included): luma pitch W + 64, chroma
// pitch W / 2 + 32. Index 0 is the older anchor, 1 the newer.
struct ORV264_REF_SET {
    ORV264_MV* colMv;       // co-located motion field of the newer anchor, one per macroblock
    uint8_t* mbByte;        // 0: inter macroblock of the last P picture, 0xFF otherwise
    uint8_t* refY[2];
    uint8_t* refU[2];
    uint8_t* refV[2];
    uint8_t* prevOutY;      // previous output luma for the temporal filter (W x H)
    uint16_t* filterState;  // temporal filter state, (H / 4 + 2) rows of (W / 4 + 2)
};

struct ORV264DEC_CONTEXT;
using Orv264MbParser = int (*)(ORV264DEC_CONTEXT* ctx);

struct alignas(64) ORV264DEC_CONTEXT {
    // Coefficient area: blocks 0..15 luma (raster; in 8x8 mode four 64-level
    // quadrants), 16..19 U, 20..23 V. Position 4x + y (8x + y) inside a block.
    alignas(16) int16_t coeffs[24 * 16];
    // Factor tables of the current picture (4x4: 8 values, 8x8: 24 values).
    alignas(16) int16_t lumaFactors[24];
    alignas(16) int16_t chromaFactors[8];

    // Sizes.
    int32_t codedWidth;      // W: display width rounded up to 16
    int32_t codedHeight;     // H: one field when interlaced
    int32_t frameHeight;     // F: 2H when interlaced, else H
    int32_t displayWidth;
    int32_t displayHeight;
    int32_t interlaced;
    int32_t mbWidth, mbHeight, mbCount;  // of one field or frame

    // Options.
    int32_t deblockB;        // post-process 1
    int32_t temporalFilter;  // post-process 0
    int32_t skipLevel;
    int32_t userData;

    // Stream state.
    int32_t level;           // 20 or 90
    int32_t inBandHeader;    // level 90: a slice header begins each field
    uint32_t flags;          // picture-header flags of the current picture
    int32_t qp;              // picture QP (level 90: the slice QP)
    int32_t lastQp;          // QP of the last decoded picture
    int32_t deblockMode;
    int32_t sliceType;
    int32_t parity;          // 0 frame or top field, 1 bottom field
    int32_t poc;
    int32_t lastAnchorPoc;
    int32_t anchorDistance;
    int32_t bIndex;
    int32_t directScale;
    int32_t chromaFieldOffset;
    int32_t refMode, refPhase;
    int32_t singleField;
    int32_t lastAnchorSliceType;
    int32_t frameSliceTypes[3];
    int32_t lastOutputWasI;  // the last output picture of the previous frame was I
    int32_t version;
    int8_t reserved[2];

    // Macroblock state.
    int32_t mbX, mbY, mbIndex;
    int32_t cbp;
    int32_t direction;       // 0 list 0, 1 list 1, 2 both, -1 intra
    int32_t skipRun;
    int32_t intra16Mode;     // H.264 Intra 16x16 mode (0 vertical .. 3 plane)
    int32_t chromaMode;      // intra chroma prediction mode
    H264DEC_BITSTREAM bs;

    // Areas of the block.
    int8_t* nzRow[2];        // coefficient counts: [0] current row, [1] row above; entry 0 is left of MB 0
    ORV264_MB_INFO* mbInfo;
    int8_t* intraModes;      // 16 per macroblock, row pitch W / 4 (8x8 mode: 4, pitch W / 8)
    uint8_t* refFlag[2];     // B lists 0 / 1: 0 the list is used, 0xFF not
    ORV264_MV* directMv[2];  // level-20 direct vectors
    ORV264_MV* listMv[2];    // B list vectors
    uint8_t* totalZerosTables[15];
    uint8_t* coeffTokenTables;
    ORV264_REF_SET sets[2];  // [1] is the same areas as [0] unless interlaced
    uint8_t* watermark;
    uint32_t watermarkSize;
    uint32_t watermarkIndex;
    uint8_t* internalY;      // decode target when the coded size differs from the display size
    uint8_t* internalU;
    uint8_t* internalV;

    // Current field or frame.
    uint8_t* curY;           // luma pitch W
    uint8_t* curU;           // chroma pitch W / 2
    uint8_t* curV;
    ORV264_REF_SET* curSet;
    Orv264MbParser parseMb;
};

// Boundary strengths of macroblock (mbX, mbY) of the field or frame being
// decoded: 8 groups of 4 bytes, vertical edges 0..3 (0 the left edge) then
// horizontal edges 0..3 (0 the top edge), each byte one 4-sample segment.
// The left edge of column 0 and the top edge of row 0 come out 0.
void ORV264_BoundaryStrengths(const ORV264DEC_CONTEXT* ctx, int mbX, int mbY, uint8_t bs[32]);
