// Per-macroblock deblocking: thresholds and the order of the edges.
#include "h264/H264DecContext.h"
#include "h264/H264Deblock.h"
#include "h264/H264DeblockWalk.h"
#include "h264/H264Tables.h"

namespace {

inline int Clip3(int lo, int hi, int v) { return v < lo ? lo : v > hi ? hi : v; }

inline int ChromaQp(int qp, int offset) { return kH264ChromaQp[Clip3(0, 51, qp + offset)]; }

// Bit k: edge class k (left, top, inner) has a segment to filter.
inline unsigned ClassesInUse(const uint32_t* s)
{
    return (s[0] ? 1u : 0u) | (s[4] ? 2u : 0u) | ((s[1] | s[2] | s[3] | s[5] | s[6] | s[7]) ? 4u : 0u);
}

void EdgeThresholdsOf(const H264DEC_CONTEXT* ctx, uint8_t* alpha, uint8_t* beta, const uint8_t** tc0,
                      unsigned classes);

}  // namespace

bool H264DEC_MacroblockThresholds(const H264DEC_CONTEXT* ctx, const uint32_t* strengths, H264DEC_EDGE_THRESHOLDS* t)
{
    const unsigned classes = ClassesInUse(strengths);
    if (!classes)
        return false;
    if (ctx->qpVaries) {
        EdgeThresholdsOf(ctx, t->alpha, t->beta, t->tc0, classes);
        return true;
    }
    for (int cls = 0; cls < 3; ++cls) {
        if (!(classes & (1u << cls)))
            continue;
        for (int c = 0; c < 3; ++c) {
            t->alpha[3 * cls + c] = ctx->alpha[c];
            t->beta[3 * cls + c] = ctx->beta[c];
            t->tc0[3 * cls + c] = ctx->tc0[c];
        }
    }
    return true;
}

namespace {

// alpha, beta, the tc0 row and the chroma QP by a QP plus an offset of
// -12..12, the clip to 0..51 built in: index QP + offset + 12.
struct PaddedThresholds {
    uint8_t alpha[76], beta[76], chromaQp[76];
    const uint8_t* tc0[76];
    PaddedThresholds()
    {
        for (int i = 0; i < 76; ++i) {
            const int q = Clip3(0, 51, i - 12);
            alpha[i] = kH264Alpha[q];
            beta[i] = kH264Beta[q];
            chromaQp[i] = uint8_t(kH264ChromaQp[q]);
            tc0[i] = kH264Tc0[q];
        }
    }
};
const PaddedThresholds kPadded;

inline bool OffsetInRange(int v) { return v >= -12 && v <= 12; }

// The thresholds of the classes in `classes` (bit k for class k); the
// others are left as they are.
void EdgeThresholdsOf(const H264DEC_CONTEXT* ctx, uint8_t* alpha, uint8_t* beta, const uint8_t** tc0,
                      unsigned classes)
{
    const int offsets[2] = {ctx->curPps ? ctx->curPps->chroma_qp_index_offset : 0,
                            ctx->curPps ? ctx->curPps->second_chroma_qp_index_offset : 0};
    const int qp = ctx->edgeQp[0];
    const int offA = ctx->filterOffsetA, offB = ctx->filterOffsetB;
    // Every QP here is 0..51; with the offsets in their ranges one lookup
    // stands for each clip.
    const bool padded = OffsetInRange(offA) && OffsetInRange(offB) && OffsetInRange(offsets[0]) &&
                        OffsetInRange(offsets[1]) && qp >= 0 && qp <= 51 && ctx->edgeQp[1] >= 0 &&
                        ctx->edgeQp[1] <= 51 && ctx->edgeQp[2] >= 0 && ctx->edgeQp[2] <= 51;
    const PaddedThresholds& p = kPadded;
    auto set = [&](int at, int qpav) {
        if (padded) {
            alpha[at] = p.alpha[qpav + offA + 12];
            beta[at] = p.beta[qpav + offB + 12];
            tc0[at] = p.tc0[qpav + offA + 12];
            return;
        }
        const int indexA = Clip3(0, 51, qpav + offA);
        alpha[at] = kH264Alpha[indexA];
        beta[at] = kH264Beta[Clip3(0, 51, qpav + offB)];
        tc0[at] = kH264Tc0[indexA];
    };
    auto chromaQp = [&](int q, int offset) { return padded ? int(p.chromaQp[q + offset + 12]) : ChromaQp(q, offset); };
    // Luma, Cb and Cr QP of the macroblock, worked out once for all classes.
    const int own[3] = {qp, chromaQp(qp, offsets[0]), chromaQp(qp, offsets[1])};
    // Class 2 (inner edges) is the macroblock's own QP; classes 0 and 1
    // average with the left and upper neighbour, and equal class 2 when the
    // neighbour has the same QP.
    for (int cls = 0; cls < 3; ++cls) {
        if (!(classes & (1u << cls)))
            continue;
        const int o = cls < 2 ? ctx->edgeQp[1 + cls] : qp;
        if (o == qp) {
            for (int comp = 0; comp < 3; ++comp)
                set(3 * cls + comp, own[comp]);
            continue;
        }
        set(3 * cls, (o + qp + 1) >> 1);
        set(3 * cls + 1, (chromaQp(o, offsets[0]) + own[1] + 1) >> 1);
        set(3 * cls + 2, (chromaQp(o, offsets[1]) + own[2] + 1) >> 1);
    }
}

}  // namespace

void H264DEC_EdgeThresholds(const H264DEC_CONTEXT* ctx, uint8_t* alpha, uint8_t* beta, const uint8_t** tc0)
{
    EdgeThresholdsOf(ctx, alpha, beta, tc0, 7u);
}

namespace {

// The kernels of this form for the edge walk.
struct Plain {
    static constexpr auto LumaVertical = H264DEC_FilterLumaVertical;
    static constexpr auto LumaHorizontal = H264DEC_FilterLumaHorizontal;
    static constexpr auto LumaStrong = H264DEC_FilterLumaStrong;
    static constexpr auto ChromaVertical = H264DEC_FilterChromaVertical;
    static constexpr auto ChromaHorizontal = H264DEC_FilterChromaHorizontal;
    static constexpr auto ChromaStrongVertical = H264DEC_FilterChromaStrongVertical;
    static constexpr auto ChromaStrongHorizontal = H264DEC_FilterChromaStrongHorizontal;
};

}  // namespace

void H264DEC_DeblockMacroblock_C(H264DEC_CONTEXT* ctx, uint8_t* luma, uint8_t* chroma, const uint32_t* strengths)
{
    H264DEC_EDGE_THRESHOLDS t;
    if (!H264DEC_MacroblockThresholds(ctx, strengths, &t))
        return;
    H264DEC_WalkMacroblockEdges<Plain>(luma, chroma, strengths, ctx->curStride, t);
}
