#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "h264/H264DecContext.h"
#include "h264/H264Deblock.h"
#include "h264/H264Dsp.h"
#include "h264/H264SliceHeader.h"
#include "h264/H264Tables.h"

namespace {

// ---- reference filter, written from clauses 8.7.2.3 and 8.7.2.4 ----------
// p[i], q[i] are pointers to the samples p_i and q_i of one line.
void RefFilterLine(uint8_t* const* p, uint8_t* const* q, int bS, int indexA, int indexB, bool chroma)
{
    if (bS == 0)
        return;
    const int alpha = kH264Alpha[indexA], beta = kH264Beta[indexB];
    const int p0 = *p[0], p1 = *p[1], q0 = *q[0], q1 = *q[1];
    const int p2 = chroma ? 0 : *p[2], q2 = chroma ? 0 : *q[2];
    const int p3 = chroma ? 0 : *p[3], q3 = chroma ? 0 : *q[3];
    const bool filter = bS != 0 && std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta;
    if (!filter)
        return;
    const int ap = std::abs(p2 - p0), aq = std::abs(q2 - q0);
    auto clip3 = [](int lo, int hi, int v) { return std::min(hi, std::max(lo, v)); };
    if (bS < 4) {
        const int tc0 = kH264Tc0[indexA][bS];
        const int tc = chroma ? tc0 + 1 : tc0 + (ap < beta ? 1 : 0) + (aq < beta ? 1 : 0);
        const int delta = clip3(-tc, tc, ((((q0 - p0) * 4) + (p1 - q1) + 4) >> 3));
        *p[0] = uint8_t(clip3(0, 255, p0 + delta));
        *q[0] = uint8_t(clip3(0, 255, q0 - delta));
        if (!chroma && ap < beta)
            *p[1] = uint8_t(p1 + clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - 2 * p1) >> 1));
        if (!chroma && aq < beta)
            *q[1] = uint8_t(q1 + clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - 2 * q1) >> 1));
        return;
    }
    if (!chroma && ap < beta && std::abs(p0 - q0) < ((alpha >> 2) + 2)) {
        *p[0] = uint8_t((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
        *p[1] = uint8_t((p2 + p1 + p0 + q0 + 2) >> 2);
        *p[2] = uint8_t((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
    } else {
        *p[0] = uint8_t((2 * p1 + p0 + q1 + 2) >> 2);
    }
    if (!chroma && aq < beta && std::abs(p0 - q0) < ((alpha >> 2) + 2)) {
        *q[0] = uint8_t((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
        *q[1] = uint8_t((p0 + q0 + q1 + q2 + 2) >> 2);
        *q[2] = uint8_t((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
    } else {
        *q[0] = uint8_t((2 * q1 + q0 + p1 + 2) >> 2);
    }
}

// Samples with edges worth filtering: smooth ramps, steps of every size and
// a little noise.
void FillSynthetic(std::vector<uint8_t>& buf, std::mt19937& rng)
{
    const int base = int(rng() % 256), step = int(rng() % 60) - 30, noise = int(rng() % 6) + 1;
    for (size_t i = 0; i < buf.size(); ++i) {
        int v = base + int(rng() % noise) + ((i % 7) < 3 ? step : 0);
        if (rng() % 50 == 0)
            v = int(rng() % 256);
        buf[i] = uint8_t(std::clamp(v, 0, 255));
    }
}

// The forms of a feature word for one scope (-1: the processor's).
struct ForcedForms {
    explicit ForcedForms(int flags)
    {
        H264DSP_ForceCpuFlags(flags);
        H264DSP_Init();
    }
    ~ForcedForms()
    {
        H264DSP_ForceCpuFlags(-1);
        H264DSP_Init();
    }
};

std::unique_ptr<H264DEC_CONTEXT> NewContext()
{
    auto ctx = std::make_unique<H264DEC_CONTEXT>();
    std::memset(static_cast<void*>(ctx.get()), 0, sizeof(H264DEC_CONTEXT));
    H264DSP_Init();
    return ctx;
}

}  // namespace

TEST(H264Deblock, LumaKernelsMatchTheStandardsFilter)
{
    std::mt19937 rng(3);
    const int pitch = 40;
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<uint8_t> buf(pitch * 24);
        FillSynthetic(buf, rng);
        std::vector<uint8_t> ref = buf;
        const int indexA = int(rng() % 52), indexB = int(rng() % 52);
        const int horizontal = int(rng() & 1);
        const bool strong = trial % 4 == 0;
        uint8_t bS[4];
        for (uint8_t& b : bS)
            b = strong ? 4 : uint8_t(rng() % 4);
        // q0 of the edge at row 4, column 8 of the buffer.
        const int q0 = 4 * pitch + 8;
        if (strong)
            H264DEC_FilterLumaStrong(buf.data() + q0, kH264Alpha[indexA], kH264Beta[indexB], horizontal, pitch);
        else if (horizontal)
            H264DEC_FilterLumaHorizontal(buf.data() + q0, bS, kH264Alpha[indexA], kH264Beta[indexB],
                                         kH264Tc0[indexA], pitch);
        else
            H264DEC_FilterLumaVertical(buf.data() + q0, bS, kH264Alpha[indexA], kH264Beta[indexB],
                                       kH264Tc0[indexA], pitch);
        const int along = horizontal ? 1 : pitch, across = horizontal ? pitch : 1;
        for (int line = 0; line < 16; ++line) {
            uint8_t* p[4];
            uint8_t* q[4];
            for (int i = 0; i < 4; ++i) {
                p[i] = &ref[q0 + line * along - (i + 1) * across];
                q[i] = &ref[q0 + line * along + i * across];
            }
            RefFilterLine(p, q, bS[line / 4], indexA, indexB, false);
        }
        ASSERT_EQ(buf, ref) << "trial " << trial;
    }
}

TEST(H264Deblock, ChromaKernelsMatchTheStandardsFilterOnInterleavedPlanes)
{
    std::mt19937 rng(4);
    const int pitch = 48;
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<uint8_t> buf(pitch * 16);
        FillSynthetic(buf, rng);
        std::vector<uint8_t> ref = buf;
        int iA[2], iB[2];
        for (int c = 0; c < 2; ++c) {
            iA[c] = int(rng() % 52);
            iB[c] = int(rng() % 52);
        }
        const int horizontal = int(rng() & 1);
        const bool strong = trial % 4 == 0;
        uint8_t bS[4];
        for (uint8_t& b : bS)
            b = strong ? 4 : uint8_t(rng() % 4);
        const int q0 = 4 * pitch + 16;
        uint8_t* e = buf.data() + q0;
        if (strong && horizontal)
            H264DEC_FilterChromaStrongHorizontal(e, kH264Alpha[iA[0]], kH264Beta[iB[0]], kH264Alpha[iA[1]],
                                                 kH264Beta[iB[1]], pitch);
        else if (strong)
            H264DEC_FilterChromaStrongVertical(e, kH264Alpha[iA[0]], kH264Beta[iB[0]], kH264Alpha[iA[1]],
                                               kH264Beta[iB[1]], pitch);
        else if (horizontal)
            H264DEC_FilterChromaHorizontal(e, bS, kH264Alpha[iA[0]], kH264Beta[iB[0]], kH264Tc0[iA[0]],
                                           kH264Alpha[iA[1]], kH264Beta[iB[1]], kH264Tc0[iA[1]], pitch);
        else
            H264DEC_FilterChromaVertical(e, bS, kH264Alpha[iA[0]], kH264Beta[iB[0]], kH264Tc0[iA[0]],
                                         kH264Alpha[iA[1]], kH264Beta[iB[1]], kH264Tc0[iA[1]], pitch);
        // Sample k of component c along the edge: row k (vertical edge) or
        // byte pair k (horizontal edge); across the edge one chroma sample
        // is 2 bytes (vertical) or one row (horizontal).
        const int across = horizontal ? pitch : 2;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 8; ++k) {
                const int at = q0 + (horizontal ? 2 * k : k * pitch) + c;
                uint8_t* p[4] = {&ref[at - across], &ref[at - 2 * across], nullptr, nullptr};
                uint8_t* q[4] = {&ref[at], &ref[at + across], nullptr, nullptr};
                RefFilterLine(p, q, bS[k / 2], iA[c], iB[c], true);
            }
        ASSERT_EQ(buf, ref) << "trial " << trial;
    }
}

TEST(H264Deblock, ThresholdExtremes)
{
    // QP 51 with FilterOffsetA 12 gives alpha 255; QP 0 with -12 gives 0 and
    // nothing is filtered.
    auto ctx = NewContext();
    ctx->filterOffsetA = 12;
    ctx->filterOffsetB = 12;
    ctx->edgeQp[0] = ctx->edgeQp[1] = ctx->edgeQp[2] = 51;
    uint8_t alpha[9], beta[9];
    const uint8_t* tc0[9];
    H264DEC_EdgeThresholds(ctx.get(), alpha, beta, tc0);
    EXPECT_EQ(alpha[0], 255);
    EXPECT_EQ(beta[0], 18);
    EXPECT_EQ(tc0[0][3], 25);
    ctx->filterOffsetA = ctx->filterOffsetB = -12;
    ctx->edgeQp[0] = ctx->edgeQp[1] = ctx->edgeQp[2] = 0;
    H264DEC_EdgeThresholds(ctx.get(), alpha, beta, tc0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(alpha[i], 0);

    // An I_PCM macroblock (QP 0) beside one of QP 40: the shared edge uses
    // qPav 20; chroma QPs are looked up per macroblock with the offset
    // clipped first (QP 0 with offset -12 gives QPc 0).
    H264DEC_PPS pps{};
    pps.chroma_qp_index_offset = -12;
    pps.second_chroma_qp_index_offset = 0;
    ctx->curPps = &pps;
    ctx->filterOffsetA = ctx->filterOffsetB = 0;
    ctx->edgeQp[0] = 40;
    ctx->edgeQp[1] = 0;
    ctx->edgeQp[2] = 40;
    H264DEC_EdgeThresholds(ctx.get(), alpha, beta, tc0);
    EXPECT_EQ(alpha[0], kH264Alpha[20]);
    EXPECT_EQ(alpha[1], kH264Alpha[(kH264ChromaQp[28] + 0 + 1) >> 1]);
    EXPECT_EQ(alpha[2], kH264Alpha[(kH264ChromaQp[40] + kH264ChromaQp[0] + 1) >> 1]);
    EXPECT_EQ(alpha[3], kH264Alpha[40]);
    EXPECT_EQ(alpha[6], kH264Alpha[40]);
}

namespace {

// ---- boundary strengths ---------------------------------------------------

constexpr int kRec = int(kH264MbInfoSize);

// One macroblock of a test scene, at the 4x4-block level.
struct SceneMb {
    bool intra = false;
    bool t8x8 = false;
    int shape = 0;  // partition shape of the type word
    int cbp = 0;
    int qp = 26;
    int slice = 0;
    uint8_t nz[16] = {};
    int8_t ref[2][16];
    int16_t mv[2][16][2];
    uint8_t record[kRec] = {};
};

void Put16(uint8_t* rec, int offset, int v)
{
    const uint16_t w = uint16_t(v);
    std::memcpy(rec + offset, &w, 2);
}

void BuildRecord(SceneMb& m)
{
    int type = m.intra ? 0x10 : (m.shape | 0x1000);
    if (m.t8x8)
        type |= 0x40;
    Put16(m.record, kH264MbType, type);
    m.record[kH264MbQp] = uint8_t(m.qp);
    Put16(m.record, kH264MbCbp, m.cbp);
    Put16(m.record, kH264MbSlice, m.slice);
    for (int c = 0; c < 4; ++c) {
        m.record[kH264MbRefs0 + c] = uint8_t(m.intra ? -1 : m.ref[0][12 + c]);
        m.record[kH264MbRefs1 + c] = uint8_t(m.intra ? -1 : m.ref[1][12 + c]);
        std::memcpy(m.record + kH264MbVectors0 + 4 * c, m.mv[0][12 + c], 4);
        std::memcpy(m.record + kH264MbVectors1 + 4 * c, m.mv[1][12 + c], 4);
        m.record[kH264MbBottomNz + c] = m.nz[12 + c];
    }
}

// Random motion consistent with the partition shape.
void RandomMb(SceneMb& m, std::mt19937& rng, int lists, bool fastRefs)
{
    m.intra = rng() % 5 == 0;
    m.t8x8 = rng() % 3 == 0;
    m.shape = int(rng() % 5);
    if (m.t8x8 && m.shape == 4)
        m.shape = 3;
    m.cbp = int(rng() % 48);
    m.qp = int(rng() % 52);
    std::memset(m.nz, 0, sizeof m.nz);
    for (int b = 0; b < 16; ++b) {
        const int r = b / 4, c = b % 4;
        if ((m.cbp >> ((r / 2) * 2 + c / 2)) & 1)
            m.nz[b] = uint8_t(rng() % 3 == 0 ? rng() % 4 : 0);
    }
    // Motion per partition: a representative block decides each block.
    int8_t pref[2][16];
    int16_t pmv[2][16][2];
    for (int l = 0; l < 2; ++l)
        for (int b = 0; b < 16; ++b) {
            pref[l][b] = int8_t(l >= lists ? -1 : fastRefs ? (rng() % 3 == 0 ? -1 : 0) : int(rng() % 4) - 1);
            pmv[l][b][0] = int16_t(int(rng() % 11) - 5);
            pmv[l][b][1] = int16_t(int(rng() % 11) - 5);
            // Now and then the ends of the 16-bit range, whose differences
            // leave 16 bits.
            static const int16_t kExtremes[4] = {-32768, 32767, -32767, 4};
            if (rng() % 16 == 0)
                pmv[l][b][rng() % 2] = kExtremes[rng() % 4];
        }
    for (int b = 0; b < 16; ++b) {
        if (pref[0][b] < 0 && pref[1][b] < 0)
            pref[lists > 1 ? int(rng() % 2) : 0][b] = 0;
    }
    for (int b = 0; b < 16; ++b) {
        const int r = b / 4, c = b % 4;
        int rep;
        switch (m.shape) {
        case 0:
            rep = 0;
            break;
        case 1:
            rep = (r / 2) * 8;
            break;
        case 2:
            rep = (c / 2) * 2;
            break;
        case 3:
            rep = (r / 2) * 8 + (c / 2) * 2;
            break;
        default:
            rep = b;
        }
        for (int l = 0; l < 2; ++l) {
            m.ref[l][b] = m.intra ? int8_t(-1) : pref[l][rep];
            m.mv[l][b][0] = m.intra ? int16_t(0) : pmv[l][rep][0];
            m.mv[l][b][1] = m.intra ? int16_t(0) : pmv[l][rep][1];
        }
    }
    BuildRecord(m);
}

struct Identities {
    const uint8_t* table[3][64];  // per slice number
};

// bS of one segment between block bp of macroblock P and bq of Q, as clause
// 8.7.2.1 states it (frame and field pictures, no MBAFF).
int RefStrength(const SceneMb& P, int bp, const SceneMb& Q, int bq, bool mbEdge, bool vertical, bool field,
                const Identities& ids, int lists)
{
    if (P.intra || Q.intra) {
        if (mbEdge && (vertical || !field))
            return 4;
        return 3;
    }
    auto coded = [](const SceneMb& m, int b) {
        if (m.t8x8)
            return ((m.cbp >> (((b / 4) / 2) * 2 + (b % 4) / 2)) & 1) != 0;
        return m.nz[b] != 0;
    };
    if (coded(P, bp) || coded(Q, bq))
        return 2;
    const uint8_t* pp[2];
    const uint8_t* qq[2];
    for (int l = 0; l < 2; ++l) {
        pp[l] = l < lists && P.ref[l][bp] >= 0 ? ids.table[P.slice][32 * l + P.ref[l][bp]] : nullptr;
        qq[l] = l < lists && Q.ref[l][bq] >= 0 ? ids.table[Q.slice][32 * l + Q.ref[l][bq]] : nullptr;
    }
    const int np = (pp[0] != nullptr) + (pp[1] != nullptr), nq = (qq[0] != nullptr) + (qq[1] != nullptr);
    if (np != nq)
        return 1;
    // Same set of pictures?
    std::vector<const uint8_t*> sp, sq;
    for (int l = 0; l < 2; ++l) {
        if (pp[l])
            sp.push_back(pp[l]);
        if (qq[l])
            sq.push_back(qq[l]);
    }
    std::sort(sp.begin(), sp.end());
    std::sort(sq.begin(), sq.end());
    if (sp != sq)
        return 1;
    const int limY = field ? 2 : 4;
    auto differs = [&](int lp, int lq) {
        return std::abs(P.mv[lp][bp][0] - Q.mv[lq][bq][0]) >= 4 || std::abs(P.mv[lp][bp][1] - Q.mv[lq][bq][1]) >= limY;
    };
    if (np == 1) {
        const int lp = pp[0] ? 0 : 1, lq = qq[0] ? 0 : 1;
        return differs(lp, lq) ? 1 : 0;
    }
    if (pp[0] != pp[1]) {
        if (pp[0] == qq[0])
            return (differs(0, 0) || differs(1, 1)) ? 1 : 0;
        return (differs(0, 1) || differs(1, 0)) ? 1 : 0;
    }
    return ((differs(0, 0) || differs(1, 1)) && (differs(0, 1) || differs(1, 0))) ? 1 : 0;
}

// Runs the strength routines for the left neighbour (so its right column is
// kept, as in decoding order) and then for the current macroblock.
void ComputeStrengths(H264DEC_CONTEXT* ctx, SceneMb& left, SceneMb& upper, SceneMb& cur, int lists,
                      uint32_t* out)
{
    auto sources = [](SceneMb& m, const uint8_t* l, const uint8_t* u, std::vector<int8_t>& ref,
                      std::vector<int16_t>& mv, std::vector<uint8_t>& nz) {
        // Caches with rows of 8 and a neighbour column/row in front.
        ref.assign(9 + 80, -1);
        mv.assign(2 * (9 + 80), 0);
        nz.assign(9 + 40, 0);
        for (int b = 0; b < 16; ++b) {
            const int i = 9 + 8 * (b / 4) + b % 4;
            for (int lst = 0; lst < 2; ++lst) {
                ref[i + 40 * lst] = m.ref[lst][b];
                mv[2 * (i + 40 * lst)] = m.mv[lst][b][0];
                mv[2 * (i + 40 * lst) + 1] = m.mv[lst][b][1];
            }
            nz[i] = m.nz[b];
        }
        return H264DEC_STRENGTH_SOURCES{m.record, l, u, ref.data() + 9, mv.data() + 18, nz.data() + 9};
    };
    std::vector<int8_t> r;
    std::vector<int16_t> v;
    std::vector<uint8_t> n;
    uint32_t scratch[8] = {};
    ctx->sliceCounter = left.slice;
    ctx->numLists = uint8_t(lists);
    H264DEC_STRENGTH_SOURCES s = sources(left, nullptr, nullptr, r, v, n);
    if (left.intra)
        H264DEC_IntraStrengths(ctx, &s, scratch, 0, 1);
    else
        H264DEC_InterStrengths(ctx, &s, scratch, 0, 1);
    ctx->sliceCounter = cur.slice;
    s = sources(cur, left.record, upper.record, r, v, n);
    std::fill(out, out + 8, 0u);
    if (cur.intra)
        H264DEC_IntraStrengths(ctx, &s, out, 1, 1);
    else
        H264DEC_InterStrengths(ctx, &s, out, 1, 1);
}

void ExpectedStrengths(const H264DEC_CONTEXT* ctx, const SceneMb& left, const SceneMb& upper, const SceneMb& cur,
                       const Identities& ids, int lists, uint8_t* exp)
{
    std::fill(exp, exp + 32, 0);
    const bool field = ctx->fieldPic != 0;
    auto cut = [&](const SceneMb& n) { return ctx->deblockIdc == 2 && n.slice != cur.slice; };
    for (int dir = 0; dir < 2; ++dir)
        for (int e = 0; e < 4; ++e) {
            if (e > 0 && cur.t8x8 && e != 2)
                continue;  // only the 8x8 transform edge inside such a macroblock
            if (e == 0 && cut(dir ? upper : left))
                continue;
            for (int s = 0; s < 4; ++s) {
                const int bq = dir ? 4 * e + s : 4 * s + e;
                int v;
                if (e == 0) {
                    const SceneMb& nb = dir ? upper : left;
                    const int bp = dir ? 12 + s : 4 * s + 3;
                    v = RefStrength(nb, bp, cur, bq, true, dir == 0, field, ids, lists);
                } else {
                    const int bp = dir ? bq - 4 : bq - 1;
                    v = RefStrength(cur, bp, cur, bq, false, dir == 0, field, ids, lists);
                }
                exp[4 * (4 * dir + e) + s] = uint8_t(v);
            }
        }
}

}  // namespace

TEST(H264Deblock, StrengthsFollowTheStandardsDerivation)
{
    // The plain forms and the processor's.
    for (int flags : {0, -1}) {
        const ForcedForms forms(flags);
        auto ctx = NewContext();
        // Lists of distinct pictures, as encoders make them, list 1 holding
        // list 0's pictures in another order, as in B slices, and lists with
        // duplicates, so two indices of one list may name one picture.
        static uint8_t pics[64][16];
        Identities ids{};
        std::mt19937 rng(11);
        for (int trial = 0; trial < 4000; ++trial) {
            const int lists = 1 + int(rng() % 2);
            const bool fast = trial % 5 == 0;
            const bool distinct = trial % 5 >= 2;
            const bool shared = trial % 5 == 4;
            SceneMb left, upper, cur;
            RandomMb(left, rng, lists, fast);
            RandomMb(upper, rng, lists, fast);
            RandomMb(cur, rng, lists, fast);
            ctx->fieldPic = uint8_t(rng() % 3 == 0);
            ctx->deblockIdc = fast ? 0 : int(rng() % 3);
            if (ctx->deblockIdc == 1)
                ctx->deblockIdc = 0;
            if (!fast) {
                left.slice = int(rng() % 3);
                upper.slice = int(rng() % 3);
                cur.slice = std::max(left.slice, upper.slice);
            } else {
                left.slice = upper.slice = cur.slice = 0;
            }
            for (SceneMb* m : {&left, &upper, &cur})
                BuildRecord(*m);
            ctx->notAtMb0 = cur.slice > 0;
            for (int sl = 0; sl < 3; ++sl) {
                const int shift = int(rng() % 64);
                for (int i = 0; i < 64; ++i)
                    ids.table[sl][i] = fast       ? pics[i / 32]
                                       : shared   ? pics[(i % 32 + i / 32 + shift) % 64]
                                       : distinct ? pics[(i + shift) % 64]
                                                  : pics[rng() % 4];
                std::copy(ids.table[sl], ids.table[sl] + 64, ctx->sliceRefs[sl]);
                ctx->sliceLists[sl] = uint8_t(lists);
            }
            // The slice set-up's choice of forms: the fast ones only where the
            // slice is the picture's first and each list has one picture.
            ctx->sliceCounter = cur.slice;
            ctx->sliceType = uint8_t(lists == 1 ? 0 : 1);
            ctx->numLists = uint8_t(lists);
            // Two active entries leave index 2 beyond the distinct ones.
            ctx->numRefIdxActive[0] = ctx->numRefIdxActive[1] = fast ? 1 : trial % 7 == 3 ? 2 : 4;
            ctx->refList[0][0].luma = pics[0];
            ctx->refList[1][0].luma = pics[1];
            H264DEC_SelectStrengthForms(ctx.get());
            ASSERT_EQ(ctx->fastStrengths, fast ? 1 : 0);

            uint32_t got[8];
            ComputeStrengths(ctx.get(), left, upper, cur, lists, got);
            uint8_t exp[32];
            ExpectedStrengths(ctx.get(), left, upper, cur, ids, lists, exp);
            const uint8_t* g = reinterpret_cast<const uint8_t*>(got);
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ(int(g[i]), int(exp[i]))
                    << "flags " << flags << " trial " << trial << " word " << i / 4 << " segment " << i % 4
                    << " cur intra " << cur.intra << " t8x8 " << cur.t8x8 << " shape " << cur.shape << " field "
                    << int(ctx->fieldPic);
            // The varying-QP thresholds see the three macroblocks' QPs.
            EXPECT_EQ(ctx->edgeQp[0], cur.qp);
            EXPECT_EQ(ctx->edgeQp[1], left.qp);
            EXPECT_EQ(ctx->edgeQp[2], upper.qp);
        }
    }
}

// Macroblocks with one motion (16x16, skip, direct) beside neighbours whose
// blocks name the same pictures straight, crossed (list 0 against list 1),
// one picture in both lists, or another picture, with vectors within a few
// quarter samples of the limit: the pairings the one-partition strengths
// decide by themselves.
TEST(H264Deblock, OneMotionMacroblocksFollowTheStandardsDerivation)
{
    static uint8_t pics[3][16];
    // Picture A at list 0 entries 0 and 3 and list 1 entry 1, B at list 0
    // entry 1 and list 1 entries 0 and 3, C at entry 2 of both.
    const int kList0[4] = {0, 1, 2, 0}, kList1[4] = {1, 0, 2, 1};
    Identities ids{};
    for (int i = 0; i < 4; ++i) {
        ids.table[0][i] = pics[kList0[i]];
        ids.table[0][32 + i] = pics[kList1[i]];
    }
    struct Case {
        int lists;
        bool t8x8;
        bool field;
    };
    const Case cases[] = {{1, false, false}, {1, true, false}, {1, false, true},
                          {2, false, false}, {2, true, false}, {2, false, true}};
    for (int flags : {0, -1}) {
        const ForcedForms forms(flags);
        auto ctx = NewContext();
        std::mt19937 rng(23);
        for (const Case& c : cases) {
            for (int trial = 0; trial < 1500; ++trial) {
                SceneMb left, upper, cur;
                // The current macroblock: one reference per list (list 0
                // always with one list) and one vector per list.
                int8_t ref[2];
                do {
                    ref[0] = int8_t(int(rng() % 5) - 1);
                    ref[1] = c.lists == 2 ? int8_t(int(rng() % 5) - 1) : int8_t(-1);
                } while (c.lists == 1 ? ref[0] < 0 : ref[0] < 0 && ref[1] < 0);
                int16_t mv[2][2];
                for (auto& v : mv) {
                    v[0] = int16_t(int(rng() % 41) - 20);
                    v[1] = int16_t(int(rng() % 41) - 20);
                }
                cur.shape = 0;
                cur.t8x8 = c.t8x8;
                cur.cbp = int(rng() % 48);
                for (int b = 0; b < 16; ++b) {
                    const int quarter = (b / 8) * 2 + (b % 4) / 2;
                    cur.nz[b] = (cur.cbp >> quarter) & 1 && rng() % 3 == 0 ? uint8_t(1 + rng() % 3) : 0;
                    for (int l = 0; l < 2; ++l) {
                        cur.ref[l][b] = ref[l];
                        cur.mv[l][b][0] = mv[l][0];
                        cur.mv[l][b][1] = mv[l][1];
                    }
                }
                // Neighbours with motion per 4x4 block near the current
                // macroblock's, either list's vector against either list's.
                for (SceneMb* n : {&left, &upper}) {
                    n->intra = rng() % 12 == 0;
                    n->shape = 4;
                    n->cbp = rng() % 4 == 0 ? int(rng() % 48) : 0;
                    for (int b = 0; b < 16; ++b) {
                        const int quarter = (b / 8) * 2 + (b % 4) / 2;
                        n->nz[b] = (n->cbp >> quarter) & 1 && rng() % 2 ? 1 : 0;
                        for (int l = 0; l < 2; ++l) {
                            n->ref[l][b] = n->intra || l >= c.lists ? int8_t(-1) : int8_t(int(rng() % 5) - 1);
                            const int from = int(rng() % unsigned(c.lists));
                            n->mv[l][b][0] = n->intra ? 0 : int16_t(mv[from][0] + int(rng() % 9) - 4);
                            n->mv[l][b][1] = n->intra ? 0 : int16_t(mv[from][1] + int(rng() % 9) - 4);
                        }
                        if (!n->intra && n->ref[0][b] < 0 && n->ref[1][b] < 0)
                            n->ref[0][b] = int8_t(rng() % 4);
                    }
                }
                for (SceneMb* m : {&left, &upper, &cur})
                    BuildRecord(*m);
                ctx->fieldPic = uint8_t(c.field);
                ctx->deblockIdc = 0;
                ctx->notAtMb0 = 0;
                std::copy(ids.table[0], ids.table[0] + 64, ctx->sliceRefs[0]);
                ctx->sliceLists[0] = uint8_t(c.lists);
                ctx->sliceCounter = 0;
                ctx->sliceType = uint8_t(c.lists == 1 ? 0 : 1);
                ctx->numLists = uint8_t(c.lists);
                ctx->numRefIdxActive[0] = ctx->numRefIdxActive[1] = 4;
                H264DEC_SelectStrengthForms(ctx.get());

                uint32_t got[8];
                ComputeStrengths(ctx.get(), left, upper, cur, c.lists, got);
                uint8_t exp[32];
                ExpectedStrengths(ctx.get(), left, upper, cur, ids, c.lists, exp);
                const uint8_t* g = reinterpret_cast<const uint8_t*>(got);
                for (int i = 0; i < 32; ++i)
                    ASSERT_EQ(int(g[i]), int(exp[i]))
                        << "flags " << flags << " lists " << c.lists << " t8x8 " << c.t8x8 << " field " << c.field
                        << " trial " << trial << " word " << i / 4 << " segment " << i % 4;
            }
        }
    }
}

TEST(H264Deblock, PictureEdgesAndIntraCases)
{
    auto ctx = NewContext();
    SceneMb m;
    std::memset(m.ref, -1, sizeof m.ref);
    std::memset(m.mv, 0, sizeof m.mv);
    m.intra = true;
    BuildRecord(m);
    H264DEC_STRENGTH_SOURCES s{m.record, nullptr, nullptr, nullptr, nullptr, nullptr};
    uint32_t w[8] = {};
    // The top-left macroblock filters only its inner edges.
    H264DEC_IntraStrengths(ctx.get(), &s, w, 0, 0);
    const uint32_t topLeft[8] = {0, 0x03030303, 0x03030303, 0x03030303, 0, 0x03030303, 0x03030303, 0x03030303};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w[i], topLeft[i]) << i;
    // With the 8x8 transform only inner edge 2; in a field picture the top
    // edge is 3.
    m.t8x8 = true;
    BuildRecord(m);
    SceneMb nb = m;
    s.left = nb.record;
    s.upper = nb.record;
    ctx->fieldPic = 1;
    std::fill(w, w + 8, 0u);
    H264DEC_IntraStrengths(ctx.get(), &s, w, 1, 1);
    const uint32_t field8x8[8] = {0x04040404, 0, 0x03030303, 0, 0x03030303, 0, 0x03030303, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w[i], field8x8[i]) << i;
    // idc 2: edges to another slice stay 0; within one slice they are filtered.
    ctx->deblockIdc = 2;
    ctx->notAtMb0 = 1;
    ctx->sliceCounter = 1;
    Put16(nb.record, kH264MbSlice, 0);
    std::fill(w, w + 8, 0u);
    H264DEC_IntraStrengths(ctx.get(), &s, w, 1, 1);
    EXPECT_EQ(w[0], 0u);
    EXPECT_EQ(w[4], 0u);
    Put16(nb.record, kH264MbSlice, 1);
    H264DEC_IntraStrengths(ctx.get(), &s, w, 1, 1);
    EXPECT_EQ(w[0], 0x04040404u);
    EXPECT_EQ(w[4], 0x03030303u);
}

namespace {

// Reference macroblock filter over a picture, edge by edge in the standard's
// order, with the thresholds of each edge's qPav.
void RefDeblockMacroblock(std::vector<uint8_t>& luma, std::vector<uint8_t>& chroma, int pitch, int mbX, int mbY,
                          const uint8_t* bS, const int* qp /* cur, left, upper */, int offA, int offB, int cqpOff)
{
    auto cq = [&](int q) { return int(kH264ChromaQp[std::clamp(q + cqpOff, 0, 51)]); };
    for (int dir = 0; dir < 2; ++dir)
        for (int e = 0; e < 4; ++e) {
            const int other = e == 0 ? qp[1 + dir] : qp[0];
            const int qpav = (other + qp[0] + 1) >> 1;
            const int iA = std::clamp(qpav + offA, 0, 51), iB = std::clamp(qpav + offB, 0, 51);
            for (int line = 0; line < 16; ++line) {
                const int x = dir ? 16 * mbX + line : 16 * mbX + 4 * e;
                const int y = dir ? 16 * mbY + 4 * e : 16 * mbY + line;
                const int across = dir ? pitch : 1;
                uint8_t* p[4];
                uint8_t* q[4];
                for (int i = 0; i < 4; ++i) {
                    p[i] = &luma[y * pitch + x - (i + 1) * across];
                    q[i] = &luma[y * pitch + x + i * across];
                }
                RefFilterLine(p, q, bS[4 * (4 * dir + e) + line / 4], iA, iB, false);
            }
        }
    for (int dir = 0; dir < 2; ++dir)
        for (int e = 0; e < 4; e += 2) {
            const int other = e == 0 ? qp[1 + dir] : qp[0];
            const int qpav = (cq(other) + cq(qp[0]) + 1) >> 1;
            const int iA = std::clamp(qpav + offA, 0, 51), iB = std::clamp(qpav + offB, 0, 51);
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 8; ++k) {
                    const int x = dir ? 8 * mbX + k : 8 * mbX + 2 * e;  // chroma sample column
                    const int y = dir ? 8 * mbY + 2 * e : 8 * mbY + k;
                    const int at = y * pitch + 2 * x + c;
                    const int across = dir ? pitch : 2;
                    uint8_t* p[4] = {&chroma[at - across], &chroma[at - 2 * across], nullptr, nullptr};
                    uint8_t* q[4] = {&chroma[at], &chroma[at + across], nullptr, nullptr};
                    RefFilterLine(p, q, bS[4 * (4 * dir + e) + k / 2], iA, iB, true);
                }
        }
}

}  // namespace

TEST(H264Deblock, MacroblockFilterKeepsTheEdgeOrderAndThresholdsOfEachEdge)
{
    // A 3 x 2 macroblock picture filtered macroblock by macroblock in raster
    // order, with varying QPs and with one QP for all, by each feature
    // word's forms: plain, SSE2, and the processor's (AVX2 where it has it).
    for (int flags : {0, CPU_MMX | CPU_SSE | CPU_SSE2, -1}) {
        const ForcedForms forms(flags);
        std::mt19937 rng(21);
        auto ctx = NewContext();
        H264DEC_PPS pps{};
        ctx->curPps = &pps;
        for (int trial = 0; trial < 40; ++trial) {
            const int mbw = 3, mbh = 2, pitch = 16 * mbw + 64;
            std::vector<uint8_t> luma(pitch * (16 * mbh + 8)), chroma(pitch * (8 * mbh + 8));
            FillSynthetic(luma, rng);
            FillSynthetic(chroma, rng);
            std::vector<uint8_t> refLuma = luma, refChroma = chroma;
            const bool varies = trial % 2 == 0;
            const int sliceQp = int(rng() % 52);
            pps.chroma_qp_index_offset = int16_t(int(rng() % 25) - 12);
            pps.second_chroma_qp_index_offset = pps.chroma_qp_index_offset;
            ctx->filterOffsetA = 2 * (int(rng() % 13) - 6);
            ctx->filterOffsetB = 2 * (int(rng() % 13) - 6);
            ctx->qpVaries = uint8_t(varies);
            ctx->curStride = pitch;
            // Slice thresholds as the QP code sets them.
            {
                const int qps[3] = {sliceQp, kH264ChromaQp[std::clamp(sliceQp + pps.chroma_qp_index_offset, 0, 51)],
                                    kH264ChromaQp[std::clamp(sliceQp + pps.chroma_qp_index_offset, 0, 51)]};
                for (int c = 0; c < 3; ++c) {
                    const int iA = std::clamp(qps[c] + ctx->filterOffsetA, 0, 51);
                    ctx->alpha[c] = kH264Alpha[iA];
                    ctx->beta[c] = kH264Beta[std::clamp(qps[c] + ctx->filterOffsetB, 0, 51)];
                    std::memcpy(ctx->tc0[c], kH264Tc0[iA], 4);
                }
            }
            std::vector<int> mbQp(mbw * mbh);
            for (int& q : mbQp)
                q = varies ? int(rng() % 52) : sliceQp;
            for (int mbY = 0; mbY < mbh; ++mbY)
                for (int mbX = 0; mbX < mbw; ++mbX) {
                    uint32_t w[8];
                    uint8_t* b = reinterpret_cast<uint8_t*>(w);
                    for (int i = 0; i < 32; ++i)
                        b[i] = uint8_t(rng() % 4);
                    if (rng() % 3 == 0)
                        w[0] = 0x04040404;
                    if (rng() % 3 == 0)
                        w[4] = 0x04040404;
                    if (rng() % 4 == 0)
                        w[1] = 0;
                    if (mbX == 0)
                        w[0] = 0;
                    if (mbY == 0)
                        w[4] = 0;
                    const int qps[3] = {mbQp[mbY * mbw + mbX], mbX ? mbQp[mbY * mbw + mbX - 1] : 0,
                                        mbY ? mbQp[(mbY - 1) * mbw + mbX] : 0};
                    ctx->edgeQp[0] = qps[0];
                    ctx->edgeQp[1] = mbX ? qps[1] : qps[0];
                    ctx->edgeQp[2] = mbY ? qps[2] : qps[0];
                    const int refQps[3] = {qps[0], ctx->edgeQp[1], ctx->edgeQp[2]};
                    H264_SLOT(DeblockMacroblock)(ctx.get(), luma.data() + 4 * pitch + 16 * mbY * pitch + 16 * mbX + 32,
                                                 chroma.data() + 4 * pitch + 8 * mbY * pitch + 16 * mbX + 32, w);
                    // The reference works on the same layout, offset by its origin.
                    std::vector<uint8_t> l(refLuma.begin() + 4 * pitch + 32, refLuma.end());
                    std::vector<uint8_t> c(refChroma.begin() + 4 * pitch + 32, refChroma.end());
                    RefDeblockMacroblock(l, c, pitch, mbX, mbY, b, refQps, ctx->filterOffsetA, ctx->filterOffsetB,
                                         pps.chroma_qp_index_offset);
                    std::copy(l.begin(), l.end(), refLuma.begin() + 4 * pitch + 32);
                    std::copy(c.begin(), c.end(), refChroma.begin() + 4 * pitch + 32);
                }
            ASSERT_EQ(luma, refLuma) << "flags " << flags << " trial " << trial;
            ASSERT_EQ(chroma, refChroma) << "flags " << flags << " trial " << trial;
        }
    }
}

TEST(H264Deblock, BSlicesOfReferencePicturesAreAlwaysFiltered)
{
    // Non-reference B slices follow post-process option 1; reference B
    // slices are filtered either way, or later predictions would drift.
    auto ctx = NewContext();
    H264DEC_PPS pps{};
    ctx->curPps = &pps;
    struct Case {
        int sliceType, post1, refIdc, on;
    } cases[] = {{1, 0, 0, 0}, {1, 1, 0, 1}, {1, 0, 2, 1}, {0, 0, 0, 1}, {2, 0, 0, 1}};
    for (const Case& c : cases) {
        ctx->sliceType = uint8_t(c.sliceType);
        ctx->postProcess1 = uint8_t(c.post1);
        ctx->nalRefIdc = uint8_t(c.refIdc);
        ASSERT_EQ(H264DEC_ParseDeblockParams(ctx.get()), 1);
        EXPECT_EQ(ctx->deblockOn, c.on) << c.sliceType << " " << c.post1 << " " << c.refIdc;
    }
}
