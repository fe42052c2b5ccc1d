/*
 * Runs the H.264 loop filter over one macroblock's luma and both chroma blocks. Eight strength
 * words steer it: words 0 to 3 for the vertical edges, 4 to 7 for the horizontal ones, with one
 * byte per edge segment. Each word selects no filter, the normal filter or the strong one.
 * Horizontal edges read samples the vertical pass has already changed, so the order of the two
 * passes affects the result. Both entry points share this path and differ only in the normal luma
 * filter they pass in.
 */
#include <cstring>

#include "orv264/dsp/OrvDeblockFilter.h"
#include "orv264/dsp/OrvDspForms.h"

namespace {

inline const uint8_t* Bytes(const uint32_t* words, int w) { return reinterpret_cast<const uint8_t*>(words + w); }

// All four segments must have strength 4; a mixed word goes to the normal filter.
inline bool Strong(const uint32_t* words, int w)
{
    const uint8_t* b = Bytes(words, w);
    return b[0] == 4 && b[1] == 4 && b[2] == 4 && b[3] == 4;
}

// Edges of one direction: word base + 0 is the macroblock edge, the others
// inner edges 4 samples apart. `across` crosses the edge, `along` follows it.
using LumaNormalFn = void (*)(uint8_t*, int, int, const uint8_t*, int, int, const uint8_t*);

void LumaEdges(uint8_t* luma, const uint32_t* bs, int base, int across, int along, int alpha, int beta,
               const uint8_t* tc0, LumaNormalFn normal)
{
    for (int e = 0; e < 4; ++e) {
        // A zero word means all four segments are off, so the edge is skipped whole.
        if (!bs[base + e])
            continue;
        uint8_t* q0 = luma + 4 * e * across;
        // Only the macroblock edge can be strong; inner edges use the normal filter whatever their
        // bytes say.
        if (e == 0 && Strong(bs, base))
            OrvDeblock_LumaStrong(q0, across, along, alpha, beta);
        else
            normal(q0, across, along, Bytes(bs, base + e), alpha, beta, tc0);
    }
}

void ChromaEdges(uint8_t* c, const uint32_t* bs, int base, int across, int along, int alpha, int beta,
                 const uint8_t* tc0)
{
    if (bs[base]) {
        if (Strong(bs, base))
            OrvDeblock_ChromaStrong(c, across, along, alpha, beta);
        else
            OrvDeblock_ChromaNormal(c, across, along, Bytes(bs, base), alpha, beta, tc0);
    }
    // Chroma has half the luma resolution, so its inner edge at sample 4 matches the luma edge at
    // sample 8, which is word base + 2. Words base + 1 and base + 3 have no chroma edge.
    if (bs[base + 2])
        OrvDeblock_ChromaNormal(c + 4 * across, across, along, Bytes(bs, base + 2), alpha, beta, tc0);
}

void Deblock(uint8_t* luma, uint8_t* const* chroma, const uint32_t* strengths, int32_t lumaPitch, int32_t lumaAlpha,
             int32_t lumaBeta, const uint8_t* lumaTc0, int32_t chromaAlpha, int32_t chromaBeta,
             const uint8_t* chromaTc0, LumaNormalFn normal)
{
    LumaEdges(luma, strengths, 0, 1, lumaPitch, lumaAlpha, lumaBeta, lumaTc0, normal);
    LumaEdges(luma, strengths, 4, lumaPitch, 1, lumaAlpha, lumaBeta, lumaTc0, normal);
    const int cp = lumaPitch >> 1;
    for (int k = 0; k < 2; ++k) {
        ChromaEdges(chroma[k], strengths, 0, 1, cp, chromaAlpha, chromaBeta, chromaTc0);
        ChromaEdges(chroma[k], strengths, 4, cp, 1, chromaAlpha, chromaBeta, chromaTc0);
    }
}

}  // namespace

void OrvDsp_Deblock_C(uint8_t* luma, uint8_t* const* chroma, const uint32_t* strengths, int32_t lumaPitch,
                      int32_t lumaAlpha, int32_t lumaBeta, const uint8_t* lumaTc0, int32_t chromaAlpha,
                      int32_t chromaBeta, const uint8_t* chromaTc0)
{
    Deblock(luma, chroma, strengths, lumaPitch, lumaAlpha, lumaBeta, lumaTc0, chromaAlpha, chromaBeta, chromaTc0,
            &OrvDeblock_LumaNormal);
}

// Vector normal luma filters; the strong and chroma filters are the plain ones.
void OrvDsp_Deblock_SSE2(uint8_t* luma, uint8_t* const* chroma, const uint32_t* strengths, int32_t lumaPitch,
                         int32_t lumaAlpha, int32_t lumaBeta, const uint8_t* lumaTc0, int32_t chromaAlpha,
                         int32_t chromaBeta, const uint8_t* chromaTc0)
{
    Deblock(luma, chroma, strengths, lumaPitch, lumaAlpha, lumaBeta, lumaTc0, chromaAlpha, chromaBeta, chromaTc0,
            &OrvDeblock_LumaNormalSse2);
}
