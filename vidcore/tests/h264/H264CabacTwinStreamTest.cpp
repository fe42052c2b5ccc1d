// The context tables of cabac_init_idc 1 and 2 against FFmpeg: the same
// macroblock syntax is written three times with the arithmetic coder of the
// test, once per cabac_init_idc, each initialised from our tables. FFmpeg
// decodes the three streams to the same pictures only when its tables agree
// with ours for every context the syntax touches (idc 0 is checked against
// x264 elsewhere).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "H264CabacWriter.h"
#include "H264TestUtil.h"
#include "h264/H264Cabac.h"

namespace {

struct MbSyntax {
    int kind = 0;  // 0 skip, 1 inter 16x16, 2 Intra_16x16 DC, 3 I_NxN DC, 4 P_8x8 / B_8x8
    int bType = 1; // B: 0 direct, 1 L0, 2 L1, 3 Bi
    int mvd[2][2] = {};
    int ref[2][4] = {};          // per list: the 16x16 partition's, or each 8x8 quarter's
    int sub[4] = {};             // sub_mb_type of the quarters
    int subMvd[2][4][4][2] = {}; // list, quarter, sub-partition, component
    int cbp = 0;
    bool t8x8 = false;
    int qpDelta = 0;
    std::vector<int> blocks[27];  // by scan index: 0 DC, 1..16 luma (or 1..4 8x8), 17..18 chroma DC, 19..26 chroma AC
};

// Shape of a sub_mb_type: 0 8x8, 1 8x4, 2 4x8, 3 4x4; whether it is direct;
// whether it uses list l.
int SubShape(int sliceType, int t)
{
    if (sliceType == 0)
        return t;
    static const int shape[13] = {0, 0, 0, 0, 1, 2, 1, 2, 1, 2, 3, 3, 3};
    return shape[t];
}
bool SubDirect(int sliceType, int t) { return sliceType == 1 && t == 0; }
bool SubUses(int sliceType, int t, int l)
{
    if (sliceType == 0)
        return l == 0;
    static const bool l0[13] = {0, 1, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1};
    static const bool l1[13] = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 1};
    return l ? l1[t] : l0[t];
}
int SubParts(int shape) { return shape == 0 ? 1 : shape == 3 ? 4 : 2; }
// 4x4 blocks (x, y) of sub-partition p of quarter q.
std::vector<std::pair<int, int>> SubBlocks(int q, int shape, int p)
{
    const int x0 = (q % 2) * 2, y0 = (q / 2) * 2;
    std::vector<std::pair<int, int>> b;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const bool in = shape == 0 || (shape == 1 && y == p) || (shape == 2 && x == p) ||
                            (shape == 3 && y * 2 + x == p);
            if (in)
                b.push_back({x0 + x, y0 + y});
        }
    return b;
}

std::vector<int> RandomLevels(std::mt19937& rng, int n, int density)
{
    std::vector<int> c(size_t(n), 0);
    for (int& v : c)
        if (int(rng() % 100) < density) {
            v = rng() % 8 == 0 ? int(rng() % 40) + 1 : int(rng() % 3) + 1;
            if (rng() & 1)
                v = -v;
        }
    return c;
}

MbSyntax RandomMb(std::mt19937& rng, int sliceType, bool intraOnly = false, const int* refs = nullptr,
                  bool quarters = false)
{
    MbSyntax m;
    const int r = int(rng() % 10);
    m.kind = r < 1 ? 0 : r < 7 ? 1 : r < 8 ? 2 : 3;
    if (intraOnly)
        m.kind = 2 + int(rng() % 2);
    if (quarters && m.kind == 1 && rng() % 2)
        m.kind = 4;
    for (int l = 0; l < 2; ++l)
        for (int q = 0; q < 4; ++q) {
            m.ref[l][q] = refs ? int(rng() % uint32_t(refs[l])) : 0;
            m.sub[q] = int(rng() % (sliceType == 1 ? 13 : 4));
            for (auto& part : m.subMvd[l][q])
                for (int& v : part)
                    v = rng() % 4 == 0 ? int(rng() % 81) - 40 : int(rng() % 7) - 3;
        }
    m.bType = int(rng() % 4);
    for (auto& l : m.mvd)
        for (int& v : l)
            v = rng() % 4 == 0 ? int(rng() % 121) - 60 : int(rng() % 9) - 4;
    if (sliceType == 0)
        m.bType = 1;
    if (m.kind == 2) {
        m.cbp = (rng() & 1 ? 15 : 0) | int(rng() % 3) << 4;
    } else {
        m.cbp = int(rng() % 48);
    }
    bool quartersOf8x8 = true;
    for (int q = 0; q < 4; ++q)
        quartersOf8x8 = quartersOf8x8 && SubShape(sliceType, m.sub[q]) == 0;
    const bool allow8x8 = m.kind == 3 || (m.kind == 1 && (m.cbp & 15)) || (m.kind == 4 && (m.cbp & 15) && quartersOf8x8);
    m.t8x8 = allow8x8 && (rng() & 1);
    m.qpDelta = int(rng() % 7) - 3;
    const int density = int(rng() % 60) + 5;
    m.blocks[0] = RandomLevels(rng, 16, density);
    for (int b = 0; b < 16; ++b)
        m.blocks[1 + b] = RandomLevels(rng, m.kind == 2 ? 15 : (m.t8x8 ? 64 : 16), density);
    for (int c = 0; c < 2; ++c)
        m.blocks[17 + c] = RandomLevels(rng, 4, density);
    for (int b = 0; b < 8; ++b)
        m.blocks[19 + b] = RandomLevels(rng, 15, density);
    // A category-5 block always has a coefficient.
    for (int b = 0; b < 4; ++b)
        if (m.t8x8 && std::all_of(m.blocks[1 + b].begin(), m.blocks[1 + b].end(), [](int v) { return v == 0; }))
            m.blocks[1 + b][0] = 1;
    return m;
}

bool Any(const std::vector<int>& c)
{
    return std::any_of(c.begin(), c.end(), [](int v) { return v != 0; });
}

// What a macroblock leaves for the context selection of its right neighbour.
struct LeftInfo {
    bool skip = false, intra = false, i16 = false, nxn = false, direct = false, t8x8 = false;
    int cbp = 0;
    int refGt0[2][4] = {};     // column 3 blocks: reference index above 0 (not direct)
    int absCol[2][4][2] = {};  // column 3 blocks: absolute mvd per list and component
    int lumaCol[4] = {};   // coded flags of the 4x4 blocks of column 3
    int dc = 0;            // Intra_16x16 DC block coded
    int chromaDc[2] = {};
    int chromaCol[2][2] = {};  // chroma AC blocks of column 1, per component
    bool qpDeltaNonZero = false;
};

// One macroblock whose upper neighbour is not available and whose left
// neighbour is `left` (null: not available), then end_of_slice_flag.
void WriteMb(H264CabacWriter& w, int sliceType, const MbSyntax& m, bool field = false,
             const LeftInfo* left = nullptr, LeftInfo* self = nullptr, bool last = true, const int* refs = nullptr)
{
    static const int kOneRef[2] = {1, 1};
    if (!refs)
        refs = kOneRef;
    LeftInfo me;
    // Motion of the macroblock's 4x4 blocks as far as written, for the
    // ref_idx and mvd contexts of later partitions.
    int blkRef[2][16];
    int blkAbs[2][16][2] = {};
    bool blkDirect[16] = {};
    std::fill(&blkRef[0][0], &blkRef[0][0] + 32, -1);
    auto refCond = [&](int l, int x, int y) {
        if (y < 0)
            return 0;
        if (x < 0)
            return left ? left->refGt0[l][y] : 0;
        const int i = 4 * y + x;
        return (!blkDirect[i] && blkRef[l][i] > 0) ? 1 : 0;
    };
    auto absAt = [&](int l, int x, int y, int comp) {
        if (y < 0)
            return 0;
        if (x < 0)
            return left ? left->absCol[l][y][comp] : 0;
        return blkAbs[l][4 * y + x][comp];
    };
    const bool intra = m.kind == 2 || m.kind == 3;
    me.skip = m.kind == 0;
    me.intra = intra;
    me.i16 = m.kind == 2;
    me.nxn = m.kind == 3;
    me.direct = m.kind == 0 || (sliceType == 1 && m.kind == 1 && m.bType == 0);
    if (sliceType != 2)
        w.Decision((sliceType == 1 ? 24 : 11) + (left && !left->skip ? 1 : 0), m.kind == 0);
    auto finish = [&]() {
        for (int l = 0; l < 2; ++l)
            for (int r = 0; r < 4; ++r) {
                me.refGt0[l][r] = (!blkDirect[4 * r + 3] && blkRef[l][4 * r + 3] > 0) ? 1 : 0;
                me.absCol[l][r][0] = blkAbs[l][4 * r + 3][0];
                me.absCol[l][r][1] = blkAbs[l][4 * r + 3][1];
            }
        if (self)
            *self = me;
        w.Terminate(last ? 1 : 0);
    };
    if (m.kind == 0 || (sliceType == 1 && m.kind == 1 && m.bType == 0))
        std::fill(blkDirect, blkDirect + 16, true);
    if (m.kind == 0) {
        finish();
        return;
    }
    // mb_type: intra types in Table 7-11 numbering.
    const int i16Type = 1 + 2 + 4 * (m.cbp >> 4) + ((m.cbp & 15) ? 12 : 0);  // prediction mode 2 (DC)
    if (sliceType == 2) {
        w.Decision(3 + (left && !left->nxn ? 1 : 0), m.kind == 2);
        if (m.kind == 2)
            WriteIntraTail(w, i16Type, true, 3);
    } else if (sliceType == 0) {
        if (intra) {
            w.Decision(14, 1);
            w.Decision(17, m.kind == 2);
            if (m.kind == 2)
                WriteIntraTail(w, i16Type, false, 17);
        } else {
            const std::string s = kPMbType[m.kind == 4 ? 3 : 0];
            WriteString(w, s, [&](size_t i) { return i == 0 ? 14 : i == 1 ? 15 : s[1] != '1' ? 16 : 17; });
        }
    } else {
        const int inc = left && !left->direct ? 1 : 0;
        if (intra) {
            const std::string s = kBIntraPrefix;
            WriteString(w, s, [&](size_t i) { return BMbTypeCtx(s, i, inc); });
            w.Decision(32, m.kind == 2);
            if (m.kind == 2)
                WriteIntraTail(w, i16Type, false, 32);
        } else {
            const std::string s = kBMbType[m.kind == 4 ? 22 : m.bType];
            WriteString(w, s, [&](size_t i) { return BMbTypeCtx(s, i, inc); });
        }
    }
    const int t8x8Inc = left && left->t8x8 ? 1 : 0;
    if (m.kind == 3) {
        w.Decision(399 + t8x8Inc, m.t8x8);
        for (int b = 0; b < (m.t8x8 ? 4 : 16); ++b)
            w.Decision(68, 1);  // the predicted mode: DC at the picture edge and inside
    }
    if (intra) {
        w.Decision(64, 0);  // chroma DC
    } else if (m.kind == 4) {
        for (int q = 0; q < 4; ++q) {
            if (sliceType == 1) {
                const std::string s = kBSubType[m.sub[q]];
                WriteString(w, s, [&](size_t i) { return i == 0 ? 36 : i == 1 ? 37 : i == 2 ? (s[1] != '0' ? 38 : 39) : 39; });
            } else {
                WriteString(w, kPSubType[m.sub[q]], [](size_t i) { return 21 + int(i); });
            }
            if (SubDirect(sliceType, m.sub[q]))
                for (auto& b : SubBlocks(q, 0, 0))
                    blkDirect[4 * b.second + b.first] = true;
        }
        for (int l = 0; l < 2; ++l)
            for (int q = 0; q < 4; ++q) {
                if (SubDirect(sliceType, m.sub[q]) || !SubUses(sliceType, m.sub[q], l))
                    continue;
                const int x0 = (q % 2) * 2, y0 = (q / 2) * 2;
                if (refs[l] > 1)
                    WriteUnaryRef(w, m.ref[l][q], refCond(l, x0 - 1, y0) + 2 * refCond(l, x0, y0 - 1));
                for (auto& b : SubBlocks(q, 0, 0))
                    blkRef[l][4 * b.second + b.first] = refs[l] > 1 ? m.ref[l][q] : 0;
            }
        for (int l = 0; l < 2; ++l)
            for (int q = 0; q < 4; ++q) {
                if (SubDirect(sliceType, m.sub[q]) || !SubUses(sliceType, m.sub[q], l))
                    continue;
                const int shape = SubShape(sliceType, m.sub[q]);
                for (int p = 0; p < SubParts(shape); ++p) {
                    const auto blocks = SubBlocks(q, shape, p);
                    const int bx = blocks[0].first, by = blocks[0].second;
                    for (int comp = 0; comp < 2; ++comp)
                        WriteMvd(w, comp ? 47 : 40, absAt(l, bx - 1, by, comp) + absAt(l, bx, by - 1, comp),
                                 m.subMvd[l][q][p][comp]);
                    for (auto& b : blocks)
                        for (int comp = 0; comp < 2; ++comp)
                            blkAbs[l][4 * b.second + b.first][comp] = std::abs(m.subMvd[l][q][p][comp]);
                }
            }
    } else if (!(sliceType == 1 && m.bType == 0)) {
        const bool uses[2] = {sliceType == 0 || m.bType != 2, sliceType == 1 && m.bType != 1};
        for (int l = 0; l < 2; ++l)
            if (uses[l] && refs[l] > 1)
                WriteUnaryRef(w, m.ref[l][0], refCond(l, -1, 0));
        for (int l = 0; l < 2; ++l)
            if (uses[l]) {
                for (int comp = 0; comp < 2; ++comp)
                    WriteMvd(w, comp ? 47 : 40, absAt(l, -1, 0, comp), m.mvd[l][comp]);
                for (int i = 0; i < 16; ++i) {
                    blkRef[l][i] = refs[l] > 1 ? m.ref[l][0] : 0;
                    blkAbs[l][i][0] = std::abs(m.mvd[l][0]);
                    blkAbs[l][i][1] = std::abs(m.mvd[l][1]);
                }
            }
    }
    const int leftCbp = left ? (left->skip ? 0 : left->cbp) : 0x0F;
    if (m.kind != 2) {
        int cur = 0;
        for (int b8 = 0; b8 < 4; ++b8) {
            const int a = (b8 & 1) ? (cur >> (b8 - 1)) & 1 : (leftCbp >> (b8 + 1)) & 1;
            const int b = (b8 & 2) ? (cur >> (b8 - 2)) & 1 : 1;
            const int bit = (m.cbp >> b8) & 1;
            w.Decision(73 + (a ? 0 : 1) + 2 * (b ? 0 : 1), bit);
            cur |= bit << b8;
        }
        const int lc = left && !left->skip ? left->cbp >> 4 : 0;
        w.Decision(77 + (lc != 0), (m.cbp >> 4) != 0);
        if (m.cbp >> 4)
            w.Decision(81 + (lc == 2), (m.cbp >> 4) == 2);
        bool quartersOf8x8 = true;
        for (int q = 0; q < 4; ++q)
            quartersOf8x8 = quartersOf8x8 && SubShape(sliceType, m.sub[q]) == 0;
        if ((m.kind == 1 || (m.kind == 4 && quartersOf8x8)) && (m.cbp & 15))
            w.Decision(399 + t8x8Inc, m.t8x8);
    }
    me.cbp = m.cbp;
    me.t8x8 = m.t8x8;
    if (m.cbp || m.kind == 2) {
        WriteQpDelta(w, m.qpDelta, left && left->qpDeltaNonZero ? 1 : 0);
        me.qpDeltaNonZero = m.qpDelta != 0;
    }
    // Residual with the coded_block_flag conditions of clause 9.3.3.1.1.9.
    auto cbf = [&](int cat, int inc, bool coded) { w.Decision(85 + 4 * cat + inc, coded); };
    auto outside = [&]() { return intra ? 1 : 0; };  // unavailable neighbour
    auto leftLuma = [&](int row) {
        if (!left)
            return outside();
        if (left->skip || !((left->cbp >> ((row / 2) * 2 + 1)) & 1))
            return 0;
        return left->t8x8 ? 1 : left->lumaCol[row];
    };
    if (m.kind == 2) {
        const int a = left ? (left->i16 ? left->dc : 0) : outside();
        cbf(0, a + 2 * outside(), Any(m.blocks[0]));
        if (Any(m.blocks[0]))
            WriteCoeffs(w, 0, field, m.blocks[0]);
        me.dc = Any(m.blocks[0]);
    }
    int coded[4][4] = {};
    for (int b8 = 0; b8 < 4; ++b8) {
        if (!((m.cbp >> b8) & 1))
            continue;
        if (m.t8x8) {
            WriteCoeffs(w, 5, field, m.blocks[1 + b8]);
            for (int k = 0; k < 4; ++k)
                coded[(b8 / 2) * 2 + k / 2][(b8 % 2) * 2 + k % 2] = 1;
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            const int x = (b8 % 2) * 2 + k % 2, y = (b8 / 2) * 2 + k / 2;
            auto at = [&](int yy, int xx) { return ((m.cbp >> ((yy / 2) * 2 + xx / 2)) & 1) ? coded[yy][xx] : 0; };
            const int a = x > 0 ? at(y, x - 1) : leftLuma(y);
            const int b = y > 0 ? at(y - 1, x) : outside();
            const std::vector<int>& c = m.blocks[1 + 4 * b8 + k];
            const int cat = m.kind == 2 ? 1 : 2;
            cbf(cat, a + 2 * b, Any(c));
            if (Any(c))
                WriteCoeffs(w, cat, field, c);
            coded[y][x] = Any(c);
        }
    }
    for (int r = 0; r < 4; ++r)
        me.lumaCol[r] = coded[r][3];
    if (m.cbp >> 4) {
        for (int c = 0; c < 2; ++c) {
            const int a = left ? ((left->skip || !(left->cbp >> 4)) ? 0 : left->chromaDc[c]) : outside();
            cbf(3, a + 2 * outside(), Any(m.blocks[17 + c]));
            if (Any(m.blocks[17 + c]))
                WriteCoeffs(w, 3, field, m.blocks[17 + c]);
            me.chromaDc[c] = Any(m.blocks[17 + c]);
        }
    }
    if ((m.cbp >> 4) == 2) {
        for (int comp = 0; comp < 2; ++comp) {
            int cc[2][2] = {};
            for (int k = 0; k < 4; ++k) {
                const int x = k % 2, y = k / 2;
                const int la = left ? ((left->skip || (left->cbp >> 4) != 2) ? 0 : left->chromaCol[comp][y]) : outside();
                const int a = x > 0 ? cc[y][0] : la;
                const int b = y > 0 ? cc[0][x] : outside();
                const std::vector<int>& c = m.blocks[19 + 4 * comp + k];
                cbf(4, a + 2 * b, Any(c));
                if (Any(c))
                    WriteCoeffs(w, 4, field, c);
                cc[y][x] = Any(c);
            }
            me.chromaCol[comp][0] = cc[0][1];
            me.chromaCol[comp][1] = cc[1][1];
        }
    }
    finish();
}

// Two macroblocks side by side in one slice.
void WriteMbPair(H264CabacWriter& w, int sliceType, const MbSyntax& first, const MbSyntax& second, bool field,
                 const int* refs = nullptr)
{
    LeftInfo left;
    WriteMb(w, sliceType, first, field, nullptr, &left, false, refs);
    WriteMb(w, sliceType, second, field, &left, nullptr, true, refs);
}

// fieldFlags: -1 for a frame-only sequence, else 0 top field, 1 bottom field.
Bytes SliceNal(int nalType, int refIdc, int sliceType, int frameNum, int pocLsb, int idc, const H264CabacWriter& w,
               int fieldFlags = -1, int l0Override = -1)
{
    H264BitWriter h;
    h.ue(0);
    h.ue(uint64_t(sliceType + 5));
    h.ue(0);
    h.u(4, uint64_t(frameNum));
    if (fieldFlags >= 0) {
        h.u(1, 1);  // field_pic_flag
        h.u(1, uint64_t(fieldFlags));
    }
    if (nalType == 5)
        h.ue(0);
    h.u(6, uint64_t(pocLsb));
    if (sliceType == 1)
        h.u(1, 1);  // direct_spatial_mv_pred_flag
    if (sliceType != 2) {
        h.u(1, l0Override >= 0 ? 1 : 0);  // num_ref_idx_active_override_flag
        if (l0Override >= 0) {
            h.ue(uint64_t(l0Override));
            if (sliceType == 1)
                h.ue(uint64_t(l0Override));
        }
        h.u(1, 0);  // ref_pic_list_modification_flag_l0
        if (sliceType == 1)
            h.u(1, 0);
    }
    if (refIdc) {
        if (nalType == 5) {
            h.u(1, 0);
            h.u(1, 0);
        } else {
            h.u(1, 0);
        }
    }
    if (sliceType != 2)
        h.ue(uint64_t(idc));
    h.se(0);   // slice_qp_delta: QP 26
    h.ue(1);   // no deblocking
    while (h.size() % 8)
        h.u(1, 1);  // cabac_alignment_one_bit
    const std::vector<uint8_t> bytes = w.Bytes();
    for (size_t i = 0; i < (w.BitCount() + 7) / 8; ++i)
        h.u(8, bytes[i]);
    return h.nal(refIdc, nalType);
}

// rich: two references per list and 8x8 quarters with sub-partitions.
Bytes BuildStream(int idc, uint32_t seed, int* pictures, int mbs, bool rich = false)
{
    SpsSpec sps;
    sps.profile = 100;
    sps.widthMbsMinus1 = uint64_t(mbs - 1);
    sps.heightMapUnitsMinus1 = 0;
    sps.maxRefs = 2;
    PpsSpec pps;
    pps.cabac = 1;
    pps.extension = true;
    pps.transform8x8 = 1;
    if (rich)
        pps.l0Minus1 = pps.l1Minus1 = 1;
    Bytes out = Concat({SpsNal(sps), PpsNal(pps)});
    std::mt19937 rng(seed);
    // IDR: one I_PCM macroblock.
    {
        H264CabacWriter w;
        w.InitContexts(2, 26, 0);
        for (int mb = 0; mb < mbs; ++mb) {
            w.Decision(3 + (mb ? 1 : 0), 1);  // I_PCM; a left I_PCM neighbour is not I_NxN
            w.Terminate(1);
            w.AlignZero();
            for (int i = 0; i < 384; ++i)
                w.RawBits(8, 16 + (i * 37 + 11 + 90 * mb) % 220);
            w.Restart();
            w.Terminate(mb + 1 == mbs ? 1 : 0);
        }
        Bytes nal = SliceNal(5, 3, 2, 0, 0, 0, w);
        out.insert(out.end(), nal.begin(), nal.end());
    }
    int count = 1;
    // Then P, B (non-reference, displayed before the P), P, B, ...
    int frameNum = 1;
    for (int group = 0; group < 12; ++group) {
        const int poc = 8 * (group + 1);
        {
            H264CabacWriter w;
            w.InitContexts(0, 26, idc);
            // Only the IDR picture is there for the first P picture.
            const int refs[2] = {rich && group > 0 ? 2 : 1, 1};
            const MbSyntax a = RandomMb(rng, 0, false, refs, rich), b = RandomMb(rng, 0, false, refs, rich);
            if (mbs == 2)
                WriteMbPair(w, 0, a, b, false, refs);
            else
                WriteMb(w, 0, a, false, nullptr, nullptr, true, refs);
            Bytes nal = SliceNal(1, 2, 0, frameNum, poc % 64, idc, w, -1, rich && group == 0 ? 0 : -1);
            out.insert(out.end(), nal.begin(), nal.end());
            ++frameNum;
        }
        {
            H264CabacWriter w;
            w.InitContexts(1, 26, idc);
            const int refs[2] = {rich ? 2 : 1, rich ? 2 : 1};
            const MbSyntax a = RandomMb(rng, 1, false, refs, rich), b = RandomMb(rng, 1, false, refs, rich);
            if (mbs == 2)
                WriteMbPair(w, 1, a, b, false, refs);
            else
                WriteMb(w, 1, a, false, nullptr, nullptr, true, refs);
            Bytes nal = SliceNal(1, 0, 1, frameNum, (poc - 4) % 64, idc, w);
            out.insert(out.end(), nal.begin(), nal.end());
        }
        count += 2;
    }
    *pictures = count;
    return out;
}

// Intra macroblocks only, after a first picture of I_PCM: every later
// picture as I slices (column 0 of the tables) or as P slices with
// cabac_init_idc column - 1, as frames or as field pairs.
Bytes BuildIntraStream(int column, bool field, uint32_t seed, int* frames, int mbs)
{
    SpsSpec sps;
    sps.profile = 100;
    sps.widthMbsMinus1 = uint64_t(mbs - 1);
    sps.heightMapUnitsMinus1 = 0;
    sps.maxRefs = 2;
    sps.frameMbsOnly = field ? 0 : 1;
    PpsSpec pps;
    pps.cabac = 1;
    pps.extension = true;
    pps.transform8x8 = 1;
    Bytes out = Concat({SpsNal(sps), PpsNal(pps)});
    std::mt19937 rng(seed);
    const int parts = field ? 2 : 1;
    auto pcmPicture = [&](int nalType, int part) {
        H264CabacWriter w;
        w.InitContexts(2, 26, 0);
        for (int mb = 0; mb < mbs; ++mb) {
            w.Decision(3 + (mb ? 1 : 0), 1);
            w.Terminate(1);
            w.AlignZero();
            for (int i = 0; i < 384; ++i)
                w.RawBits(8, 16 + (i * 37 + 11 + 50 * part + 90 * mb) % 220);
            w.Restart();
            w.Terminate(mb + 1 == mbs ? 1 : 0);
        }
        Bytes nal = SliceNal(nalType, 3, 2, 0, part, 0, w, field ? part : -1);
        out.insert(out.end(), nal.begin(), nal.end());
    };
    for (int part = 0; part < parts; ++part)
        pcmPicture(part == 0 ? 5 : 1, part);
    const int sliceType = column == 0 ? 2 : 0;
    const int idc = column == 0 ? 0 : column - 1;
    const int count = 10;
    for (int f = 1; f <= count; ++f)
        for (int part = 0; part < parts; ++part) {
            const MbSyntax m = RandomMb(rng, 0, true);
            H264CabacWriter w;
            w.InitContexts(sliceType, 26, idc);
            if (mbs == 2) {
                const MbSyntax m2 = RandomMb(rng, 0, true);
                WriteMbPair(w, sliceType, m, m2, field);
            } else {
                WriteMb(w, sliceType, m, field);
            }
            Bytes nal = SliceNal(1, 2, sliceType, f % 16, (4 * f + part) % 64, idc, w, field ? part : -1);
            out.insert(out.end(), nal.begin(), nal.end());
        }
    *frames = count + 1;
    return out;
}

std::string TempPath(const std::string& leaf)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/h264cabac_twin_" + std::to_string(::getpid()) + "_" + leaf;
}

// FFmpeg's decode of the stream: the pictures, or empty when it reported errors.
std::vector<uint8_t> FfmpegDecode(const Bytes& stream, const std::string& tag, std::string* errors)
{
    const std::string in = TempPath(tag + ".264"), out = TempPath(tag + ".yuv"), err = TempPath(tag + ".err");
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    }
    const std::string cmd = "ffmpeg -nostdin -hide_banner -v error -threads 1 -i '" + in +
                            "' -f rawvideo -pix_fmt yuv420p -y '" + out + "' 2>'" + err + "'";
    const int rc = std::system(cmd.c_str());
    std::ifstream e(err);
    errors->assign((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
    std::ifstream f(out, std::ios::binary);
    std::vector<uint8_t> pictures((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    if (rc != 0)
        errors->append(" (exit status " + std::to_string(rc) + ")");
    return pictures;
}

}  // namespace

TEST(H264CabacTwinStream, IntraSyntaxDecodesAlikeThroughEveryTableColumnInFramesAndFields)
{
    // The field-coded residual contexts (and the I column) have no x264
    // stream; the four columns must agree with FFmpeg's.
    for (int mbs = 1; mbs <= 2; ++mbs)
    for (int field = 0; field < 2; ++field)
        for (uint32_t seed : {7u, 8u}) {
            std::vector<uint8_t> decoded[4];
            for (int column = 0; column < 4; ++column) {
                int frames = 0;
                const Bytes stream = BuildIntraStream(column, field != 0, seed, &frames, mbs);
                std::string errors;
                const std::string tag = "intra" + std::to_string(mbs) + std::to_string(field) + std::to_string(seed) +
                                        std::to_string(column);
                decoded[column] = FfmpegDecode(stream, tag, &errors);
                EXPECT_EQ(errors, "") << "mbs " << mbs << " field " << field << " seed " << seed << " column " << column;
                ASSERT_EQ(decoded[column].size(), size_t(frames) * 384 * (field ? 2 : 1) * size_t(mbs))
                    << "mbs " << mbs << " field " << field << " seed " << seed << " column " << column;
            }
            for (int column = 1; column < 4; ++column)
                EXPECT_TRUE(decoded[column] == decoded[0]) << "mbs " << mbs << " field " << field << " seed " << seed
                                                           << ": column " << column << " differs from I slices";
        }
}

TEST(H264CabacTwinStream, InitIdcOneAndTwoDecodeLikeIdcZeroInFfmpeg)
{
    for (int rich = 0; rich < 2; ++rich)
    for (int mbs = 1; mbs <= 2; ++mbs)
        for (uint32_t seed : {1u, 2u, 3u}) {
            std::vector<uint8_t> decoded[3];
            for (int idc = 0; idc < 3; ++idc) {
                int pictures = 0;
                const Bytes stream = BuildStream(idc, seed, &pictures, mbs, rich != 0);
                std::string errors;
                decoded[idc] = FfmpegDecode(
                    stream, std::to_string(mbs) + "_" + std::to_string(seed) + "_" + std::to_string(idc), &errors);
                EXPECT_EQ(errors, "") << "rich " << rich << " mbs " << mbs << " seed " << seed << " idc " << idc;
                ASSERT_EQ(decoded[idc].size(), size_t(pictures) * 384 * size_t(mbs))
                    << "mbs " << mbs << " seed " << seed << " idc " << idc;
            }
            EXPECT_TRUE(decoded[1] == decoded[0])
                << "rich " << rich << " mbs " << mbs << " seed " << seed << ": cabac_init_idc 1";
            EXPECT_TRUE(decoded[2] == decoded[0])
                << "rich " << rich << " mbs " << mbs << " seed " << seed << ": cabac_init_idc 2";
        }
}
