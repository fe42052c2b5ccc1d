// Picture-level helpers of the H.264 decoder: border extension of reference
// pictures (so motion compensation reads outside a picture without tests)
// and the copy of a decoded picture into the caller's planes.
#pragma once
#include <cstdint>

struct H264DEC_CONTEXT;
struct H264DEC_IO;
struct H264DEC_PICTURE;

// Left and right borders. `plane` is the plane start, one row lower for a
// bottom field; with `field` set only that field's rows are padded.
void H264DEC_PadReferenceColumns(uint8_t* plane, int W, int H, int field);
void H264DEC_PadReferenceColumnsChroma(uint8_t* plane, int W, int chromaH, int field);
// Top and bottom borders: the first and last sample rows (whole rows with
// their side borders) copied into the 20 luma / 10 chroma rows beside them,
// field rows when `field` is set. `rows` is H (frame) or H / 2 (field).
void H264DEC_PadReferenceRows(uint8_t* plane, int W, int rows, int pitch, int field);
void H264DEC_PadReferenceRowsChroma(uint8_t* plane, int W, int rows, int pitch, int field);

// Side borders of a frame padded row by row while its rows are cached:
// started when a picture starts, checked at each slice (after its header),
// and while ctx->padByRow is set called at the end of each macroblock row;
// rows the next macroblock row may still filter wait for it. A picture whose
// first slice does not make it a reference is left to its end.
void H264DEC_StartRowPadding(H264DEC_CONTEXT* ctx);
void H264DEC_CheckRowPadding(H264DEC_CONTEXT* ctx);
void H264DEC_PadMbRow(H264DEC_CONTEXT* ctx, int mbRow);
// Left and right borders of the picture just decoded (field `structure` 1 or
// 2, or the frame 3), but for the rows H264DEC_PadMbRow padded.
void H264DEC_PadDecodedColumns(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* pic, int structure);

// Plain form of the SplitChromaPlanes slot.
void H264DSP_SplitChromaPlanes_C(const uint8_t* src, uint8_t* cb, uint8_t* cr, int pairs, int rows, int srcPitch);

// Copies the picture at the instance's output source into the caller's planes.
void H264DEC_OutputPicture(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* pic, H264DEC_IO* io);
