#include "h264/H264IntraPred.h"

#include <cstring>

#include "h264/H264DecContext.h"

namespace {

enum : int { kLeft = 1, kAbove = 2, kAboveRight = 4, kAboveLeft = 8 };

inline uint8_t Clip255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Neighbour samples of an N x N luma block: t[1 + x] = p[x, -1] for
// x = -1 .. 2N - 1, l[1 + y] = p[-1, y] for y = -1 .. N - 1 (l[0] = t[0]).
template <int N>
struct Edge {
    int t[2 * N + 1];
    int l[N + 1];
    int T(int x) const { return t[1 + x]; }
    int L(int y) const { return l[1 + y]; }
};

template <int N>
void LoadEdge(Edge<N>& e, const uint8_t* left, const uint8_t* above, int avail, int leftStep, int blockRow)
{
    std::memset(&e, 0, sizeof(e));
    if (avail & kAboveLeft) {
        e.t[0] = blockRow == 0 ? above[-1] : left[-leftStep];
        e.l[0] = e.t[0];
    }
    if (avail & kAbove) {
        for (int x = 0; x < N; ++x)
            e.t[1 + x] = above[x];
        // Missing above-right samples repeat the last sample above.
        for (int x = N; x < 2 * N; ++x)
            e.t[1 + x] = (avail & kAboveRight) ? above[x] : above[N - 1];
    }
    if (avail & kLeft)
        for (int y = 0; y < N; ++y)
            e.l[1 + y] = left[y * leftStep];
}

// Reference sample filtering of the 8x8 predictors.
void Filter8x8(Edge<8>& e, int avail)
{
    Edge<8> f = e;
    const bool a = avail & kAbove, l = avail & kLeft, d = avail & kAboveLeft;
    if (a) {
        f.t[1] = d ? (e.T(-1) + 2 * e.T(0) + e.T(1) + 2) >> 2 : (3 * e.T(0) + e.T(1) + 2) >> 2;
        for (int x = 1; x < 15; ++x)
            f.t[1 + x] = (e.T(x - 1) + 2 * e.T(x) + e.T(x + 1) + 2) >> 2;
        f.t[16] = (e.T(14) + 3 * e.T(15) + 2) >> 2;
    }
    if (d) {
        int v;
        if (a && l)
            v = (e.T(0) + 2 * e.T(-1) + e.L(0) + 2) >> 2;
        else if (a)
            v = (3 * e.T(-1) + e.T(0) + 2) >> 2;
        else if (l)
            v = (3 * e.T(-1) + e.L(0) + 2) >> 2;
        else
            v = e.T(-1);
        f.t[0] = f.l[0] = v;
    }
    if (l) {
        f.l[1] = d ? (e.L(-1) + 2 * e.L(0) + e.L(1) + 2) >> 2 : (3 * e.L(0) + e.L(1) + 2) >> 2;
        for (int y = 1; y < 7; ++y)
            f.l[1 + y] = (e.L(y - 1) + 2 * e.L(y) + e.L(y + 1) + 2) >> 2;
        f.l[8] = (e.L(6) + 3 * e.L(7) + 2) >> 2;
    }
    e = f;
}

inline int F3(int a, int b, int c) { return (a + 2 * b + c + 2) >> 2; }
inline int F2(int a, int b) { return (a + b + 1) >> 1; }

// The nine directional predictors of clauses 8.3.1.2 and 8.3.2.2 for N = 4, 8.
// Mode is a constant, so the switch below folds away and each mode is its own
// loop; the DC value is computed once.
template <int N, int Mode>
void PredictMode(const Edge<N>& e, int avail, uint8_t* dst, int stride)
{
    constexpr int zMax = 2 * N - 3;
    int dc = 128;
    if (Mode == 2) {
        int sum = 0;
        const bool a = avail & kAbove, l = avail & kLeft;
        for (int k = 0; k < N; ++k)
            sum += (a ? e.T(k) : 0) + (l ? e.L(k) : 0);
        if (a && l)
            dc = (sum + N) / (2 * N);
        else if (a || l)
            dc = (sum + N / 2) / N;
    }
    for (int y = 0; y < N; ++y) {
        uint8_t* row = dst + y * stride;
        for (int x = 0; x < N; ++x) {
            int v = 0;
            switch (Mode) {
            case 0:
                v = e.T(x);
                break;
            case 1:
                v = e.L(y);
                break;
            case 2:
                v = dc;
                break;
            case 3:
                v = (x == N - 1 && y == N - 1) ? (e.T(2 * N - 2) + 3 * e.T(2 * N - 1) + 2) >> 2
                                               : F3(e.T(x + y), e.T(x + y + 1), e.T(x + y + 2));
                break;
            case 4:
                if (x > y)
                    v = F3(e.T(x - y - 2), e.T(x - y - 1), e.T(x - y));
                else if (x < y)
                    v = F3(e.L(y - x - 2), e.L(y - x - 1), e.L(y - x));
                else
                    v = F3(e.T(0), e.T(-1), e.L(0));
                break;
            case 5: {
                int z = 2 * x - y;
                if (z >= 0 && !(z & 1))
                    v = F2(e.T(x - (y >> 1) - 1), e.T(x - (y >> 1)));
                else if (z >= 0)
                    v = F3(e.T(x - (y >> 1) - 2), e.T(x - (y >> 1) - 1), e.T(x - (y >> 1)));
                else if (z == -1)
                    v = F3(e.L(0), e.L(-1), e.T(0));
                else
                    v = F3(e.L(y - 2 * x - 1), e.L(y - 2 * x - 2), e.L(y - 2 * x - 3));
                break;
            }
            case 6: {
                int z = 2 * y - x;
                if (z >= 0 && !(z & 1))
                    v = F2(e.L(y - (x >> 1) - 1), e.L(y - (x >> 1)));
                else if (z >= 0)
                    v = F3(e.L(y - (x >> 1) - 2), e.L(y - (x >> 1) - 1), e.L(y - (x >> 1)));
                else if (z == -1)
                    v = F3(e.L(0), e.L(-1), e.T(0));
                else
                    v = F3(e.T(x - 2 * y - 1), e.T(x - 2 * y - 2), e.T(x - 2 * y - 3));
                break;
            }
            case 7:
                if (!(y & 1))
                    v = F2(e.T(x + (y >> 1)), e.T(x + (y >> 1) + 1));
                else
                    v = F3(e.T(x + (y >> 1)), e.T(x + (y >> 1) + 1), e.T(x + (y >> 1) + 2));
                break;
            default: {
                int z = x + 2 * y;
                if (z < zMax && !(z & 1))
                    v = F2(e.L(y + (x >> 1)), e.L(y + (x >> 1) + 1));
                else if (z < zMax)
                    v = F3(e.L(y + (x >> 1)), e.L(y + (x >> 1) + 1), e.L(y + (x >> 1) + 2));
                else if (z == zMax)
                    v = (e.L(N - 2) + 3 * e.L(N - 1) + 2) >> 2;
                else
                    v = e.L(N - 1);
                break;
            }
            }
            row[x] = uint8_t(v);
        }
    }
}

template <int N>
void PredictNxN(int mode, const Edge<N>& e, int avail, uint8_t* dst, int stride)
{
    using Fn = void (*)(const Edge<N>&, int, uint8_t*, int);
    static constexpr Fn kModes[9] = {PredictMode<N, 0>, PredictMode<N, 1>, PredictMode<N, 2>,
                                     PredictMode<N, 3>, PredictMode<N, 4>, PredictMode<N, 5>,
                                     PredictMode<N, 6>, PredictMode<N, 7>, PredictMode<N, 8>};
    // Any other number takes the last mode's formulas, as the per-sample switch did.
    kModes[unsigned(mode) < 9 ? mode : 8](e, avail, dst, stride);
}

template <int Mode>
void Pred4x4(uint8_t* dst, const uint8_t* left, const uint8_t* above, int avail, int stride, int leftStep,
             int blockRow)
{
    H264DEC_Intra4x4(Mode, dst, left, above, avail, stride, leftStep, blockRow);
}

template <int Mode>
void Pred8x8(uint8_t* dst, const uint8_t* left, const uint8_t* above, int avail, int stride, int leftStep,
             int blockRow)
{
    H264DEC_Intra8x8(Mode, dst, left, above, avail, stride, leftStep, blockRow);
}

// 16x16 (clause 8.3.3).
void Pred16x16Dc(uint8_t* dst, const uint8_t* left, const uint8_t* above, int avail, int stride)
{
    int sum = 0, v = 128;
    const bool a = avail & kAbove, l = avail & kLeft;
    for (int k = 0; k < 16; ++k)
        sum += (a ? above[k] : 0) + (l ? left[k] : 0);
    if (a && l)
        v = (sum + 16) >> 5;
    else if (a || l)
        v = (sum + 8) >> 4;
    for (int y = 0; y < 16; ++y)
        std::memset(dst + y * stride, v, 16);
}

void Pred16x16Horizontal(uint8_t* dst, const uint8_t* left, const uint8_t*, int, int stride)
{
    for (int y = 0; y < 16; ++y)
        std::memset(dst + y * stride, left[y], 16);
}

void Pred16x16Vertical(uint8_t* dst, const uint8_t*, const uint8_t* above, int, int stride)
{
    for (int y = 0; y < 16; ++y)
        std::memcpy(dst + y * stride, above, 16);
}

void Pred16x16Plane(uint8_t* dst, const uint8_t* left, const uint8_t* above, int, int stride)
{
    // p[-1, -1] is above[-1]; p[-1, y] is left[y].
    auto T = [&](int x) { return int(above[x]); };
    auto L = [&](int y) { return y < 0 ? int(above[-1]) : int(left[y]); };
    int H = 0, V = 0;
    for (int k = 0; k < 8; ++k) {
        H += (k + 1) * (T(8 + k) - T(6 - k));
        V += (k + 1) * (L(8 + k) - L(6 - k));
    }
    int a = 16 * (L(15) + T(15));
    int b = (5 * H + 32) >> 6;
    int c = (5 * V + 32) >> 6;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            dst[y * stride + x] = Clip255((a + b * (x - 7) + c * (y - 7) + 16) >> 5);
}

// Chroma (clause 8.3.4), both components of the interleaved 8x8 pairs.
void PredChromaDc(uint8_t* dst, const uint8_t* left, const uint8_t* above, int avail, int stride)
{
    const bool a = avail & kAbove, l = avail & kLeft;
    for (int c = 0; c < 2; ++c) {
        for (int q = 0; q < 4; ++q) {
            const int xO = (q & 1) * 4, yO = (q >> 1) * 4;
            int sa = 0, sl = 0;
            for (int k = 0; k < 4; ++k) {
                sa += a ? above[2 * (xO + k) + c] : 0;
                sl += l ? left[2 * (yO + k) + c] : 0;
            }
            int v = 128;
            if ((xO == 0 && yO == 0) || (xO && yO)) {
                if (a && l)
                    v = (sa + sl + 4) >> 3;
                else if (l)
                    v = (sl + 2) >> 2;
                else if (a)
                    v = (sa + 2) >> 2;
            } else if (xO) {  // top right: above first
                if (a)
                    v = (sa + 2) >> 2;
                else if (l)
                    v = (sl + 2) >> 2;
            } else {  // bottom left: left first
                if (l)
                    v = (sl + 2) >> 2;
                else if (a)
                    v = (sa + 2) >> 2;
            }
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    dst[(yO + y) * stride + 2 * (xO + x) + c] = uint8_t(v);
        }
    }
}

void PredChromaHorizontal(uint8_t* dst, const uint8_t* left, const uint8_t*, int, int stride)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            dst[y * stride + 2 * x] = left[2 * y];
            dst[y * stride + 2 * x + 1] = left[2 * y + 1];
        }
}

void PredChromaVertical(uint8_t* dst, const uint8_t*, const uint8_t* above, int, int stride)
{
    for (int y = 0; y < 8; ++y)
        std::memcpy(dst + y * stride, above, 16);
}

void PredChromaPlane(uint8_t* dst, const uint8_t* left, const uint8_t* above, int, int stride)
{
    for (int c = 0; c < 2; ++c) {
        auto T = [&](int x) { return int(above[2 * x + c]); };
        auto L = [&](int y) { return y < 0 ? int(above[-2 + c]) : int(left[2 * y + c]); };
        int H = 0, V = 0;
        for (int k = 0; k < 4; ++k) {
            H += (k + 1) * (T(4 + k) - T(2 - k));
            V += (k + 1) * (L(4 + k) - L(2 - k));
        }
        int a = 16 * (L(7) + T(7));
        int b = (34 * H + 32) >> 6;
        int cc = (34 * V + 32) >> 6;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                dst[y * stride + 2 * x + c] = Clip255((a + b * (x - 3) + cc * (y - 3) + 16) >> 5);
    }
}

}  // namespace

void H264DEC_Intra4x4(int mode, uint8_t* dst, const uint8_t* left, const uint8_t* above, int avail, int stride,
                      int leftStep, int blockRow)
{
    Edge<4> e;
    LoadEdge(e, left, above, avail, leftStep, blockRow);
    PredictNxN(mode, e, avail, dst, stride);
}

void H264DEC_Intra8x8(int mode, uint8_t* dst, const uint8_t* left, const uint8_t* above, int avail, int stride,
                      int leftStep, int blockRow)
{
    Edge<8> e;
    LoadEdge(e, left, above, avail, leftStep, blockRow);
    Filter8x8(e, avail);
    PredictNxN(mode, e, avail, dst, stride);
}

void H264DEC_InitIntraTable(H264DEC_CONTEXT* ctx)
{
    const H264Intra4x4Fn t4[9] = {Pred4x4<0>, Pred4x4<1>, Pred4x4<2>, Pred4x4<3>, Pred4x4<4>,
                                  Pred4x4<5>, Pred4x4<6>, Pred4x4<7>, Pred4x4<8>};
    const H264Intra4x4Fn t8[9] = {Pred8x8<0>, Pred8x8<1>, Pred8x8<2>, Pred8x8<3>, Pred8x8<4>,
                                  Pred8x8<5>, Pred8x8<6>, Pred8x8<7>, Pred8x8<8>};
    for (int i = 0; i < 9; ++i) {
        ctx->intra4x4[i] = t4[i];
        ctx->intra8x8[i] = t8[i];
    }
    ctx->intra16x16[0] = Pred16x16Dc;
    ctx->intra16x16[1] = Pred16x16Horizontal;
    ctx->intra16x16[2] = Pred16x16Vertical;
    ctx->intra16x16[3] = Pred16x16Plane;
    ctx->intraChroma[0] = PredChromaDc;
    ctx->intraChroma[1] = PredChromaHorizontal;
    ctx->intraChroma[2] = PredChromaVertical;
    ctx->intraChroma[3] = PredChromaPlane;
}
