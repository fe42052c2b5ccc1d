#include "h264/H264ParamSets.h"

#include <gtest/gtest.h>

#include <climits>

#include "H264TestUtil.h"
#include "h264/H264Tables.h"

namespace {

// ParseSequenceHeader takes the unit without its start code and rewrites it.
uint32_t Probe(const Bytes& nal, H264DEC_SEQ_INFO* info, H264DEC_SEQ_DETAIL* detail)
{
    Bytes unit(nal.begin() + 4, nal.end());
    info->detail = detail;
    return H264DEC_ParseSequenceHeader(unit.data(), uint32_t(unit.size()), info);
}

uint32_t Probe(const SpsSpec& s, H264DEC_SEQ_DETAIL* detail = nullptr)
{
    H264DEC_SEQ_INFO info{};
    H264DEC_SEQ_DETAIL local{};
    return Probe(SpsNal(s), &info, detail ? detail : &local);
}

std::vector<uint8_t> Columns(const uint8_t* zigzag, int size)
{
    std::vector<uint8_t> out(static_cast<size_t>(size));
    const uint8_t* scan = size == 16 ? kH264ZigzagCol4x4 : kH264ZigzagCol8x8;
    for (int k = 0; k < size; ++k)
        out[scan[k]] = zigzag[k];
    return out;
}

std::vector<uint8_t> List(const uint8_t* p, int size) { return std::vector<uint8_t>(p, p + size); }

// Writes one scaling list from its values in zig-zag order.
void WriteList(H264BitWriter& w, const std::vector<int>& zigzag)
{
    w.u(1, 1);
    int last = 8;
    for (int v : zigzag) {
        int delta = v - last;
        if (delta > 127)
            delta -= 256;
        if (delta < -128)
            delta += 256;
        w.se(delta);
        last = v;
    }
}

void WriteUseDefault(H264BitWriter& w)
{
    w.u(1, 1);
    w.se(-8);  // next scale 0 at the first position
}

struct Decoder176 : ::testing::Test {
    TestDecoder d;
    void SetUp() override { ASSERT_TRUE(d.Make(176, 144, 4)); }
};

}  // namespace

TEST_F(Decoder176, ProfilesAccepted)
{
    struct Case {
        int profile;
        bool ok;
    } cases[] = {{66, true},  {77, true},  {88, true},  {100, true}, {110, true}, {122, true},
                 {244, true}, {44, true},  {118, false}, {0, false}, {83, false}};
    for (const Case& c : cases) {
        SpsSpec s;
        s.profile = c.profile;
        s.id = 1;
        int before = d.ctx->spsCount;
        EXPECT_EQ(d.Decode(SpsNal(s)), c.ok ? H264DEC_NO_OUTPUT : H264DEC_ERR_BROKEN) << c.profile;
        if (c.ok) {
            ASSERT_EQ(d.ctx->spsCount, 1);
            EXPECT_EQ(d.ctx->sps[0].profile_idc, c.profile);
        } else {
            EXPECT_EQ(d.ctx->spsCount, before);
        }
        EXPECT_EQ(Probe(s), c.ok ? H264DEC_OK : H264DEC_ERR_REFUSED) << c.profile;
    }
}

TEST_F(Decoder176, RefusedSequenceSets)
{
    struct Case {
        const char* what;
        std::function<void(SpsSpec&)> edit;
        uint32_t probe;
    } cases[] = {
        {"constraint_set4", [](SpsSpec& s) { s.profile = 100; s.constraintBits = 0x08; }, 0},
        {"constraint_set5", [](SpsSpec& s) { s.constraintBits = 0x04; }, 0},
        {"reserved bits", [](SpsSpec& s) { s.constraintBits = 0x01; }, 0},
        {"4:2:2", [](SpsSpec& s) { s.profile = 122; s.chromaFormat = 2; }, 0},
        {"10-bit", [](SpsSpec& s) { s.profile = 110; s.bitDepthLuma = 2; }, 0},
        {"bypass", [](SpsSpec& s) { s.profile = 244; s.bypass = 1; }, 0},
        {"poc type 3", [](SpsSpec& s) { s.pocType = 3; }, H264DEC_ERR_BROKEN},
        {"cycle 256", [](SpsSpec& s) { s.pocType = 1; s.cycle.assign(256, 1); }, H264DEC_ERR_BROKEN},
        {"17 references", [](SpsSpec& s) { s.maxRefs = 17; }, H264DEC_ERR_REFUSED},
        {"left crop", [](SpsSpec& s) { s.crop = true; s.cropL = 1; }, H264DEC_ERR_REFUSED},
        {"crop takes the width", [](SpsSpec& s) { s.crop = true; s.cropR = 88; }, H264DEC_ERR_REFUSED},
        {"crop takes the height", [](SpsSpec& s) { s.crop = true; s.cropT = 40; s.cropB = 32; }, H264DEC_ERR_REFUSED},
        {"field-and-frame macroblocks", [](SpsSpec& s) { s.frameMbsOnly = 0; s.mbaff = 1; s.heightMapUnitsMinus1 = 3; }, H264DEC_ERR_REFUSED},
    };
    for (const Case& c : cases) {
        SpsSpec s;
        c.edit(s);
        EXPECT_EQ(d.Decode(SpsNal(s)), H264DEC_ERR_BROKEN) << c.what;
        EXPECT_EQ(d.ctx->spsCount, 0) << c.what;
        EXPECT_EQ(Probe(s), c.probe) << c.what;
    }
    // The refusals leave the instance usable.
    EXPECT_EQ(d.Decode(Concat({SpsNal(SpsSpec{}), PpsNal(PpsSpec{})})), H264DEC_NO_OUTPUT);
}

TEST_F(Decoder176, SizeMustMatchTheInstanceWithoutWrapping)
{
    SpsSpec good;
    good.log2MaxFrameNumMinus4 = 5;
    ASSERT_EQ(d.Decode(SpsNal(good)), H264DEC_NO_OUTPUT);
    struct Case {
        uint64_t widthMinus1, heightMinus1;
    } cases[] = {
        {11, 8},
        {10, 9},
        {(1ull << 28) + 10, 8},   // 16 x width wraps 32 bits to 176
        {10, (1ull << 28) + 8},
        {0xFFFFFFFEull, 8},
    };
    for (const Case& c : cases) {
        SpsSpec s;
        s.widthMbsMinus1 = c.widthMinus1;
        s.heightMapUnitsMinus1 = c.heightMinus1;
        EXPECT_EQ(d.Decode(SpsNal(s)), H264DEC_ERR_BROKEN) << c.widthMinus1 << " " << c.heightMinus1;
        EXPECT_EQ(d.ctx->sps[0].log2_max_frame_num, 9);  // the earlier set stays in force
        if (c.widthMinus1 > 100 || c.heightMinus1 > 100) {
            EXPECT_EQ(Probe(s), H264DEC_ERR_REFUSED);
        }
    }
    EXPECT_EQ(d.ctx->spsCount, 1);
    // A size whose work memory would pass 1 GiB is refused by the probe.
    SpsSpec huge;
    huge.widthMbsMinus1 = 999;
    huge.heightMapUnitsMinus1 = 999;
    huge.maxRefs = 16;
    EXPECT_EQ(Probe(huge), H264DEC_ERR_REFUSED);
}

TEST_F(Decoder176, SixteenSlotsOldestReplaced)
{
    for (uint64_t id = 0; id < 16; ++id) {
        SpsSpec s;
        s.id = id + 100;
        s.log2MaxFrameNumMinus4 = id % 8;
        ASSERT_EQ(d.Decode(SpsNal(s)), H264DEC_NO_OUTPUT);
    }
    EXPECT_EQ(d.ctx->spsCount, 16);
    SpsSpec again;
    again.id = 103;
    again.log2MaxFrameNumMinus4 = 12;
    ASSERT_EQ(d.Decode(SpsNal(again)), H264DEC_NO_OUTPUT);
    EXPECT_EQ(d.ctx->sps[3].log2_max_frame_num, 16);  // overwritten in its own slot
    SpsSpec seventeenth;
    seventeenth.id = 200;
    ASSERT_EQ(d.Decode(SpsNal(seventeenth)), H264DEC_NO_OUTPUT);
    EXPECT_EQ(d.ctx->spsCount, 16);
    EXPECT_EQ(d.ctx->sps[0].seq_parameter_set_id, 200);
    EXPECT_EQ(H264DEC_FindSps(d.ctx->sps, d.ctx->spsCount, 100), nullptr);
    EXPECT_NE(H264DEC_FindSps(d.ctx->sps, d.ctx->spsCount, 101), nullptr);

    for (uint64_t id = 0; id < 17; ++id) {
        PpsSpec p;
        p.id = id;
        p.spsId = 101;
        ASSERT_EQ(d.Decode(PpsNal(p)), H264DEC_NO_OUTPUT);
    }
    EXPECT_EQ(d.ctx->ppsCount, 16);
    EXPECT_EQ(d.ctx->pps[0].pic_parameter_set_id, 16);
}

TEST_F(Decoder176, PocType1CycleKeepsFullRange)
{
    SpsSpec s;
    s.pocType = 1;
    s.deltaPicOrderAlwaysZero = 0;
    s.offsetForNonRef = -70000;
    s.offsetTopToBottom = 123456;
    for (int i = 0; i < 255; ++i)
        s.cycle.push_back(i % 2 ? INT32_MAX - i : INT32_MIN + i);
    s.maxRefs = 16;
    ASSERT_EQ(d.Decode(SpsNal(s)), H264DEC_NO_OUTPUT);
    const H264DEC_SPS& sps = d.ctx->sps[0];
    EXPECT_EQ(sps.pic_order_cnt_type, 1);
    EXPECT_EQ(sps.num_ref_frames_in_pic_order_cnt_cycle, 255);
    EXPECT_EQ(sps.offset_for_non_ref_pic, -70000);
    EXPECT_EQ(sps.offset_for_top_to_bottom_field, 123456);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(sps.offset_for_ref_frame[i], s.cycle[size_t(i)]) << i;
    EXPECT_EQ(sps.max_num_ref_frames, 16);
    EXPECT_EQ(sps.pic_width_in_mbs, 11);  // the fields behind the cycle are in step
    EXPECT_EQ(sps.pic_height_in_map_units, 9);
    EXPECT_EQ(Probe(s), H264DEC_OK);
}

TEST_F(Decoder176, PictureSetFieldsAndChecks)
{
    ASSERT_EQ(d.Decode(SpsNal(SpsSpec{})), H264DEC_NO_OUTPUT);
    PpsSpec p;
    p.id = 4;
    p.cabac = 1;
    p.bottomFieldPoc = 1;
    p.l0Minus1 = 31;
    p.l1Minus1 = 2;
    p.weightedPred = 1;
    p.weightedBipred = 2;
    p.initQpMinus26 = 25;
    p.initQsMinus26 = -26;
    p.chromaOffset = -12;
    p.constrainedIntra = 1;
    p.redundant = 1;
    ASSERT_EQ(d.Decode(PpsNal(p)), H264DEC_NO_OUTPUT);
    const H264DEC_PPS& pps = d.ctx->pps[0];
    EXPECT_EQ(pps.pic_parameter_set_id, 4);
    EXPECT_EQ(pps.entropy_coding_mode_flag, 1);
    EXPECT_EQ(pps.bottom_field_pic_order_in_frame_present_flag, 1);
    EXPECT_EQ(pps.num_ref_idx_l0_default_active, 32);
    EXPECT_EQ(pps.num_ref_idx_l1_default_active, 3);
    EXPECT_EQ(pps.weighted_pred_flag, 1);
    EXPECT_EQ(pps.weighted_bipred_idc, 2);
    EXPECT_EQ(pps.pic_init_qp, 51);
    EXPECT_EQ(pps.pic_init_qs_minus26, -26);
    EXPECT_EQ(pps.chroma_qp_index_offset, -12);
    EXPECT_EQ(pps.constrained_intra_pred_flag, 1);
    EXPECT_EQ(pps.redundant_pic_cnt_present_flag, 1);
    // Ending after redundant_pic_cnt_present_flag: no 8x8 transform, the
    // second offset equals the first, flat scaling.
    EXPECT_EQ(pps.transform_8x8_mode_flag, 0);
    EXPECT_EQ(pps.second_chroma_qp_index_offset, -12);
    EXPECT_EQ(pps.scaling_matrix_present, 0);
    EXPECT_EQ(pps.scaling4x4[3][5], 16);

    struct Case {
        const char* what;
        std::function<void(PpsSpec&)> edit;
    } refused[] = {
        {"unknown sequence set", [](PpsSpec& q) { q.spsId = 9; }},
        {"pic_init_qp -1", [](PpsSpec& q) { q.initQpMinus26 = -27; }},
        {"pic_init_qp 52", [](PpsSpec& q) { q.initQpMinus26 = 26; }},
        {"chroma offset 13", [](PpsSpec& q) { q.chromaOffset = 13; }},
        {"second chroma offset -13", [](PpsSpec& q) { q.extension = true; q.secondChromaOffset = -13; }},
        {"two slice groups", [](PpsSpec& q) { q.sliceGroupsMinus1 = 1; }},
        {"33 references", [](PpsSpec& q) { q.l0Minus1 = 32; }},
    };
    for (const Case& c : refused) {
        PpsSpec q;
        q.id = 4;
        c.edit(q);
        EXPECT_EQ(d.Decode(PpsNal(q)), H264DEC_ERR_BROKEN) << c.what;
        EXPECT_EQ(d.ctx->ppsCount, 1) << c.what;
        EXPECT_EQ(d.ctx->pps[0].pic_init_qp, 51) << c.what;
    }
    PpsSpec ext;
    ext.id = 4;
    ext.extension = true;
    ext.transform8x8 = 1;
    ext.chromaOffset = 3;
    ext.secondChromaOffset = -4;
    ASSERT_EQ(d.Decode(PpsNal(ext)), H264DEC_NO_OUTPUT);
    EXPECT_EQ(d.ctx->pps[0].transform_8x8_mode_flag, 1);
    EXPECT_EQ(d.ctx->pps[0].chroma_qp_index_offset, 3);
    EXPECT_EQ(d.ctx->pps[0].second_chroma_qp_index_offset, -4);
}

TEST(H264Scaling, ListSyntaxDefaultsAndFallBack)
{
    std::vector<int> rising;
    for (int i = 0; i < 16; ++i)
        rising.push_back(4 + 3 * i);
    H264BitWriter w;
    WriteList(w, rising);
    WriteUseDefault(w);
    w.u(1, 0);  // not present: the fall-back list
    // Values that wrap modulo 256, and a list that ends early (next scale 0
    // after the first position repeats the last value).
    w.u(1, 1);
    w.se(-10);  // 254
    w.se(4);    // 2
    w.se(-2);   // 0: the rest repeat 2
    w.u(8, 0xA5);
    Bytes b = w.bytes();
    H264DEC_BITSTREAM bs;
    H264DEC_InitBitReaderAt(&bs, b.data(), uint32_t(b.size()));
    uint8_t fallback[16];
    for (int i = 0; i < 16; ++i)
        fallback[i] = uint8_t(100 + i);
    uint8_t out[16];
    H264DEC_ParseScalingList(&bs, out, 16, kH264Default4x4Inter, fallback);
    std::vector<uint8_t> zz(rising.begin(), rising.end());
    EXPECT_EQ(List(out, 16), Columns(zz.data(), 16));
    H264DEC_ParseScalingList(&bs, out, 16, kH264Default4x4Inter, fallback);
    EXPECT_EQ(List(out, 16), Columns(kH264Default4x4Inter, 16));
    H264DEC_ParseScalingList(&bs, out, 16, kH264Default4x4Inter, fallback);
    EXPECT_EQ(List(out, 16), List(fallback, 16));
    uint8_t big[64];
    H264DEC_ParseScalingList(&bs, big, 64, kH264Default8x8Intra, fallback);
    EXPECT_EQ(big[0], 254);
    EXPECT_EQ(big[kH264ZigzagCol8x8[1]], 2);
    for (int k = 2; k < 64; ++k)
        EXPECT_EQ(big[kH264ZigzagCol8x8[k]], 2) << k;
    EXPECT_EQ(H264DEC_ReadBits(&bs, 8), 0xA5u);
}

TEST(H264Scaling, SequenceMatrixFallsBackByRuleA)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(176, 144, 1));
    std::vector<int> intra(16, 20), inter8(64, 30);
    SpsSpec s;
    s.profile = 100;
    s.seqScaling = [&](H264BitWriter& w) {
        WriteList(w, intra);  // 0 intra Y
        w.u(1, 0);            // 1 Cb: from list 0
        w.u(1, 0);            // 2 Cr: from list 1
        w.u(1, 0);            // 3 inter Y: Default_4x4_Inter
        WriteUseDefault(w);   // 4 inter Cb: default
        w.u(1, 0);            // 5 inter Cr: from list 4
        w.u(1, 0);            // 6 intra 8x8: Default_8x8_Intra
        WriteList(w, inter8); // 7 inter 8x8
    };
    ASSERT_EQ(d.Decode(SpsNal(s)), H264DEC_NO_OUTPUT);
    const H264DEC_SPS& sps = d.ctx->sps[0];
    EXPECT_EQ(sps.scaling_matrix_present, 1);
    std::vector<uint8_t> flat20(16, 20);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List(sps.scaling4x4[i], 16), flat20) << i;
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(List(sps.scaling4x4[i], 16), Columns(kH264Default4x4Inter, 16)) << i;
    EXPECT_EQ(List(sps.scaling8x8[0], 64), Columns(kH264Default8x8Intra, 64));
    EXPECT_EQ(List(sps.scaling8x8[1], 64), std::vector<uint8_t>(64, 30));

    // A picture set without its own matrix takes the sequence's lists, and
    // level-scale tables are built from them.
    PpsSpec p;
    p.extension = true;
    p.transform8x8 = 1;
    ASSERT_EQ(d.Decode(PpsNal(p)), H264DEC_NO_OUTPUT);
    const H264DEC_PPS& pps = d.ctx->pps[0];
    EXPECT_EQ(pps.scaling_matrix_present, 0);
    EXPECT_EQ(List(pps.scaling8x8[1], 64), std::vector<uint8_t>(64, 30));
    EXPECT_EQ(pps.levelScale4x4[0][0][0], 20 * 10);
    EXPECT_EQ(pps.levelScale4x4[0][5][1], 20 * 23);
    EXPECT_EQ(pps.levelScale4x4[0][3][5], 20 * 23);
    EXPECT_EQ(pps.levelScale4x4[3][0][0], 10 * 10);
    EXPECT_EQ(pps.levelScale8x8[1][0][0], 30 * 20);
    EXPECT_EQ(pps.levelScale8x8[1][2][9], 30 * 23);
    EXPECT_EQ(pps.levelScale8x8[1][5][63], 30 * 32);
}

TEST(H264Scaling, PictureMatrixFallsBackByRuleB)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(176, 144, 1));
    SpsSpec s;
    s.profile = 100;
    std::vector<int> seq[8];
    for (int i = 0; i < 8; ++i)
        seq[i].assign(i < 6 ? 16 : 64, 40 + i);
    s.seqScaling = [&](H264BitWriter& w) {
        for (auto& l : seq)
            WriteList(w, l);
    };
    ASSERT_EQ(d.Decode(SpsNal(s)), H264DEC_NO_OUTPUT);

    std::vector<int> own(16, 7);
    PpsSpec p;
    p.extension = true;
    p.transform8x8 = 1;
    p.picScaling = [&](H264BitWriter& w) {
        w.u(1, 0);           // 0: the sequence's intra Y
        WriteList(w, own);   // 1
        w.u(1, 0);           // 2: from list 1
        w.u(1, 0);           // 3: the sequence's inter Y
        w.u(1, 0);           // 4: from list 3
        WriteUseDefault(w);  // 5: default inter
        w.u(1, 0);           // 6: the sequence's 8x8 intra
        WriteUseDefault(w);  // 7: default 8x8 inter
    };
    ASSERT_EQ(d.Decode(PpsNal(p)), H264DEC_NO_OUTPUT);
    const H264DEC_PPS& pps = d.ctx->pps[0];
    EXPECT_EQ(pps.scaling_matrix_present, 1);
    EXPECT_EQ(List(pps.scaling4x4[0], 16), std::vector<uint8_t>(16, 40));
    EXPECT_EQ(List(pps.scaling4x4[1], 16), std::vector<uint8_t>(16, 7));
    EXPECT_EQ(List(pps.scaling4x4[2], 16), std::vector<uint8_t>(16, 7));
    EXPECT_EQ(List(pps.scaling4x4[3], 16), std::vector<uint8_t>(16, 43));
    EXPECT_EQ(List(pps.scaling4x4[4], 16), std::vector<uint8_t>(16, 43));
    EXPECT_EQ(List(pps.scaling4x4[5], 16), Columns(kH264Default4x4Inter, 16));
    EXPECT_EQ(List(pps.scaling8x8[0], 64), std::vector<uint8_t>(64, 46));
    EXPECT_EQ(List(pps.scaling8x8[1], 64), Columns(kH264Default8x8Inter, 64));

    // Present flag 0 in the picture set: all eight lists are the sequence's.
    PpsSpec none;
    none.id = 1;
    none.extension = true;
    ASSERT_EQ(d.Decode(PpsNal(none)), H264DEC_NO_OUTPUT);
    const H264DEC_PPS* q = H264DEC_FindPps(d.ctx->pps, d.ctx->ppsCount, 1);
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(List(q->scaling4x4[i], 16), std::vector<uint8_t>(16, uint8_t(40 + i))) << i;
    EXPECT_EQ(q->levelScale4x4[2][0][0], 42 * 10);
}

TEST(H264Probe, SizesCropsAndDetail)
{
    struct Case {
        const char* what;
        std::function<void(SpsSpec&)> edit;
        int width, height;
        H264DEC_SEQ_DETAIL detail;
    } cases[] = {
        {"1080p", [](SpsSpec& s) { s.profile = 100; s.level = 40; s.widthMbsMinus1 = 119; s.heightMapUnitsMinus1 = 67;
                                   s.crop = true; s.cropB = 4; s.maxRefs = 4; s.log2MaxFrameNumMinus4 = 5; },
         1920, 1088, {0, 100, 40, 9, 4, 0, 0, 0, 8, 0}},
        {"fields", [](SpsSpec& s) { s.frameMbsOnly = 0; s.heightMapUnitsMinus1 = 17; s.crop = true; s.cropR = 4;
                                    s.cropT = 1; s.cropB = 2; },
         176, 576, {1, 77, 30, 4, 1, 0, 8, 4, 8, 0}},
        {"full range vui", [](SpsSpec& s) { s.vui = true; s.fullRange = 1; s.sar255 = 1; },
         176, 144, {0, 77, 30, 4, 1, 0, 0, 0, 0, 1}},
        {"limited range vui", [](SpsSpec& s) { s.vui = true; s.fullRange = 0; },
         176, 144, {0, 77, 30, 4, 1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SpsSpec s;
        c.edit(s);
        H264DEC_SEQ_INFO info{};
        H264DEC_SEQ_DETAIL d;
        std::memset(&d, 0x5A, sizeof(d));
        ASSERT_EQ(Probe(SpsNal(s), &info, &d), H264DEC_OK) << c.what;
        EXPECT_EQ(info.width, c.width) << c.what;
        EXPECT_EQ(info.height, c.height) << c.what;
        EXPECT_EQ(std::memcmp(&d, &c.detail, sizeof(d)), 0) << c.what << ": interlaced " << d.interlaced
                                                           << " refs " << d.maxNumRefFrames << " crop "
                                                           << d.cropRight << "/" << d.cropTop << "/"
                                                           << d.cropBottom << " range " << d.videoFullRange;
    }
    H264DEC_SEQ_INFO info{};
    H264DEC_SEQ_DETAIL d{};
    uint8_t unit[4] = {0x67, 0x42, 0, 0};
    EXPECT_EQ(H264DEC_ParseSequenceHeader(unit, 4, nullptr), H264DEC_ERR_NULL);
    EXPECT_EQ(H264DEC_ParseSequenceHeader(unit, 4, &info), H264DEC_ERR_NULL);
    info.detail = &d;
    EXPECT_EQ(H264DEC_ParseSequenceHeader(nullptr, 4, &info), H264DEC_ERR_PARAM);
    EXPECT_EQ(H264DEC_ParseSequenceHeader(unit, 0, &info), H264DEC_ERR_REFUSED);
}
