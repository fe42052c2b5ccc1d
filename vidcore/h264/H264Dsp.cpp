#include "h264/H264Dsp.h"

#include <cpuid.h>
#include <xmmintrin.h>

#include "h264/H264Mc.h"
#include "h264/H264McAvx2.h"
#include "h264/H264McSse2.h"
#include "h264/H264Motion.h"
#include "h264/H264Deblock.h"
#include "h264/H264DeblockAvx2.h"
#include "h264/H264DeblockSse2.h"
#include "h264/H264PictureBorder.h"
#include "h264/H264Weight.h"
#include "h264/H264WeightSse2.h"
#include "h264/H264MbReconstruct.h"
#include "h264/H264PictureBorder.h"
#include "h264/H264TemporalFilter.h"
#include "h264/H264Transform.h"
#include "h264/H264TransformSse2.h"
#include "h264/H264PictureBorderAvx2.h"
#include "h264/H264PictureBorderSse2.h"

H264_SLOT_TABLE g_h264Slots;

namespace {

std::atomic<int> g_forcedFlags{-1};

template <typename Fn>
inline void Store(std::atomic<Fn>& slot, Fn form)
{
    slot.store(form, std::memory_order_relaxed);
}

void InstallPlainForms(H264_SLOT_TABLE& t)
{
    Store(t.Prefetch4Rows, &H264DSP_Prefetch4Rows_C);
    Store(t.Prefetch2Rows, &H264DSP_Prefetch2Rows_C);
    Store(t.SplitChromaPlanes, &H264DSP_SplitChromaPlanes_C);
    Store(t.PredictMotionVector, &H264DEC_PredictMv);
    Store(t.TemporalFilterBlock, &H264DSP_TemporalFilterBlock_C);

#define H264_STORE_C(name) Store(t.name, &H264DSP_##name##_C)
    H264_STORE_C(LumaPut16x16);
    H264_STORE_C(LumaAvg16x16);
    H264_STORE_C(LumaPut16x8);
    H264_STORE_C(LumaAvg16x8);
    H264_STORE_C(LumaPut8x16);
    H264_STORE_C(LumaAvg8x16);
    H264_STORE_C(LumaPut8x8);
    H264_STORE_C(LumaAvg8x8);
    H264_STORE_C(LumaPut4x4);
    H264_STORE_C(LumaAvg4x4);
    H264_STORE_C(ChromaPut8x8);
    H264_STORE_C(ChromaAvg8x8);
    H264_STORE_C(ChromaPut8x4);
    H264_STORE_C(ChromaAvg8x4);
    H264_STORE_C(ChromaPut4x8);
    H264_STORE_C(ChromaAvg4x8);
    H264_STORE_C(ChromaPut4x4);
    H264_STORE_C(ChromaAvg4x4);
    H264_STORE_C(ChromaPut2x2);
    H264_STORE_C(ChromaAvg2x2);
    H264_STORE_C(LumaWeight16x16);
    H264_STORE_C(LumaWeight16x8);
    H264_STORE_C(LumaWeight8x16);
    H264_STORE_C(LumaWeight8x8);
    H264_STORE_C(LumaWeight4x4);
    H264_STORE_C(LumaBiWeight16x16);
    H264_STORE_C(LumaBiWeight16x8);
    H264_STORE_C(LumaBiWeight8x16);
    H264_STORE_C(LumaBiWeight8x8);
    H264_STORE_C(LumaBiWeight4x4);
    H264_STORE_C(ChromaWeight8x8);
    H264_STORE_C(ChromaWeight8x4);
    H264_STORE_C(ChromaWeight4x8);
    H264_STORE_C(ChromaWeight4x4);
    H264_STORE_C(ChromaWeight2x2);
    H264_STORE_C(ChromaBiWeight8x8);
    H264_STORE_C(ChromaBiWeight8x4);
    H264_STORE_C(ChromaBiWeight4x8);
    H264_STORE_C(ChromaBiWeight4x4);
    H264_STORE_C(ChromaBiWeight2x2);
#undef H264_STORE_C
    Store(t.Residual4x4Add, &H264DSP_Residual4x4Add_C);
    Store(t.Residual4x4AddScaled, &H264DSP_Residual4x4AddScaled_C);
    Store(t.Residual8x8QuadAdd, &H264DSP_Residual8x8QuadAdd_C);
    Store(t.Residual8x8QuadAddScaled, &H264DSP_Residual8x8QuadAddScaled_C);
    Store(t.Residual8x8Add, &H264DSP_Residual8x8Add_C);
    Store(t.Residual8x8AddScaled, &H264DSP_Residual8x8AddScaled_C);
    Store(t.ChromaResidualAdd, &H264DSP_ChromaResidualAdd_C);
    Store(t.ChromaResidualAddScaled, &H264DSP_ChromaResidualAddScaled_C);
    Store(t.SaveMacroblockEdges, &H264DSP_SaveMacroblockEdges_C);
    Store(t.DeblockMacroblock, &H264DEC_DeblockMacroblock_C);
    Store(t.StrengthFromMotionLeft, &H264DEC_StrengthFromMotionLeft_C);
    Store(t.StrengthFromMotionTop, &H264DEC_StrengthFromMotionTop_C);
    Store(t.StrengthFromCoeffsTop, &H264DEC_StrengthFromCoeffsTop_C);
    Store(t.StrengthFromCoeffsLeft, &H264DEC_StrengthFromCoeffsLeft_C);
    Store(t.StrengthFromCoeffsInner, &H264DEC_StrengthFromCoeffsInner_C);
    Store(t.InterStrengths, &H264DEC_InterStrengths_C);
}

// The MMX registers are not used on x86-64: a slot whose faster form belongs
// to this step keeps its plain form until a form for it is added here.
void InstallMmxForms(H264_SLOT_TABLE&) {}

void InstallSseForms(H264_SLOT_TABLE& t)
{
    Store(t.Prefetch4Rows, &H264DSP_Prefetch4Rows_SSE);
    Store(t.Prefetch2Rows, &H264DSP_Prefetch2Rows_SSE);
}

void InstallSse2Forms(H264_SLOT_TABLE& t)
{
#define H264_STORE_SSE2(name) Store(t.name, &H264DSP_##name##_SSE2)
    H264_STORE_SSE2(LumaPut16x16);
    H264_STORE_SSE2(LumaAvg16x16);
    H264_STORE_SSE2(LumaPut16x8);
    H264_STORE_SSE2(LumaAvg16x8);
    H264_STORE_SSE2(LumaPut8x16);
    H264_STORE_SSE2(LumaAvg8x16);
    H264_STORE_SSE2(LumaPut8x8);
    H264_STORE_SSE2(LumaAvg8x8);
    H264_STORE_SSE2(ChromaPut8x8);
    H264_STORE_SSE2(ChromaAvg8x8);
    H264_STORE_SSE2(ChromaPut8x4);
    H264_STORE_SSE2(ChromaAvg8x4);
    H264_STORE_SSE2(ChromaPut4x8);
    H264_STORE_SSE2(ChromaAvg4x8);
    H264_STORE_SSE2(ChromaPut4x4);
    H264_STORE_SSE2(ChromaAvg4x4);
    H264_STORE_SSE2(LumaWeight16x16);
    H264_STORE_SSE2(LumaWeight16x8);
    H264_STORE_SSE2(LumaWeight8x16);
    H264_STORE_SSE2(LumaWeight8x8);
    H264_STORE_SSE2(LumaBiWeight16x16);
    H264_STORE_SSE2(LumaBiWeight16x8);
    H264_STORE_SSE2(LumaBiWeight8x16);
    H264_STORE_SSE2(LumaBiWeight8x8);
    H264_STORE_SSE2(ChromaWeight8x8);
    H264_STORE_SSE2(ChromaWeight8x4);
    H264_STORE_SSE2(ChromaWeight4x8);
    H264_STORE_SSE2(ChromaWeight4x4);
    H264_STORE_SSE2(ChromaBiWeight8x8);
    H264_STORE_SSE2(ChromaBiWeight8x4);
    H264_STORE_SSE2(ChromaBiWeight4x8);
    H264_STORE_SSE2(ChromaBiWeight4x4);
    H264_STORE_SSE2(Residual4x4Add);
    H264_STORE_SSE2(Residual4x4AddScaled);
    H264_STORE_SSE2(Residual8x8QuadAdd);
    H264_STORE_SSE2(Residual8x8Add);
    H264_STORE_SSE2(Residual8x8AddScaled);
    H264_STORE_SSE2(ChromaResidualAdd);
    H264_STORE_SSE2(ChromaResidualAddScaled);
    H264_STORE_SSE2(SplitChromaPlanes);
    H264_STORE_SSE2(SaveMacroblockEdges);
    Store(t.DeblockMacroblock, &H264DEC_DeblockMacroblock_SSE2);
    Store(t.InterStrengths, &H264DEC_InterStrengths_SSE2);
#undef H264_STORE_SSE2
}

void InstallAvx2Forms(H264_SLOT_TABLE& t)
{
    Store(t.LumaPut16x16, &H264DSP_LumaPut16x16_AVX2);
    Store(t.LumaAvg16x16, &H264DSP_LumaAvg16x16_AVX2);
    Store(t.LumaPut16x8, &H264DSP_LumaPut16x8_AVX2);
    Store(t.LumaAvg16x8, &H264DSP_LumaAvg16x8_AVX2);
    Store(t.LumaPut8x16, &H264DSP_LumaPut8x16_AVX2);
    Store(t.LumaAvg8x16, &H264DSP_LumaAvg8x16_AVX2);
    Store(t.LumaPut8x8, &H264DSP_LumaPut8x8_AVX2);
    Store(t.LumaAvg8x8, &H264DSP_LumaAvg8x8_AVX2);
    Store(t.ChromaPut8x8, &H264DSP_ChromaPut8x8_AVX2);
    Store(t.ChromaAvg8x8, &H264DSP_ChromaAvg8x8_AVX2);
    Store(t.ChromaPut8x4, &H264DSP_ChromaPut8x4_AVX2);
    Store(t.ChromaAvg8x4, &H264DSP_ChromaAvg8x4_AVX2);
    Store(t.DeblockMacroblock, &H264DEC_DeblockMacroblock_AVX2);
    Store(t.SplitChromaPlanes, &H264DSP_SplitChromaPlanes_AVX2);
}

}  // namespace

int H264DSP_HasAvx2()
{
    if (g_forcedFlags.load(std::memory_order_relaxed) >= 0)
        return 0;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return 0;
    // OSXSAVE and AVX, then the XMM and YMM state enabled in XCR0.
    if (!(ecx & (1u << 27)) || !(ecx & (1u << 28)))
        return 0;
    unsigned xcr0Lo = 0, xcr0Hi = 0;
    __asm__("xgetbv" : "=a"(xcr0Lo), "=d"(xcr0Hi) : "c"(0));
    if ((xcr0Lo & 6u) != 6u)
        return 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return 0;
    return (ebx & (1u << 5)) ? 1 : 0;
}

int H264DSP_GetCpuFlags()
{
    int forced = g_forcedFlags.load(std::memory_order_relaxed);
    if (forced >= 0)
        return forced & (CPU_MMX | CPU_SSE | CPU_SSE2);
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return 0;
    int flags = 0;
    if (edx & (1u << 23))
        flags |= CPU_MMX;
    if (edx & (1u << 25))
        flags |= CPU_SSE;
    if (edx & (1u << 26))
        flags |= CPU_SSE2;
    return flags;
}

void H264DSP_Init()
{
    H264_SLOT_TABLE& t = g_h264Slots;
    InstallPlainForms(t);
    int flags = H264DSP_GetCpuFlags();
    if (flags & CPU_MMX)
        InstallMmxForms(t);
    if (flags & CPU_SSE)
        InstallSseForms(t);
    if (flags & CPU_SSE2)
        InstallSse2Forms(t);
    if ((flags & CPU_SSE2) && H264DSP_HasAvx2())
        InstallAvx2Forms(t);
}

void H264DSP_ForceCpuFlags(int flags)
{
    g_forcedFlags.store(flags < 0 ? -1 : flags, std::memory_order_relaxed);
}

void H264DSP_Prefetch4Rows_C(const uint8_t*, int) {}
void H264DSP_Prefetch2Rows_C(const uint8_t*, int) {}

void H264DSP_Prefetch4Rows_SSE(const uint8_t* p, int pitch)
{
    for (int n = 0; n < 4; ++n)
        _mm_prefetch(reinterpret_cast<const char*>(p + n * pitch), _MM_HINT_T0);
}

void H264DSP_Prefetch2Rows_SSE(const uint8_t* p, int pitch)
{
    _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p + pitch), _MM_HINT_T0);
}
