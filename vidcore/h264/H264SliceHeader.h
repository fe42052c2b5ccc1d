// Slice header, reference lists and picture management of the H.264 decoder.
// Every routine that can refuse a slice returns 1 to go on and 0 to refuse.
#pragma once
#include <cstdint>

struct H264DEC_CONTEXT;
struct H264DEC_BITSTREAM;
struct H264DEC_PICTURE;

// The whole slice header; leaves the reader at the first bit of slice_data().
int H264DEC_ParseSliceHeader(H264DEC_CONTEXT* ctx);
int H264DEC_ParseFrameNum(H264DEC_CONTEXT* ctx);
int H264DEC_ParseRefIdxOverride(H264DEC_CONTEXT* ctx);
int H264DEC_ParsePredWeightTable(H264DEC_CONTEXT* ctx);
void H264DEC_SetDefaultWeights(H264DEC_CONTEXT* ctx);
int H264DEC_ParseDeblockParams(H264DEC_CONTEXT* ctx);
// QP += change (modulo 52), then the chroma QPs, dequantisation and
// deblocking thresholds that follow from it.
void H264DEC_SetQp(H264DEC_CONTEXT* ctx, int change);

// Reference lists.
void H264DEC_ExtendReferences(H264DEC_CONTEXT* ctx);
int H264DEC_BuildRefLists(H264DEC_CONTEXT* ctx);
int H264DEC_BuildFieldList(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* const* frames, int shortCount, int longCount,
                           H264DEC_PICTURE* out);
int H264DEC_AlternateFields(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* const* frames, int count, H264DEC_PICTURE* out);
void H264DEC_CopyFieldEntry(H264DEC_CONTEXT* ctx, const H264DEC_PICTURE* frame, int parity, H264DEC_PICTURE* out);
// A list entry for a whole frame.
void H264DEC_CopyFrameEntry(const H264DEC_PICTURE* frame, H264DEC_PICTURE* out);
int H264DEC_ModifyRefLists(H264DEC_CONTEXT* ctx);
// The slice's lists into the current picture's co-located list sets;
// sets the slice's set number.
void H264DEC_RecordColocatedLists(H264DEC_CONTEXT* ctx);
// Pair weights of a B slice (explicit pairs or the implicit weights).
void H264DEC_ImplicitWeights(H264DEC_CONTEXT* ctx);
// Fills empty entries of both final lists from a spare pool picture.
void H264DEC_CompleteRefLists(H264DEC_CONTEXT* ctx);
void H264DEC_SaveSliceRefs(H264DEC_CONTEXT* ctx);
// Temporal distance scale of clause 8.4.1.2.3; kH264DirectUnscaled for equal counts.
int32_t H264DEC_DistScaleFactor(int32_t curPoc, int32_t poc0, int32_t poc1);

// Picture management.
int H264DEC_CheckFrameNumGap(H264DEC_CONTEXT* ctx);
void H264DEC_DecodePicOrderCnt(H264DEC_CONTEXT* ctx);
int H264DEC_FillFrameNumGap(H264DEC_CONTEXT* ctx);
int H264DEC_ParseRefPicMarking(H264DEC_CONTEXT* ctx, H264DEC_BITSTREAM* bs);
// Once per completed picture; 0 for an operation outside 1..6.
int H264DEC_MarkReferences(H264DEC_CONTEXT* ctx);
