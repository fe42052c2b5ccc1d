// Output pictures of a video decoder target: exactly the engine's size
// (width x height x 3/2 each), 64-byte aligned, so a write beyond is seen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzzin {

struct Picture {
    uint8_t* base = nullptr;
    size_t luma = 0;
    Picture(int w, int h) : luma(size_t(w) * size_t(h))
    {
        base = static_cast<uint8_t*>(std::aligned_alloc(64, (luma * 3 / 2 + 63) & ~size_t(63)));
    }
    uint8_t* Y() const { return base; }
    uint8_t* Cb() const { return base + luma; }
    uint8_t* Cr() const { return base + luma + luma / 4; }
};

} // namespace fuzzin
