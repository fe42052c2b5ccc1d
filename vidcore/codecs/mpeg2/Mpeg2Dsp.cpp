// The process-wide routine table and the processor probe that fills it.
#include "codecs/mpeg2/Mpeg2Dsp.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

Mpeg2DspTable g_mpeg2Dsp = {};

namespace {
std::atomic<int32_t> g_forcedFeatures{-1};
}

uint32_t Mpeg2CpuFeatures()
{
    const int32_t forced = g_forcedFeatures.load(std::memory_order_relaxed);
    if (forced >= 0)
        return uint32_t(forced) & 7u;
    uint32_t mask = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        if (d & (1u << 23))
            mask |= MPEG2_CPU_MMX;
        if (d & (1u << 25))
            mask |= MPEG2_CPU_SSE;
        if (d & (1u << 26))
            mask |= MPEG2_CPU_SSE2;
    }
#endif
    return mask;
}

void Mpeg2ForceCpuFeatures(int32_t mask)
{
    g_forcedFeatures.store(mask < 0 ? -1 : mask, std::memory_order_relaxed);
}

void Mpeg2SelectRoutines()
{
    const uint32_t f = Mpeg2CpuFeatures();
    const bool mmx = f & MPEG2_CPU_MMX;
    // Each slot is stored once with its final routine: a reader on another
    // thread never sees a passing value.
    g_mpeg2Dsp.idctAdd.store(mmx ? Mpeg2IdctAddFast : Mpeg2IdctAddReference, std::memory_order_relaxed);
    g_mpeg2Dsp.idctPut.store(mmx ? Mpeg2IdctPutFast : Mpeg2IdctPutReference, std::memory_order_relaxed);
    g_mpeg2Dsp.predPut8.store(Mpeg2PredPut8, std::memory_order_relaxed);
    g_mpeg2Dsp.predPut16.store(Mpeg2PredPut16, std::memory_order_relaxed);
    g_mpeg2Dsp.predAvg16.store(Mpeg2PredAvg16, std::memory_order_relaxed);
    g_mpeg2Dsp.predAvg8.store(Mpeg2PredAvg8, std::memory_order_relaxed);
}
