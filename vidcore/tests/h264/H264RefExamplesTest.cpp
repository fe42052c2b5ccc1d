// Worked examples of the slice header, the reference lists, the order counts
// and the marking, driven slice by slice through the header parser and the
// end-of-picture marking, and the access-unit results around them.
#include <gtest/gtest.h>

#include "H264SyntaxWriter.h"
#include "h264/H264Bitstream.h"
#include "h264/H264DecodeFlow.h"
#include "h264/H264SliceData.h"
#include "h264/H264SliceHeader.h"
#include "h264/H264Tables.h"

namespace {

// One decoder fed picture by picture: each slice header is parsed as the
// access-unit walk does it, and a picture counts as complete after `Feed`.
struct Driver {
    TestDecoder d;
    SpsSpec sps;
    PpsSpec pps;
    H264DEC_CONTEXT* c = nullptr;

    explicit Driver(SpsSpec s, PpsSpec p = PpsSpec{}) : sps(s), pps(p)
    {
        int w = int(sps.widthMbsMinus1 + 1) * 16;
        int h = int(sps.heightMapUnitsMinus1 + 1) * 16 * (sps.frameMbsOnly ? 1 : 2);
        EXPECT_TRUE(d.Make(w, h, int(sps.maxRefs)));
        c = d.ctx;
        EXPECT_EQ(d.Decode(Concat({SpsNal(sps), PpsNal(pps)})), H264DEC_NO_OUTPUT);
    }

    // Parses the header; 1 or 0 as the parser answers.
    int Header(const SliceSpec& s)
    {
        Bytes nal = SliceNalFor(sps, pps, s);
        bytes = nal;
        uint32_t removed = H264DEC_RemoveEmulationPrevention(bytes.data(), uint32_t(bytes.size()));
        c->nalRefIdc = uint8_t(H264DEC_InitBitReader(&c->bs, bytes.data(), uint32_t(bytes.size()) - removed));
        c->idr = s.nalType == 5;
        if (s.firstMb == 0 && !c->secondFieldPending) {
            c->curPic = H264DEC_GetFreePicture(c);
            c->curPic->nalRefIdc = c->nalRefIdc;
        }
        return H264DEC_ParseSliceHeader(c);
    }

    // Header, then the end of the picture as the walk handles it.
    void Feed(const SliceSpec& s)
    {
        ASSERT_EQ(Header(s), 1);
        H264DEC_StartSliceData(c);
        ASSERT_EQ(H264DEC_MarkReferences(c), 1);
        if (c->curPic->nalRefIdc == 0)
            for (int i = 0; i < c->refCount + 2; ++i)
                if (c->pictures[i].structure && !c->pictures[i].nalRefIdc)
                    H264DEC_ReleasePicture(c, &c->pictures[i], 0, 0);
        if (!c->secondFieldPending)
            c->curPic = nullptr;
    }

    std::vector<int> ShortFrameNums() const
    {
        std::vector<int> out;
        for (int i = 0; i < c->shortCount; ++i)
            out.push_back(c->shortTerm[i]->frameNum);
        return out;
    }
    std::vector<int> ListPocs(int l) const
    {
        std::vector<int> out;
        for (int i = 0; i < c->numRefIdxActive[l]; ++i)
            out.push_back(c->refList[l][i].poc);
        return out;
    }

    Bytes bytes;
};

SpsSpec Sps(int refs = 4)
{
    SpsSpec s;
    s.widthMbsMinus1 = 1;
    s.heightMapUnitsMinus1 = 0;
    s.maxRefs = uint64_t(refs);
    return s;
}

SliceSpec Slice(int type, uint64_t frameNum, uint64_t lsb, int refIdc = 2)
{
    SliceSpec s;
    s.sliceType = type;
    s.frameNum = frameNum;
    s.pocLsb = lsb;
    s.refIdc = refIdc;
    s.mbCount = 2;
    s.mb = type == 2 ? MbKind::Pcm : MbKind::Skip;
    if (frameNum == 0 && type == 2) {
        s.nalType = 5;
        s.refIdc = 3;
    }
    return s;
}

}  // namespace

TEST(H264Poc, Type0WrapsBothWaysAndIgnoresNonReferencePictures)
{
    SpsSpec sps = Sps();
    sps.log2MaxPocLsbMinus4 = 0;  // lsb of 4 bits
    sps.log2MaxFrameNumMinus4 = 0;
    Driver dr(sps);
    dr.Feed(Slice(2, 0, 0));
    dr.Feed(Slice(0, 1, 14));
    EXPECT_EQ(dr.c->pocMsb, -16);  // 0 -> 14 goes back
    dr.Feed(Slice(0, 2, 2, 0));    // non-reference: 14 -> 2 wraps forward
    EXPECT_EQ(dr.c->pocMsb, 0);
    EXPECT_EQ(dr.c->curPoc, 2);
    EXPECT_EQ(dr.c->prevPocMsb, -16);
    EXPECT_EQ(dr.c->prevPocLsb, 14);
    dr.Feed(Slice(0, 2, 2));
    EXPECT_EQ(dr.c->pocMsb, 0);  // -16 + 16
    EXPECT_EQ(dr.c->prevPocLsb, 2);

    Driver up(sps);
    up.Feed(Slice(2, 0, 0));
    up.Feed(Slice(0, 1, 6));
    up.Feed(Slice(0, 2, 14));
    up.Feed(Slice(0, 3, 2));
    EXPECT_EQ(up.c->pocMsb, 16);  // lsb 14 -> 2 gives MSB 16
    EXPECT_EQ(up.c->curPoc, 18);
}

TEST(H264Lists, BFrameOrderAndList1Switch)
{
    Driver dr(Sps());
    dr.Feed(Slice(2, 0, 0));
    dr.Feed(Slice(0, 1, 16));
    dr.Feed(Slice(0, 2, 8));
    // The writer makes no B slices: this header is written by hand.
    H264BitWriter w;
    w.ue(0);
    w.ue(6);
    w.ue(0);
    w.u(4, 3);        // frame_num
    w.u(6, 4);        // pic_order_cnt_lsb
    w.u(1, 1);        // direct_spatial_mv_pred_flag
    w.u(1, 1);        // num_ref_idx_active_override_flag
    w.ue(2);
    w.ue(2);
    w.u(1, 0);        // no list 0 modification
    w.u(1, 0);        // no list 1 modification
    w.se(0);          // slice_qp_delta
    w.ue(1);          // no deblocking
    w.trailing();
    Bytes nal = w.nal(0, 1);
    dr.c->nalRefIdc = uint8_t(H264DEC_InitBitReader(&dr.c->bs, nal.data(), uint32_t(nal.size())));
    dr.c->idr = 0;
    dr.c->curPic = H264DEC_GetFreePicture(dr.c);
    ASSERT_EQ(H264DEC_ParseSliceHeader(dr.c), 1);
    EXPECT_EQ(dr.ListPocs(0), (std::vector<int>{0, 8, 16}));
    EXPECT_EQ(dr.ListPocs(1), (std::vector<int>{8, 16, 0}));

    // Temporal direct and implicit weights of the worked examples.
    EXPECT_EQ(H264DEC_DistScaleFactor(4, 0, 8), 128);
    EXPECT_EQ(H264DEC_DistScaleFactor(4, 8, 8), kH264DirectUnscaled);
    dr.c->curPps->weighted_bipred_idc = 2;
    dr.c->numRefIdxActive[0] = dr.c->numRefIdxActive[1] = 1;
    dr.c->refList[1][0] = dr.c->refList[0][1];  // list 0 at 0, list 1 at 8, current 4
    H264DEC_ImplicitWeights(dr.c);
    EXPECT_EQ(dr.c->pairWeight[0][0][0][0], 32);
    EXPECT_EQ(dr.c->pairWeight[0][0][0][1], 32);
    dr.c->refList[1][0] = dr.c->refList[0][0];  // equal counts
    H264DEC_ImplicitWeights(dr.c);
    EXPECT_EQ(dr.c->pairWeight[0][0][2][1], 32);
    dr.c->curPoc = 2;  // 0, 2, 8: factor 64, w1 16 and w0 48
    dr.c->refList[1][0] = dr.c->refList[0][1];
    H264DEC_ImplicitWeights(dr.c);
    EXPECT_EQ(dr.c->pairWeight[0][0][0][1], 16);
    EXPECT_EQ(dr.c->pairWeight[0][0][0][0], 48);
    dr.c->curPps->weighted_bipred_idc = 0;
}


TEST(H264Lists, FieldListsAlternateParity)
{
    SpsSpec sps = Sps();
    sps.frameMbsOnly = 0;
    Driver dr(sps);
    // Frames F2 (older) and F1, as field pairs.
    for (uint64_t fn = 0; fn < 2; ++fn) {
        for (int bottom = 0; bottom < 2; ++bottom) {
            SliceSpec s = Slice(2, fn, 4 * fn + uint64_t(bottom));
            s.field = 1;
            s.bottom = bottom;
            if (bottom || fn)
                s.nalType = 1;
            dr.Feed(s);
        }
    }
    ASSERT_EQ(dr.ShortFrameNums(), (std::vector<int>{1, 0}));
    EXPECT_EQ(dr.c->shortTerm[0]->refMark, 3);
    SliceSpec p = Slice(0, 2, 8);
    p.field = 1;
    p.overrideRefs = 1;
    p.l0Minus1 = 3;
    ASSERT_EQ(dr.Header(p), 1);
    auto parities = [&] {
        std::vector<std::pair<int, int>> out;  // frame_num, parity
        for (int i = 0; i < dr.c->numRefIdxActive[0] && dr.c->refList[0][i].luma; ++i)
            out.push_back({dr.c->refList[0][i].frameNum, dr.c->refList[0][i].refMark});
        return out;
    };
    using V = std::vector<std::pair<int, int>>;
    EXPECT_EQ(parities(), (V{{1, 1}, {1, 2}, {0, 1}, {0, 2}}));
    EXPECT_EQ(dr.c->refList[0][1].luma, dr.c->shortTerm[0]->luma + dr.c->lumaPitch);  // bottom field rows
    EXPECT_EQ(dr.c->refList[0][0].picNum, 3);  // same parity: 2 * 1 + 1
    EXPECT_EQ(dr.c->refList[0][1].picNum, 2);
    H264DEC_AbandonPicture(dr.c, dr.c->curPic);
    dr.c->secondFieldPending = 0;
    dr.c->shortTerm[1]->refMark = 1;  // F2's bottom field no longer a reference
    ASSERT_EQ(dr.Header(p), 1);
    EXPECT_EQ(parities(), (V{{1, 1}, {1, 2}, {0, 1}}));
}

TEST(H264Lists, ModificationAndRefusals)
{
    Driver dr(Sps());
    dr.Feed(Slice(2, 0, 0));
    for (uint64_t fn = 1; fn <= 4; ++fn)
        dr.Feed(Slice(0, fn, 2 * fn));
    SliceSpec p = Slice(0, 5, 10);
    p.overrideRefs = 1;
    p.l0Minus1 = 1;
    p.l0Mods = {{0, 1}};  // abs_diff_pic_num_minus1 1: frame 3 first
    ASSERT_EQ(dr.Header(p), 1);
    EXPECT_EQ(dr.c->refList[0][0].frameNum, 3);
    EXPECT_EQ(dr.c->refList[0][1].frameNum, 4);
    H264DEC_AbandonPicture(dr.c, dr.c->curPic);
    p.l0Mods = {{0, 0}};  // frame 4 first: the list is unchanged
    ASSERT_EQ(dr.Header(p), 1);
    EXPECT_EQ(dr.c->refList[0][0].frameNum, 4);
    EXPECT_EQ(dr.c->refList[0][1].frameNum, 3);
    H264DEC_AbandonPicture(dr.c, dr.c->curPic);

    struct Case {
        const char* what;
        std::function<void(SliceSpec&)> change;
    };
    const Case refused[] = {
        {"a missing picture", [](SliceSpec& s) { s.l0Mods = {{0, 6}}; }},
        {"more commands than entries", [](SliceSpec& s) { s.l0Mods = {{0, 0}, {0, 0}, {1, 0}}; }},
        {"an unknown command", [](SliceSpec& s) { s.l0Mods = {{4, 0}}; }},
        {"a missing long-term picture", [](SliceSpec& s) { s.l0Mods = {{2, 0}}; }},
        {"a list of 17", [](SliceSpec& s) { s.l0Minus1 = 16; }},
    };
    for (const Case& k : refused) {
        SliceSpec s = p;
        k.change(s);
        EXPECT_EQ(dr.Header(s), 0) << k.what;
        H264DEC_AbandonPicture(dr.c, dr.c->curPic);
    }
    EXPECT_EQ(dr.ShortFrameNums(), (std::vector<int>{4, 3, 2, 1}));
}

TEST(H264SliceHeader, TypesOffsetsAndThresholds)
{
    Driver dr(Sps());
    // slice_type 7 is an I slice; 3 (SP) and 8 (SI) are refused.
    for (int coded : {7, 3, 8}) {
        H264BitWriter w;
        w.ue(0);
        w.ue(uint64_t(coded));
        w.ue(0);
        w.u(4, 0);
        w.ue(0);      // idr_pic_id
        w.u(6, 0);
        w.u(2, 0);    // marking
        w.se(0);
        w.ue(1);
        w.trailing();
        Bytes nal = w.nal(3, 5);
        dr.c->nalRefIdc = uint8_t(H264DEC_InitBitReader(&dr.c->bs, nal.data(), uint32_t(nal.size())));
        dr.c->idr = 1;
        dr.c->curPic = H264DEC_GetFreePicture(dr.c);
        EXPECT_EQ(H264DEC_ParseSliceHeader(dr.c), coded == 7 ? 1 : 0) << coded;
        if (coded == 7) {
            EXPECT_EQ(dr.c->sliceType, 2);
        }
        H264DEC_AbandonPicture(dr.c, dr.c->curPic);
    }

    // Filter offsets: 6 gives 12, 7 is refused; thresholds at the ends.
    SliceSpec s = Slice(2, 0, 0);
    s.qpDelta = 25;  // QP 51
    PpsSpec pps;
    Driver dd(Sps(), pps);
    auto withOffsets = [&](int64_t a, int64_t b, int64_t qpDelta) {
        H264BitWriter w;
        w.ue(0);
        w.ue(7);
        w.ue(0);
        w.u(4, 0);
        w.ue(0);
        w.u(6, 0);
        w.u(2, 0);
        w.se(qpDelta);
        w.ue(0);
        w.se(a);
        w.se(b);
        w.trailing();
        Bytes nal = w.nal(3, 5);
        dd.c->nalRefIdc = uint8_t(H264DEC_InitBitReader(&dd.c->bs, nal.data(), uint32_t(nal.size())));
        dd.c->idr = 1;
        dd.c->curPic = H264DEC_GetFreePicture(dd.c);
        int r = H264DEC_ParseSliceHeader(dd.c);
        H264DEC_AbandonPicture(dd.c, dd.c->curPic);
        return r;
    };
    EXPECT_EQ(withOffsets(7, 0, 0), 0);
    EXPECT_EQ(withOffsets(0, -7, 0), 0);
    EXPECT_EQ(withOffsets(6, 6, 25), 1);
    EXPECT_EQ(dd.c->filterOffsetA, 12);
    EXPECT_EQ(dd.c->qp, 51);
    EXPECT_EQ(dd.c->alpha[0], 255);
    EXPECT_EQ(dd.c->qpc[0], 39);
    EXPECT_EQ(withOffsets(-6, -6, -26), 1);
    EXPECT_EQ(dd.c->qp, 0);
    EXPECT_EQ(dd.c->alpha[0], 0);
    EXPECT_EQ(dd.c->dequant4x4[0], kH264Dequant.flat4x4[0]);
    EXPECT_EQ(withOffsets(0, 0, 26), 0);  // QP 52
    EXPECT_EQ(dd.c->qp, 0);               // unchanged by the refusal
    (void)s;

    // The dequantisation vectors of the worked examples.
    const int16_t qp0[8] = {10, 13, 10, 13, 13, 16, 13, 16};
    const int16_t qp51[8] = {3584, 4608, 3584, 4608, 4608, 5888, 4608, 5888};
    const int16_t qp0x8[24] = {20, 19, 25, 19, 20, 19, 25, 19, 19, 18, 24, 18,
                               19, 18, 24, 18, 25, 24, 32, 24, 25, 24, 32, 24};
    EXPECT_TRUE(std::equal(qp0, qp0 + 8, kH264Dequant.flat4x4[0]));
    EXPECT_TRUE(std::equal(qp51, qp51 + 8, kH264Dequant.flat4x4[51]));
    EXPECT_TRUE(std::equal(qp0x8, qp0x8 + 24, kH264Dequant.flat8x8[0]));
}

TEST(H264Marking, SlidingWindowLongTermAndReset)
{
    // I P P P with two references: the two newest stay, the I record is free.
    Driver dr(Sps(2));
    dr.Feed(Slice(2, 0, 0));
    H264DEC_PICTURE* first = dr.c->shortTerm[0];
    for (uint64_t fn = 1; fn <= 3; ++fn)
        dr.Feed(Slice(0, fn, 2 * fn));
    EXPECT_EQ(dr.ShortFrameNums(), (std::vector<int>{3, 2}));
    // The I picture's record went back to the pool: only the two references are in use.
    int inUse = 0;
    for (int i = 0; i < dr.c->refCount + 2; ++i)
        inUse += dr.c->pictures[i].structure != 0;
    EXPECT_EQ(inUse, 2);
    EXPECT_NE(first->frameNum, 0);

    // A non-reference picture leaves the lists as they were.
    SliceSpec nonRef = Slice(0, 4, 8, 0);
    dr.Feed(nonRef);
    EXPECT_EQ(dr.ShortFrameNums(), (std::vector<int>{3, 2}));

    // An IDR picture with long_term_reference_flag ends alone in slot 0.
    SliceSpec idr = Slice(2, 0, 0);
    idr.longTermReference = 1;
    dr.Feed(idr);
    EXPECT_EQ(dr.c->shortCount, 0);
    EXPECT_EQ(dr.c->longCount, 1);
    ASSERT_NE(dr.c->longTerm[0], nullptr);
    EXPECT_EQ(dr.c->longTerm[0]->refMark, 3);

    // Operation 5 on a frame with counts 10 and 11.
    PpsSpec pps;
    pps.bottomFieldPoc = 1;
    Driver r(Sps(), pps);
    r.Feed(Slice(2, 0, 0));
    SliceSpec p = Slice(0, 1, 10);
    p.deltaPocBottom = 1;
    p.adaptive = true;
    p.mmco = {{5}};
    r.Feed(p);
    H264DEC_PICTURE* reset = r.c->shortTerm[0];
    EXPECT_EQ(r.c->shortCount, 1);
    EXPECT_EQ(reset->fieldPoc[0], 0);
    EXPECT_EQ(reset->fieldPoc[1], 1);
    EXPECT_EQ(reset->poc, 0);
    EXPECT_EQ(reset->frameNum, 0);
    r.Feed(Slice(0, 1, 2));
    EXPECT_EQ(r.c->pocMsb, 0);
    EXPECT_EQ(r.c->curPoc, 2);
}

TEST(H264Marking, FrameNumGaps)
{
    SpsSpec sps = Sps(4);
    sps.gapsAllowed = 1;
    Driver dr(sps);
    dr.Feed(Slice(2, 0, 0));
    for (uint64_t fn = 1; fn <= 3; ++fn)
        dr.Feed(Slice(0, fn, 2 * fn));
    dr.Feed(Slice(0, 6, 12));
    EXPECT_EQ(dr.ShortFrameNums(), (std::vector<int>{6, 5, 4, 3}));

    sps.gapsAllowed = 0;
    Driver lost(sps);
    lost.Feed(Slice(2, 0, 0));
    for (uint64_t fn = 1; fn <= 3; ++fn)
        lost.Feed(Slice(0, fn, 2 * fn));
    EXPECT_EQ(lost.Header(Slice(0, 6, 12)), 0);
    H264DEC_AbandonPicture(lost.c, lost.c->curPic);
    lost.c->curPic = nullptr;
    lost.Feed(Slice(0, 7, 14));
    EXPECT_EQ(lost.ShortFrameNums(), (std::vector<int>{7, 3, 2, 1}));
}

TEST(H264Flow, SlicesOfLaterCallsNeverContinueAnEndedPicture)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(32, 16, 1));
    SpsSpec sps = Sps(1);
    PpsSpec pps;
    SliceSpec later = Slice(2, 0, 0);
    later.firstMb = 1;
    later.mbCount = 1;
    // Before any picture: nothing to continue, the instance must be remade.
    EXPECT_EQ(d.Decode(Concat({SpsNal(sps), PpsNal(pps), SliceNalFor(sps, pps, later)})), H264DEC_ERR_RESTART);

    TestDecoder e;
    ASSERT_TRUE(e.Make(32, 16, 1));
    EXPECT_EQ(e.Decode(Concat({SpsNal(sps), PpsNal(pps), SliceNalFor(sps, pps, Slice(2, 0, 0))})), H264DEC_OK);
    EXPECT_EQ(e.ctx->curPic, nullptr);
    // The reference picture stays untouched by a later stray slice.
    ASSERT_EQ(e.ctx->shortCount, 1);
    H264DEC_PICTURE* ref = e.ctx->shortTerm[0];
    EXPECT_EQ(e.Decode(SliceNalFor(sps, pps, later)), H264DEC_ERR_BROKEN);
    EXPECT_EQ(e.ctx->shortCount, 1);
    EXPECT_EQ(ref->refMark, 3);
    EXPECT_EQ(ref->structure, 3);
}
