#include "RemapKernel.h"

namespace {
inline uint8_t Bilinear(const uint8_t* p, int stride, unsigned fx, unsigned fy)
{
    const int a = p[0], b = p[1], c = p[stride], d = p[stride + 1];
    const int top = (a << 8) + (b - a) * static_cast<int>(fx);
    const int bot = (c << 8) + (d - c) * static_cast<int>(fx);
    return static_cast<uint8_t>(((top << 8) + (bot - top) * static_cast<int>(fy) + 32768) >> 16);
}
} // namespace

void RemapPlane(const uint8_t* src, int stride, const Tap* taps, size_t n, uint8_t outside, uint8_t* dst)
{
    for (size_t k = 0; k < n; ++k) {
        const Tap t = taps[k];
        dst[k] = t.at < 0 ? outside : Bilinear(src + t.at, stride, t.fx, t.fy);
    }
}

void RemapPlanes(const uint8_t* srcA, const uint8_t* srcB, int stride, const Tap* taps, size_t n, uint8_t outside,
                 uint8_t* dstA, uint8_t* dstB)
{
    for (size_t k = 0; k < n; ++k) {
        const Tap t = taps[k];
        if (t.at < 0) {
            dstA[k] = dstB[k] = outside;
            continue;
        }
        dstA[k] = Bilinear(srcA + t.at, stride, t.fx, t.fy);
        dstB[k] = Bilinear(srcB + t.at, stride, t.fx, t.fy);
    }
}
