// Texture of one macroblock: intra blocks with DC/AC prediction, inter
// residuals, both inverse quantisation methods, and the quantiser matrices.
#pragma once
#include <cstdint>

#include "codecs/mpeg4/Mpeg4Context.h"

namespace mpeg4 {

// Decodes, predicts, dequantises and reconstructs the six blocks of an intra
// macroblock into the current picture.
void DecodeIntraTexture(MPEG4DEC_CONTEXT* c, const Mpeg4MbInfo* mb, int32_t col, int32_t row, int32_t acPred,
                        int32_t firstMb);

// Decodes the coded blocks of an inter macroblock and adds them to the
// prediction already in the current picture.
void DecodeInterResidual(MPEG4DEC_CONTEXT* c, int32_t col, int32_t row, const Mpeg4MbInfo* mb);

// Inter coefficient decoding with H.263 or MPEG inverse quantisation; the two
// members of the instance's texture routine.
void TextureInterH263(Mpeg4BitReader* br, int16_t* blocks, int32_t count, int32_t scan, int32_t quant,
                      const int16_t* nonIntraMatrix);
void TextureInterMpeg(Mpeg4BitReader* br, int16_t* blocks, int32_t count, int32_t scan, int32_t quant,
                      const int16_t* nonIntraMatrix);

// Reads one matrix of a VOL header into `raster` (64 values, raster order).
void ReadQuantMatrix(Mpeg4BitReader* br, int16_t* raster);

// The DC VLC is used when the quantiser is below this bound (intra_dc_vlc_thr 0..7).
int32_t IntraDcBound(uint32_t threshold);

}  // namespace mpeg4
