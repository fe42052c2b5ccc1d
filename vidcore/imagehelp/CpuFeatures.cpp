#include "imagehelp/CpuFeatures.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {
std::atomic<bool> g_forced{false};
std::atomic<uint32_t> g_forcedWord{0};

uint32_t ProbeFeatures()
{
    uint32_t word = 0;
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        if (edx & (1u << 23)) word |= CPU_FEATURE_MMX;
        if (edx & (1u << 25)) word |= CPU_FEATURE_SSE;
        if (edx & (1u << 26)) word |= CPU_FEATURE_SSE2;
        if (ecx & (1u << 9)) word |= CPU_FEATURE_SSSE3;
    }
#endif
    return word;
}
}  // namespace

uint32_t CPU_GetFeatures()
{
    if (g_forced.load(std::memory_order_acquire))
        return g_forcedWord.load(std::memory_order_relaxed);
    static const uint32_t probed = ProbeFeatures();
    return probed;
}

void CPU_ForceFeatures(uint32_t word)
{
    g_forcedWord.store(word, std::memory_order_relaxed);
    g_forced.store(true, std::memory_order_release);
}

void CPU_ClearForcedFeatures() { g_forced.store(false, std::memory_order_release); }
