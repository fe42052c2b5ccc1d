// The ORV264 decoder's process-wide routine table: all per-sample work
// (interpolation, averaging, inverse transforms, loop filters, temporal
// filter, field interpolation) goes through one of its 14 slots. Every
// decoder creation refills it from the processor's features; the plain form
// of each slot defines its results and every other form equals it.
#pragma once
#include <atomic>
#include <cstdint>

struct ORV264DEC_CONTEXT;

// Feature word bits (CPUID leaf 1, EDX bits 23, 25, 26).
enum : uint32_t {
    ORVDSP_CPU_MMX = 1u,
    ORVDSP_CPU_SSE = 2u,
    ORVDSP_CPU_SSE2 = 4u,
};

// Loop filter of one macroblock with the edge filters of H.264.
// chroma: the pair (U pointer, V pointer) of the macroblock; chroma pitch is
// lumaPitch >> 1. strengths: 8 words, byte k of a word (in memory order) the
// bS of the k-th group of four luma lines. tc0 rows have 5 entries (bS 0..4).
using OrvDeblockFn = void (*)(uint8_t* luma, uint8_t* const* chroma, const uint32_t* strengths,
                              int32_t lumaPitch, int32_t lumaAlpha, int32_t lumaBeta, const uint8_t* lumaTc0,
                              int32_t chromaAlpha, int32_t chromaBeta, const uint8_t* chromaTc0);
// Whole-picture filter of filter mode 0 over the picture being decoded.
using OrvDeblockPictureFn = void (*)(ORV264DEC_CONTEXT* instance);
// 16x16 luma prediction. ref: the macroblock's own position in the padded
// reference plane (before the vector); mv: (x, y) in quarter samples.
using OrvLumaMcFn = void (*)(uint8_t* dst, const uint8_t* ref, const int16_t* mv, int32_t refPitch,
                             int32_t dstPitch);
// 8x8 prediction of one chroma component. x, y: block position in chroma
// samples; width: chroma width without border (padded pitch width + 32);
// planeBase: first byte of the padded plane; mv in eighth samples.
using OrvChromaMcFn = void (*)(int32_t x, int32_t y, int32_t width, int32_t dstPitch, uint8_t* dst,
                               const int16_t* mv, const uint8_t* planeBase);
// (a + b + 1) >> 1 of two temporary blocks (pitch 16 or 8) into dst.
using OrvAvgFn = void (*)(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int32_t dstPitch);
// Dequantise, transform, add to the prediction in dst, clip, clear coeffs.
// factors: 8 values (4x4 forms) or 24 values (8x8).
using OrvIdctFn = void (*)(uint8_t* dst, int16_t* coeffs, const int16_t* factors, int32_t dstPitch);
// Temporal noise filter of one 16x16 luma macroblock, cur filtered in place.
// mapEntry: difference-map entry of the macroblock's top-left 4x4 block;
// mapPitch in entries; thresholds: T0 x4, T1 x4, T2 x4.
using OrvTemporalFilterFn = void (*)(uint8_t* cur, const uint8_t* prev, int32_t pitch, uint16_t* mapEntry,
                                     int32_t mapPitch, const uint16_t* thresholds);
// Vertical two-line average of one width x height plane (pitch width).
using OrvFieldInterpolateFn = void (*)(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height);

// Each slot is one pointer-sized atomic so that a refill by another thread's
// creation never shows a torn pointer to a decoding instance.
struct ORVDSP_TABLE {
    std::atomic<OrvDeblockFn> Deblock;
    std::atomic<OrvDeblockPictureFn> DeblockPicture;
    std::atomic<OrvLumaMcFn> LumaMcHalf;
    std::atomic<OrvLumaMcFn> LumaMc4Tap;
    std::atomic<OrvLumaMcFn> LumaMc6Tap;
    std::atomic<OrvChromaMcFn> ChromaMc;
    std::atomic<OrvAvgFn> Avg16x16;
    std::atomic<OrvAvgFn> Avg8x8;
    std::atomic<OrvIdctFn> Idct4x4Add;
    std::atomic<OrvIdctFn> Idct4x4Quad;
    std::atomic<OrvIdctFn> Idct8x8Add;
    std::atomic<OrvIdctFn> IdctChromaAdd;
    std::atomic<OrvTemporalFilterFn> TemporalFilter;
    std::atomic<OrvFieldInterpolateFn> FieldInterpolate;
};
static_assert(sizeof(ORVDSP_TABLE) == 14 * sizeof(void*), "14 pointer-sized slots");

extern ORVDSP_TABLE OrvDsp;

// The form a slot holds now, for a call: ORVDSP(LumaMc6Tap)(dst, ref, mv, rp, dp).
#define ORVDSP(slot) (OrvDsp.slot.load(std::memory_order_relaxed))

// Feature word: ORVDSP_CPU_* bits from CPUID, all other bits 0.
uint32_t OrvDsp_GetCpuFlags();
// Writes the plain form into every slot, then the MMX, SSE and SSE2 groups in
// that order as the feature word allows; last builds OrvDsp_FilterConsts.
void OrvDsp_Init();
// Test hook: OrvDsp_GetCpuFlags reports `flags` (masked to the three bits);
// a negative value goes back to CPUID.
void OrvDsp_ForceCpuFlags(int32_t flags);

// 16-bit lanes: 3 x4, 9 x4, 18 x4, 53 x4, at a 64-byte boundary.
extern const int16_t* const OrvDsp_FilterConsts;
