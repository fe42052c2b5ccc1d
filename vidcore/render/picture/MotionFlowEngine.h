// The motion-flow engine's record in its work memory, and what one call of
// the processing routine works with. Internal to the engine's sources.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/picture/MotionFlow.h"
#include "render/picture/MotionFlowDsp.h"

namespace mflow {

struct Vec {
    int32_t x, y;
};

struct Engine {
    int32_t width;
    int32_t workedHeight;  // height rounded down to 16
    int32_t height;
    int32_t badLimit;
    int32_t firstPicture;
    int32_t giveUp;
    int32_t badCount;
    int32_t statCount;  // large region vectors: count, sums of x and y
    int32_t statSumX;
    int32_t statSumY;
    int32_t gx, gy;  // global motion
    int32_t mode;
    uint32_t seed;
    int32_t seedFixed;
    int32_t nextSlot;  // which of the two image pairs holds the last next picture
    int32_t plain;
    int32_t reserved;
    mflow_dsp::SadFn sad;
    mflow_dsp::AverageFn average;
};
static_assert(((sizeof(Engine) + 7) & ~size_t(7)) <= 92, "the engine record fits its share of the work memory");

constexpr uint32_t kCostUnknown = 0xFFFF;

// The memory layout for a picture size; offsets from the engine's start.
struct Layout {
    uint32_t vectors, costs, integral[2], quarter[2], size;
};
Layout LayoutFor(int32_t width, int32_t height);

// One call: the engine, its images and the luminance of the worked region.
struct Call {
    Engine* e;
    int32_t W, HW, bw, bh, blocks;
    const uint8_t* pY;  // worked region of the previous and the next picture
    const uint8_t* nY;
    const uint32_t* pI;  // integral images, (W + 1) per row
    const uint32_t* nI;
    const uint8_t* pQ;  // quarter-resolution images, W / 4 per row
    const uint8_t* nQ;
    Vec* v;
    uint16_t* cost;
};

inline int32_t Abs(int32_t a) { return a < 0 ? -a : a; }
inline int32_t L1(Vec a, Vec b) { return Abs(a.x - b.x) + Abs(a.y - b.y); }
inline int32_t Mag(Vec a) { return Abs(a.x) + Abs(a.y); }

// Global motion by probing the quarter-resolution images (step before the search).
void ProbeGlobalMotion(Call& c);
// Region search with block refinement; fills every inner block's vector.
void SearchRegions(Call& c);
// Border vectors from their inner neighbours, then the global vector from the field.
void FinishVectors(Call& c);

}  // namespace mflow
