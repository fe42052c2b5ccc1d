// Every form of every OrvDsp slot. The plain (_C) form defines a slot's
// results. On x86-64 the MMX and SSE groups run the plain code under their
// own entry points (so the table shows which group filled a slot), except
// DeblockPicture's SSE form, whose normal luma filter is vector code; the
// SSE2 group is vector code throughout.
#pragma once
#include "orv264/dsp/OrvDsp.h"

#define ORVDSP_DECLARE_FORMS(kind, args, suffix) void OrvDsp_##kind##_##suffix args;

#define ORVDSP_LUMA_MC_ARGS (uint8_t * dst, const uint8_t* ref, const int16_t* mv, int32_t refPitch, int32_t dstPitch)
#define ORVDSP_CHROMA_MC_ARGS \
    (int32_t x, int32_t y, int32_t width, int32_t dstPitch, uint8_t* dst, const int16_t* mv, const uint8_t* planeBase)
#define ORVDSP_AVG_ARGS (uint8_t * dst, const uint8_t* src0, const uint8_t* src1, int32_t dstPitch)
#define ORVDSP_IDCT_ARGS (uint8_t * dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch)
#define ORVDSP_DEBLOCK_ARGS                                                                                   \
    (uint8_t * luma, uint8_t* const* chroma, const uint32_t* strengths, int32_t lumaPitch, int32_t lumaAlpha, \
     int32_t lumaBeta, const uint8_t* lumaTc0, int32_t chromaAlpha, int32_t chromaBeta, const uint8_t* chromaTc0)
#define ORVDSP_TEMPORAL_ARGS                                                                             \
    (uint8_t * cur, const uint8_t* prev, int32_t pitch, uint16_t* mapEntry, int32_t mapPitch, \
     const uint16_t* thresholds)
#define ORVDSP_FIELD_ARGS (const uint8_t* src, uint8_t* dst, int32_t width, int32_t height)

// The forms each group has (see OrvDsp.cpp for which slot takes which).
#define ORVDSP_FORMS_OF(suffix)                                  \
    ORVDSP_DECLARE_FORMS(Deblock, ORVDSP_DEBLOCK_ARGS, suffix)   \
    ORVDSP_DECLARE_FORMS(LumaMcHalf, ORVDSP_LUMA_MC_ARGS, suffix) \
    ORVDSP_DECLARE_FORMS(LumaMc4Tap, ORVDSP_LUMA_MC_ARGS, suffix) \
    ORVDSP_DECLARE_FORMS(LumaMc6Tap, ORVDSP_LUMA_MC_ARGS, suffix) \
    ORVDSP_DECLARE_FORMS(ChromaMc, ORVDSP_CHROMA_MC_ARGS, suffix) \
    ORVDSP_DECLARE_FORMS(Avg16x16, ORVDSP_AVG_ARGS, suffix)       \
    ORVDSP_DECLARE_FORMS(Avg8x8, ORVDSP_AVG_ARGS, suffix)         \
    ORVDSP_DECLARE_FORMS(Idct4x4Add, ORVDSP_IDCT_ARGS, suffix)    \
    ORVDSP_DECLARE_FORMS(Idct4x4Quad, ORVDSP_IDCT_ARGS, suffix)   \
    ORVDSP_DECLARE_FORMS(Idct8x8Add, ORVDSP_IDCT_ARGS, suffix)    \
    ORVDSP_DECLARE_FORMS(IdctChromaAdd, ORVDSP_IDCT_ARGS, suffix) \
    ORVDSP_DECLARE_FORMS(TemporalFilter, ORVDSP_TEMPORAL_ARGS, suffix) \
    ORVDSP_DECLARE_FORMS(FieldInterpolate, ORVDSP_FIELD_ARGS, suffix)

// Plain forms (DeblockPicture's is in OrvDeblockPicture.h).
ORVDSP_FORMS_OF(C)
// Group forms. Not every group fills every slot; unused ones are not defined.
ORVDSP_FORMS_OF(MMX)
ORVDSP_FORMS_OF(SSE)
ORVDSP_FORMS_OF(SSE2)
void OrvDsp_DeblockPicture_C(ORV264DEC_CONTEXT* instance);
void OrvDsp_DeblockPicture_SSE(ORV264DEC_CONTEXT* instance);
// The SSE quadrant form's own 4x4 routine, held by no slot.
void OrvDsp_Idct4x4Add_SSEQuad(uint8_t* dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch);
