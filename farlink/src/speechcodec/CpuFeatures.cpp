#include "speechcodec/CpuFeatures.h"

#include "imagehelp/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace speechcodec {

uint32_t CpuFeatureFlags()
{
    // MMX, SSE and SSE2 (leaf 1) lie on the same bits in the engine's word.
    uint32_t flags = CPU_GetFeatures() & (kCpuMmx | kCpuSse | kCpuSse2);
#if defined(__x86_64__) || defined(__i386__)
    // 3DNow! from the extended leaf, only where the highest extended leaf reaches it.
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d) &&
        (d & (1u << 31)))
        flags |= kCpu3dNow;
#endif
    return flags;
}

} // namespace speechcodec
