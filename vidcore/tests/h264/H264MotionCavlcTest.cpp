#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "H264BitWriter.h"
#include "h264/H264Bitstream.h"
#include "h264/H264DecContext.h"
#include "h264/H264Dsp.h"
#include "h264/H264Motion.h"

namespace {

using Mv = std::pair<int, int>;

struct Slice {
    std::unique_ptr<H264DEC_CONTEXT> ctx{new H264DEC_CONTEXT()};
    std::vector<uint8_t> data;
    H264DEC_MOTION_CACHE cache{};
    H264DEC_SPS sps{};
    uint8_t colShape = 0;
    int8_t colRefs[4] = {-1, -1, -1, -1};
    int16_t colVectors[32] = {};

    Slice(int lists, int active0, int active1)
    {
        H264DSP_Init();  // the predictor is reached through its slot
        ctx->numLists = uint8_t(lists);
        ctx->numRefIdxActive[0] = active0;
        ctx->numRefIdxActive[1] = active1;
        for (auto& r : cache.ref)
            r = -1;
        ctx->refList[1][0].shapes = &colShape;
        ctx->refList[1][0].refBytes = colRefs;
        ctx->refList[1][0].vectors = colVectors;
        ctx->curSps = &sps;
        sps.direct_8x8_inference_flag = 1;
    }
    void Bits(const H264BitWriter& w)
    {
        data = w.bytes();
        data.resize(data.size() + 8, 0);
        H264DEC_InitBitReaderAt(&ctx->bs, data.data(), uint32_t(data.size()));
    }
    int Ref(int l, int x, int y) { return cache.RefOrigin(l)[H264CacheIndex(x, y)]; }
    Mv Vec(int l, int x, int y)
    {
        const int16_t* v = cache.MvOrigin(l) + 2 * H264CacheIndex(x, y);
        return {v[0], v[1]};
    }
    void SetNeighbour(int l, int at, int r, int x, int y)
    {
        cache.RefOrigin(l)[at] = int8_t(r);
        cache.MvOrigin(l)[2 * at] = int16_t(x);
        cache.MvOrigin(l)[2 * at + 1] = int16_t(y);
    }
};

}  // namespace

TEST(H264MotionCavlc, ReferenceIndicesByActiveCount)
{
    struct Case {
        const char* what;
        int active;
        int coded;   // -1: nothing coded
        bool te;     // coded as one inverted bit
        int want;    // -1: refused
    } cases[] = {
        {"one reference: nothing read", 1, -1, false, 0},
        {"two references: bit 0 is index 1", 2, 1, true, 1},
        {"two references: bit 1 is index 0", 2, 0, true, 0},
        {"field slice with 32 references keeps 17", 32, 17, false, 17},
        {"last of 32", 32, 31, false, 31},
        {"beyond the active list", 5, 5, false, -1},
    };
    for (const Case& c : cases) {
        Slice s(1, c.active, 0);
        H264BitWriter w;
        if (c.coded >= 0) {
            if (c.te)
                w.u(1, c.coded ? 0 : 1);
            else
                w.ue(uint64_t(c.coded));
        }
        w.se(3);
        w.se(-2);
        s.Bits(w);
        const int32_t type = kH264MotionCavlc[0](s.ctx.get(), &s.cache, 0x1000, 0, 0);
        if (c.want < 0) {
            EXPECT_EQ(type, -1) << c.what;
            continue;
        }
        EXPECT_EQ(type, 0x1000) << c.what;
        for (int b = 0; b < 16; ++b) {
            EXPECT_EQ(s.Ref(0, b & 3, b >> 2), c.want) << c.what;
            EXPECT_EQ(s.Vec(0, b & 3, b >> 2), Mv(3, -2)) << c.what;
            EXPECT_EQ(s.Ref(1, b & 3, b >> 2), -1) << c.what;  // a P slice leaves list 1 unused
        }
    }
}

TEST(H264MotionCavlc, HalfPartitionsOfABSlice)
{
    // B_L0_L1_16x8: list 0 for the upper, list 1 for the lower partition.
    Slice s(2, 2, 2);
    s.SetNeighbour(0, -8, 1, 20, 4);           // B of the upper partition, list 0, index 1
    s.SetNeighbour(1, H264CacheIndex(-1, 2), 0, -12, 8);  // A of the lower partition, list 1
    H264BitWriter w;
    w.u(1, 0);   // ref_idx_l0 of partition 0: 1
    w.u(1, 1);   // ref_idx_l1 of partition 1: 0
    w.se(1);     // mvd_l0 partition 0
    w.se(-1);
    w.se(-3);    // mvd_l1 partition 1
    w.se(2);
    s.Bits(w);
    ASSERT_EQ(kH264MotionCavlc[1](s.ctx.get(), &s.cache, 0x9001, 15, 0), 0x9001);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool upper = y < 2;
            EXPECT_EQ(s.Ref(0, x, y), upper ? 1 : -1);
            EXPECT_EQ(s.Ref(1, x, y), upper ? -1 : 0);
            EXPECT_EQ(s.Vec(0, x, y), upper ? Mv(21, 3) : Mv(0, 0));
            EXPECT_EQ(s.Vec(1, x, y), upper ? Mv(0, 0) : Mv(-15, 10));
        }
    // The bits of the macroblock are all consumed.
    EXPECT_EQ(s.ctx->bs.pos, uint32_t(w.size()));
}

TEST(H264MotionCavlc, SubPartitionsPredictInDecodingOrder)
{
    // P_8x8 with one quarter of each sub-shape, three active references and
    // no neighbour macroblocks; the expected vectors follow clause 8.4.1.3
    // block by block.
    Slice s(1, 3, 0);
    H264BitWriter w;
    for (int t : {0, 1, 2, 3})
        w.ue(uint64_t(t));
    for (int r : {0, 1, 2, 0})
        w.ue(uint64_t(r));
    const int mvds[][2] = {{4, 0}, {0, 8}, {-8, 0}, {0, -4}, {1, 1}, {0, 0}, {2, 0}, {0, 1}, {0, 0}};
    for (const auto& d : mvds) {
        w.se(d[0]);
        w.se(d[1]);
    }
    s.Bits(w);
    ASSERT_EQ(kH264MotionCavlc[3](s.ctx.get(), &s.cache, 0x3003, 0, 0), 0x3004);
    struct Want {
        int x, y, ref;
        Mv mv;
    } want[] = {
        {0, 0, 0, {4, 0}},  {1, 1, 0, {4, 0}},                       // 8x8: nothing to predict from
        {2, 0, 1, {4, 8}},  {3, 0, 1, {4, 8}},                       // 8x4 upper: only A exists
        {2, 1, 1, {-4, 8}}, {3, 1, 1, {-4, 8}},                      // 8x4 lower: B has its reference
        {0, 2, 2, {4, -4}}, {0, 3, 2, {4, -4}},                      // 4x8 left: median of (0,0) (4,0) (4,0)
        {1, 2, 2, {5, -3}}, {1, 3, 2, {5, -3}},                      // 4x8 right: A has its reference
        {2, 2, 0, {-4, 8}},                                          // 4x4: median
        {3, 2, 0, {-2, 8}},                                          // A alone has reference 0
        {2, 3, 0, {-2, 9}},                                          // two match: median
        {3, 3, 0, {-2, 8}},                                          // all match (C replaced by D)
    };
    for (const Want& c : want) {
        EXPECT_EQ(s.Ref(0, c.x, c.y), c.ref) << c.x << ", " << c.y;
        EXPECT_EQ(s.Vec(0, c.x, c.y), c.mv) << c.x << ", " << c.y;
    }
    EXPECT_EQ(s.ctx->bs.pos, uint32_t(w.size()));
}

TEST(H264MotionCavlc, EightByEightVariants)
{
    {
        // P_8x8ref0: no reference indices are read.
        Slice s(1, 4, 0);
        H264BitWriter w;
        for (int q = 0; q < 4; ++q)
            w.ue(0);
        for (int q = 0; q < 4; ++q) {
            w.se(q == 0 ? 6 : 0);
            w.se(0);
        }
        s.Bits(w);
        EXPECT_EQ(kH264MotionCavlc[3](s.ctx.get(), &s.cache, 0x3203, 0, 0), 0x3203);
        EXPECT_EQ(s.Ref(0, 3, 3), 0);
        EXPECT_EQ(s.Vec(0, 3, 3), Mv(6, 0));
        EXPECT_EQ(s.ctx->bs.pos, uint32_t(w.size()));
    }
    {
        // B_8x8 with a temporal direct quarter, then L0, L1 and Bi quarters.
        Slice s(2, 1, 1);
        s.ctx->directSpatial = 0;
        s.ctx->distScale[0] = kH264DirectUnscaled;
        for (int8_t& r : s.colRefs)
            r = 0;
        for (int b = 0; b < 16; ++b) {
            s.colVectors[2 * b] = 7;
            s.colVectors[2 * b + 1] = -5;
        }
        H264BitWriter w;
        for (int t : {0, 1, 2, 3})
            w.ue(uint64_t(t));
        w.se(1), w.se(0);  // l0 quarter 1
        w.se(2), w.se(0);  // l0 quarter 3
        w.se(3), w.se(0);  // l1 quarter 2
        w.se(4), w.se(0);  // l1 quarter 3
        s.Bits(w);
        EXPECT_EQ(kH264MotionCavlc[3](s.ctx.get(), &s.cache, 0xF003, 15, 0), 0xF003);
        EXPECT_EQ(s.ctx->bs.pos, uint32_t(w.size()));
        EXPECT_EQ(s.Ref(0, 0, 0), 0);
        EXPECT_EQ(s.Vec(0, 1, 1), Mv(7, -5));   // direct: the co-located vector
        EXPECT_EQ(s.Ref(1, 1, 1), 0);
        EXPECT_EQ(s.Vec(1, 1, 1), Mv(0, 0));
        EXPECT_EQ(s.Ref(1, 2, 0), -1);          // quarter 1 is list 0 only
        EXPECT_EQ(s.Ref(0, 0, 2), -1);          // quarter 2 is list 1 only
        EXPECT_EQ(s.Ref(0, 2, 2), 0);
        EXPECT_EQ(s.Ref(1, 2, 2), 0);
        // Quarter 1 (list 0) predicts from A = the direct quarter alone
        // having reference 0: (7, -5) + (1, 0).
        EXPECT_EQ(s.Vec(0, 2, 0), Mv(8, -5));
    }
    // sub_mb_type beyond the tables refuses the macroblock.
    for (int lists : {1, 2}) {
        Slice s(lists, 1, 1);
        H264BitWriter w;
        w.ue(lists == 1 ? 4 : 13);
        s.Bits(w);
        EXPECT_EQ(kH264MotionCavlc[3](s.ctx.get(), &s.cache, 0x3003, 15, 0), -1);
    }
}

TEST(H264MotionCavlc, DispatcherAndRecords)
{
    uint8_t record[kH264MbInfoSize];
    {
        // P_Skip at the left edge: zero vectors, list 0 index 0, list 1 unused.
        Slice s(1, 1, 0);
        s.SetNeighbour(0, -8, 0, 9, 9);
        std::memset(record, 0x77, sizeof(record));
        EXPECT_EQ(H264DEC_MotionInfo(s.ctx.get(), &s.cache, 0x1400, 14, 0, record), 0x1400);
        EXPECT_EQ(s.Vec(0, 2, 2), Mv(0, 0));
        EXPECT_EQ(s.Ref(1, 2, 2), -1);
        EXPECT_EQ(int8_t(record[kH264MbInfoRef0 + 3]), 0);
        EXPECT_EQ(int8_t(record[kH264MbInfoRef1]), -1);
    }
    {
        // B_Skip over a co-located 16x8 macroblock is predicted as 16x8.
        Slice s(2, 1, 1);
        s.ctx->directSpatial = 1;
        s.colShape = 1;
        EXPECT_EQ(H264DEC_MotionInfo(s.ctx.get(), &s.cache, 0x800, 0, 0, record), 0x801);
    }
    {
        // The tail of one macroblock is what the one below loads as its
        // row above; an intra record gives nothing.
        Slice s(2, 1, 1);
        for (int x = 0; x < 4; ++x) {
            s.SetNeighbour(0, H264CacheIndex(x, 3), x, 10 + x, -x);
            s.SetNeighbour(1, H264CacheIndex(x, 3), -1, 0, 0);
        }
        H264DEC_MotionTail(&s.cache, record);
        const uint16_t inter = 0x1000, intra = 0x10;
        std::memcpy(record + kH264MbInfoType, &inter, 2);
        uint8_t intraRecord[kH264MbInfoSize];
        std::memcpy(intraRecord, record, sizeof(record));
        std::memcpy(intraRecord + kH264MbInfoType, &intra, 2);

        Slice t(2, 1, 1);
        t.SetNeighbour(0, H264CacheIndex(3, 1), 2, 5, 5);  // the previous macroblock's right column
        H264DEC_LoadMotionNeighbours(&t.cache, 2, 15, record, record, intraRecord, record);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(t.Ref(0, x, -1), x);
            EXPECT_EQ(t.Vec(0, x, -1), Mv(10 + x, -x));
            EXPECT_EQ(t.Ref(1, x, -1), -1);
        }
        EXPECT_EQ(t.Ref(0, -1, 1), 2);
        EXPECT_EQ(t.Vec(0, -1, 1), Mv(5, 5));
        EXPECT_EQ(t.Ref(0, 4, -1), -1);  // above-right is intra
        EXPECT_EQ(t.Vec(0, 4, -1), Mv(0, 0));
        EXPECT_EQ(t.Ref(0, -1, -1), 3);  // above-left: its bottom-right block
        // Without the left neighbour the column is empty.
        H264DEC_LoadMotionNeighbours(&t.cache, 1, 14, record, record, record, record);
        EXPECT_EQ(t.Ref(0, -1, 1), -1);
        EXPECT_EQ(t.Vec(0, -1, 1), Mv(0, 0));
    }
}
