#include "render/picture/JpegDsp.h"

#include "imagehelp/CpuFeatures.h"

namespace jpeg_dsp {

namespace {
// 8192 * c(u) / 2 * cos((2x + 1) u pi / 16), c(0) = 1 / sqrt(2), c(u) = 1 otherwise.
const int16_t kCos[8][8] = {
    {2896, 2896, 2896, 2896, 2896, 2896, 2896, 2896},
    {4017, 3406, 2276, 799, -799, -2276, -3406, -4017},
    {3784, 1567, -1567, -3784, -3784, -1567, 1567, 3784},
    {3406, -799, -4017, -2276, 2276, 4017, 799, -3406},
    {2896, -2896, -2896, 2896, 2896, -2896, -2896, 2896},
    {2276, -4017, 799, 3406, -3406, -799, 4017, -2276},
    {1567, -3784, 3784, -1567, -1567, 3784, -3784, 1567},
    {799, -2276, 3406, -4017, 4017, -3406, 2276, -799},
};
}  // namespace

Routines g_routines{{ForwardDctPlain}, {QuantisePlain}, {NonZeroMaskPlain}, {PrefetchNone}};

// Rows first, keeping two fraction bits in 16-bit intermediates, then columns.
void ForwardDctPlain(const int16_t* s, int16_t* out)
{
    int16_t rows[64];
    int sum = 0;
    for (int y = 0; y < 8; ++y) {
        const int16_t* in = s + 8 * y;
        for (int x = 0; x < 8; ++x)
            sum += in[x];
        for (int u = 0; u < 8; ++u) {
            int acc = 0;
            for (int x = 0; x < 8; ++x)
                acc += kCos[u][x] * in[x];
            rows[8 * y + u] = int16_t((acc + (1 << 10)) >> 11);
        }
    }
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
            int acc = 0;
            for (int y = 0; y < 8; ++y)
                acc += kCos[v][y] * rows[8 * y + u];
            out[8 * v + u] = int16_t((acc + (1 << 14)) >> 15);
        }
    }
    out[0] = int16_t((sum + 4) >> 3);
}

void QuantisePlain(const int16_t* c, const uint16_t* reciprocal, const uint16_t* bias, int16_t* out)
{
    for (int i = 0; i < 64; ++i) {
        const int x = c[i];
        const uint32_t a = uint32_t(x < 0 ? -x : x);
        const int q = int(((a + bias[i]) * reciprocal[i]) >> 16);
        out[i] = int16_t(x < 0 ? -q : q);
    }
}

uint64_t NonZeroMaskPlain(const int16_t* c)
{
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        if (c[i] != 0)
            mask |= uint64_t(1) << i;
    return mask;
}

void PrefetchNone(const void*) {}

void SelectRoutines(uint32_t features)
{
    ForwardDctFn dct = ForwardDctPlain;
    QuantiseFn quantise = QuantisePlain;
    NonZeroMaskFn mask = NonZeroMaskPlain;
#ifdef JPEG_DSP_HAVE_SSE
    if (features & CPU_FEATURE_SSE2) {
        dct = ForwardDctSse2;
        quantise = QuantiseSse2;
        mask = NonZeroMaskSse2;
    }
    if ((features & CPU_FEATURE_SSE2) && (features & CPU_FEATURE_SSSE3))
        quantise = QuantiseSsse3;
#else
    (void)features;
#endif
    g_routines.forwardDct.store(dct, std::memory_order_relaxed);
    g_routines.quantise.store(quantise, std::memory_order_relaxed);
    g_routines.nonZeroMask.store(mask, std::memory_order_relaxed);
    g_routines.prefetch.store(PrefetchNone, std::memory_order_relaxed);
}

}  // namespace jpeg_dsp
