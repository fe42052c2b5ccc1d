// The instance record shared by the layers of the MPEG-2 decoder.
#pragma once
#include "codecs/mpeg2/Mpeg2BitReader.h"
#include "codecs/mpeg2/Mpeg2Dec.h"

#include <cstdint>

struct MPEG2DEC_CONTEXT {
    int32_t secondField;  // 1 after the first field of a pair

    // coding parameters of the last headers
    int32_t fCode[2][2];  // [forward/backward][horizontal/vertical]
    int32_t intraDcPrecision;
    int32_t qScaleType;
    int32_t quantScale;  // the value, not the code
    int32_t mbCount;     // macroblocks in the current picture
    int32_t pictureStructure;  // 1 top field, 2 bottom field, 3 frame
    int32_t topFieldFirst;
    int32_t framePredFrameDct;
    int32_t concealmentMv;
    int32_t intraVlcFormat;

    Mpeg2BitReader reader;

    uint8_t* arenaBase;
    int32_t arenaSize;
    int32_t arenaUsed;

    int16_t* coeffs;  // six blocks of 64, Y0 Y1 Y2 Y3 Cb Cr

    MPEG2DEC_PLANES forward;   // older reference
    MPEG2DEC_PLANES backward;  // newer reference
    MPEG2DEC_PLANES bPicture;
    MPEG2DEC_PLANES current;   // for a bottom field already one row down

    MPEG2DEC_PLANES* copyTarget;

    int32_t stride;         // width rounded up to 16
    int32_t roundedHeight;  // height rounded up to 16
    int32_t width;
    int32_t height;
    int32_t mbCols;
    int32_t mbRows;

    int32_t pictureCodingType;  // 1 I, 2 P, 3 B

    int32_t refCounter;
    int32_t bCounter;
    int32_t outputMode;

    uint8_t* intraMatrix;     // raster order
    uint8_t* nonIntraMatrix;  // raster order
    const uint8_t* scan;      // scan position -> raster index

    int32_t userData;
    int32_t skipLevel;
};

enum { MPEG2_PICTURE_I = 1, MPEG2_PICTURE_P = 2, MPEG2_PICTURE_B = 3 };
enum { MPEG2_TOP_FIELD = 1, MPEG2_BOTTOM_FIELD = 2, MPEG2_FRAME = 3 };

// Header and picture layer.
int32_t Mpeg2ParseSequenceHeader(MPEG2DEC_CONTEXT* ctx);
int32_t Mpeg2ParseExtension(MPEG2DEC_CONTEXT* ctx);
int32_t Mpeg2ParsePictureHeader(MPEG2DEC_CONTEXT* ctx);
int32_t Mpeg2ParseGopHeader(MPEG2DEC_CONTEXT* ctx);
// Decodes the slices of one picture from the slice start code in the reader;
// the start code that ends the picture stays in the reader.
int32_t Mpeg2DecodePictureData(MPEG2DEC_CONTEXT* ctx);
