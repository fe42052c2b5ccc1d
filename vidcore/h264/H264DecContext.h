// The H.264 decoder instance: its record, the picture records and the pool
// and list helpers. The instance and all its arrays live in the caller's block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "h264/H264Bitstream.h"
#include "h264/H264Motion.h"
#include "h264/H264Cabac.h"
#include "h264/H264Deblock.h"
#include "h264/H264Dsp.h"
#include "h264/H264ParamSets.h"

constexpr int kH264MaxRefFrames = 16;
constexpr int kH264PictureRecords = 18;
constexpr int kH264ListEntries = 32;
constexpr uint32_t kH264MbInfoSize = 62;     // one H264DEC_MB_INFO
constexpr uint32_t kH264CabacCtxBytes = 920;
constexpr int kH264MaxSlices = 1000;
constexpr int kH264MaxMmco = 66;
constexpr int32_t kH264DirectUnscaled = 9999;  // temporal direct: co-located vectors as they are
constexpr uint64_t kH264MemoryLimit = 0x40000000;  // work memory must stay below 1 GiB
constexpr uint32_t kH264AlignSlack = 1024;

// Picture plane geometry around the padded size W x H.
constexpr int kH264LumaBorderX = 32;
constexpr int kH264LumaBorderY = 40;
constexpr int kH264ChromaBorderY = 20;

struct H264DEC_CONTEXT;

// One macroblock's record in the two rolling rows (62 bytes): what the
// macroblocks of the next row and the deblocking read of it.
struct H264DEC_MB_INFO {
    int8_t refIdx[2][4];      // +0 / +4: bottom row of reference indices, per list
    int16_t mv[2][4][2];      // +8 / +24: bottom row of vectors (x, y), per list
    uint8_t nzLuma[4];        // +40: coefficient counts of the bottom row of 4x4 blocks
    uint8_t nzCb[2];          // +44
    uint8_t nzCr[2];          // +46
    int8_t intraModes[4];     // +48: bottom row of 4x4 prediction modes (I_NxN)
    uint16_t mbType;          // +52: MbTypeWord
    uint8_t qp;               // +54
    uint8_t cabacFlags;       // +55: CABAC context bits (H264_CABAC_*)
    uint16_t cbp;             // +56: coded block pattern word
    uint8_t mbX, mbY;         // +58, +59: position (low bytes)
    uint16_t slice;           // +60: slice counter of the macroblock
};
static_assert(sizeof(H264DEC_MB_INFO) == kH264MbInfoSize, "62-byte macroblock record");
static_assert(offsetof(H264DEC_MB_INFO, mbType) == 52 && offsetof(H264DEC_MB_INFO, cbp) == 56 &&
                  offsetof(H264DEC_MB_INFO, slice) == 60,
              "record offsets");

// MbTypeWord bits.
enum : uint16_t {
    H264_MB_SHAPE_MASK = 0x07,
    H264_MB_INTRA_NXN = 0x10,
    H264_MB_INTRA_16X16 = 0x20,
    H264_MB_TRANSFORM_8X8 = 0x40,
    H264_MB_PCM = 0x80,
    H264_MB_INTRA_ANY = 0xB0,
    H264_MB_P_8X8_REF0 = 0x200,
    H264_MB_SKIP = 0x400,
    H264_MB_DIRECT = 0x800,
};

// cabacFlags of a macroblock record: what the CABAC contexts of its
// neighbours ask about it.
enum : uint8_t {
    H264_CABAC_SKIP = 1,          // mb_skip_flag was 1
    H264_CABAC_DIRECT16 = 2,      // B_Skip or B_Direct_16x16
    H264_CABAC_DIRECT_Q2 = 4,     // lower-left 8x8 quarter direct-predicted
    H264_CABAC_DIRECT_Q3 = 8,     // lower-right 8x8 quarter direct-predicted
};

// Neighbour caches of the current macroblock are rows of 8 with the
// macroblock's own blocks from kH264CacheOrigin (H264Motion.h): left
// neighbours at -1, the row above at -8.
constexpr int8_t kH264NotAvailable = int8_t(0xC0);  // count cache: neighbour absent

using H264Intra4x4Fn = void (*)(uint8_t* dst, const uint8_t* left, const uint8_t* above, int avail, int stride,
                                int leftStep, int blockRow);
using H264Intra16x16Fn = void (*)(uint8_t* dst, const uint8_t* left, const uint8_t* above, int avail, int stride);

struct H264DEC_PICTURE {
    uint8_t* luma;        // plane start; sample (0, 0) at row 40, byte 32
    uint8_t* chroma;      // interleaved Cb/Cr; pair (0, 0) at row 20, byte 32
    int8_t* refBytes;     // 4 per macroblock: reference index per 8x8 quarter
    uint8_t* shapes;      // 1 per macroblock: partition shape
    int16_t* vectors;     // 16 vectors (x, y) per macroblock
    int32_t frameNum;     // -1 when free
    int64_t picNum;
    int32_t poc;          // -1 when free
    int32_t fieldPoc[2];  // top, bottom
    int32_t longTermFrameIdx;
    int32_t borderState;  // 4 frame borders done; bit 0 / bit 1 top / bottom field
    uint8_t longTermMark; // bit 1 top, bit 2 bottom
    uint8_t refMark;      // bit 1 top, bit 2 bottom (3 = frame)
    uint8_t structure;    // 0 free, 1 top field, 2 bottom field, 3 frame
    uint8_t nalRefIdc;
    uint8_t activeCount[2];
    uint8_t pool;         // index of the pool record (kept in list copies)
};

// Inputs and result of the sizing walk.
struct H264DEC_SIZING {
    uint64_t width;   // padded, multiple of 16
    uint64_t height;  // padded, multiple of 16
    int refCount;     // 0..16
    uint64_t limit;
    uint64_t total;   // out
};

struct alignas(64) H264DEC_CONTEXT {
    // carving
    uint8_t* base;
    uint64_t limit;
    uint64_t cursor;

    // geometry
    int32_t width, height;          // as created
    int32_t outWidth, outHeight;    // used by every output copy
    int32_t padWidth, padHeight;    // W, H
    int32_t mbWidth, mbHeight;      // MW, MH
    int32_t mbCount;                // MBS
    int32_t cols4x4;                // S4: W / 4 with its lowest bit set
    int32_t refCount;               // R
    int32_t lumaPitch;              // W + 64 for both planes

    // options
    uint8_t userData;
    uint8_t postProcess0;
    uint8_t postProcess1;
    uint8_t sliceType;

    // work arrays carved from the block
    uint8_t* availability[2];
    uint8_t* rowCache[4];
    uint8_t* leftCache;
    uint8_t* mbRows[2];
    uint8_t* curMb;
    uint8_t* cabacContexts;
    uint8_t* cabacColumns[4];       // 4 bytes into their regions, so index -1 is valid
    uint8_t* wmCoeff;
    uint8_t* wmMode;
    uint32_t wmCoeffPos, wmCoeffLast;
    uint32_t wmModePos, wmModeLast;
    uint8_t* denoiseLuma[2];
    uint8_t* denoiseMap;
    uint32_t denoiseMapSize;
    uint8_t denoiseCurrent;         // which luma copy holds the newest output
    uint8_t denoisePrevISlice;      // the filter's previous picture had an I slice
    uint8_t* staticFlags;
    uint8_t* mbQp;

    // pictures and reference lists
    H264DEC_PICTURE pictures[kH264PictureRecords];
    H264DEC_PICTURE refList[2][kH264ListEntries];
    H264DEC_PICTURE initList[2][kH264ListEntries];
    H264DEC_PICTURE* shortTerm[kH264MaxRefFrames];
    H264DEC_PICTURE* longTerm[kH264MaxRefFrames];
    uint8_t shortCount;
    uint8_t longCount;
    uint8_t picStructure;           // structure of the slice being decoded (1, 2, 3)

    // parameter sets
    H264DEC_SPS sps[kH264MaxParamSets];
    H264DEC_PPS pps[kH264MaxParamSets];
    int32_t spsCount, spsNext;
    int32_t ppsCount, ppsNext;
    H264DEC_SPS* curSps;
    H264DEC_PPS* curPps;

    // reader of the NAL unit in hand
    H264DEC_BITSTREAM bs;

    // access-unit flow
    H264DEC_PICTURE* curPic;
    uint8_t secondFieldPending;
    uint8_t topFieldSeen, bottomFieldSeen;
    uint8_t fieldCoded;
    uint8_t nalRefIdc;
    uint8_t idr;
    uint8_t iSliceSeen;
    uint8_t bSliceSeen;             // a B slice was parsed since creation
    int32_t mbDecoded;
    int32_t bRun;
    const uint8_t* outputSource;
    uint8_t pictureStarted;         // a picture was started since creation
    uint8_t padByRow;               // see padMbNext

    // slice header
    int32_t firstMb;
    uint8_t notAtMb0;
    uint8_t numLists;
    uint8_t fieldPic;               // field_pic_flag of the slice
    uint8_t directSpatial;
    uint8_t weighted;               // weighted prediction in use for this slice
    uint8_t cabacInitIdc;
    uint8_t scalingInUse;
    uint8_t qpVaries;
    int32_t curStride;              // luma row stride of the current structure
    int32_t maxFrameNum;
    int32_t maxPicNum, currPicNum;
    int32_t frameNum, prevRefFrameNum;
    int32_t numRefIdxActive[2];
    int32_t sliceCounter;
    int32_t lastMbQpDelta;

    // order counts
    int32_t pocLsb, deltaPocBottom, deltaPoc[2];
    int32_t pocMsb, prevPocMsb, prevPocLsb;
    int32_t frameNumOffset, prevFrameNumOffset;
    int32_t curPoc;
    uint8_t mmco5Last, mmco5Bottom;
    int32_t mmco5TopPoc;

    // marking operations of the last reference picture's header
    struct Mmco {
        uint8_t op;
        int32_t picNum;             // picNumX or long_term_pic_num
        int32_t index;              // long_term_frame_idx or max_long_term_frame_idx_plus1
    };
    int32_t mmcoCount;
    Mmco mmco[kH264MaxMmco];

    // weighted prediction
    int32_t lumaLog2Denom, chromaLog2Denom;
    int32_t lumaRound, chromaRound;
    int32_t weight[2][kH264ListEntries][3];   // Y, Cb, Cr
    int32_t offset[2][kH264ListEntries][3];
    int16_t pairWeight[kH264ListEntries][kH264ListEntries][3][2];  // w0, w1

    // temporal direct
    int32_t distScale[kH264ListEntries];
    // The sample addresses of both lists of the slices of each pool picture,
    // per parity half (bottom field second): the distinct list pairs of its
    // slices, each co-located macroblock naming its slice's set in its
    // shape byte (H264Motion.h).
    const uint8_t* colocRefs[kH264PictureRecords][2][kH264ColocSets][2][kH264ListEntries];
    uint8_t colocSets[kH264PictureRecords][2];          // sets recorded
    uint8_t colocSet;                                   // set of the slice being decoded
    // per set of the co-located picture and per its list: the index of each
    // of its references in the current list 0
    uint8_t colocMap[kH264ColocSets][2][kH264ListEntries];

    // QP and what follows from it
    int32_t qp;
    int32_t qpc[2];                 // Cb, Cr
    int32_t qpMod6[3];
    const int16_t* dequant4x4[3];   // luma, Cb, Cr
    const int16_t* dequant8x8;

    // deblocking
    int32_t deblockIdc;
    uint8_t deblockOn;
    int32_t filterOffsetA, filterOffsetB;
    uint8_t alpha[3], beta[3];      // luma, Cb, Cr
    uint8_t tc0[3][4];              // by bS 0..3

    // sample addresses of the final list entries of every slice (deblocking)
    const uint8_t* sliceRefs[kH264MaxSlices][2 * kH264ListEntries];

    // motion caches of the current macroblock; the left column of the next
    // one is taken from here
    H264DEC_MOTION_CACHE motionCache;
    // macroblock loop: position, neighbours and the current macroblock
    int32_t mbX, mbY;
    int32_t mbRowsCur;              // height in macroblocks of the current structure
    int32_t skipRun;                // CAVLC: -1 when no mb_skip_run is pending
    uint8_t* availRow;              // availability pattern row in use
    uint8_t mbAvail;                // bits 1 left, 2 above, 4 above-right, 8 above-left
    uint8_t mbRowSel;               // which record row and sample rows are current
    uint8_t intra16Mode;            // 0 DC, 1 horizontal, 2 vertical, 3 plane
    uint8_t skipped;                // the current macroblock was skipped
    H264DEC_MB_INFO* aboveMb;       // record of the macroblock above (same column)
    uint8_t* lumaAbove;             // unfiltered bottom rows of the row above
    uint8_t* chromaAbove;
    uint8_t* lumaSave;              // written by the current row
    uint8_t* chromaSave;
    uint8_t* mbLuma;                // the macroblock's samples in the current picture
    uint8_t* mbChroma;
    // macroblock layer of the slice's entropy mode: 1 parsed, 0 refused
    int (*decodeMb)(H264DEC_CONTEXT* ctx, int16_t* coeffs);
    // motion part of a CAVLC inter macroblock and the inter prediction of the
    // current macroblock; while null, inter macroblocks are refused
    int (*motionInfoCavlc)(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb);
    void (*interPredict)(H264DEC_CONTEXT* ctx, int shape);
    const uint8_t* scan4x4;         // frame or field scans, storage positions
    const uint8_t* scan8x8;
    alignas(16) int16_t coeffs[384];
    alignas(16) int16_t dc16[16];   // Intra_16x16 DC levels before their transform
    int8_t nzLuma[40];              // coefficient counts, rows of 8 from kH264CacheOrigin
    int8_t nzChroma[2][24];
    int8_t modeCache[40];           // 4x4 prediction modes, -1: predict DC
    uint32_t strengths[8];          // boundary strengths: 4 vertical, then 4 horizontal edges
    // intra prediction routines of the instance
    H264Intra4x4Fn intra4x4[9];
    H264Intra4x4Fn intra8x8[9];
    H264Intra16x16Fn intra16x16[4];
    H264Intra16x16Fn intraChroma[4];
    // CABAC engine of the slice being decoded (contexts in cabacContexts)
    H264DEC_CABAC cabac;
    uint8_t cabacEnd;               // end_of_slice_flag of the last macroblock
    // CABAC neighbour caches of the current macroblock (rows of 8 from
    // kH264CacheOrigin): absolute mvd per list and component, and the
    // direct-prediction markers
    uint8_t mvdCache[2][40][2];
    uint8_t directCache[40];

    // deblocking of the current macroblock
    uint32_t edgeStrengths[8];                  // EdgeStrengths, zeroed per macroblock
    H264StrengthMotionFn strengthMotion[2];     // this instance's motion forms: left, top
    uint8_t fastStrengths;                      // fast-path flag of the slice
    int32_t edgeQp[3];                          // QP of the macroblock, its left and upper neighbour
    H264DEC_EDGE_SIDE deblockLeftEdge;          // right column of the previous macroblock
    uint8_t sliceLists[kH264MaxSlices];         // lists in use per slice number
    // The slice strengthRefSlice's picture numbers for the SSE2 strength
    // form: per list the numbered entries (0: none) and their numbers,
    // equal for one picture; identity when list 0's numbers are its indices.
    int32_t strengthRefSlice;
    int8_t strengthPictures[2][16];
    uint8_t strengthRefCount[2];
    uint8_t strengthIdentity;

    // While padByRow is set, the current frame's macroblocks came in raster
    // order from address 0 up to padMbNext (exclusive) and each complete row
    // had its side borders padded at its end (H264DEC_PadMbRow).
    int32_t padMbNext;
};
static_assert(sizeof(H264DEC_CONTEXT) % 64 == 0, "instance record keeps 64-byte regions aligned");

inline uint64_t H264R64(uint64_t x) { return (x + 63) & ~uint64_t(63); }

// Sizing walk over W, H, R; 1 and the total, or 0 when a region would end at or
// beyond the limit.
int H264DEC_SizeMemory(H264DEC_SIZING* s);
// Carves every region from the instance's block; 0 when the block is too small.
int H264DEC_CarveMemory(H264DEC_CONTEXT* ctx);
uint8_t* H264DEC_BlockAlloc(H264DEC_CONTEXT* ctx, uint64_t size);
int H264DEC_CarvePictures(H264DEC_CONTEXT* ctx);
void H264DEC_InitRefLists(H264DEC_CONTEXT* ctx);

H264DEC_PICTURE* H264DEC_GetFreePicture(H264DEC_CONTEXT* ctx);
void H264DEC_ReleasePicture(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* pic, int mask, int keep);
void H264DEC_DropShortTerm(H264DEC_CONTEXT* ctx, int index);
void H264DEC_DropLongTerm(H264DEC_CONTEXT* ctx, int index);
void H264DEC_FlushReferences(H264DEC_CONTEXT* ctx);
int64_t H264DEC_FieldParity(H264DEC_CONTEXT* ctx, int64_t picNum, int* parity);
H264DEC_PICTURE* H264DEC_FindShortTerm(H264DEC_CONTEXT* ctx, int32_t frameNum, int* index);
// Switches entries 0 and 1 of the initial list 1 when it equals the initial
// list 0; `entries` is the length of the initial lists before truncation.
void H264DEC_SwapList1(H264DEC_CONTEXT* ctx, int entries);

// Luma and chroma sample (0, 0) of a picture plane.
inline uint8_t* H264LumaOrigin(const H264DEC_CONTEXT* ctx, uint8_t* plane)
{
    return plane + kH264LumaBorderY * ctx->lumaPitch + kH264LumaBorderX;
}
inline uint8_t* H264ChromaOrigin(const H264DEC_CONTEXT* ctx, uint8_t* plane)
{
    return plane + kH264ChromaBorderY * ctx->lumaPitch + kH264LumaBorderX;
}
