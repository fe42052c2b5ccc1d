// Test-only writer of H.264 slices (CAVLC) for cases x264 does not make:
// order-count type 1, long-term references and memory management
// operations, frame_num gaps, field pictures. Macroblocks are I_PCM,
// I_16x16 with DC prediction and no residual, P_Skip, P_L0_16x16 with a
// zero vector difference and no residual, or I_NxN with DC prediction and
// at most one level of +-1 per 4x4 block. FFmpeg decodes the streams and is
// their oracle.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "H264TestUtil.h"
#include "h264/H264CavlcTables.h"

enum class MbKind { Pcm, Intra16x16Dc, Skip, Inter16x16, IntraNxN };

struct SliceSpec {
    int nalType = 1;           // 5 for IDR
    int refIdc = 1;
    uint64_t firstMb = 0;
    int sliceType = 2;         // 0 P, 2 I (written + 5)
    uint64_t frameNum = 0;
    int field = 0, bottom = 0; // field_pic_flag and bottom_field_flag (written when the SPS allows fields)
    uint64_t idrPicId = 0;
    uint64_t pocLsb = 0;
    int64_t deltaPocBottom = 0;
    int64_t deltaPoc[2] = {0, 0};
    int overrideRefs = 0;
    uint64_t l0Minus1 = 0;
    std::vector<std::pair<uint64_t, uint64_t>> l0Mods;  // modification_of_pic_nums_idc, value
    int longTermReference = 0;                          // IDR only
    bool adaptive = false;
    std::vector<std::vector<uint64_t>> mmco;            // operation and its values
    int64_t qpDelta = 0;
    uint64_t mbCount = 0;
    MbKind mb = MbKind::Pcm;
    int pcmSeed = 0;
    // Per macroblock kinds of an I slice, overriding `mb` when not empty.
    // IntraNxN macroblocks must not neighbour I_PCM ones: their coefficient
    // tokens assume neighbour counts of 0 or 1.
    std::vector<MbKind> kinds;
    int transform8x8 = 0;      // IntraNxN: transform_size_8x8_flag 0, 1, or 2 for every other macroblock
};

// An I_NxN macroblock of an I slice: DC prediction everywhere (every mode
// predicted), luma pattern 15, no chroma, and in each 4x4 block (decoding
// order; with the 8x8 transform the four interleaved blocks of each 8x8)
// either no level or one level of +-1 at a position chosen by the seed.
inline void WriteIntraNxN(H264BitWriter& w, const PpsSpec& pps, const SliceSpec& s, uint64_t m)
{
    w.ue(0);  // I_NxN
    const int t8 = s.transform8x8 == 2 ? int(m & 1) : s.transform8x8;
    if (pps.transform8x8)
        w.u(1, uint64_t(t8));
    const int modes = t8 ? 4 : 16;
    for (int i = 0; i < modes; ++i)
        w.u(1, 1);  // prev_intra_pred_mode_flag
    w.ue(0);        // intra_chroma_pred_mode DC
    w.ue(2);        // coded_block_pattern 15 (intra code number 2)
    w.se(0);        // mb_qp_delta
    for (int n = 0; n < 16; ++n) {
        uint64_t h = m * 7 + uint64_t(n) * 3 + uint64_t(s.pcmSeed);
        if (h % 3 == 0) {
            w.u(1, 1);  // coeff_token: no levels (nC 0 or 1)
            continue;
        }
        int pos = int((m * 5 + uint64_t(n) * 11 + uint64_t(s.pcmSeed) * 3) % 16);
        w.u(2, 1);                    // coeff_token: one trailing one (nC 0 or 1)
        w.u(1, (m + uint64_t(n)) & 1);  // its sign
        for (const char* c = kH264TotalZerosCodes[0][pos]; *c; ++c)
            w.u(1, uint64_t(*c == '1'));
    }
}

// Writes one slice NAL unit for the given sequence and picture set specs.
inline Bytes SliceNalFor(const SpsSpec& sps, const PpsSpec& pps, const SliceSpec& s)
{
    H264BitWriter w;
    w.ue(s.firstMb);
    w.ue(uint64_t(s.sliceType + 5));
    w.ue(pps.id);
    w.u(int(sps.log2MaxFrameNumMinus4 + 4), s.frameNum);
    if (!sps.frameMbsOnly) {
        w.u(1, uint64_t(s.field));
        if (s.field)
            w.u(1, uint64_t(s.bottom));
    }
    if (s.nalType == 5)
        w.ue(s.idrPicId);
    if (sps.pocType == 0) {
        w.u(int(sps.log2MaxPocLsbMinus4 + 4), s.pocLsb);
        if (pps.bottomFieldPoc && !s.field)
            w.se(s.deltaPocBottom);
    } else if (sps.pocType == 1 && !sps.deltaPicOrderAlwaysZero) {
        w.se(s.deltaPoc[0]);
        if (pps.bottomFieldPoc && !s.field)
            w.se(s.deltaPoc[1]);
    }
    if (s.sliceType == 0) {
        w.u(1, uint64_t(s.overrideRefs));
        if (s.overrideRefs)
            w.ue(s.l0Minus1);
        w.u(1, s.l0Mods.empty() ? 0 : 1);
        if (!s.l0Mods.empty()) {
            for (auto& m : s.l0Mods) {
                w.ue(m.first);
                w.ue(m.second);
            }
            w.ue(3);
        }
    }
    if (s.refIdc) {
        if (s.nalType == 5) {
            w.u(1, 0);
            w.u(1, uint64_t(s.longTermReference));
        } else {
            w.u(1, s.adaptive ? 1 : 0);
            if (s.adaptive) {
                for (auto& op : s.mmco)
                    for (uint64_t v : op)
                        w.ue(v);
                w.ue(0);
            }
        }
    }
    w.se(s.qpDelta);
    if (pps.deblockControl)
        w.ue(1);  // no deblocking: the pictures stay exact without a filter
    if (s.mb == MbKind::Skip && s.kinds.empty()) {
        w.ue(s.mbCount);
    } else {
        for (uint64_t m = 0; m < s.mbCount; ++m) {
            const MbKind kind = s.kinds.empty() ? s.mb : s.kinds[m % s.kinds.size()];
            if (kind == MbKind::IntraNxN) {
                WriteIntraNxN(w, pps, s, m);
                continue;
            }
            if (kind == MbKind::Inter16x16) {
                w.ue(0);  // mb_skip_run
                w.ue(0);  // P_L0_16x16
                if (s.overrideRefs ? s.l0Minus1 > 0 : pps.l0Minus1 > 0)
                    w.ue(0);  // ref_idx_l0 as te(v) with a range above 1
                w.se(0);
                w.se(0);
                w.ue(0);  // coded_block_pattern 0 (inter code number 0)
                continue;
            }
            uint64_t offset = s.sliceType == 0 ? 5 : 0;
            if (s.sliceType == 0)
                w.ue(0);  // mb_skip_run
            if (kind == MbKind::Intra16x16Dc) {
                w.ue(offset + 3);  // I_16x16_2_0_0: DC prediction, no coded blocks
                w.ue(0);           // intra_chroma_pred_mode DC
                w.se(0);           // mb_qp_delta
                // The DC block's coeff_token of no levels: its nC is 8 or
                // more beside an I_PCM neighbour (16 levels per block).
                const uint64_t width = sps.widthMbsMinus1 + 1, addr = s.firstMb + m;
                bool pcmLeft = addr % width != 0 && m >= 1 && !s.kinds.empty() &&
                               s.kinds[(m - 1) % s.kinds.size()] == MbKind::Pcm;
                bool pcmAbove = m >= width && !s.kinds.empty() && s.kinds[(m - width) % s.kinds.size()] == MbKind::Pcm;
                if (pcmLeft || pcmAbove)
                    w.u(6, 3);
                else
                    w.u(1, 1);
                continue;
            }
            w.ue(offset + 25);  // I_PCM
            while (w.size() % 8)
                w.u(1, 0);
            for (int i = 0; i < 384; ++i)
                w.u(8, uint64_t(16 + (i * 7 + int(m) * 13 + s.pcmSeed * 29) % 220));
        }
    }
    w.trailing();
    return w.nal(s.refIdc, s.nalType);
}
