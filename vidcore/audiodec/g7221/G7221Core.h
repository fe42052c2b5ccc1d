// The G.722.1 (7 kHz) decoding core: from one coded frame to MLT
// coefficients, and from coefficients to 320 samples. It keeps no state of
// its own; the caller owns everything that carries from frame to frame, so
// any front end (one with or without frame-error handling) can use it.
#pragma once
#include <cstdint>

#include "audiodec/basicop/BasicOp.h"
#include "audiodec/g7221/G7221Tables.h"

namespace g7221 {

// Frame bits from 16-bit words stored least significant byte first; within a
// word the first bit is the most significant one. Past the frame's words the
// bits read as 0.
struct BitReader {
    const uint8_t* words = nullptr;
    uint64_t cache = 0;     // the next bits, the first one at the top
    int cached = 0;         // bits held in cache
    int16_t bitsLeft = 0;   // bits of the frame not yet read (may go negative)
    int wordIndex = 0;
    int wordLimit = 0;

    void start(const uint8_t* frame, int bitsPerFrame);
    void fill()
    {
        while (cached <= 48) {
            uint64_t w = 0;
            if (wordIndex < wordLimit) {
                const uint8_t* p = words + 2 * wordIndex;
                w = static_cast<uint64_t>(p[0] | (p[1] << 8));
            }
            ++wordIndex;
            cache |= w << (48 - cached);
            cached += 16;
        }
    }
    // The next n bits (1 to 32) without taking them.
    uint32_t peek(int n)
    {
        if (cached < n)
            fill();
        return static_cast<uint32_t>(cache >> (64 - n));
    }
    // Takes n bits (0 to 32), which a peek of at least n has brought in.
    void skip(int n)
    {
        cache <<= n;
        cached -= n;
        bitsLeft = static_cast<int16_t>(bitsLeft - n);
    }
    int16_t bit()
    {
        const int16_t b = static_cast<int16_t>(peek(1));
        skip(1);
        return b;
    }
};

// Noise-sign generator with its four 16-bit seeds (all 1 at creation).
struct RandomState {
    int16_t seed[4];
    void reset();
    int16_t next();
};

// Per-frame working values.
struct FrameWork {
    int16_t powerIndex[kRegions];
    int16_t stdExponent[kRegions];  // the region's deviation is 2^(e/2) in coefficient units
    int16_t category[kRegions];
    int16_t balance[kControlPossibilities - 1];
    int16_t control;
};
static_assert(sizeof(FrameWork) == 2 * (3 * kRegions + kControlPossibilities), "FrameWork");

// Reads the envelope, categorisation and vectors of one frame of
// bitsPerFrame bits into coef (320 values, the top 40 zero) and its
// magnitude shift. With checks, returns 1 when the frame's bits show an
// error (leftover bits holding a 0, too few bits, a region power out of
// range); without, the leftover bits are only consumed and 0 is returned.
int decodeFrameCoefs(const uint8_t* frame, int bitsPerFrame, bool checks, RandomState& rnd, FrameWork& w,
                     int16_t* coef, int16_t* magShift, basop::Ctx& ctx);

// Categorisation: the power categories at the rate-control value 0 and the
// ordered list of regions that the control value moves one category up.
void categorize(int availableBits, const int16_t* powerIndex, int16_t* category, int16_t* balance);

// The transform shared by synthesis and analysis. mltWindow: 320 values of
// sin(pi (n + 0.5) / 640) in Q15. dctIVQ30: out[k] = sum over j < inCount of
// in[j] cos(pi (2k + 1)(2j + 1) / 1280) in Q30 (inputs past inCount are 0),
// for k < outCount. Inputs are taken within +-32768. A fast transform in
// 64-bit fixed point, exact to a few hundredths of an input unit.
const int16_t* mltWindow();
void dctIVQ30(const int32_t* in, int inCount, int64_t* out, int outCount);

// Inverse MLT: DCT-IV of the coefficients, the magnitude shift undone, and
// the windowed overlap-add with the kept half frame; writes 320 samples and
// keeps the new half in overlap. work holds 320 32-bit values.
void coefsToSamples(const int16_t* coef, int16_t magShift, int16_t* overlap, int16_t* out, int32_t* work,
                    basop::Ctx& ctx);

} // namespace g7221
