#include "speechcodec/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace speechcodec {

uint32_t CpuFeatureFlags()
{
    uint32_t flags = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        if (d & (1u << 23))
            flags |= kCpuMmx;
        if (d & (1u << 25))
            flags |= kCpuSse;
        if (d & (1u << 26))
            flags |= kCpuSse2;
    }
    // The extended leaf only where the highest extended leaf reaches it.
    const unsigned maxExt = __get_cpuid_max(0x80000000u, nullptr);
    if (maxExt >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d) && (d & (1u << 31)))
        flags |= kCpu3dNow;
#endif
    return flags;
}

} // namespace speechcodec
