// The G.726 decoder state, its per-sample blocks and the rate tables, shared by
// the decoder and the 16 kbit/s encoder.
#pragma once
#include <cstdint>

namespace g726 {

// Floating-format values (differences and reconstructed signal history):
// bit 10 sign, bits 9..6 exponent, bits 5..0 mantissa.
struct State {
    int32_t bits;     // B: 2..5
    int32_t samples;  // N
    int32_t bytes;    // F
    int32_t yl;       // 19 bits
    int16_t yu;       // 13 bits
    int16_t ap;       // 10 bits
    int16_t dms;      // 12 bits
    int16_t dml;      // 14 bits
    int16_t a[2];
    int16_t b[6];
    int16_t dq[6];
    int16_t sr[2];
    int16_t pk[2];
    int16_t td;
    int16_t tr;
    int16_t se, sez;  // estimates of the current sample
    int16_t y;        // mixed scale factor of the current sample
};
static_assert(sizeof(State) <= 120, "the decoder state fits the smallest accepted block");

void Reset(State& s);
// Prediction and scale factor for the next sample: fills se, sez and y.
void Predict(State& s);
// Inverse quantisation, reconstruction and adaptation for code word `code`;
// returns the reconstructed signal R (16-bit two's complement).
int16_t Reconstruct(State& s, int code);

// floor(log2(x)) for 0 < x < 65536 (every magnitude the coder meets); 0 for 0.
inline int Log2Floor(int x) { return x > 0 ? 31 - __builtin_clz(static_cast<unsigned>(x)) : 0; }

} // namespace g726
