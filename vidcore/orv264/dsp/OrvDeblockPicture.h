// The whole-picture loop filter of filter mode 0, over explicit planes: the
// slot's form reads these from the decoder instance.
#pragma once
#include <cstdint>

struct ORV264DEC_CONTEXT;

// Strength words (8, see OrvDsp.Deblock) of the macroblock at (mbX, mbY).
using OrvMbStrengthsFn = void (*)(ORV264DEC_CONTEXT* instance, int32_t mbX, int32_t mbY, uint32_t* strengths);

struct ORVDSP_PICTURE_PLANES {
    uint8_t* y;      // pitch width
    uint8_t* u;      // pitch width / 2
    uint8_t* v;
    int32_t width;   // coded width
    int32_t height;  // coded picture height
    int32_t qp;      // picture QP
};

// The normal luma edge filter the pass uses (plain or vector form).
using OrvLumaNormalFn = void (*)(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta,
                                 const uint8_t* tc0);

// Filters the picture in macroblock raster order. QPs outside 0..39 use the
// nearest table row; a picture lower than 16 rows is left alone.
void OrvDsp_DeblockPlanes(ORV264DEC_CONTEXT* instance, const ORVDSP_PICTURE_PLANES& planes,
                          OrvMbStrengthsFn strengths, OrvLumaNormalFn normal);
