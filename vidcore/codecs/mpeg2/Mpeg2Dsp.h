// Block routines of the MPEG-2 decoder: inverse transforms with their output
// stages and half-sample predictions, reached through one process-wide table.
#pragma once
#include <atomic>
#include <cstdint>

typedef void (*Mpeg2IdctAddFn)(int16_t* coeffs, uint8_t* const* dst, const int32_t* strides, int n);
typedef void (*Mpeg2IdctPutFn)(int16_t* coeffs, uint8_t* const* dst, const int32_t* strides);
typedef void (*Mpeg2PredFn)(const uint8_t* src, uint8_t* dst, int32_t stride, int rows, int halfX, int halfY);

// Slots in table order; each written with one atomic store.
struct Mpeg2DspTable {
    std::atomic<Mpeg2IdctAddFn> idctAdd;
    std::atomic<Mpeg2IdctPutFn> idctPut;
    std::atomic<Mpeg2PredFn> predPut8;
    std::atomic<Mpeg2PredFn> predPut16;
    std::atomic<Mpeg2PredFn> predAvg16;
    std::atomic<Mpeg2PredFn> predAvg8;
};

extern Mpeg2DspTable g_mpeg2Dsp;

enum : uint32_t { MPEG2_CPU_MMX = 1, MPEG2_CPU_SSE = 2, MPEG2_CPU_SSE2 = 4 };

// Processor features as bits MMX, SSE, SSE2 (or the forced mask, see below).
uint32_t Mpeg2CpuFeatures();
// Test hook: a mask >= 0 replaces the probed features; -1 restores the probe.
void Mpeg2ForceCpuFeatures(int32_t mask);
// Fills the table from the processor's features.
void Mpeg2SelectRoutines();

// Transforms of one 64-coefficient block in place (raster order).
void Mpeg2IdctReference(int16_t* block);
void Mpeg2IdctFast(int16_t* block);

// Output stages over either transform.
void Mpeg2IdctAddReference(int16_t* coeffs, uint8_t* const* dst, const int32_t* strides, int n);
void Mpeg2IdctPutReference(int16_t* coeffs, uint8_t* const* dst, const int32_t* strides);
void Mpeg2IdctAddFast(int16_t* coeffs, uint8_t* const* dst, const int32_t* strides, int n);
void Mpeg2IdctPutFast(int16_t* coeffs, uint8_t* const* dst, const int32_t* strides);

// Predictions; every processor variant of a slot gives the same samples,
// so one form serves all of them.
void Mpeg2PredPut8(const uint8_t* src, uint8_t* dst, int32_t stride, int rows, int halfX, int halfY);
void Mpeg2PredPut16(const uint8_t* src, uint8_t* dst, int32_t stride, int rows, int halfX, int halfY);
void Mpeg2PredAvg16(const uint8_t* src, uint8_t* dst, int32_t stride, int rows, int halfX, int halfY);
void Mpeg2PredAvg8(const uint8_t* src, uint8_t* dst, int32_t stride, int rows, int halfX, int halfY);
