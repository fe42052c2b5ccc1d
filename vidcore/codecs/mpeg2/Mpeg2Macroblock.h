// Macroblock and block layer of the MPEG-2 decoder.
#pragma once
#include "codecs/mpeg2/Mpeg2Context.h"
#include "codecs/mpeg2/Mpeg2Dsp.h"

// State of the slice's current macroblock; cleared at the start of a slice.
struct Mpeg2Macroblock {
    int32_t x, y;  // top-left luma sample; y in rows of the picture being decoded
    int32_t typeFlags;
    int32_t motionType;  // frame pictures: 1 field, 2 frame, 3 dual prime; fields: 1 field, 2 16x8, 3 dual prime
    int32_t dctType;     // 1 field DCT
    int32_t dmv[2];
    int32_t pmv[2][2][2];       // [first/second][forward/backward][horizontal/vertical]
    int32_t dcPred[3];          // minus the reset value
    int32_t fieldSelect[2][2];  // [first/second][forward/backward]; 1 bottom field
    int32_t vectorCount;
    int32_t frameFormat;
    int32_t dualPrime;
    int32_t halve;
    int32_t cbp;  // bit 5 Y0 .. bit 0 Cr
};

// macroblock_address_increment with escapes and stuffing; 0 for an invalid code.
int32_t Mpeg2ReadIncrement(MPEG2DEC_CONTEXT* ctx);
// Reconstructs a skipped macroblock at `address`.
void Mpeg2SkipMacroblock(MPEG2DEC_CONTEXT* ctx, Mpeg2Macroblock* mb, int32_t address);
// Decodes and reconstructs the coded macroblock at `address`; 0 when its
// macroblock_type code is invalid (the slice ends), else 1.
int32_t Mpeg2DecodeMacroblock(MPEG2DEC_CONTEXT* ctx, Mpeg2Macroblock* mb, int32_t address);

// One prediction routine over a region of `rows` rows of `width` samples at
// the offsets into a source and a destination plane of planeSize bytes;
// false (nothing predicted) when the region leaves either plane. The extra
// row and column of half-sample interpolation never read past the source
// plane: at its end the last rows repeat.
bool Mpeg2PredictPlane(Mpeg2PredFn fn, const uint8_t* src, uint8_t* dst, int32_t planeSize, int32_t srcOff,
                       int32_t dstOff, int32_t stride, int rows, int width, int hx, int hy);

// Block decoders, exposed for tests: they write coefficients of one block.
void Mpeg2DecodeIntraBlock(MPEG2DEC_CONTEXT* ctx, Mpeg2Macroblock* mb, int16_t* block, int component);
void Mpeg2DecodeInterBlock(MPEG2DEC_CONTEXT* ctx, int16_t* block);
// Vectors derived for dual prime from the first forward vector; out[0] is
// the vector of the top (or the only) opposite-parity prediction.
void Mpeg2DualPrime(const MPEG2DEC_CONTEXT* ctx, int mvx, int mvy, const int32_t dmv[2], int32_t out[2][2]);
