// Per-block routines of the snapshot encoder, chosen from the processor's features.
#pragma once
#include <atomic>
#include <cstdint>

namespace jpeg_dsp {

// Forward DCT of one 8 x 8 block of level-shifted samples (natural order) into
// unscaled coefficients (natural order); the DC is the block sum / 8, rounded.
using ForwardDctFn = void (*)(const int16_t* samples, int16_t* coefficients);
// sign(x) * (((|x| + bias) * reciprocal) >> 16) for each of 64 coefficients.
using QuantiseFn = void (*)(const int16_t* coefficients, const uint16_t* reciprocal,
                            const uint16_t* bias, int16_t* out);
// Bit k set when coefficient k is non-zero.
using NonZeroMaskFn = uint64_t (*)(const int16_t* coefficients);
using PrefetchFn = void (*)(const void* address);

// Process-wide slots, rewritten by every encoder creation with the same values.
struct Routines {
    std::atomic<ForwardDctFn> forwardDct;
    std::atomic<QuantiseFn> quantise;
    std::atomic<NonZeroMaskFn> nonZeroMask;
    std::atomic<PrefetchFn> prefetch;
};
extern Routines g_routines;

void SelectRoutines(uint32_t cpuFeatures);

void ForwardDctPlain(const int16_t* samples, int16_t* coefficients);
void QuantisePlain(const int16_t* coefficients, const uint16_t* reciprocal, const uint16_t* bias,
                   int16_t* out);
uint64_t NonZeroMaskPlain(const int16_t* coefficients);
void PrefetchNone(const void* address);

#if defined(__x86_64__) || defined(__SSE2__)
#define JPEG_DSP_HAVE_SSE 1
void ForwardDctSse2(const int16_t* samples, int16_t* coefficients);
void QuantiseSse2(const int16_t* coefficients, const uint16_t* reciprocal, const uint16_t* bias, int16_t* out);
void QuantiseSsse3(const int16_t* coefficients, const uint16_t* reciprocal, const uint16_t* bias, int16_t* out);
uint64_t NonZeroMaskSse2(const int16_t* coefficients);
#endif

}  // namespace jpeg_dsp
