// DC and AC prediction of intra blocks and their coefficient decoding.
#pragma once
#include <cstdint>

#include "codecs/mpeg4/Mpeg4Context.h"

namespace mpeg4 {

// The block's own prediction record in the current row store.
int16_t* IntraPredRecord(MPEG4DEC_CONTEXT* c, int32_t col, int32_t block);

// Fills `pred` (DC predictor in quantised units, then seven AC predictors)
// and writes the chosen direction (1 above, 2 left) into the block's record.
void PredictIntraDcAc(MPEG4DEC_CONTEXT* c, int32_t col, int32_t row, int32_t block, int32_t qp, int32_t scaler,
                      int16_t* pred, int32_t firstMb);

// Decodes the block's intra TCOEF codes into `block` (zero on entry) in scan
// `scan`, starting at scan position `first`.
void DecodeIntraCoeffs(Mpeg4BitReader* br, int16_t* block, int32_t scan, int32_t first);

// Adds the predictors along the direction held in record[15] and updates the
// record for later neighbours.
void ApplyIntraPrediction(int16_t* record, int16_t* block, int32_t scaler, const int16_t* pred);

}  // namespace mpeg4
