// Entry points of the MMX and SSE groups. On x86-64 they run the plain code:
// every processor that runs this build has SSE2, so separate MMX-register
// code would only ever be a slower copy of the SSE2 or plain form.
#include "orv264/dsp/OrvDspForms.h"

#define ORVDSP_FORWARD(kind, suffix, params, args) \
    void OrvDsp_##kind##_##suffix params { OrvDsp_##kind##_C args; }

#define FWD_LUMA_MC(kind, suffix) \
    ORVDSP_FORWARD(kind, suffix, ORVDSP_LUMA_MC_ARGS, (dst, ref, mv, refPitch, dstPitch))
#define FWD_CHROMA_MC(suffix) \
    ORVDSP_FORWARD(ChromaMc, suffix, ORVDSP_CHROMA_MC_ARGS, (x, y, width, dstPitch, dst, mv, planeBase))
#define FWD_AVG(kind, suffix) ORVDSP_FORWARD(kind, suffix, ORVDSP_AVG_ARGS, (dst, src0, src1, dstPitch))
#define FWD_IDCT(kind, suffix) ORVDSP_FORWARD(kind, suffix, ORVDSP_IDCT_ARGS, (dst, coeffs, factors, dstPitch))
#define FWD_DEBLOCK(suffix)                                                                                      \
    ORVDSP_FORWARD(Deblock, suffix, ORVDSP_DEBLOCK_ARGS, (luma, chroma, strengths, lumaPitch, lumaAlpha, lumaBeta, \
                                                         lumaTc0, chromaAlpha, chromaBeta, chromaTc0))
#define FWD_TEMPORAL(suffix) \
    ORVDSP_FORWARD(TemporalFilter, suffix, ORVDSP_TEMPORAL_ARGS, (cur, prev, pitch, mapEntry, mapPitch, thresholds))

// MMX: 11 slots.
FWD_LUMA_MC(LumaMcHalf, MMX)
FWD_LUMA_MC(LumaMc4Tap, MMX)
FWD_LUMA_MC(LumaMc6Tap, MMX)
FWD_CHROMA_MC(MMX)
FWD_AVG(Avg16x16, MMX)
FWD_AVG(Avg8x8, MMX)
FWD_IDCT(Idct4x4Add, MMX)
FWD_IDCT(Idct4x4Quad, MMX)
FWD_IDCT(Idct8x8Add, MMX)
FWD_IDCT(IdctChromaAdd, MMX)
FWD_TEMPORAL(MMX)

// SSE: 8 slots (DeblockPicture's is beside its plain form).
FWD_DEBLOCK(SSE)
FWD_LUMA_MC(LumaMcHalf, SSE)
FWD_CHROMA_MC(SSE)
FWD_AVG(Avg16x16, SSE)
FWD_AVG(Avg8x8, SSE)
FWD_IDCT(IdctChromaAdd, SSE)

void OrvDsp_Idct4x4Add_SSEQuad(uint8_t* dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch)
{
    OrvDsp_Idct4x4Add_C(dst, coeffs, factors, dstPitch);
}

// The SSE quadrant form runs its own 4x4 routine on the four blocks.
void OrvDsp_Idct4x4Quad_SSE(uint8_t* dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch)
{
    OrvDsp_Idct4x4Add_SSEQuad(dst, coeffs, factors, dstPitch);
    OrvDsp_Idct4x4Add_SSEQuad(dst + 4, coeffs + 16, factors, dstPitch);
    OrvDsp_Idct4x4Add_SSEQuad(dst + 4 * dstPitch, coeffs + 64, factors, dstPitch);
    OrvDsp_Idct4x4Add_SSEQuad(dst + 4 * dstPitch + 4, coeffs + 80, factors, dstPitch);
}
