// Shared pieces of the routine-table tests: aligned buffers, a seeded random
// source and a loop over every feature word.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "orv264/dsp/OrvDsp.h"

struct AlignedBytes {
    explicit AlignedBytes(size_t n) : size(n), p(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64)))
    {
        std::fill(p.get(), p.get() + n, uint8_t(0));
    }
    uint8_t* data() const { return p.get(); }
    size_t size;
    struct Free {
        void operator()(uint8_t* q) const { std::free(q); }
    };
    std::unique_ptr<uint8_t, Free> p;
};

inline void FillRandom(uint8_t* p, size_t n, std::mt19937& rng)
{
    std::uniform_int_distribution<int> d(0, 255);
    for (size_t i = 0; i < n; ++i)
        p[i] = uint8_t(d(rng));
}

// Runs `body` with the table filled for each feature word 0..7, then goes
// back to the processor's own word.
inline void ForEachFeatureWord(const std::function<void(uint32_t)>& body)
{
    for (uint32_t f = 0; f < 8; ++f) {
        OrvDsp_ForceCpuFlags(int32_t(f));
        OrvDsp_Init();
        body(f);
    }
    OrvDsp_ForceCpuFlags(-1);
    OrvDsp_Init();
}
