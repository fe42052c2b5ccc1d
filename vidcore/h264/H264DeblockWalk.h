// The edge walk of one macroblock, shared by the DeblockMacroblock forms:
// luma and chroma edges in the standard's order, each edge with nothing to
// filter skipped. K names the form's kernels as static members (the same
// signatures as the plain kernels), so every call is direct.
#pragma once
#include <cstdint>

#include "h264/H264Deblock.h"

template <class K>
inline void H264DEC_WalkMacroblockEdges(uint8_t* luma, uint8_t* chroma, const uint32_t* strengths, int pitch,
                                        const H264DEC_EDGE_THRESHOLDS& t)
{
    constexpr uint32_t kAllFour = 0x04040404u;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(strengths);
    // Bit 4 * dir + e: that edge has a segment to filter. The edges are
    // visited in order by their bits, one test per edge filtered instead of
    // one per edge. Edge class of luma edge e: 0 (left) or 1 (top) for the
    // macroblock edge, 2 for the inner ones. Edges that mix strength 4 with
    // lower ones take the plain kernels.
    unsigned live = 0;
    for (int i = 0; i < 8; ++i)
        live |= unsigned(strengths[i] != 0) << i;
    for (unsigned m = live; m; m &= m - 1) {
        const int i = __builtin_ctz(m);
        const int dir = i >> 2, e = i & 3;
        const uint32_t w = strengths[i];
        const int k = 3 * (e == 0 ? dir : 2);
        const uint8_t* bS = bytes + 4 * i;
        const bool anyStrong = ((w | (w >> 1)) & kAllFour) != 0;  // some segment at 4 or more
        if (dir == 0) {
            uint8_t* q0 = luma + 4 * e;
            if (e == 0 && w == kAllFour)
                K::LumaStrong(q0, t.alpha[k], t.beta[k], 0, pitch);
            else if (anyStrong)
                H264DEC_FilterLumaVertical(q0, bS, t.alpha[k], t.beta[k], t.tc0[k], pitch);
            else
                K::LumaVertical(q0, bS, t.alpha[k], t.beta[k], t.tc0[k], pitch);
        } else {
            uint8_t* q0 = luma + 4 * e * pitch;
            if (e == 0 && w == kAllFour)
                K::LumaStrong(q0, t.alpha[k], t.beta[k], 1, pitch);
            else if (anyStrong)
                H264DEC_FilterLumaHorizontal(q0, bS, t.alpha[k], t.beta[k], t.tc0[k], pitch);
            else
                K::LumaHorizontal(q0, bS, t.alpha[k], t.beta[k], t.tc0[k], pitch);
        }
    }
    // Chroma edges at luma edges 0 and 2 of each direction.
    for (unsigned m = live & 0x55u; m; m &= m - 1) {
        const int i = __builtin_ctz(m);
        const int dir = i >> 2, e = i & 3;
        const uint32_t w = strengths[i];
        const int k = 3 * (e == 0 ? dir : 2);
        const uint8_t* bS = bytes + 4 * i;
        if (dir == 0) {
            uint8_t* q0 = chroma + 4 * e;  // 4 samples (8 bytes) per two luma edges
            if (e == 0 && w == kAllFour)
                K::ChromaStrongVertical(q0, t.alpha[k + 1], t.beta[k + 1], t.alpha[k + 2], t.beta[k + 2], pitch);
            else if (w & kAllFour)
                H264DEC_FilterChromaVertical(q0, bS, t.alpha[k + 1], t.beta[k + 1], t.tc0[k + 1], t.alpha[k + 2],
                                             t.beta[k + 2], t.tc0[k + 2], pitch);
            else
                K::ChromaVertical(q0, bS, t.alpha[k + 1], t.beta[k + 1], t.tc0[k + 1], t.alpha[k + 2],
                                  t.beta[k + 2], t.tc0[k + 2], pitch);
        } else {
            uint8_t* q0 = chroma + 2 * e * pitch;
            if (e == 0 && w == kAllFour)
                K::ChromaStrongHorizontal(q0, t.alpha[k + 1], t.beta[k + 1], t.alpha[k + 2], t.beta[k + 2],
                                          pitch);
            else if (w & kAllFour)
                H264DEC_FilterChromaHorizontal(q0, bS, t.alpha[k + 1], t.beta[k + 1], t.tc0[k + 1],
                                               t.alpha[k + 2], t.beta[k + 2], t.tc0[k + 2], pitch);
            else
                K::ChromaHorizontal(q0, bS, t.alpha[k + 1], t.beta[k + 1], t.tc0[k + 1], t.alpha[k + 2],
                                    t.beta[k + 2], t.tc0[k + 2], pitch);
        }
    }
}
