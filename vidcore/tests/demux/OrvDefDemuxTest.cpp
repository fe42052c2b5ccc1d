// The maker's file demultiplexer on hand-made groups: what comes out of each
// block, what is held back until the first key group, and a full buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "GroupStreamWriter.h"
#include "demux/IDemuxSource.h"
#include "demux/OrvDefDemux.h"

namespace {
gs::Group VideoGroup(uint32_t frameNum, uint32_t clock, uint32_t type, std::vector<uint16_t> blocks)
{
    gs::Group g;
    g.frameNum = frameNum;
    g.clock = clock;
    g.sizeCode = 96 | (64u << 16);
    g.groupType = type;
    g.frameRate = 25;
    g.absTime = gs::PackAbsTime(gs::DateTime{});
    for (uint16_t t : blocks) {
        gs::Block b;
        b.type = t;
        b.data.assign(100, 0x11);
        g.blocks.push_back(b);
    }
    return g;
}

gs::Group AudioGroup(uint32_t clock, int n)
{
    gs::Group g;
    g.standardWord = 0x1001;
    g.groupType = 0x1006;
    g.clock = clock;
    g.frameRate = 0;
    for (int i = 0; i < n; ++i) {
        gs::Block b;
        b.type = 0x1001;
        b.data.assign(640, (uint8_t)i);
        g.blocks.push_back(b);
    }
    return g;
}

struct Demux {
    COrvDefDemux d;
    gs::Bytes header = gs::MakeZqwbHeader(1, 0x100);
    Demux()
    {
        EXPECT_EQ(d.Create(), 0u);
        EXPECT_EQ(d.SetMediaHeader(header.data()), 0u);
    }
    void Feed(const gs::Bytes& b) { ASSERT_EQ(d.InputData(b.data(), (uint32_t)b.size()), 0u); }
    void Feed(const gs::Group& g) { Feed(gs::WriteGroup(g)); }
    std::vector<DEMUX_FRAME_INFO> All()
    {
        std::vector<DEMUX_FRAME_INFO> v;
        DEMUX_FRAME_INFO f;
        while (d.GetFrame(&f) == 0)
            v.push_back(f);
        return v;
    }
};
} // namespace

TEST(OrvDefDemux, HeaderComesFirstWithoutData)
{
    Demux x;
    DEMUX_FRAME_INFO f;
    ASSERT_EQ(x.d.GetFrame(&f), 0u);
    EXPECT_EQ(f.nKind, 0u);
    EXPECT_EQ(f.nLength, 40u);
    EXPECT_EQ(std::memcmp(f.pData, x.header.data(), 40), 0);
    EXPECT_EQ(x.d.GetFrame(&f), 0x80000000u);
    x.d.Reset();
    EXPECT_EQ(x.d.GetFrame(&f), 0x80000000u); // the header is not repeated
}

TEST(OrvDefDemux, NothingBeforeTheFirstKeyGroup)
{
    Demux x;
    x.All();
    x.Feed(AudioGroup(600, 2));
    x.Feed(VideoGroup(5, 620, 0x1003, {0x1004}));
    x.Feed(gs::Bytes(13, 0xEE)); // garbage between groups
    gs::Group key = VideoGroup(10, 640, 0x1001, {0x1003, 0x1004, 0x1004});
    gs::Bytes kb = gs::WriteGroup(key);
    x.Feed(kb);
    x.Feed(AudioGroup(640, 3));
    x.Feed(VideoGroup(13, 652, 0x1003, {0x1004})); // the demultiplexer needs the next group to end
    auto v = x.All();
    ASSERT_GE(v.size(), 6u);
    // The first block carries its group header.
    EXPECT_EQ(v[0].nKind, 0x1000u);
    EXPECT_EQ(v[0].nLength, 48u + 20 + 100);
    EXPECT_EQ(std::memcmp(v[0].pData, kb.data(), 48 + 20 + 100), 0);
    struct { uint32_t kind, frame, time; } want[] = {
        {0x1000, 10, 10000}, {0x1002, 11, 10080}, {0x1002, 12, 10080},
        {0x2000, 0, 10000}, {0x2000, 1, 10040}, {0x2000, 2, 10080}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].nKind, want[i].kind);
        EXPECT_EQ(v[i].nTimeLow, want[i].time);
        EXPECT_EQ(v[i].nTimeHigh, 0u);
        if (i < 3) {
            EXPECT_EQ(v[i].nFrameNum, want[i].frame);
            EXPECT_EQ(v[i].wWidth, 96);
            EXPECT_EQ(v[i].wHeight, 64);
            EXPECT_FLOAT_EQ(v[i].fFrameRate, 25.0f);
        } else {
            EXPECT_FLOAT_EQ(v[i].fFrameRate, 25.0f);
            EXPECT_EQ(v[i].nLength, (i == 3 ? 48u : 0u) + 20 + 640);
        }
    }
    EXPECT_EQ(v[0].nYear, 2026u);
    EXPECT_EQ(v[0].nHour, 4u);
}

TEST(OrvDefDemux, BPicturesTakeTheirSlotAfterTheAnchor)
{
    Demux x;
    x.All();
    x.Feed(VideoGroup(10, 640, 0x1001, {0x1003}));
    x.Feed(VideoGroup(11, 640 + 8, 0x1005, {0x1004, 0x1005, 0x1005}));
    x.Feed(VideoGroup(14, 700, 0x1003, {0x1004}));
    auto v = x.All();
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[1].nKind, 0x1002u);
    EXPECT_EQ(v[1].nTimeLow, 10125u + 80); // anchor shows after the two B pictures
    EXPECT_EQ(v[2].nKind, 0x1001u);
    EXPECT_EQ(v[2].nTimeLow, 10125u);
    EXPECT_EQ(v[3].nTimeLow, 10125u + 40);
}

TEST(OrvDefDemux, FullBufferRefusesInput)
{
    Demux x;
    gs::Bytes piece(16384, 0);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(x.d.InputData(piece.data(), (uint32_t)piece.size()), 0u) << i;
    EXPECT_EQ(x.d.InputData(piece.data(), (uint32_t)piece.size()), 0x80000005u);
    // Taking frames (none here) compacts what was passed over.
    x.All();
    EXPECT_EQ(x.d.InputData(piece.data(), (uint32_t)piece.size()), 0u);
}
