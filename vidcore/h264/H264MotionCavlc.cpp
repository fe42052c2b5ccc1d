#include <cstring>

#include "h264/H264Bitstream.h"
#include "h264/H264DecContext.h"
#include "h264/H264Dsp.h"
#include "h264/H264Motion.h"

namespace {

// A w x h block of references (ref) or vectors (mv), a row at a time: the
// stores of a row of four or two as whole words.
__attribute__((always_inline)) inline void Fill(int8_t* ref, int16_t* mv, int x0, int y0, int w, int h, int r,
                                                int mvx, int mvy)
{
    const uint32_t refs = uint32_t(uint8_t(r)) * 0x01010101u;
    const uint32_t pair = uint32_t(uint16_t(mvx)) | uint32_t(uint16_t(mvy)) << 16;
    const uint64_t pairs = pair | uint64_t(pair) << 32;
    for (int y = y0; y < y0 + h; ++y) {
        const int i = H264CacheIndex(x0, y);
        if (ref) {
            if (w == 1)
                ref[i] = int8_t(r);
            else
                std::memcpy(ref + i, &refs, w == 4 ? 4 : 2);
        }
        if (mv) {
            if (w == 1) {
                std::memcpy(mv + 2 * i, &pair, 4);
            } else {
                std::memcpy(mv + 2 * i, &pairs, 8);
                if (w == 4)
                    std::memcpy(mv + 2 * i + 4, &pairs, 8);
            }
        }
    }
}

// ref_idx as te(v) over the active list; -1 when beyond it. The index is
// kept whole: field slices reach up to 32 entries.
int ReadRefIdx(H264DEC_BITSTREAM* bs, int active)
{
    if (active <= 1)
        return 0;
    if (active == 2)
        return 1 - int(H264DEC_ReadBits(bs, 1));
    const int32_t v = H264DEC_ReadUe(bs);
    return v < active && v < kH264ListEntries ? int(v) : -1;
}

// Vector = prediction + (mvd_x, mvd_y), both se(v).
void AddMvd(H264DEC_BITSTREAM* bs, const int16_t* pred, int* mvx, int* mvy)
{
    const int32_t dx = H264DEC_ReadSe(bs);
    const int32_t dy = H264DEC_ReadSe(bs);
    *mvx = int16_t(uint32_t(pred[0]) + uint32_t(dx));
    *mvy = int16_t(uint32_t(pred[1]) + uint32_t(dy));
}

// P slices leave list 1 unused in every block.
void ClearListOne(H264DEC_CONTEXT* ctx, H264DEC_MOTION_CACHE* cache)
{
    if (ctx->numLists < 2) {
        int8_t* ref = cache->RefOrigin(1);
#pragma GCC unroll 4
        for (int y = 0; y < 4; ++y)
            std::memset(ref + H264CacheIndex(0, y), 0xFF, 4);
    }
}

struct Part {
    int x, y, w, h;
};

template <int Shape>
int32_t MotionPartitions(H264DEC_CONTEXT* ctx, H264DEC_MOTION_CACHE* cache, uint32_t type, uint32_t mbAvail, int)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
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
                r = ReadRefIdx(bs, ctx->numRefIdxActive[l]);
                if (r < 0)
                    return -1;
            }
            Fill(cache->RefOrigin(l), nullptr, g.x, g.y, g.w, g.h, r, 0, 0);
        }
    for (int l = 0; l < lists; ++l)
        for (int p = 0; p < kParts; ++p) {
            const Part g = part(p);
            int mvx = 0, mvy = 0;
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
                AddMvd(bs, pred, &mvx, &mvy);
            }
            Fill(nullptr, cache->MvOrigin(l), g.x, g.y, g.w, g.h, 0, mvx, mvy);
        }
    ClearListOne(ctx, cache);
    return int32_t(type);
}

// Sub-partitions of a quarter by sub-shape, in 4x4 units from its corner.
const Part kSubParts[4][4] = {
    {{0, 0, 2, 2}},
    {{0, 0, 2, 1}, {0, 1, 2, 1}},
    {{0, 0, 1, 2}, {1, 0, 1, 2}},
    {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}},
};
const int kSubCount[4] = {1, 2, 2, 4};

int32_t Motion8x8(H264DEC_CONTEXT* ctx, H264DEC_MOTION_CACHE* cache, uint32_t type, uint32_t mbAvail, int colAddr)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    const int lists = ctx->numLists;
    const bool bSlice = lists == 2;
    uint32_t sub[4];
    for (uint32_t& s : sub) {
        s = H264DEC_SubMbTypeWord(H264DEC_ReadUe(bs), bSlice);
        if (s == 0xFFFFFFFFu)
            return -1;
    }
    bool split = false;
    // Direct quarters first: the other quarters predict from them.
    for (int q = 0; q < 4; ++q)
        if (sub[q] & kH264SubDirect)
            split |= H264DEC_DirectQuarter(ctx, cache->RefOrigin(0), cache->MvOrigin(0), colAddr, mbAvail, q) != 0;
    for (int l = 0; l < lists; ++l)
        for (int q = 0; q < 4; ++q) {
            if (sub[q] & kH264SubDirect)
                continue;
            int r = -1;
            if (sub[q] & (l ? kH264SubL1 : kH264SubL0)) {
                r = (type & kH264MbRef0) ? 0 : ReadRefIdx(bs, ctx->numRefIdxActive[l]);
                if (r < 0)
                    return -1;
            }
            Fill(cache->RefOrigin(l), nullptr, 2 * (q & 1), 2 * (q >> 1), 2, 2, r, 0, 0);
        }
    for (int l = 0; l < lists; ++l)
        for (int q = 0; q < 4; ++q) {
            if (sub[q] & kH264SubDirect)
                continue;
            const int qx = 2 * (q & 1), qy = 2 * (q >> 1);
            if (!(sub[q] & (l ? kH264SubL1 : kH264SubL0))) {
                Fill(nullptr, cache->MvOrigin(l), qx, qy, 2, 2, 0, 0, 0);
                continue;
            }
            const int shape = int(sub[q] & kH264SubShapeMask);
            for (int i = 0; i < kSubCount[shape]; ++i) {
                const Part g = kSubParts[shape][i];
                const int x = qx + g.x, y = qy + g.y, at = H264CacheIndex(x, y);
                int16_t pred[2];
                H264_SLOT(PredictMotionVector)(cache->RefOrigin(l) + at, cache->MvOrigin(l) + 2 * at, pred,
                                  H264DEC_BlockAvailability(mbAvail, x, y, g.w), g.w);
                int mvx, mvy;
                AddMvd(bs, pred, &mvx, &mvy);
                Fill(nullptr, cache->MvOrigin(l), x, y, g.w, g.h, 0, mvx, mvy);
            }
        }
    // Without 8x8 inference a direct quarter counts as split as well: its
    // macroblock then carries no transform_size_8x8_flag.
    const bool inference = ctx->curSps && ctx->curSps->direct_8x8_inference_flag;
    for (uint32_t s : sub)
        if (s & kH264SubDirect ? !inference : (s & kH264SubShapeMask) != 0)
            split = true;
    ClearListOne(ctx, cache);
    return int32_t(split ? (type & ~kH264MbShapeMask) | 4 : type);
}

}  // namespace

const H264MotionCavlcFn kH264MotionCavlc[4] = {&MotionPartitions<0>, &MotionPartitions<1>, &MotionPartitions<2>,
                                               &Motion8x8};

void H264DEC_PSkipMotion(H264DEC_CONTEXT* ctx, H264DEC_MOTION_CACHE* cache, uint32_t mbAvail, uint8_t* mbInfo)
{
    H264DEC_PSkipMv(cache->RefOrigin(0), cache->MvOrigin(0), mbAvail);
    ClearListOne(ctx, cache);
    H264DEC_MotionTail(cache, mbInfo);
}

int32_t H264DEC_MotionInfo(H264DEC_CONTEXT* ctx, H264DEC_MOTION_CACHE* cache, uint32_t typeWord, uint32_t mbAvail,
                           int colAddr, uint8_t* mbInfo)
{
    int32_t type;
    if (typeWord & kH264MbSkip) {
        H264DEC_PSkipMotion(ctx, cache, mbAvail, mbInfo);
        return int32_t(typeWord);
    } else if (typeWord & kH264MbDirect) {
        const int s = H264DEC_DirectMacroblock(ctx, cache->RefOrigin(0), cache->MvOrigin(0), colAddr, mbAvail);
        type = int32_t(uint32_t(s) | kH264MbDirect);
    } else {
        type = kH264MotionCavlc[typeWord & 3](ctx, cache, typeWord, mbAvail, colAddr);
        if (type < 0)
            return -1;
    }
    H264DEC_MotionTail(cache, mbInfo);
    return type;
}
