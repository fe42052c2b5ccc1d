/*
 * Runs the loop filter over a picture in place, one 16x16 macroblock at a time. For each
 * macroblock a callback fills eight strength words: words 0 to 3 belong to the vertical edges at x
 * = 0, 4, 8 and 12, words 4 to 7 to the horizontal ones. Luma goes before chroma and vertical
 * edges before horizontal. Because samples change in place, later macroblocks filter what their
 * left and upper neighbours left behind, so the raster order affects the result.
 */
#include "orv264/dsp/OrvDeblockPicture.h"

#include "orv264/dsp/OrvDeblockFilter.h"
#include "orv264/dsp/OrvDeblockTables.h"

namespace {

inline const uint8_t* Bytes(const uint32_t* words, int w) { return reinterpret_cast<const uint8_t*>(words + w); }

inline bool Strong(const uint32_t* words, int w)
{
    const uint8_t* b = Bytes(words, w);
    return b[0] == 4 && b[1] == 4 && b[2] == 4 && b[3] == 4;
}

struct Thresholds {
    int t, alpha, beta;
    const uint8_t* tc0;
};

inline Thresholds Row(int t) { return {t, ORV264_ALPHA40[t], ORV264_BETA40[t], ORV264_TC0_40[t]}; }

void LumaEdges(uint8_t* luma, const uint32_t* bs, int base, bool first, int across, int along, const Thresholds& r,
               OrvLumaNormalFn normal)
{
    for (int e = first ? 1 : 0; e < 4; ++e) {
        // A zero word means bS 0 in its four segments, so the edge is skipped whole.
        if (!bs[base + e])
            continue;
        uint8_t* q0 = luma + 4 * e * across;
        // The strong filter needs bS 4 in the whole word on the macroblock border; a mixed word
        // such as 4, 4, 3, 4 goes to the normal filter, where bS 4 picks tc0 entry 4.
        if (e == 0 && Strong(bs, base))
            OrvDeblock_PictureStrong(q0, across, along, 16, 1, r.alpha, r.beta, r.t, r.tc0);
        else
            normal(q0, across, along, Bytes(bs, base + e), r.alpha, r.beta, r.tc0);
    }
}

void ChromaEdges(uint8_t* c, const uint32_t* bs, int base, bool first, int across, int along, const Thresholds& r)
{
    if (!first && bs[base]) {
        if (Strong(bs, base))
            OrvDeblock_PictureStrong(c, across, along, 8, 0, r.alpha, r.beta, r.t, r.tc0);
        else
            OrvDeblock_PictureChromaNormal(c, across, along, Bytes(bs, base), r.alpha, r.beta, r.tc0);
    }
    // Chroma has half the luma resolution, so its inner edge at sample 4 matches luma edge 2
    // (sample 8) and takes that word; words 1 and 3 have no chroma edge.
    if (bs[base + 2])
        OrvDeblock_PictureChromaNormal(c + 4 * across, across, along, Bytes(bs, base + 2), r.alpha, r.beta, r.tc0);
}

}  // namespace

void OrvDsp_DeblockPlanes(ORV264DEC_CONTEXT* instance, const ORVDSP_PICTURE_PLANES& pl, OrvMbStrengthsFn strengths,
                          OrvLumaNormalFn normal)
{
    if (pl.height < 16 || pl.width < 16)
        return;
    // Pictures of the 52-step scale can carry QPs past the 40 rows.
    const int q = OrvDeblock_Row40(pl.qp);
    const Thresholds luma = Row(q);
    const Thresholds chroma = Row(ORV264_CHROMA_QP40[q]);
    const int pitch = pl.width, cpitch = pl.width >> 1;
    const int mbw = pl.width >> 4, mbh = pl.height >> 4;
    for (int my = 0; my < mbh; ++my) {
        for (int mx = 0; mx < mbw; ++mx) {
            alignas(16) uint32_t bs[8] = {};
            strengths(instance, mx, my, bs);
            uint8_t* y = pl.y + 16 * my * pitch + 16 * mx;
            LumaEdges(y, bs, 0, mx == 0, 1, pitch, luma, normal);
            LumaEdges(y, bs, 4, my == 0, pitch, 1, luma, normal);
            uint8_t* planes[2] = {pl.u + 8 * my * cpitch + 8 * mx, pl.v + 8 * my * cpitch + 8 * mx};
            for (uint8_t* c : planes) {
                ChromaEdges(c, bs, 0, mx == 0, 1, cpitch, chroma);
                ChromaEdges(c, bs, 4, my == 0, cpitch, 1, chroma);
            }
        }
    }
}
