// The noise filter's pieces on hand-made areas: thresholds, the strength
// tiers and blend of one block, moved blocks, the map's border.
#include <gtest/gtest.h>

#include <vector>

#include "h264/H264TemporalFilter.h"

namespace {

constexpr int kPitch = 32;
constexpr int kMapRow = 8;  // a 16-sample-wide picture: 4 blocks and two border entries

struct Area {
    std::vector<uint8_t> cur = std::vector<uint8_t>(16 * kPitch, 80);
    std::vector<uint8_t> prev = std::vector<uint8_t>(16 * kPitch, 80);
    std::vector<uint16_t> map = std::vector<uint16_t>(6 * kMapRow, 0);
    uint8_t statics[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    uint16_t& Entry(int bx, int by) { return map[(1 + by) * kMapRow + 1 + bx]; }
    void Run(int qp, int iSlice = 0)
    {
        H264DSP_TemporalFilterBlock_C(cur.data(), prev.data(), kPitch, &Entry(0, 0), kMapRow, qp, statics, iSlice);
    }
};

}  // namespace

TEST(H264TemporalFilter, ThresholdsFollowTheQp)
{
    struct Case {
        int qp, t1, t2, t3;
    } cases[] = {{7, 8, 16, 32},    {14, 96, 192, 384},   {15, 120, 240, 480},
                 {19, 176, 352, 704}, {20, 224, 448, 896}, {51, 720, 1440, 2880}};
    for (const Case& c : cases) {
        uint16_t t[3];
        H264DEC_TemporalThresholds(t, c.qp);
        EXPECT_EQ(t[0], c.t1) << c.qp;
        EXPECT_EQ(t[1], c.t2) << c.qp;
        EXPECT_EQ(t[2], c.t3) << c.qp;
    }
}

// One sample of block 0 differs by 5 (d = 25 >> 4 = 1); the entry above the
// block sets the neighbourhood energy e = above + 4 at QP 7 (8 / 16 / 32).
TEST(H264TemporalFilter, StrengthTiersBlendTowardsThePreviousOutput)
{
    struct Case {
        uint16_t above;
        uint8_t changed, unchanged;  // the differing sample, the others (previous 80)
    } cases[] = {
        {4, 81, 80},   // e 8: 7/8 on the previous output
        {12, 81, 80},  // e 16: 3/4
        {28, 83, 80},  // e 32: 1/2
        {29, 85, 80},  // e 33: the current samples
    };
    for (const Case& c : cases) {
        Area a;
        a.cur[kPitch + 2] = 85;
        a.Entry(0, -1) = c.above;
        a.Run(7);
        EXPECT_EQ(a.cur[kPitch + 2], c.changed) << c.above;
        EXPECT_EQ(a.cur[0], c.unchanged) << c.above;
        EXPECT_EQ(a.Entry(0, 0), 1) << c.above;
        EXPECT_EQ(a.Entry(1, 0), 0) << c.above;
    }
}

TEST(H264TemporalFilter, LowQpLeavesSamplesAndMap)
{
    Area a;
    a.cur[0] = 90;
    a.Entry(2, 2) = 77;
    a.Run(6);
    EXPECT_EQ(a.cur[0], 90);
    EXPECT_EQ(a.Entry(0, 0), 0);
    EXPECT_EQ(a.Entry(2, 2), 77);
}

TEST(H264TemporalFilter, MovedBlocksPassAndRecordTheTopThreshold)
{
    Area a;
    a.cur[0] = 85;
    a.statics[0] = 0;
    a.Run(15);
    EXPECT_EQ(a.cur[0], 85);
    EXPECT_EQ(a.Entry(0, 0), 480);
    // In a picture with I slices the motion does not matter.
    Area b;
    b.cur[0] = 85;
    b.statics[0] = 0;
    b.Run(15, 1);
    EXPECT_EQ(b.cur[0], 81);
    EXPECT_EQ(b.Entry(0, 0), 1);
}

// The map takes the macroblock's values only after its last block: block 1
// still sees block 0's old entry as its left neighbour.
TEST(H264TemporalFilter, NeighboursInsideTheMacroblockAreThePreviousPicture)
{
    Area a;
    a.Entry(0, 0) = 100;
    a.cur[4] = 85;  // block 1, d = 1
    a.Run(7);
    EXPECT_EQ(a.cur[4], 85);  // e = 100 + 4 > 32
    EXPECT_EQ(a.Entry(0, 0), 0);
    EXPECT_EQ(a.Entry(1, 0), 1);
}

TEST(H264TemporalFilter, FirstPictureAfterResetPassesUnchanged)
{
    Area a;
    std::fill(a.map.begin(), a.map.end(), 0xFFFF);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            a.cur[y * kPitch + x] = uint8_t(60 + x + y);
    std::vector<uint8_t> before = a.cur;
    a.Run(30);
    EXPECT_EQ(a.cur, before);
    EXPECT_LT(a.Entry(3, 3), 0xFFFF);
}

TEST(H264TemporalFilter, ExtendCopiesTheOuterEntriesIntoTheBorder)
{
    // 8 samples wide, 8 rows: 2 x 2 blocks, rows of 4 entries, 4 rows.
    std::vector<uint16_t> map = {0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0};
    H264DEC_ExtendEnergyMap(map.data(), 8, 8);
    EXPECT_EQ(map, (std::vector<uint16_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
}
