// Post-filter of block edges: a default mode that corrects the two samples
// next to the edge (or smooths the line when asked) and a DC offset mode for
// flat lines, chosen per line of ten samples s0..s9 with the edge between s4
// and s5.
#pragma once
#include <cstdint>

namespace mpeg4 {

// Filters one line in place; only s1..s8 change.
void DeblockLine(int32_t* s, int32_t qp, int32_t smoothing);

// `pixels` is the first sample below (horizontal edge) or right of (vertical
// edge) the edge; eight columns or rows are filtered.
void DeblockHorEdge_C(uint8_t* pixels, int32_t stride, int32_t qp, int32_t smoothing);
void DeblockVerEdge_C(uint8_t* pixels, int32_t stride, int32_t qp, int32_t smoothing);
// All eight lines at once in 16-bit lanes, the same results.
void DeblockHorEdge_Sse2(uint8_t* pixels, int32_t stride, int32_t qp, int32_t smoothing);
void DeblockVerEdge_Sse2(uint8_t* pixels, int32_t stride, int32_t qp, int32_t smoothing);

}  // namespace mpeg4
