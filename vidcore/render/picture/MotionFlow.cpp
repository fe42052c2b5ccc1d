// The motion-flow engine's interface, its images and the composition of the
// interpolated picture. The searches are in MotionFlowSearch.cpp.
#include "render/picture/MotionFlow.h"

#include <chrono>
#include <cstring>

#include "imagehelp/CpuFeatures.h"
#include "render/picture/MotionFlowEngine.h"

namespace mflow {

namespace {

constexpr uint32_t Align16(uint32_t n) { return (n + 15u) & ~15u; }

// At 2^24 samples of 255 the total is 4278190080, just below 2^32. Only the width must be a
// multiple of 16; spare lines of the height become margins.
bool SizeOk(const MFLOW_PARAM* p)
{
    // The luminance total of a picture must fit the 32-bit integral images.
    return p->nWidth > 0 && p->nHeight > 0 && p->nWidth % 16 == 0 &&
           static_cast<int64_t>(p->nWidth) * p->nHeight <= (int64_t(1) << 24);
}

// Depends on e->plain, so it must run again whenever that changes. Builds without MFLOW_HAVE_SSE2
// get the plain routines either way.
void SelectRoutines(Engine* e)
{
#ifdef MFLOW_HAVE_SSE2
    if (!e->plain) {
        e->sad = &mflow_dsp::SadWindowSse2;
        e->average = &mflow_dsp::AverageRowSse2;
        return;
    }
#endif
    e->sad = &mflow_dsp::SadWindowPlain;
    e->average = &mflow_dsp::AverageRowPlain;
}

// Integral image of the worked luminance (row and column 0 are zero) and every
// fourth sample of every fourth line.
void MakeImages(const uint8_t* y, int32_t W, int32_t HW, uint32_t* integral, uint8_t* quarter)
{
    const int32_t s = W + 1;
    std::memset(integral, 0, sizeof(uint32_t) * static_cast<size_t>(s));
    for (int32_t r = 0; r < HW; ++r) {
        const uint8_t* line = y + static_cast<size_t>(r) * W;
        const uint32_t* above = integral + static_cast<size_t>(r) * s;
        uint32_t* row = integral + static_cast<size_t>(r + 1) * s;
        uint32_t run = 0;
        row[0] = 0;
        for (int32_t x = 0; x < W; ++x) {
            run += line[x];
            row[x + 1] = above[x + 1] + run;
        }
    }
    const int32_t qw = W / 4;
    for (int32_t r = 0; r < HW / 4; ++r)
        for (int32_t x = 0; x < qw; ++x)
            quarter[static_cast<size_t>(r) * qw + x] = y[static_cast<size_t>(4 * r) * W + 4 * x];
}

// Used when no motion is followed: the output is the previous picture, margins included. memmove
// allows the output to be the previous picture's own planes.
void CopyPicture(const MFLOW_PARAM* p)
{
    const size_t luma = static_cast<size_t>(p->nWidth) * p->nHeight;
    std::memmove(p->pOut->pY, p->pPrev->pY, luma);
    std::memmove(p->pOut->pV, p->pPrev->pV, luma / 4);
    std::memmove(p->pOut->pU, p->pPrev->pU, luma / 4);
}

// One plane's geometry for the composition.
struct Plane {
    const uint8_t* p;
    const uint8_t* n;
    uint8_t* o;
    int32_t w, h;  // whole plane
};

// Tests the whole square, not just its corner. At has no check of its own, so positions moved by a
// vector have to pass here first.
inline bool Inside(const Plane& pl, int32_t x, int32_t y, int32_t size)
{
    return x >= 0 && y >= 0 && x + size <= pl.w && y + size <= pl.h;
}

inline size_t At(const Plane& pl, int32_t x, int32_t y) { return static_cast<size_t>(y) * pl.w + x; }

// The vectors move only the two source blocks; the output block stays at x, y. Zero vectors give
// the co-located average.
void AverageBlock(const Engine* e, const Plane& pl, int32_t x, int32_t y, int32_t size, Vec pv, Vec nv)
{
    for (int32_t r = 0; r < size; ++r)
        e->average(pl.p + At(pl, x + pv.x, y + r + pv.y), pl.n + At(pl, x + nv.x, y + r + nv.y),
                   pl.o + At(pl, x, y + r), size);
}

void CopyBlock(const Plane& pl, const uint8_t* src, int32_t x, int32_t y, int32_t size, Vec sv)
{
    // Source and output must not overlap, as memcpy requires; later blocks also still read from
    // the sources.
    for (int32_t r = 0; r < size; ++r)
        std::memcpy(pl.o + At(pl, x, y + r), src + At(pl, x + sv.x, y + r + sv.y), static_cast<size_t>(size));
}

// How one block is made: 0 average of P at +v and N at -v, 1 copy of N at -v,
// 2 copy of P at +v, 3 average of the co-located blocks.
int BlockForm(const Call& c, int32_t bx, int32_t by, Vec v)
{
    // The border is one block deep at top and bottom but two blocks wide at left and right.
    const bool top = by == 0, bottom = by == c.bh - 1;
    const bool left = bx < 2, right = bx >= c.bw - 2;
    if (!top && !bottom && !left && !right)
        return 0;
    // -v outward at a touched border: away from the picture's inside.
    const bool nOut = (top && -v.y < 0) || (bottom && -v.y > 0) || (left && -v.x < 0) || (right && -v.x > 0);
    // In the top row away from the sides, v = (0, -4) makes -v point down into the picture, so N
    // is copied. A zero vector also ends here.
    if (!nOut)
        return 1;
    // v must point strictly inward at every touched border. Top row, v = (0, 4) copies P; in the
    // top left corner the same vector gives 3, since its x of 0 does not point inward.
    const bool pIn = (!top || v.y > 0) && (!bottom || v.y < 0) && (!left || v.x > 0) && (!right || v.x < 0);
    return pIn ? 2 : 3;
}

void ComposeBlock(const Call& c, const Plane& luma, const Plane* chroma, int32_t top, int32_t chromaTop, int32_t bx,
                  int32_t by)
{
    const Engine* e = c.e;
    const Vec v = c.v[by * c.bw + bx];
    // Division truncates towards zero, so halves stay symmetric: 5 gives 2 and -5 gives -2, and -h
    // is half of -v.
    const Vec h{v.x / 2, v.y / 2};
    const Vec zero{0, 0};
    // top moves the block grid below the upper margin. Vectors may still reach into the margins,
    // because Inside tests against the whole plane.
    const int32_t lx = bx * 16, ly = top + by * 16;
    const int32_t cx = bx * 8, cy = chromaTop + by * 8;
    int form = BlockForm(c, bx, by, v);
    // A vector that would read outside a plane falls back to the co-located average.
    auto fits = [&](Vec lv, Vec cv) {
        // Both chrominance planes have the same size, so testing the first is enough.
        return Inside(luma, lx + lv.x, ly + lv.y, 16) && Inside(chroma[0], cx + cv.x, cy + cv.y, 8);
    };
    // Form 0 reads both pictures and needs both directions to fit; forms 1 and 2 need only the one
    // they read.
    if ((form == 0 && !(fits(v, h) && fits(Vec{-v.x, -v.y}, Vec{-h.x, -h.y}))) ||
        (form == 1 && !fits(Vec{-v.x, -v.y}, Vec{-h.x, -h.y})) || (form == 2 && !fits(v, h)))
        form = 3;
    switch (form) {
    case 0:
        AverageBlock(e, luma, lx, ly, 16, v, Vec{-v.x, -v.y});
        for (int k = 0; k < 2; ++k)
            AverageBlock(e, chroma[k], cx, cy, 8, h, Vec{-h.x, -h.y});
        break;
    case 1:
        CopyBlock(luma, luma.n, lx, ly, 16, Vec{-v.x, -v.y});
        for (int k = 0; k < 2; ++k)
            CopyBlock(chroma[k], chroma[k].n, cx, cy, 8, Vec{-h.x, -h.y});
        break;
    case 2:
        CopyBlock(luma, luma.p, lx, ly, 16, v);
        for (int k = 0; k < 2; ++k)
            CopyBlock(chroma[k], chroma[k].p, cx, cy, 8, h);
        break;
    default:
        AverageBlock(e, luma, lx, ly, 16, zero, zero);
        for (int k = 0; k < 2; ++k)
            AverageBlock(e, chroma[k], cx, cy, 8, zero, zero);
        break;
    }
}

// Margin lines: the truncated average of both pictures.
void MarginLines(const Plane& pl, int32_t from, int32_t to)
{
    for (int32_t r = from; r < to; ++r)
        for (int32_t x = 0; x < pl.w; ++x) {
            const size_t i = At(pl, x, r);
            pl.o[i] = static_cast<uint8_t>((pl.p[i] + pl.n[i]) >> 1);
        }
}

void Compose(const Call& c, const MFLOW_PARAM* p)
{
    const Engine* e = c.e;
    const int32_t top = (e->height - e->workedHeight) / 2;
    const int32_t chromaTop = top / 2;
    const Plane luma{p->pPrev->pY, p->pNext->pY, p->pOut->pY, c.W, e->height};
    const Plane chroma[2] = {{p->pPrev->pV, p->pNext->pV, p->pOut->pV, c.W / 2, e->height / 2},
                             {p->pPrev->pU, p->pNext->pU, p->pOut->pU, c.W / 2, e->height / 2}};
    MarginLines(luma, 0, top);
    MarginLines(luma, top + c.HW, e->height);
    for (const Plane& pl : chroma) {
        MarginLines(pl, 0, chromaTop);
        MarginLines(pl, chromaTop + c.HW / 2, pl.h);
    }
    for (int32_t by = 0; by < c.bh; ++by)
        for (int32_t bx = 0; bx < c.bw; ++bx)
            ComposeBlock(c, luma, chroma, top, chromaTop, bx, by);
}

uint32_t ProcessPair(Engine* e, const MFLOW_PARAM* p)
{
    // Worked out afresh from the stored size, which gives the same offsets that MFLOW_Create
    // checked the memory against.
    const Layout lay = LayoutFor(e->width, e->height);
    uint8_t* base = reinterpret_cast<uint8_t*>(e);
    // Per-pair state: left over from the last call, giveUp would turn this pair into a plain copy.
    e->badCount = 0;
    e->giveUp = 0;
    e->statCount = e->statSumX = e->statSumY = 0;

    Call c{};
    c.e = e;
    c.W = e->width;
    c.HW = e->workedHeight;
    c.bw = c.W / 16;
    c.bh = c.HW / 16;
    c.blocks = c.bw * c.bh;
    const int32_t top = (e->height - e->workedHeight) / 2;
    c.pY = p->pPrev->pY + static_cast<size_t>(top) * c.W;
    c.nY = p->pNext->pY + static_cast<size_t>(top) * c.W;
    c.v = reinterpret_cast<Vec*>(base + lay.vectors);
    c.cost = reinterpret_cast<uint16_t*>(base + lay.costs);

    // The last call's next picture is this call's previous one.
    const int prevSlot = e->firstPicture ? 0 : e->nextSlot;
    // The two slots swap roles with each call: 0 and 1 on the first, then 1 and 0. The previous
    // picture's images are not rebuilt, so pPrev must be the last call's pNext unless MFLOW_Reset
    // came between.
    const int nextSlot = 1 - prevSlot;
    uint32_t* integral[2] = {reinterpret_cast<uint32_t*>(base + lay.integral[0]),
                             reinterpret_cast<uint32_t*>(base + lay.integral[1])};
    uint8_t* quarter[2] = {base + lay.quarter[0], base + lay.quarter[1]};
    if (e->firstPicture)
        MakeImages(c.pY, c.W, c.HW, integral[prevSlot], quarter[prevSlot]);
    MakeImages(c.nY, c.W, c.HW, integral[nextSlot], quarter[nextSlot]);
    // Stored before the early returns, so the next call finds the right images even when this pair
    // is only copied.
    e->nextSlot = nextSlot;
    c.pI = integral[prevSlot];
    c.nI = integral[nextSlot];
    c.pQ = quarter[prevSlot];
    c.nQ = quarter[nextSlot];

    // A cut or a flash: no motion to follow.
    const size_t last = static_cast<size_t>(c.HW) * (c.W + 1) + c.W;
    const int64_t diff = static_cast<int64_t>(c.pI[last]) - static_cast<int64_t>(c.nI[last]);
    const int64_t area = static_cast<int64_t>(c.W) * c.HW;
    // Stops when the mean luminance differs by 6 levels or more: 5529600 in total for 1280x720. An
    // area of 0 comes from heights below 16, which leave no block to work on.
    if (area == 0 || (diff < 0 ? -diff : diff) >= 6 * area) {
        CopyPicture(p);
        return MFLOW_OK;
    }

    // Vectors and costs still hold the last pair's results, so they are reset before any search.
    for (int32_t i = 0; i < c.blocks; ++i) {
        c.v[i] = Vec{0, 0};
        c.cost[i] = static_cast<uint16_t>(kCostUnknown);
    }
    ProbeGlobalMotion(c);
    // Cleared after the brightness test, so a first pair that ends there leaves the flag set and
    // the next call builds both images again.
    e->firstPicture = 0;
    // Without MFLOW_SetSeed each searched pair takes a new seed from the clock, so results may
    // differ from run to run.
    if (!e->seedFixed)
        e->seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    SearchRegions(c);
    FinishVectors(c);
    // The output has not been written yet, so giving up can still deliver a clean copy. The caller
    // gets MFLOW_OK here as well.
    if (e->giveUp) {
        CopyPicture(p);
        return MFLOW_OK;
    }
    Compose(c, p);
    return MFLOW_OK;
}

}  // namespace

// Byte offsets from the start of the Engine, and the total size. For 1280x720: 3600 blocks, head
// 36096, second integral image at 3730500, quarter images at 7424912 and 7482512, size 7540112.
Layout LayoutFor(int32_t width, int32_t height)
{
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    const uint32_t worked = h & ~15u;
    const uint32_t blocks = (w / 16) * (h / 16);
    const uint32_t q = (h / 4) * (w / 4);
    Layout l{};
    l.vectors = static_cast<uint32_t>((sizeof(Engine) + 7) & ~size_t(7));
    l.costs = l.vectors + 8 * blocks;
    // 10 bytes a block are 8 for the vector and 2 for the cost. The 92 has to cover the Engine
    // rounded up to 8 bytes; a larger Engine would push the costs into the first integral image.
    const uint32_t head = Align16(10 * blocks + 92);
    // Both integral images fit the 8 (w + 1) (h + 1) bytes; the second follows
    // the first on a 4-byte boundary, which is all its reads need.
    l.integral[0] = head;
    l.integral[1] = head + 4 * (w + 1) * (worked + 1);
    l.quarter[0] = Align16(head + 8 * (w + 1) * (h + 1));
    l.quarter[1] = Align16(l.quarter[0] + q);
    l.size = l.quarter[1] + q;
    return l;
}

}  // namespace mflow

using mflow::Engine;

uint32_t MFLOW_GetMemSize(MFLOW_MEM* mem, const MFLOW_PARAM* param, int32_t mode)
{
    if (!mem || !param)
        return MFLOW_ERR_NULL;
    if (mode != MFLOW_MODE_PROCESSOR)
        return MFLOW_ERR_MODE;
    if (!mflow::SizeOk(param))
        return MFLOW_ERR_SIZE;
    // The size has no slack for alignment. A block of exactly this size works only if it starts on
    // a 16-byte boundary; otherwise allocate up to 15 bytes more and raise nSize to match.
    mem->nSize = mflow::LayoutFor(param->nWidth, param->nHeight).size;
    return MFLOW_OK;
}

uint32_t MFLOW_Create(MFLOW_MEM* mem, const MFLOW_PARAM* param, int32_t mode, void** engine)
{
    if (!mem || !mem->pMemory || !param || !engine)
        return MFLOW_ERR_NULL;
    if (mode != MFLOW_MODE_PROCESSOR)
        return MFLOW_ERR_MODE;
    if (param->nFormat != 2 || param->nLayout != 1 || !mflow::SizeOk(param))
        return MFLOW_ERR_SIZE;
    // Needed even if the caller later switches to the plain routines.
    if (!(CPU_GetFeatures() & CPU_FEATURE_SSE2))
        return MFLOW_ERR_CPU;
    // The block must hold the whole layout from its first 16-byte boundary.
    const uintptr_t raw = reinterpret_cast<uintptr_t>(mem->pMemory);
    const uintptr_t start = (raw + 15u) & ~static_cast<uintptr_t>(15u);
    const mflow::Layout lay = mflow::LayoutFor(param->nWidth, param->nHeight);
    if (mem->nSize < lay.size + (start - raw))
        return MFLOW_ERR_SIZE;
    Engine* e = reinterpret_cast<Engine*>(start);
    // Must come before the fields are set. The zeros also select the SSE2 routines where built in,
    // the clock seed and a global motion of 0.
    std::memset(static_cast<void*>(e), 0, lay.size);
    e->width = param->nWidth;
    e->height = param->nHeight;
    e->workedHeight = param->nHeight & ~15;
    const int32_t room = (param->nHeight - 32) * (param->nWidth - 64);
    // The limit grows with the picture less 32 lines and 64 columns: 640x480 gives 258048 / 4608 =
    // 56, 1280x720 gives 836608 / 6400 = 130.
    e->badLimit = room / (param->nWidth <= 1000 ? 4608 : 6400);
    e->firstPicture = 1;
    e->mode = mode;
    mflow::SelectRoutines(e);
    *engine = e;
    return MFLOW_OK;
}

uint32_t MFLOW_Process(void* engine, const MFLOW_PARAM* param)
{
    if (!engine || !param || !param->pPrev || !param->pNext || !param->pOut)
        return MFLOW_ERR_NULL;
    Engine* e = static_cast<Engine*>(engine);
    const MFLOW_PLANES* planes[3] = {param->pPrev, param->pNext, param->pOut};
    for (const MFLOW_PLANES* pl : planes)
        if (!pl->pY || !pl->pV || !pl->pU)
            return MFLOW_ERR_NULL;
    // The size is fixed at creation because the memory layout depends on it; another size needs a
    // new engine.
    if (param->nWidth != e->width || param->nHeight != e->height)
        return MFLOW_ERR_SIZE;
    return mflow::ProcessPair(e, param);
}

// Call this when the next pair does not continue the last one, such as after a seek. The next call
// then builds the images of both pictures; a fixed seed and the choice of routines stay.
uint32_t MFLOW_Reset(void* engine)
{
    if (!engine)
        return MFLOW_ERR_NULL;
    Engine* e = static_cast<Engine*>(engine);
    if (e->mode != MFLOW_MODE_PROCESSOR)
        return MFLOW_ERR_MODE;
    e->firstPicture = 1;
    e->gx = e->gy = 0;
    return MFLOW_OK;
}

uint32_t MFLOW_SetSeed(void* engine, uint32_t seed)
{
    if (!engine)
        return MFLOW_ERR_NULL;
    Engine* e = static_cast<Engine*>(engine);
    e->seed = seed;
    // Stops ProcessPair from replacing the seed with the clock.
    e->seedFixed = 1;
    return MFLOW_OK;
}

uint32_t MFLOW_UsePlainRoutines(void* engine, int32_t plain)
{
    if (!engine)
        return MFLOW_ERR_NULL;
    Engine* e = static_cast<Engine*>(engine);
    // Can be changed between calls; 0 goes back to the SSE2 routines where they are built in.
    e->plain = plain ? 1 : 0;
    mflow::SelectRoutines(e);
    return MFLOW_OK;
}
