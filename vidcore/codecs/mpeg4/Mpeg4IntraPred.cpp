/*
 * Predicts the DC and first-row or first-column AC coefficients of intra blocks from neighbouring
 * blocks, and reads the coded coefficients. PredictIntraDcAc picks a direction and fills the
 * predictors, DecodeIntraCoeffs fills the block, and ApplyIntraPrediction adds the two and saves
 * the result for later neighbours. They share the records in predRows, so blocks must be finished
 * in decoding order, with prediction run before application.
 */
#include "codecs/mpeg4/Mpeg4IntraPred.h"

#include <cstdlib>

#include "codecs/mpeg4/Mpeg4Tables.h"
#include "codecs/mpeg4/Mpeg4Vlc.h"

namespace mpeg4 {
namespace {

// Stands in for an unusable neighbour: DC 1024, and the remaining values zero, so no AC is
// predicted from it.
const int16_t kDefaultRecord[kPredRecordValues] = {1024};

struct Neighbour {
  const int16_t* rec;  // six records, or null when unusable
  int32_t quant;
};

inline int16_t Clamp2048(int32_t v) { return static_cast<int16_t>(v < -2048 ? -2048 : (v > 2047 ? 2047 : v)); }

// The standard's rounded division by QP, by a multiplication.
inline int32_t ScaleAc(int32_t v, int32_t qpp, int32_t qp) {
  // Multiplies by 65536 / qp + 1 instead of dividing; qp must not be zero. Halves round away from
  // zero: v = -7, qpp = 6, qp = 4 gives (42 + 2) * 16385 >> 16 = 11, returned as -11.
  if (v == 0) return 0;
  const int64_t r = 65536 / qp + 1;
  const int64_t m = ((int64_t(qpp) * std::abs(v) + (qp >> 1)) * r) >> 16;
  return static_cast<int32_t>(v > 0 ? m : -m);
}

}  // namespace

int16_t* IntraPredRecord(MPEG4DEC_CONTEXT* c, int32_t col, int32_t block) {
  return c->predRows[0] + col * kPredValuesPerMb + block * kPredRecordValues;
}

void PredictIntraDcAc(MPEG4DEC_CONTEXT* c, int32_t col, int32_t row, int32_t block, int32_t qp, int32_t scaler,
                      int16_t* pred, int32_t firstMb) {
  const int32_t w = c->mbCols;
  const int32_t n = col + row * w;
  const Neighbour none = {nullptr, qp};
  Neighbour left = none, above = none, aboveLeft = none;
  // A neighbour counts if it lies in the picture, belongs to the same video packet (index at least
  // firstMb) and is intra.
  if (col > 0 && n >= firstMb + 1 && IsIntraMode(c->mbCur[n - 1].mode))
    left = {c->predRows[0] + (col - 1) * kPredValuesPerMb, c->mbCur[n - 1].quant};
  if (n >= firstMb + w && IsIntraMode(c->mbCur[n - w].mode))
    above = {c->predRows[1] + col * kPredValuesPerMb, c->mbCur[n - w].quant};
  if (col > 0 && n >= firstMb + w + 1 && IsIntraMode(c->mbCur[n - w - 1].mode))
    aboveLeft = {c->predRows[1] + (col - 1) * kPredValuesPerMb, c->mbCur[n - w - 1].quant};
  const Neighbour self = {c->predRows[0] + col * kPredValuesPerMb, qp};

  // (macroblock, block) of A (left), B (above-left), C (above).
  const Neighbour* ma;
  const Neighbour* mb;
  const Neighbour* mc;
  int32_t ba, bb, bc;
  // Blocks 0..3 form a 2x2 square, so some neighbours lie in this macroblock; other blocks use the
  // same block number next door. Block 1 has block 0 of self on its left and blocks 2 and 3 of the
  // macroblock above.
  switch (block) {
    case 0: ma = &left, ba = 1, mb = &aboveLeft, bb = 3, mc = &above, bc = 2; break;
    case 1: ma = &self, ba = 0, mb = &above, bb = 2, mc = &above, bc = 3; break;
    case 2: ma = &left, ba = 3, mb = &left, bb = 1, mc = &self, bc = 0; break;
    case 3: ma = &self, ba = 2, mb = &self, bb = 0, mc = &self, bc = 1; break;
    default: ma = &left, ba = block, mb = &aboveLeft, bb = block, mc = &above, bc = block; break;
  }
  const int16_t* a = ma->rec ? ma->rec + ba * kPredRecordValues : kDefaultRecord;
  const int16_t* b = mb->rec ? mb->rec + bb * kPredRecordValues : kDefaultRecord;
  const int16_t* cr = mc->rec ? mc->rec + bc * kPredRecordValues : kDefaultRecord;
  const int32_t qpa = ma->rec ? ma->quant : qp;
  const int32_t qpc = mc->rec ? mc->quant : qp;

  int16_t* own = IntraPredRecord(c, col, block);
  // The smaller DC change picks the direction: a = 1000, b = 1024, c = 1100 gives 24 < 76, so
  // above is used. A tie goes left.
  if (std::abs(b[0] - a[0]) < std::abs(cr[0] - b[0])) {
    own[15] = 1;
    pred[0] = static_cast<int16_t>((cr[0] + (scaler >> 1)) / scaler);
    for (int i = 1; i < 8; ++i) pred[i] = static_cast<int16_t>(ScaleAc(cr[i], qpc, qp));
  } else {
    own[15] = 2;
    pred[0] = static_cast<int16_t>((a[0] + (scaler >> 1)) / scaler);
    for (int i = 1; i < 8; ++i) pred[i] = static_cast<int16_t>(ScaleAc(a[7 + i], qpa, qp));
  }
}

void DecodeIntraCoeffs(Mpeg4BitReader* br, int16_t* block, int32_t scan, int32_t first) {
  const uint8_t* order = kScans[scan];
  int32_t i = first;
  for (;;) {
    Tcoef t;
    if (!ReadTcoef(br, true, &t)) return;
    i += t.run;
    // The mask keeps the index inside the scan table when runs add up past 63; such a position
    // also ends the loop.
    block[order[i & 63]] = static_cast<int16_t>(t.level);
    if (t.last || i >= 64) return;
    ++i;
  }
}

void ApplyIntraPrediction(int16_t* record, int16_t* block, int32_t scaler, const int16_t* pred) {
  block[0] = static_cast<int16_t>(block[0] + pred[0]);
  // DC is kept multiplied by the scaler, so neighbours with another scaler can use it: 128 * 8 is
  // stored as 1024.
  record[0] = Clamp2048(block[0] * scaler);
  switch (record[15]) {
    case 1:
      for (int i = 1; i < 8; ++i) block[i] = static_cast<int16_t>(block[i] + pred[i]);
      break;
    case 2:
      for (int k = 1; k < 8; ++k) block[8 * k] = static_cast<int16_t>(block[8 * k] + pred[k]);
      break;
    default: break;
  }
  // Saved after the predictors are added: 1..7 hold the first row, 8..14 the first column, still
  // in quantised units, which is why ScaleAc needs the neighbour's quantiser.
  for (int i = 1; i < 8; ++i) {
    record[i] = block[i];
    record[7 + i] = block[8 * i];
  }
}

}  // namespace mpeg4
