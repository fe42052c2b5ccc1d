// The process-wide routine table of the H.264 decoder: every sample kernel is
// called through one slot, filled at every decoder creation from the
// processor's features. All forms of a slot give the same results.
#pragma once
#include <atomic>
#include <cstdint>

struct H264DEC_CONTEXT;
struct H264DEC_STRENGTH_SOURCES;

enum : int {
    CPU_MMX = 1,
    CPU_SSE = 2,
    CPU_SSE2 = 4,
};

// Interpolation: reference at the block's own position, destination, pitches,
// motion vector (x, y) in quarter luma / eighth chroma samples.
using H264McFn = void (*)(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch, const int16_t* mv);
// Weighted prediction from 16-byte-pitch temporaries.
using H264LumaWeightFn = void (*)(uint8_t* dst, const uint8_t* src, int dstPitch, int w, int o, int shift);
using H264ChromaWeightFn = void (*)(uint8_t* dst, const uint8_t* src, int dstPitch, const int32_t* w,
                                    const int32_t* o, int shift);
using H264LumaBiWeightFn = void (*)(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int dstPitch, int w0,
                                    int w1, int o, int shift);
using H264ChromaBiWeightFn = void (*)(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int dstPitch,
                                      const int32_t* w0, const int32_t* w1, const int32_t* o, int shift);
// Residual blocks: flat (dequantisation vector) and scaled (level-scale table, QP).
using H264ResidualFlatFn = void (*)(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int pitch);
using H264ResidualScaledFn = void (*)(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* levelScale, int qp);
using H264ChromaResidualFlatFn = void (*)(uint8_t* dst, int16_t* coeffs, const int16_t* cbDequant,
                                          const int16_t* crDequant, int pitch);
using H264ChromaResidualScaledFn = void (*)(uint8_t* dst, int16_t* coeffs, int pitch,
                                            const int32_t* const* levelScales, const int* qpc);
using H264DeblockFn = void (*)(H264DEC_CONTEXT* ctx, uint8_t* luma, uint8_t* chroma, const uint32_t* strengths);
using H264StrengthMotionFn = void (*)(H264DEC_CONTEXT* ctx, const int8_t* refCache, const int16_t* mvCache,
                                      uint8_t* out, int lists, uint32_t mvLimit);
using H264StrengthCoeffsFn = void (*)(uint8_t* strengths, const uint8_t* nonZeroCache);
using H264PredictMvFn = void (*)(const int8_t* ref, const int16_t* mv, int16_t* out, uint32_t avail, int width);
using H264InterStrengthsFn = void (*)(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths,
                                      int mbX, int mbY);
using H264SaveEdgesFn = void (*)(H264DEC_CONTEXT* ctx, const uint8_t* luma, const uint8_t* chroma);
// Temporal noise filter of one 16x16 luma area: `energy` is the map entry of
// its first 4x4 block, `mapRow` the map's row length in entries.
using H264TemporalFilterFn = void (*)(uint8_t* cur, const uint8_t* prev, int pitch, uint16_t* energy, int mapRow,
                                      int qp, const uint8_t* staticFlags, int iSlice);
using H264SplitChromaFn = void (*)(const uint8_t* src, uint8_t* cb, uint8_t* cr, int pairs, int rows, int srcPitch);
using H264PrefetchFn = void (*)(const uint8_t* p, int pitch);

// Slots are atomic so that a refill from another thread's creation is one
// pointer-sized store per slot and never a torn read.
struct H264_SLOT_TABLE {
    std::atomic<H264McFn> LumaPut16x16, LumaAvg16x16, LumaPut16x8, LumaAvg16x8;
    std::atomic<H264McFn> LumaPut8x16, LumaAvg8x16, LumaPut8x8, LumaAvg8x8;
    std::atomic<H264McFn> LumaPut4x4, LumaAvg4x4;
    std::atomic<H264McFn> ChromaPut8x8, ChromaAvg8x8, ChromaPut8x4, ChromaAvg8x4;
    std::atomic<H264McFn> ChromaPut4x8, ChromaAvg4x8, ChromaPut4x4, ChromaAvg4x4;
    std::atomic<H264McFn> ChromaPut2x2, ChromaAvg2x2;
    std::atomic<H264LumaWeightFn> LumaWeight16x16, LumaWeight16x8, LumaWeight8x16, LumaWeight8x8;
    std::atomic<H264ChromaWeightFn> ChromaWeight8x8, ChromaWeight8x4, ChromaWeight4x8, ChromaWeight4x4;
    std::atomic<H264LumaBiWeightFn> LumaBiWeight16x16, LumaBiWeight16x8, LumaBiWeight8x16, LumaBiWeight8x8;
    std::atomic<H264ChromaBiWeightFn> ChromaBiWeight8x8, ChromaBiWeight8x4, ChromaBiWeight4x8, ChromaBiWeight4x4;
    std::atomic<H264LumaWeightFn> LumaWeight4x4;
    std::atomic<H264ChromaWeightFn> ChromaWeight2x2;
    std::atomic<H264LumaBiWeightFn> LumaBiWeight4x4;
    std::atomic<H264ChromaBiWeightFn> ChromaBiWeight2x2;
    std::atomic<H264ResidualFlatFn> Residual4x4Add;
    std::atomic<H264ResidualScaledFn> Residual4x4AddScaled;
    std::atomic<H264ResidualFlatFn> Residual8x8QuadAdd;
    std::atomic<H264ResidualScaledFn> Residual8x8QuadAddScaled;
    std::atomic<H264ResidualFlatFn> Residual8x8Add;
    std::atomic<H264ResidualScaledFn> Residual8x8AddScaled;
    std::atomic<H264ChromaResidualFlatFn> ChromaResidualAdd;
    std::atomic<H264ChromaResidualScaledFn> ChromaResidualAddScaled;
    std::atomic<H264DeblockFn> DeblockMacroblock;
    std::atomic<H264StrengthMotionFn> StrengthFromMotionLeft, StrengthFromMotionTop;
    std::atomic<H264StrengthCoeffsFn> StrengthFromCoeffsTop, StrengthFromCoeffsLeft, StrengthFromCoeffsInner;
    std::atomic<H264PredictMvFn> PredictMotionVector;
    std::atomic<H264SaveEdgesFn> SaveMacroblockEdges;
    std::atomic<H264TemporalFilterFn> TemporalFilterBlock;
    std::atomic<H264SplitChromaFn> SplitChromaPlanes;
    std::atomic<H264PrefetchFn> Prefetch4Rows, Prefetch2Rows;
    std::atomic<H264InterStrengthsFn> InterStrengths;
};
static_assert(sizeof(H264_SLOT_TABLE) == 61 * sizeof(void*), "61 pointer-sized slots");

extern H264_SLOT_TABLE g_h264Slots;

// The form a slot holds now, for a call.
#define H264_SLOT(name) (g_h264Slots.name.load(std::memory_order_relaxed))

// Feature word from CPUID leaf 1: CPU_MMX, CPU_SSE, CPU_SSE2, nothing else.
int H264DSP_GetCpuFlags();
// Beside the feature word: 1 when the processor has AVX2 and the operating
// system saves the 256-bit registers (CPUID leaves 1 and 7, XGETBV), else 0;
// always 0 while H264DSP_ForceCpuFlags holds a word.
int H264DSP_HasAvx2();
// Fills every slot: plain forms, then the MMX, SSE and SSE2 forms in that
// order, then the AVX2 forms where H264DSP_HasAvx2 says so.
void H264DSP_Init();

// Test hook: makes H264DSP_GetCpuFlags report `flags` (masked to the three
// bits) so every form can be installed and compared; -1 goes back to CPUID.
void H264DSP_ForceCpuFlags(int flags);

// Forms of the cache-hint slots.
void H264DSP_Prefetch4Rows_C(const uint8_t* p, int pitch);
void H264DSP_Prefetch2Rows_C(const uint8_t* p, int pitch);
void H264DSP_Prefetch4Rows_SSE(const uint8_t* p, int pitch);
void H264DSP_Prefetch2Rows_SSE(const uint8_t* p, int pitch);
