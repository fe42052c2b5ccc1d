#include "h264/H264MotionCabac.h"

#include <cstring>

#include "h264/H264Cabac.h"
#include "h264/H264DecContext.h"
#include "h264/H264Dsp.h"

namespace {

struct Part {
    int x, y, w, h;
};

// A partition's blocks are written as the four rows of the macroblock, each
// read, merged under a mask of the partition's columns and written back (a
// row outside the partition under an empty mask): loops over the shape were
// mispredicted as the shapes changed.
inline bool RowIn(const Part& g, int y) { return unsigned(y - g.y) < unsigned(g.h); }

template <typename Word> inline void MergeRow(uint8_t* p, Word value, Word mask)
{
    Word row;
    std::memcpy(&row, p, sizeof row);
    row = (row & ~mask) | (value & mask);
    std::memcpy(p, &row, sizeof row);
}

void FillRef(int8_t* ref, const Part& g, int r)
{
    const uint32_t value = uint8_t(r) * 0x01010101u;
    const uint32_t cols = (~uint32_t(0) >> (8 * (4 - g.w))) << (8 * g.x);
#pragma GCC unroll 4
    for (int y = 0; y < 4; ++y)
        MergeRow(reinterpret_cast<uint8_t*>(ref + H264CacheIndex(0, y)), value, RowIn(g, y) ? cols : 0u);
}

// Blocks 0..3 of a row as the two 64-bit words of a row of vectors.
constexpr uint64_t kPairMask[4] = {0, 0x00000000FFFFFFFFull, 0xFFFFFFFF00000000ull, ~uint64_t(0)};

void FillMv(int16_t* mv, const Part& g, int mvx, int mvy)
{
    const uint64_t value = (uint64_t(uint16_t(mvx)) | uint64_t(uint16_t(mvy)) << 16) * 0x0000000100000001ull;
    const unsigned blocks = ((1u << g.w) - 1) << g.x;
    const uint64_t lo = kPairMask[blocks & 3], hi = kPairMask[(blocks >> 2) & 3];
#pragma GCC unroll 4
    for (int y = 0; y < 4; ++y) {
        uint8_t* const p = reinterpret_cast<uint8_t*>(mv + 2 * H264CacheIndex(0, y));
        const bool in = RowIn(g, y);
        MergeRow(p, value, in ? lo : 0);
        MergeRow(p + 8, value, in ? hi : 0);
    }
}

void FillMvd(H264DEC_CONTEXT* ctx, int list, const Part& g, int dx, int dy)
{
    auto clip = [](int v) { return uint8_t(v < 0 ? (v < -64 ? 64 : -v) : (v > 64 ? 64 : v)); };
    const uint64_t value = (uint64_t(clip(dx)) | uint64_t(clip(dy)) << 8) * 0x0001000100010001ull;
    const uint64_t cols = (~uint64_t(0) >> (16 * (4 - g.w))) << (16 * g.x);
#pragma GCC unroll 4
    for (int y = 0; y < 4; ++y)
        MergeRow(ctx->mvdCache[list][kH264CacheOrigin + H264CacheIndex(0, y)], value, RowIn(g, y) ? cols : 0);
}

// ref_idx of the partition whose top-left block is (x, y): condTermFlagN
// is 1 for a neighbour using the list with an index above 0 that was not
// direct-predicted.
int ReadRef(H264DEC_CONTEXT* ctx, const int8_t* ref, int list, int x, int y)
{
    const int active = ctx->numRefIdxActive[list];
    if (active <= 1)
        return 0;
    const int at = H264CacheIndex(x, y);
    const uint8_t* direct = ctx->directCache + kH264CacheOrigin + at;
    const int a = ref[at - 1] > 0 && !direct[-1];
    const int b = ref[at - 8] > 0 && !direct[-8];
    const int r = H264DEC_RefIdxCabac(&ctx->cabac, a + 2 * b);
    return r >= 0 && r < active && r < kH264ListEntries ? r : -1;
}

// Both mvd components of the block at (x, y) added to the prediction.
int ReadMvd(H264DEC_CONTEXT* ctx, int list, int x, int y, const int16_t* pred, int* mvx, int* mvy, int* dx,
            int* dy)
{
    const uint8_t* m = ctx->mvdCache[list][kH264CacheOrigin + H264CacheIndex(x, y)];
    int32_t d[2];
    for (int c = 0; c < 2; ++c)
        if (!H264DEC_MvdCabac(&ctx->cabac, c ? 47 : 40, m[-2 + c] + m[-16 + c], &d[c]))
            return 0;
    *dx = d[0];
    *dy = d[1];
    *mvx = int16_t(uint32_t(pred[0]) + uint32_t(d[0]));
    *mvy = int16_t(uint32_t(pred[1]) + uint32_t(d[1]));
    return 1;
}

void ClearListOne(H264DEC_CONTEXT* ctx, H264DEC_MOTION_CACHE* cache)
{
    if (ctx->numLists < 2)
        FillRef(cache->RefOrigin(1), Part{0, 0, 4, 4}, -1);
}

template <int Shape>
int32_t MotionPartitions(H264DEC_CONTEXT* ctx, H264DEC_MOTION_CACHE* cache, uint32_t type, uint32_t mbAvail, int)
{
    constexpr int kParts = Shape == 0 ? 1 : 2;
    auto part = [](int p) {
        return Shape == 0 ? Part{0, 0, 4, 4} : Shape == 1 ? Part{0, 2 * p, 4, 2} : Part{2 * p, 0, 2, 4};
    };
    const int lists = ctx->numLists;
    for (int l = 0; l < lists; ++l)
        for (int p = 0; p < kParts; ++p) {
            const Part g = part(p);
            int r = -1;
            if (type & (0x1000u << (2 * l + p))) {
                r = ReadRef(ctx, cache->RefOrigin(l), l, g.x, g.y);
                if (r < 0)
                    return -1;
            }
            FillRef(cache->RefOrigin(l), g, r);
        }
    for (int l = 0; l < lists; ++l)
        for (int p = 0; p < kParts; ++p) {
            const Part g = part(p);
            int mvx = 0, mvy = 0, dx = 0, dy = 0;
            if (type & (0x1000u << (2 * l + p))) {
                int16_t pred[2];
                const int8_t* ref = cache->RefOrigin(l);
                const int16_t* mv = cache->MvOrigin(l);
                if (Shape == 0)
                    H264_SLOT(PredictMotionVector)(ref, mv, pred, mbAvail, 4);
                else if (Shape == 1)
                    H264DEC_PredictMv16x8(ref, mv, pred, mbAvail, p);
                else
                    H264DEC_PredictMv8x16(ref, mv, pred, mbAvail, p);
                if (!ReadMvd(ctx, l, g.x, g.y, pred, &mvx, &mvy, &dx, &dy))
                    return -1;
            }
            FillMv(cache->MvOrigin(l), g, mvx, mvy);
            FillMvd(ctx, l, g, dx, dy);
        }
    ClearListOne(ctx, cache);
    return int32_t(type);
}

const Part kSubParts[4][4] = {
    {{0, 0, 2, 2}},
    {{0, 0, 2, 1}, {0, 1, 2, 1}},
    {{0, 0, 1, 2}, {1, 0, 1, 2}},
    {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}},
};
const int kSubCount[4] = {1, 2, 2, 4};

int32_t Motion8x8(H264DEC_CONTEXT* ctx, H264DEC_MOTION_CACHE* cache, uint32_t type, uint32_t mbAvail, int colAddr)
{
    const int lists = ctx->numLists;
    const bool bSlice = lists == 2;
    uint32_t sub[4];
    for (uint32_t& s : sub) {
        const int v = bSlice ? H264DEC_BSubMbTypeCabac(&ctx->cabac) : H264DEC_PSubMbTypeCabac(&ctx->cabac);
        s = H264DEC_SubMbTypeWord(v, bSlice);
        if (s == 0xFFFFFFFFu)
            return -1;
    }
    bool split = false;
    for (int q = 0; q < 4; ++q)
        if (sub[q] & kH264SubDirect) {
            split |= H264DEC_DirectQuarter(ctx, cache->RefOrigin(0), cache->MvOrigin(0), colAddr, mbAvail, q) != 0;
            const Part g{2 * (q & 1), 2 * (q >> 1), 2, 2};
            for (int y = g.y; y < g.y + 2; ++y)
                for (int x = g.x; x < g.x + 2; ++x)
                    ctx->directCache[kH264CacheOrigin + H264CacheIndex(x, y)] = 1;
        }
    for (int l = 0; l < lists; ++l)
        for (int q = 0; q < 4; ++q) {
            if (sub[q] & kH264SubDirect)
                continue;
            const Part g{2 * (q & 1), 2 * (q >> 1), 2, 2};
            int r = -1;
            if (sub[q] & (l ? kH264SubL1 : kH264SubL0)) {
                r = ReadRef(ctx, cache->RefOrigin(l), l, g.x, g.y);
                if (r < 0)
                    return -1;
            }
            FillRef(cache->RefOrigin(l), g, r);
        }
    for (int l = 0; l < lists; ++l)
        for (int q = 0; q < 4; ++q) {
            if (sub[q] & kH264SubDirect)
                continue;
            const int qx = 2 * (q & 1), qy = 2 * (q >> 1);
            if (!(sub[q] & (l ? kH264SubL1 : kH264SubL0))) {
                FillMv(cache->MvOrigin(l), Part{qx, qy, 2, 2}, 0, 0);
                continue;
            }
            const int shape = int(sub[q] & kH264SubShapeMask);
            for (int i = 0; i < kSubCount[shape]; ++i) {
                const Part s = kSubParts[shape][i];
                const Part g{qx + s.x, qy + s.y, s.w, s.h};
                const int at = H264CacheIndex(g.x, g.y);
                int16_t pred[2];
                H264_SLOT(PredictMotionVector)(cache->RefOrigin(l) + at, cache->MvOrigin(l) + 2 * at, pred,
                                               H264DEC_BlockAvailability(mbAvail, g.x, g.y, g.w), g.w);
                int mvx, mvy, dx, dy;
                if (!ReadMvd(ctx, l, g.x, g.y, pred, &mvx, &mvy, &dx, &dy))
                    return -1;
                FillMv(cache->MvOrigin(l), g, mvx, mvy);
                FillMvd(ctx, l, g, dx, dy);
            }
        }
    const bool inference = ctx->curSps && ctx->curSps->direct_8x8_inference_flag;
    for (uint32_t s : sub)
        if (s & kH264SubDirect ? !inference : (s & kH264SubShapeMask) != 0)
            split = true;
    ClearListOne(ctx, cache);
    return int32_t(split ? (type & ~kH264MbShapeMask) | 4 : type);
}

}  // namespace

const H264MotionCavlcFn kH264MotionCabac[4] = {&MotionPartitions<0>, &MotionPartitions<1>, &MotionPartitions<2>,
                                               &Motion8x8};
