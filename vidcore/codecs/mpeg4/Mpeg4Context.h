// The decoder instance: everything the layers of the MPEG-4 decoder share,
// placed by MPEG4DEC_Create inside the caller's work memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "codecs/mpeg4/Mpeg4BitReader.h"
#include "codecs/mpeg4/Mpeg4Dsp.h"

namespace mpeg4 {

// Macroblock modes as stored in the macroblock information.
enum : int32_t {
  kMbInter = 0,
  kMbInterQ = 1,
  kMbInter4v = 2,
  kMbIntra = 3,
  kMbIntraQ = 4,
  kMbNotCoded = 16,
};

// An intra neighbour (types 3 and 4) in one test.
inline bool IsIntraMode(int32_t mode) { return ((mode + 1) & 4) != 0; }

enum : int32_t { kVopI = 0, kVopP = 1, kVopB = 2, kVopS = 3 };

// Post-filter flags.
enum : uint32_t { kPostLuma = 4, kPostChroma = 8, kPostSmooth = 16 };

struct Mpeg4MbInfo {
  int32_t mode;
  int32_t quant;
  int32_t cbp;  // bit 5 Y0 ... bit 0 Cr
  int32_t dctType;
};
static_assert(sizeof(Mpeg4MbInfo) == 16, "16 bytes per macroblock");

struct Mpeg4Mv {
  int16_t x, y;
};
// Four vectors per macroblock, one per luma block.
struct Mpeg4MbVectors {
  Mpeg4Mv v[4];
};
static_assert(sizeof(Mpeg4MbVectors) == 16, "16 bytes per macroblock");

// Plane origins of one picture (the top-left visible sample of each plane).
struct Mpeg4Picture {
  uint8_t* y;
  uint8_t* cb;
  uint8_t* cr;
};

// Records of an AC/DC prediction row store: six per macroblock, 16 values each.
constexpr int kPredRecordValues = 16;
constexpr int kPredValuesPerMb = 6 * kPredRecordValues;

using TextureInterFn = void (*)(Mpeg4BitReader* br, int16_t* blocks, int32_t count, int32_t scan, int32_t quant,
                                const int16_t* nonIntraMatrix);

struct MPEG4DEC_CONTEXT {
  // Timing.
  int64_t vopTime;
  int64_t timeBase;
  int64_t prevTimeBase;
  int64_t refTime;
  int32_t trd;
  int32_t trb;
  int32_t timeResolution;
  int32_t timeIncBits;

  // Per-macroblock arrays.
  Mpeg4MbVectors* mvCur;
  Mpeg4MbVectors* mvRef;
  uint8_t* fieldPred;
  int32_t topFieldRef;
  int32_t bottomFieldRef;
  Mpeg4MbInfo* mbCur;
  Mpeg4MbInfo* mbRef;
  int16_t* predRows[2];  // [0] the current macroblock row, [1] the row above
  int16_t* coeffs;       // six blocks of 64

  Mpeg4BitReader br;

  // VOP parameters.
  int32_t quant;
  int32_t quantPrecision;
  int32_t roundingType;
  int32_t fcodeForward;
  int32_t fcodeBackward;
  int32_t intraDcBound;
  int32_t altVerticalScan;
  int16_t* matrices;  // intra then non-intra, raster order
  int32_t quarterSample;
  int32_t interlaced;
  int32_t vopType;

  uint32_t postFlags;

  // Watermark gathering.
  uint8_t* wmBuffer;
  uint32_t wmExpected;
  uint32_t wmBytes;
  uint32_t wmBitPos;
  uint8_t wmByte;
  int32_t userDataOn;

  // Sizes.
  int32_t widthR;
  int32_t heightR;
  int32_t stride;     // luma stride S
  int32_t paddedRows; // P
  int32_t width;
  int32_t height;
  int32_t mbCols;
  int32_t mbRows;

  Mpeg4Picture cur, ref, old, scratch;

  // Output-slot bookkeeping of the multi-slot variants.
  int32_t bCount;
  uint32_t outputMode;

  // The arena.
  uint8_t* arena;
  uint32_t arenaSize;
  uint32_t arenaUsed;

  DequantIntraFn dequantIntra;
  TextureInterFn textureInter;
};

}  // namespace mpeg4
