// Plain forms of the deblocking edge kernels (clauses 8.7.2.3 and 8.7.2.4).
#include "h264/H264Deblock.h"

#include <cstdlib>

namespace {

inline int Clip3(int lo, int hi, int v) { return v < lo ? lo : v > hi ? hi : v; }
inline uint8_t Clip1(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// One luma line across the edge; step is the distance between samples
// across the edge (1 for vertical edges, the pitch for horizontal ones).
inline void LumaLineStrong(uint8_t* q, int step, int alpha, int beta)
{
    const int p0 = q[-step], p1 = q[-2 * step], p2 = q[-3 * step], p3 = q[-4 * step];
    const int q0 = q[0], q1 = q[step], q2 = q[2 * step], q3 = q[3 * step];
    const int d = std::abs(p0 - q0);
    if (d >= alpha || std::abs(p1 - p0) >= beta || std::abs(q1 - q0) >= beta)
        return;
    const bool strong = d < ((alpha >> 2) + 2);
    if (strong && std::abs(p2 - p0) < beta) {
        q[-step] = uint8_t((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
        q[-2 * step] = uint8_t((p2 + p1 + p0 + q0 + 2) >> 2);
        q[-3 * step] = uint8_t((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
    } else {
        q[-step] = uint8_t((2 * p1 + p0 + q1 + 2) >> 2);
    }
    if (strong && std::abs(q2 - q0) < beta) {
        q[0] = uint8_t((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
        q[step] = uint8_t((p0 + q0 + q1 + q2 + 2) >> 2);
        q[2 * step] = uint8_t((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
    } else {
        q[0] = uint8_t((2 * q1 + q0 + p1 + 2) >> 2);
    }
}

inline void LumaLineNormal(uint8_t* q, int step, int alpha, int beta, int tc0)
{
    const int p0 = q[-step], p1 = q[-2 * step], p2 = q[-3 * step];
    const int q0 = q[0], q1 = q[step], q2 = q[2 * step];
    if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta || std::abs(q1 - q0) >= beta)
        return;
    const bool ap = std::abs(p2 - p0) < beta;
    const bool aq = std::abs(q2 - q0) < beta;
    const int tc = tc0 + (ap ? 1 : 0) + (aq ? 1 : 0);
    const int delta = Clip3(-tc, tc, (((q0 - p0) * 4) + (p1 - q1) + 4) >> 3);
    q[-step] = Clip1(p0 + delta);
    q[0] = Clip1(q0 - delta);
    if (ap)
        q[-2 * step] = uint8_t(p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - (p1 << 1)) >> 1));
    if (aq)
        q[step] = uint8_t(q1 + Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - (q1 << 1)) >> 1));
}

inline void ChromaLineStrong(uint8_t* q, int step, int alpha, int beta)
{
    const int p0 = q[-step], p1 = q[-2 * step];
    const int q0 = q[0], q1 = q[step];
    if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta || std::abs(q1 - q0) >= beta)
        return;
    q[-step] = uint8_t((2 * p1 + p0 + q1 + 2) >> 2);
    q[0] = uint8_t((2 * q1 + q0 + p1 + 2) >> 2);
}

inline void ChromaLineNormal(uint8_t* q, int step, int alpha, int beta, int tc0)
{
    const int p0 = q[-step], p1 = q[-2 * step];
    const int q0 = q[0], q1 = q[step];
    if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta || std::abs(q1 - q0) >= beta)
        return;
    const int tc = tc0 + 1;
    const int delta = Clip3(-tc, tc, (((q0 - p0) * 4) + (p1 - q1) + 4) >> 3);
    q[-step] = Clip1(p0 + delta);
    q[0] = Clip1(q0 - delta);
}

// 16 luma lines; line advances along the edge, step across it.
void LumaEdge(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0, int line, int step)
{
    for (int i = 0; i < 16; ++i) {
        const int s = bS[i >> 2];
        if (s == 0)
            continue;
        if (s >= 4)
            LumaLineStrong(q0 + i * line, step, alpha, beta);
        else
            LumaLineNormal(q0 + i * line, step, alpha, beta, tc0[s]);
    }
}

// 8 Cb/Cr pairs along the edge: bytes 2k (Cb) and 2k + 1 (Cr) of a
// horizontal edge, rows k of a vertical one.
void ChromaEdge(uint8_t* q0, const uint8_t* bS, const int* alpha, const int* beta, const uint8_t* const* tc0,
                int line, int component, int step)
{
    for (int k = 0; k < 8; ++k) {
        const int s = bS[k >> 1];
        if (s == 0)
            continue;
        for (int c = 0; c < 2; ++c) {
            uint8_t* q = q0 + k * line + c * component;
            if (s >= 4)
                ChromaLineStrong(q, step, alpha[c], beta[c]);
            else
                ChromaLineNormal(q, step, alpha[c], beta[c], tc0[c][s]);
        }
    }
}

constexpr uint8_t kStrong[4] = {4, 4, 4, 4};

}  // namespace

void H264DEC_FilterLumaStrong(uint8_t* q0, int alpha, int beta, int horizontal, int pitch)
{
    if (horizontal)
        LumaEdge(q0, kStrong, alpha, beta, nullptr, 1, pitch);
    else
        LumaEdge(q0, kStrong, alpha, beta, nullptr, pitch, 1);
}

void H264DEC_FilterLumaVertical(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0, int pitch)
{
    LumaEdge(q0, bS, alpha, beta, tc0, pitch, 1);
}

void H264DEC_FilterLumaHorizontal(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                                  int pitch)
{
    LumaEdge(q0, bS, alpha, beta, tc0, 1, pitch);
}

void H264DEC_FilterChromaStrongVertical(uint8_t* q0, int alphaCb, int betaCb, int alphaCr, int betaCr, int pitch)
{
    const int alpha[2] = {alphaCb, alphaCr}, beta[2] = {betaCb, betaCr};
    const uint8_t* tc0[2] = {nullptr, nullptr};
    ChromaEdge(q0, kStrong, alpha, beta, tc0, pitch, 1, 2);
}

void H264DEC_FilterChromaStrongHorizontal(uint8_t* q0, int alphaCb, int betaCb, int alphaCr, int betaCr, int pitch)
{
    const int alpha[2] = {alphaCb, alphaCr}, beta[2] = {betaCb, betaCr};
    const uint8_t* tc0[2] = {nullptr, nullptr};
    ChromaEdge(q0, kStrong, alpha, beta, tc0, 2, 1, pitch);
}

void H264DEC_FilterChromaVertical(uint8_t* q0, const uint8_t* bS, int alphaCb, int betaCb, const uint8_t* tc0Cb,
                                  int alphaCr, int betaCr, const uint8_t* tc0Cr, int pitch)
{
    const int alpha[2] = {alphaCb, alphaCr}, beta[2] = {betaCb, betaCr};
    const uint8_t* tc0[2] = {tc0Cb, tc0Cr};
    ChromaEdge(q0, bS, alpha, beta, tc0, pitch, 1, 2);
}

void H264DEC_FilterChromaHorizontal(uint8_t* q0, const uint8_t* bS, int alphaCb, int betaCb, const uint8_t* tc0Cb,
                                    int alphaCr, int betaCr, const uint8_t* tc0Cr, int pitch)
{
    const int alpha[2] = {alphaCb, alphaCr}, beta[2] = {betaCb, betaCr};
    const uint8_t* tc0[2] = {tc0Cb, tc0Cr};
    ChromaEdge(q0, bS, alpha, beta, tc0, 2, 1, pitch);
}
