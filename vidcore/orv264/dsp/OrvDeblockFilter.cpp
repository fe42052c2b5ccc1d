/*
 * Smooths the samples on both sides of a block edge, one line at a time, where the steps in and
 * around the edge are below alpha and beta. The normal filters share NormalEdge, which turns each
 * segment's strength into a tc0 limit and gives passing lines to NormalLine, whose Kind settles at
 * compile time which samples change and how. The strong filters loop over the lines themselves
 * with fixed weights; the whole-picture one falls back to NormalLine where its extra test fails.
 */
#include "orv264/dsp/OrvDeblockFilter.h"

#include <cstdlib>

namespace {

inline int Clip1(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
inline int Clip3(int lo, int hi, int v) { return v < lo ? lo : v > hi ? hi : v; }

// Samples of one line across the edge: p[i] before it, q[i] after it.
struct Line {
    uint8_t* q0;
    int across;
    // The edge lies between p(0) and q(0): with across = 1, p(0) is q0[-1] and q(0) is q0[0].
    int p(int i) const { return q0[-(i + 1) * across]; }
    int q(int i) const { return q0[i * across]; }
    void setP(int i, int v) const { q0[-(i + 1) * across] = uint8_t(v); }
    void setQ(int i, int v) const { q0[i * across] = uint8_t(v); }
    // The comparisons are strict, so an alpha or beta of 0 switches the line off.
    bool Passes(int alpha, int beta) const
    {
        return std::abs(p(0) - q(0)) < alpha && std::abs(p(1) - p(0)) < beta && std::abs(q(1) - q(0)) < beta;
    }
};

inline int Delta(int p0, int q0, int p1, int q1, int tc)
{
    // p0 moves by this amount and q0 by its negative, so they close in on each other. With p0 =
    // 60, q0 = 70, p1 = 58, q1 = 72 the sum is 40 - 14 + 4 = 30, giving 3, which tc = 2 cuts to 2.
    return Clip3(-tc, tc, (4 * (q0 - p0) + (p1 - q1) + 4) >> 3);
}

enum class Kind { LumaH264, ChromaH264, LumaPicture, ChromaPicture };

// The normal filter of one line with tc0.
template <Kind K>
void NormalLine(const Line& l, int beta, int tc0)
{
    const int p0 = l.p(0), p1 = l.p(1), q0 = l.q(0), q1 = l.q(1);
    // H.264 chroma changes only p0 and q0, and returns before p2 and q2 are read.
    if (K == Kind::ChromaH264) {
        const int d = Delta(p0, q0, p1, q1, tc0 + 1);
        l.setP(0, Clip1(p0 + d));
        l.setQ(0, Clip1(q0 - d));
        return;
    }
    const int p2 = l.p(2), q2 = l.q(2);
    // Used both as flags and as numbers: each smooth side raises the limit by 1, so it runs from
    // tc0 to tc0 + 2.
    const int ap = std::abs(p2 - p0) < beta, aq = std::abs(q2 - q0) < beta;
    const int d = Delta(p0, q0, p1, q1, tc0 + ap + aq);
    const int np0 = Clip1(p0 + d), nq0 = Clip1(q0 - d);
    if (K == Kind::LumaH264) {
        const int avg = (p0 + q0 + 1) >> 1;
        // No Clip1 is needed for p1 or q1: the unclipped step would land on an average of samples,
        // and clipping it only keeps the result nearer the old value.
        if (ap)
            l.setP(1, p1 + Clip3(-tc0, tc0, (p2 + avg - 2 * p1) >> 1));
        if (aq)
            l.setQ(1, q1 + Clip3(-tc0, tc0, (q2 + avg - 2 * q1) >> 1));
    } else if (K == Kind::LumaPicture) {
        // This filter's own update: from the filtered p0' and q0'.
        if (ap)
            l.setP(1, p1 + Clip3(-tc0, tc0, (np0 + p2 - 2 * p1) >> 1));
        if (aq)
            l.setQ(1, q1 + Clip3(-tc0, tc0, (nq0 + q2 - 2 * q1) >> 1));
    }
    l.setP(0, np0);
    l.setQ(0, nq0);
}

template <Kind K>
void NormalEdge(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                int linesPerSegment)
{
    for (int s = 0; s < 4; ++s) {
        if (!bS[s])
            continue;
        // The strength itself is the index. A 4 can get here from an edge of mixed strengths,
        // which is why the row needs five entries.
        const int c = tc0[bS[s]];
        for (int n = 0; n < linesPerSegment; ++n) {
            Line l{q0 + (s * linesPerSegment + n) * along, across};
            if (l.Passes(alpha, beta))
                NormalLine<K>(l, beta, c);
        }
    }
}

}  // namespace

void OrvDeblock_LumaNormal(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta,
                           const uint8_t* tc0)
{
    NormalEdge<Kind::LumaH264>(q0, across, along, bS, alpha, beta, tc0, 4);
}

void OrvDeblock_ChromaNormal(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta,
                             const uint8_t* tc0)
{
    NormalEdge<Kind::ChromaH264>(q0, across, along, bS, alpha, beta, tc0, 2);
}

void OrvDeblock_PictureLumaNormal(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta,
                                  const uint8_t* tc0)
{
    NormalEdge<Kind::LumaPicture>(q0, across, along, bS, alpha, beta, tc0, 4);
}

void OrvDeblock_PictureChromaNormal(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta,
                                    const uint8_t* tc0)
{
    NormalEdge<Kind::ChromaPicture>(q0, across, along, bS, alpha, beta, tc0, 2);
}

void OrvDeblock_LumaStrong(uint8_t* q0, int across, int along, int alpha, int beta)
{
    for (int n = 0; n < 16; ++n) {
        Line l{q0 + n * along, across};
        if (!l.Passes(alpha, beta))
            continue;
        // All samples are read before any is written, because the q side's formulas need the
        // unfiltered p values.
        const int p0 = l.p(0), p1 = l.p(1), p2 = l.p(2), p3 = l.p(3);
        const int q0v = l.q(0), q1 = l.q(1), q2 = l.q(2), q3 = l.q(3);
        // With alpha = 40 the limit is 12, so a step of up to 11 across the edge allows the long
        // filter.
        const bool small = std::abs(p0 - q0v) < ((alpha >> 2) + 2);
        // Each side decides for itself: a smooth p side may have three samples rewritten while the
        // q side changes only q0.
        if (std::abs(p2 - p0) < beta && small) {
            l.setP(0, (p2 + 2 * p1 + 2 * p0 + 2 * q0v + q1 + 4) >> 3);
            l.setP(1, (p2 + p1 + p0 + q0v + 2) >> 2);
            l.setP(2, (2 * p3 + 3 * p2 + p1 + p0 + q0v + 4) >> 3);
        } else {
            l.setP(0, (2 * p1 + p0 + q1 + 2) >> 2);
        }
        if (std::abs(q2 - q0v) < beta && small) {
            l.setQ(0, (p1 + 2 * p0 + 2 * q0v + 2 * q1 + q2 + 4) >> 3);
            l.setQ(1, (p0 + q0v + q1 + q2 + 2) >> 2);
            l.setQ(2, (2 * q3 + 3 * q2 + q1 + q0v + p0 + 4) >> 3);
        } else {
            l.setQ(0, (2 * q1 + q0v + p1 + 2) >> 2);
        }
    }
}

void OrvDeblock_ChromaStrong(uint8_t* q0, int across, int along, int alpha, int beta)
{
    for (int n = 0; n < 8; ++n) {
        Line l{q0 + n * along, across};
        if (!l.Passes(alpha, beta))
            continue;
        const int p0 = l.p(0), p1 = l.p(1), q0v = l.q(0), q1 = l.q(1);
        l.setP(0, (2 * p1 + p0 + q1 + 2) >> 2);
        l.setQ(0, (2 * q1 + q0v + p1 + 2) >> 2);
    }
}

void OrvDeblock_PictureStrong(uint8_t* q0, int across, int along, int lines, int luma, int alpha, int beta, int t,
                              const uint8_t* tc0)
{
    // The tc0 limit for strength 4, used only by lines that fall back to the normal filter.
    const int c = tc0[4];
    for (int n = 0; n < lines; ++n) {
        Line l{q0 + n * along, across};
        if (!l.Passes(alpha, beta))
            continue;
        // Four samples on each side are read for chroma as well as luma.
        const int p0 = l.p(0), p1 = l.p(1), p2 = l.p(2), p3 = l.p(3);
        const int q0v = l.q(0), q1 = l.q(1), q2 = l.q(2), q3 = l.q(3);
        const int diff = std::abs(p0 - q0v);
        // Unlike the H.264 form, both sides must be smooth together and the step must be at least
        // 2. With t = 40 steps of 2 to 9 qualify; with t below 12 none can.
        if (std::abs(p2 - p0) < beta && std::abs(q2 - q0v) < beta && diff >= 2 && diff < (t >> 2)) {
            l.setP(0, (p2 + 2 * p1 + 2 * p0 + 2 * q0v + q1 + 4) >> 3);
            l.setQ(0, (p1 + 2 * p0 + 2 * q0v + 2 * q1 + q2 + 4) >> 3);
            l.setP(1, (p3 + 2 * p2 + 2 * p1 + 2 * p0 + q0v + 4) >> 3);
            l.setQ(1, (p0 + 2 * q0v + 2 * q1 + 2 * q2 + q3 + 4) >> 3);
            // Chroma stops at p1 and q1; only luma also rewrites the third sample on each side.
            if (luma) {
                l.setP(2, (2 * p3 + 3 * p2 + p1 + p0 + q0v + 4) >> 3);
                l.setQ(2, (2 * q3 + 3 * q2 + q1 + q0v + p0 + 4) >> 3);
            }
        } else if (luma) {
            NormalLine<Kind::LumaPicture>(l, beta, c);
        } else {
            NormalLine<Kind::ChromaPicture>(l, beta, c);
        }
    }
}
