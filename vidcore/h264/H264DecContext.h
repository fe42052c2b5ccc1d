// The H.264 decoder instance: its record, the picture records and the pool
// and list helpers. The instance and all its arrays live in the caller's block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "h264/H264Bitstream.h"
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
    int32_t mbDecoded;
    int32_t bRun;
    const uint8_t* outputSource;
    uint8_t pictureStarted;         // a picture was started since creation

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
    uint8_t colocMap[kH264ListEntries];
    // list-0 sample addresses recorded by the slices of each pool picture,
    // per parity half (bottom field second)
    const uint8_t* colocRefs[kH264PictureRecords][2][kH264ListEntries];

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

    // CABAC engine of the slice being decoded (contexts in cabacContexts)
    H264DEC_CABAC cabac;

    // deblocking of the current macroblock
    uint32_t edgeStrengths[8];                  // EdgeStrengths, zeroed per macroblock
    H264StrengthMotionFn strengthMotion[2];     // this instance's motion forms: left, top
    uint8_t fastStrengths;                      // fast-path flag of the slice
    int32_t edgeQp[3];                          // QP of the macroblock, its left and upper neighbour
    H264DEC_EDGE_SIDE deblockLeftEdge;          // right column of the previous macroblock
    uint8_t sliceLists[kH264MaxSlices];         // lists in use per slice number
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
