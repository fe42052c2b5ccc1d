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

// Plain form of the SplitChromaPlanes slot.
void H264DSP_SplitChromaPlanes_C(const uint8_t* src, uint8_t* cb, uint8_t* cr, int pairs, int rows, int srcPitch);

// Copies the picture at the instance's output source into the caller's planes.
void H264DEC_OutputPicture(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* pic, H264DEC_IO* io);
