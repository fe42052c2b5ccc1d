/*
 * Fills the process-wide routine table from the processor's features. OrvDsp_Init takes the
 * feature word, from CPUID or from a forced value, and stores forms slot by slot, later groups
 * replacing earlier ones; at the end it builds the constant block that the SSE2 4-tap code
 * multiplies with. The stores are relaxed and order nothing else, so a caller must come after an
 * OrvDsp_Init that has finished.
 */
#include "orv264/dsp/OrvDsp.h"

#include <cpuid.h>

#include <mutex>

#include "orv264/dsp/OrvDspForms.h"

ORVDSP_TABLE OrvDsp;

namespace {

std::atomic<int32_t> g_forcedFlags{-1};

alignas(64) int16_t g_filterConsts[16];
std::once_flag g_filterConstsOnce;

template <typename Fn>
inline void Store(std::atomic<Fn>& slot, Fn form)
{
    slot.store(form, std::memory_order_relaxed);
}

}  // namespace

const int16_t* const OrvDsp_FilterConsts = g_filterConsts;

uint32_t OrvDsp_GetCpuFlags()
{
    const int32_t forced = g_forcedFlags.load(std::memory_order_relaxed);
    // 0 is a valid forced value and selects the plain forms, which is why a negative one stands
    // for no override.
    if (forced >= 0)
        return uint32_t(forced) & (ORVDSP_CPU_MMX | ORVDSP_CPU_SSE | ORVDSP_CPU_SSE2);
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return 0;
    uint32_t flags = 0;
    if (edx & (1u << 23))
        flags |= ORVDSP_CPU_MMX;
    if (edx & (1u << 25))
        flags |= ORVDSP_CPU_SSE;
    if (edx & (1u << 26))
        flags |= ORVDSP_CPU_SSE2;
    return flags;
}

// Leaves the table as it is; the new word takes effect at the next OrvDsp_Init.
void OrvDsp_ForceCpuFlags(int32_t flags) { g_forcedFlags.store(flags < 0 ? -1 : flags, std::memory_order_relaxed); }

void OrvDsp_Init()
{
    ORVDSP_TABLE& t = OrvDsp;
    const uint32_t flags = OrvDsp_GetCpuFlags();

// A slot can pass through several forms during a refill, and another thread may call any of them
// meanwhile, so the forms of a slot must give equal results.
#define STORE(slot, suffix) Store(t.slot, &OrvDsp_##slot##_##suffix)
    STORE(Deblock, C);
    STORE(DeblockPicture, C);
    STORE(LumaMcHalf, C);
    STORE(LumaMc4Tap, C);
    STORE(LumaMc6Tap, C);
    STORE(ChromaMc, C);
    STORE(Avg16x16, C);
    STORE(Avg8x8, C);
    STORE(Idct4x4Add, C);
    STORE(Idct4x4Quad, C);
    STORE(Idct8x8Add, C);
    STORE(IdctChromaAdd, C);
    STORE(TemporalFilter, C);
    STORE(FieldInterpolate, C);

    if (flags & ORVDSP_CPU_MMX) {
        STORE(LumaMcHalf, MMX);
        STORE(LumaMc4Tap, MMX);
        STORE(LumaMc6Tap, MMX);
        STORE(ChromaMc, MMX);
        STORE(Avg16x16, MMX);
        STORE(Avg8x8, MMX);
        STORE(Idct4x4Add, MMX);
        STORE(Idct4x4Quad, MMX);
        STORE(Idct8x8Add, MMX);
        STORE(IdctChromaAdd, MMX);
        STORE(TemporalFilter, MMX);
    }
    if (flags & ORVDSP_CPU_SSE) {
        STORE(Deblock, SSE);
        STORE(DeblockPicture, SSE);
        STORE(LumaMcHalf, SSE);
        STORE(ChromaMc, SSE);
        STORE(Avg16x16, SSE);
        STORE(Avg8x8, SSE);
        STORE(Idct4x4Quad, SSE);
        STORE(IdctChromaAdd, SSE);
        // Single 4x4 blocks go back to the plain form.
        STORE(Idct4x4Add, C);
    }
    // DeblockPicture and Idct4x4Add are not stored here: with all three bits set they stay on the
    // SSE and the plain form.
    if (flags & ORVDSP_CPU_SSE2) {
        STORE(Deblock, SSE2);
        STORE(LumaMcHalf, SSE2);
        STORE(LumaMc4Tap, SSE2);
        STORE(LumaMc6Tap, SSE2);
        STORE(ChromaMc, SSE2);
        STORE(Avg16x16, SSE2);
        STORE(Avg8x8, SSE2);
        STORE(Idct4x4Quad, SSE2);
        STORE(Idct8x8Add, SSE2);
        STORE(IdctChromaAdd, SSE2);
        STORE(TemporalFilter, SSE2);
        STORE(FieldInterpolate, SSE2);
    }
#undef STORE

    // Built once: later calls would store the same values while other
    // threads read them.
    std::call_once(g_filterConstsOnce, [] {
        // MulTap in the SSE2 interpolation reads these groups of four at offsets 0, 4, 8 and 12,
        // so order and spacing must match it.
        static const int16_t kLanes[4] = {3, 9, 18, 53};
        for (int n = 0; n < 16; ++n)
            g_filterConsts[n] = kLanes[n / 4];
    });
}
