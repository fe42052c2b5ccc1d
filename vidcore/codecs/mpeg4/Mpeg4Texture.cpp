/*
 * Turns the coded coefficients of one macroblock into samples of the current picture. The intra
 * path predicts and reads block by block, then dequantises and transforms all six blocks together,
 * storing the result. The inter path packs the coded blocks together, dequantises each coefficient
 * as it is read and adds the transform to the prediction. Both share c->br and c->coeffs;
 * coefficients are written sparsely, so that buffer must hold zeros on entry.
 */
#include "codecs/mpeg4/Mpeg4Texture.h"

#include <cstddef>

#include "codecs/mpeg4/Mpeg4IntraPred.h"
#include "codecs/mpeg4/Mpeg4Tables.h"
#include "codecs/mpeg4/Mpeg4Vlc.h"
#include "codecs/mpeg4/Mpeg4Watermark.h"

namespace mpeg4 {
namespace {

inline int32_t Limit2048(int32_t v) { return v < -2048 ? -2048 : (v > 2047 ? 2047 : v); }

// Destinations of the six blocks of the macroblock at (col, row).
void BlockDestinations(const MPEG4DEC_CONTEXT* c, int32_t col, int32_t row, int32_t dctType, uint8_t* dst[6],
                       int32_t strides[6]) {
  const int32_t s = c->stride;
  const int32_t cs = s / 2;
  uint8_t* y = c->cur.y + static_cast<ptrdiff_t>(16 * row) * s + 16 * col;
  // With field DCT, blocks 0 and 1 take the even lines and 2 and 3 the odd ones, so the line step
  // doubles and the lower pair starts one line down instead of eight. Chroma is unaffected.
  const bool field = c->interlaced && dctType == 1;
  const int32_t ls = field ? 2 * s : s;
  dst[0] = y;
  dst[1] = y + 8;
  dst[2] = field ? y + s : y + static_cast<ptrdiff_t>(8) * s;
  dst[3] = dst[2] + 8;
  dst[4] = c->cur.cb + static_cast<ptrdiff_t>(8 * row) * cs + 8 * col;
  dst[5] = c->cur.cr + static_cast<ptrdiff_t>(8 * row) * cs + 8 * col;
  for (int i = 0; i < 4; ++i) strides[i] = ls;
  strides[4] = strides[5] = cs;
}

// The differential of a separately coded DC.
int32_t ReadDcDifferential(Mpeg4BitReader* br, bool luma) {
  const int32_t size = ReadDcSize(br, luma);
  if (size == 0) return 0;
  const int32_t d = static_cast<int32_t>(BrRead(br, size));
  // A leading 0 bit marks a negative value, sent as the complement of its magnitude: with size 3,
  // 101 gives 5 and 010 gives -(2 ^ 7) = -5.
  const int32_t diff = (d >> (size - 1)) ? d : -(d ^ ((1 << size) - 1));
  if (size > 8) BrSkip(br, 1);
  return diff;
}

template <bool kMpeg>
void TextureInter(Mpeg4BitReader* br, int16_t* blocks, int32_t count, int32_t scan, int32_t quant,
                  const int16_t* matrix) {
  const uint8_t* order = kScans[scan];
  for (int32_t b = 0; b < count; ++b) {
    int16_t* blk = blocks + 64 * b;
    int32_t i = 0;
    int32_t parity = 0;
    for (;;) {
      Tcoef t;
      // No code or a position beyond the block ends the macroblock's texture.
      if (!ReadTcoef(br, false, &t)) return;
      i += t.run;
      if (i > 63) return;
      const int32_t pos = order[i];
      const int32_t mag = t.level < 0 ? -t.level : t.level;
      int32_t f;
      // Working on the magnitude makes the shift round toward zero for both signs. MPEG: level 1,
      // weight 16, quant 4 give 3 * 16 * 4 >> 4 = 12. H.263: level 2 gives 5 * 4 - 1 = 19 at quant
      // 4 and 25 at quant 5, so the result is odd before clipping.
      if (kMpeg)
        f = static_cast<int32_t>((int64_t(2 * mag + 1) * matrix[pos] * quant) >> 4);
      else
        f = (2 * mag + 1) * quant - (quant & 1 ? 0 : 1);
      f = Limit2048(t.level < 0 ? -f : f);
      blk[pos] = static_cast<int16_t>(f);
      parity ^= f;
      ++i;
      if (t.last) break;
    }
    // The low bit of the XOR equals that of the coefficient sum. An even sum flips the low bit of
    // the last coefficient, which makes it odd; an unwritten 0 there becomes 1.
    if (kMpeg && (parity & 1) == 0) blk[63] = static_cast<int16_t>(blk[63] ^ 1);
  }
}

}  // namespace

int32_t IntraDcBound(uint32_t threshold) {
  // Quantisers run 1..31, so bound 32 selects the DC VLC for all of them and bound 1 for none.
  static const int32_t kBounds[8] = {32, 13, 15, 17, 19, 21, 23, 1};
  return kBounds[threshold & 7];
}

void DecodeIntraTexture(MPEG4DEC_CONTEXT* c, const Mpeg4MbInfo* mb, int32_t col, int32_t row, int32_t acPred,
                        int32_t firstMb) {
  const int32_t q = mb->quant;
  const int32_t scalers[2] = {LumaDcScaler(q), ChromaDcScaler(q)};
  // Without the DC VLC, first stays 0 and the DC is read as an ordinary coefficient.
  const bool dcVlc = q < c->intraDcBound;
  int16_t* blocks = c->coeffs;
  for (int32_t b = 0; b < 6; ++b) {
    int16_t* blk = blocks + 64 * b;
    const int32_t scaler = scalers[b < 4 ? 0 : 1];
    int16_t pred[8];
    PredictIntraDcAc(c, col, row, b, q, scaler, pred, firstMb);
    int16_t* rec = IntraPredRecord(c, col, b);
    // Entry 15 is the scan index used below; 0 is zigzag.
    if (!acPred) rec[15] = 0;
    int32_t first = 0;
    if (dcVlc) {
      blk[0] = static_cast<int16_t>(ReadDcDifferential(&c->br, b < 4));
      first = 1;
    }
    // Block 0 is the top bit of cbp: 0x24 codes blocks 0 and 3. Prediction is still applied to
    // uncoded blocks.
    if (mb->cbp & (32 >> b)) DecodeIntraCoeffs(&c->br, blk, c->altVerticalScan ? 2 : rec[15], first);
    ApplyIntraPrediction(rec, blk, scaler, pred);
  }
  if (c->vopType == kVopI && c->userDataOn) WatermarkAdd(c, blocks[64 * 4], blocks[64 * 5]);
  c->dequantIntra(blocks, static_cast<uint32_t>(q), scalers, c->matrices);
  uint8_t* dst[6];
  int32_t strides[6];
  BlockDestinations(c, col, row, mb->dctType, dst, strides);
  Slot(g_mpeg4Dsp.IdctPutBlocks)(blocks, dst, strides, 6);
}

void DecodeInterResidual(MPEG4DEC_CONTEXT* c, int32_t col, int32_t row, const Mpeg4MbInfo* mb) {
  uint8_t* all[6];
  int32_t allStrides[6];
  BlockDestinations(c, col, row, mb->dctType, all, allStrides);
  uint8_t* dst[6];
  int32_t strides[6];
  int32_t n = 0;
  for (int32_t b = 0; b < 6; ++b)
    if (mb->cbp & (32 >> b)) {
      // Coded blocks lie back to back in c->coeffs, so destinations are packed to match: cbp 0x09
      // puts blocks 2 and 5 in entries 0 and 1.
      dst[n] = all[b];
      strides[n] = allStrides[b];
      ++n;
    }
  if (n == 0) return;
  c->textureInter(&c->br, c->coeffs, n, c->altVerticalScan ? 2 : 0, mb->quant, c->matrices + 64);
  Slot(g_mpeg4Dsp.IdctAddBlocks)(c->coeffs, dst, strides, n);
}

void TextureInterH263(Mpeg4BitReader* br, int16_t* blocks, int32_t count, int32_t scan, int32_t quant,
                      const int16_t* nonIntraMatrix) {
  TextureInter<false>(br, blocks, count, scan, quant, nonIntraMatrix);
}

void TextureInterMpeg(Mpeg4BitReader* br, int16_t* blocks, int32_t count, int32_t scan, int32_t quant,
                      const int16_t* nonIntraMatrix) {
  TextureInter<true>(br, blocks, count, scan, quant, nonIntraMatrix);
}

void ReadQuantMatrix(Mpeg4BitReader* br, int16_t* raster) {
  int16_t lastValue = 0;
  int k = 0;
  // Values arrive in zigzag order and a zero ends the list. After 8, 17, 0 the scan positions
  // 2..63 all repeat 17.
  for (; k < 64; ++k) {
    const int16_t v = static_cast<int16_t>(BrRead(br, 8));
    if (v == 0) break;
    raster[kScans[0][k]] = lastValue = v;
  }
  for (; k < 64; ++k) raster[kScans[0][k]] = lastValue;
}

}  // namespace mpeg4
