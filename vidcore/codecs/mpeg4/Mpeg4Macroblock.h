// The macroblock loops of I-, P- and B-VOPs, motion vectors and their
// prediction, motion compensation and the edge replication of references.
#pragma once
#include <cstdint>

#include "codecs/mpeg4/Mpeg4Context.h"

namespace mpeg4 {

// Each returns 1, or an error code at the failing macroblock.
int32_t DecodeIVop(MPEG4DEC_CONTEXT* c);
int32_t DecodePVop(MPEG4DEC_CONTEXT* c);
int32_t DecodeBVop(MPEG4DEC_CONTEXT* c);

// Fills the margins of the current picture by replicating its edges.
void PadPictureEdges(MPEG4DEC_CONTEXT* c);

// Motion-vector arithmetic, exposed for tests.
// Brings predictor + difference into [-32f, 32f - 1] (f = 2^(fcode - 1)).
int32_t WrapVector(int32_t v, int32_t fcode);
// Chroma vector from one luma vector (half samples) and from the sum of four.
int32_t ChromaFromOne(int32_t v);
int32_t ChromaFromFour(int32_t sum);

}  // namespace mpeg4
