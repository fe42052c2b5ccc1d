// Per-macroblock deblocking: thresholds and the order of the edges.
#include "h264/H264DecContext.h"
#include "h264/H264Deblock.h"
#include "h264/H264Tables.h"

namespace {

constexpr uint32_t kAllFour = 0x04040404u;

inline int Clip3(int lo, int hi, int v) { return v < lo ? lo : v > hi ? hi : v; }

inline int ChromaQp(int qp, int offset) { return kH264ChromaQp[Clip3(0, 51, qp + offset)]; }

}  // namespace

void H264DEC_FilterMacroblockEdges(uint8_t* luma, uint8_t* chroma, const uint32_t* strengths, int pitch,
                                   const H264DEC_EDGE_THRESHOLDS& t, const H264DEC_EDGE_KERNELS& kernels)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(strengths);
    // Edge class of luma edge e: 0 (left) or 1 (top) for the macroblock
    // edge, 2 for the inner ones.
    for (int dir = 0; dir < 2; ++dir) {
        for (int e = 0; e < 4; ++e) {
            const uint32_t w = strengths[4 * dir + e];
            if (!w)
                continue;
            const int k = 3 * (e == 0 ? dir : 2);
            uint8_t* q0 = dir ? luma + 4 * e * pitch : luma + 4 * e;
            const uint8_t* bS = bytes + 4 * (4 * dir + e);
            const bool anyStrong = ((w | (w >> 1)) & kAllFour) != 0;  // some segment at 4 or more
            if (e == 0 && w == kAllFour)
                kernels.lumaStrong(q0, t.alpha[k], t.beta[k], dir, pitch);
            else
                (dir ? (anyStrong ? H264DEC_FilterLumaHorizontal : kernels.lumaHorizontal)
                     : (anyStrong ? H264DEC_FilterLumaVertical : kernels.lumaVertical))(q0, bS, t.alpha[k], t.beta[k],
                                                                                        t.tc0[k], pitch);
        }
    }
    for (int dir = 0; dir < 2; ++dir) {
        for (int e = 0; e < 4; e += 2) {
            const uint32_t w = strengths[4 * dir + e];
            if (!w)
                continue;
            const int k = 3 * (e == 0 ? dir : 2);
            const uint8_t* bS = bytes + 4 * (4 * dir + e);
            if (dir == 0) {
                uint8_t* q0 = chroma + 4 * e;  // 4 samples (8 bytes) per two luma edges
                if (e == 0 && w == kAllFour)
                    kernels.chromaStrongVertical(q0, t.alpha[k + 1], t.beta[k + 1], t.alpha[k + 2], t.beta[k + 2],
                                                 pitch);
                else
                    ((w & kAllFour) ? H264DEC_FilterChromaVertical : kernels.chromaVertical)(
                        q0, bS, t.alpha[k + 1], t.beta[k + 1], t.tc0[k + 1], t.alpha[k + 2], t.beta[k + 2],
                        t.tc0[k + 2], pitch);
            } else {
                uint8_t* q0 = chroma + 2 * e * pitch;
                if (e == 0 && w == kAllFour)
                    kernels.chromaStrongHorizontal(q0, t.alpha[k + 1], t.beta[k + 1], t.alpha[k + 2],
                                                   t.beta[k + 2], pitch);
                else
                    ((w & kAllFour) ? H264DEC_FilterChromaHorizontal : kernels.chromaHorizontal)(
                        q0, bS, t.alpha[k + 1], t.beta[k + 1], t.tc0[k + 1], t.alpha[k + 2], t.beta[k + 2],
                        t.tc0[k + 2], pitch);
            }
        }
    }
}

namespace {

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

void H264DEC_DeblockMacroblock_C(H264DEC_CONTEXT* ctx, uint8_t* luma, uint8_t* chroma, const uint32_t* strengths)
{
    static const H264DEC_EDGE_KERNELS kPlain = {
        H264DEC_FilterLumaVertical,   H264DEC_FilterLumaHorizontal,       H264DEC_FilterChromaHorizontal,
        H264DEC_FilterLumaStrong,     H264DEC_FilterChromaVertical,       H264DEC_FilterChromaStrongVertical,
        H264DEC_FilterChromaStrongHorizontal};
    H264DEC_EDGE_THRESHOLDS t;
    if (!H264DEC_MacroblockThresholds(ctx, strengths, &t))
        return;
    H264DEC_FilterMacroblockEdges(luma, chroma, strengths, ctx->curStride, t, kPlain);
}
