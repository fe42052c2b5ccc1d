// Processor features that pick the optimised forms of picture and codec routines.
#pragma once
#include <cstdint>

enum : uint32_t {
    CPU_FEATURE_MMX = 1u << 0,
    CPU_FEATURE_SSE = 1u << 1,
    CPU_FEATURE_SSE2 = 1u << 2,
    CPU_FEATURE_SSSE3 = 1u << 3,
};

// The feature word of this processor (CPUID leaf 1), or the forced word while one is set.
uint32_t CPU_GetFeatures();

// Test hook: make CPU_GetFeatures() report `word` until CPU_ClearForcedFeatures().
void CPU_ForceFeatures(uint32_t word);
void CPU_ClearForcedFeatures();
