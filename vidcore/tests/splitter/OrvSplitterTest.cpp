/*
 * Drives COrvSplitter with streams built in memory: a 40-byte file header, then groups, each a
 * 48-byte header followed by typed blocks. SplitRig offers the bytes to the splitter, and its
 * collector keeps what comes out under index 0 for video, 1 for audio and 2 for private data.
 * Group clocks run at 64 ticks a second, while the expected time stamps are milliseconds from a
 * base that the stream itself sets. The last tests call the splitter's methods directly to check
 * argument handling and how splitting goes on when the frame queue is full.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "AesEncrypt.h"
#include "OrvSplitterTestRig.h"
#include "decoder/StreamDecrypt.h"

namespace {
gs::Bytes H264Header() { return gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000); }

// Blocks are 32 bytes, two whole AES blocks, filled with 0x30 plus the index, so a frame can be
// traced to its block: the fifth holds 0x34. The first block has its own flags because its mark
// decides decryption for the whole group.
gs::Group AudioGroup(uint32_t clock, uint32_t blocks, uint32_t flags0 = 0, uint32_t flagsRest = 0)
{
    gs::Group g;
    g.groupType = 0x1006;
    g.clock = clock;
    for (uint32_t i = 0; i < blocks; ++i)
        g.blocks.push_back({0x1001, i == 0 ? flags0 : flagsRest, gs::Bytes(32, (uint8_t)(0x30 + i))});
    return g;
}
} // namespace

TEST(OrvSplitter, ElapsedMilliseconds)
{
    // A tick is 15.625 ms, and the second and fourth columns are plain milliseconds: {100, 5} to
    // {101, 2} is 15.625 - 3 = 12.625, expected as 13. The first case would be -2 and is held at
    // 0. The fifth wraps the 32-bit clock, 0xFFFFFFC0 to 0 being 64 ticks. The last, 5529600
    // ticks, passes 32 bits once multiplied by 1000.
    struct Case { uint32_t bc, bs, c, s, ms; } cases[] = {
        {100, 5, 100, 3, 0},          {100, 0, 164, 0, 1000},      {100, 5, 101, 2, 13},
        {100, 0, 100, 7, 7},          {0xFFFFFFC0u, 0, 0, 0, 1000}, {0, 0, 64u * 3600 * 24, 0, 86400000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COrvSplitter::ElapsedMs(c.bc, c.bs, c.c, c.s), c.ms) << c.c;
}

TEST(OrvSplitter, AudioCodesOfBothHeaderForms)
{
    // Short codes are translated, with 0x1000 and 0x1001 sharing one codec and 0x1011 and 0x1013
    // another, while known full codes map to themselves. Unknown ones give 0, even 0x7260 and
    // 0x1014, which lie close to known codes.
    struct Case { uint32_t code, codec; } cases[] = {
        {0x1000, 0x1000}, {0x1001, 0x1000}, {0x1002, 0x7290}, {0x1011, 0x7221}, {0x1013, 0x7221},
        {0x2000, 0x2000}, {0x7110, 0x7110}, {0x7111, 0x7111}, {0x7221, 0x7221}, {0x7231, 0x7231},
        {0x7290, 0x7290}, {0x7260, 0},      {0x1014, 0},      {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COrvSplitter::MapAudioCodec(c.code), c.codec) << std::hex << c.code;
}

// A P group with two B pictures, H.264: the P block shows last.
TEST(OrvSplitter, BPicturesTakeTheirDisplaySlots)
{
    // The same stream must give the same four frames by each route: ProcessStream in mode 0, Split
    // and OutputFrame with the queue in mode 1, and SplitFrame on the caller's own buffer in mode
    // 2.
    for (int mode = 0; mode < 3; ++mode) {
        SplitRig rig;
        gs::Bytes s = H264Header();
        gs::Bytes key = gs::WriteGroup(VideoGroup(0x1001, 10, 6400, {0x1003}));
        gs::Bytes pbb = gs::WriteGroup(VideoGroup(0x1005, 11, 6400 + 64, {0x1004, 0x1005, 0x1005}));
        s.insert(s.end(), key.begin(), key.end());
        s.insert(s.end(), pbb.begin(), pbb.end());
        s.insert(s.end(), key.begin(), key.begin() + 48); // lets the last group end
        std::vector<VIDEO_FRAME_INFO> got;
        if (mode < 2) {
            rig.Feed(s, mode == 1);
            for (const gs::CollectedFrame* f : rig.sink.Of(0))
                got.push_back(f->video);
            ASSERT_EQ(rig.sink.Of(0)[0]->mediaType, 0x100);
        } else {
            uint32_t left = 0;
            // The file header goes in alone. It holds no group, so the answer is "need data", but
            // SplitFrame can then start at the first group with the header already known.
            ASSERT_EQ(rig.sp.InputData(s.data(), 40, &left), QD_ERR_NEED_DATA);
            size_t off = 40;
            for (int i = 0; i < 10 && off < s.size(); ++i) {
                uint32_t used = 0;
                SPLIT_INPUT in{s.data() + off, (uint32_t)(s.size() - off), &used};
                SPLIT_OUTPUT out{};
                uint32_t r = rig.sp.SplitFrame(&in, &out);
                off += used;
                if (r != QD_OK)
                    break;
                ASSERT_NE(out.pData, nullptr);
                // 20 bytes placed before the picture plus the 8 payload bytes that VideoGroup
                // writes.
                EXPECT_EQ(out.nLength, 28u);
                got.push_back(*static_cast<VIDEO_FRAME_INFO*>(out.pPara));
            }
        }
        ASSERT_EQ(got.size(), 4u) << mode;
        // Frames come in stream order, so the P picture is first though it shows last. The group
        // starts 64 ticks after the key group, at 1000 ms, with 40 ms a picture: the B pictures
        // take slots 0 and 1, the P picture slot 2 at 1000 + 80. Its counter is 11 + 2 = 13 and
        // its number 13 - 10 = 3, counted from the key group.
        struct Want { int32_t type, b; uint32_t ts, num, counter; } want[] = {
            {0x1001, 0, 0, 0, 10}, {0x1005, 2, 1000 + 80, 3, 13}, {0x1005, 2, 1000, 1, 11}, {0x1005, 2, 1040, 2, 12}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got[i].stVideoPara.nFrameType, want[i].type) << mode << " " << i;
            EXPECT_EQ(got[i].nBCount, want[i].b);
            EXPECT_EQ(got[i].stVideoPara.nTimeStamp, want[i].ts) << mode << " " << i;
            EXPECT_EQ(got[i].stVideoPara.nFrameNum, want[i].num);
            EXPECT_EQ(got[i].stVideoPara.nFrameCounter, want[i].counter);
            EXPECT_EQ(got[i].nFramePeriod, 40);
            EXPECT_EQ(got[i].stVideoPara.nWidth, 352);
            EXPECT_EQ(got[i].stVideoPara.nHeight, 288);
        }
    }
}

TEST(OrvSplitter, GroupCutShortByTheNextHeader)
{
    SplitRig rig;
    gs::Bytes s = H264Header();
    gs::Group key = VideoGroup(0x1001, 0, 0, {0x1003});
    gs::Group cut = VideoGroup(0x1005, 1, 64, {0x1004, 0x1005});
    cut.announcedBlocks = 3;
    for (const gs::Group& g : {key, cut, key}) {
        gs::Bytes b = gs::WriteGroup(g);
        s.insert(s.end(), b.begin(), b.end());
    }
    rig.Feed(s);
    auto v = rig.sink.Of(0);
    ASSERT_GE(v.size(), 3u);
    // Three blocks were announced but two came, so the type is that of one B picture, 0x1004, not
    // the group's 0x1005. The rate 16.67 is cut to 16 and the period 1000 / 16 to 62; the B
    // picture takes the slot at 1000 and the P picture the one after it.
    EXPECT_EQ(v[1]->video.stVideoPara.nFrameType, 0x1004);
    EXPECT_EQ(v[1]->video.nBCount, 1);
    EXPECT_EQ(v[1]->video.stVideoPara.fFrameRate, 16.0f); // 25 x 2 / 3
    EXPECT_EQ(v[1]->video.nFramePeriod, 62);
    EXPECT_EQ(v[1]->video.stVideoPara.nTimeStamp, 1000u + 62);
    EXPECT_EQ(v[2]->video.stVideoPara.nTimeStamp, 1000u);
    EXPECT_EQ(v[2]->data.size(), 28u);
}

TEST(OrvSplitter, VideoWaitsForAKeyGroupAudioAndPrivateDoNot)
{
    SplitRig rig;
    gs::Bytes s = H264Header();
    gs::Group priv;
    priv.groupType = 0x3001;
    priv.clock = 10;
    priv.blocks = {{0x3001, 0, gs::Bytes(8, 1)}, {0x3003, 0, gs::Bytes(4, 2)}};
    // P group 5 comes before any key group and must vanish, while the audio and private groups
    // behind it pass. The last P group is counted from the key group: 7 - 6 is frame 1, and 128 -
    // 64 ticks are 1000 ms.
    for (const gs::Group& g : {VideoGroup(0x1003, 5, 0, {0x1004}), AudioGroup(0, 2), priv,
                               VideoGroup(0x1001, 6, 64, {0x1003}), VideoGroup(0x1003, 7, 128, {0x1004})}) {
        gs::Bytes b = gs::WriteGroup(g);
        s.insert(s.end(), b.begin(), b.end());
    }
    s.insert(s.end(), 48, 0);
    rig.Feed(s);
    auto v = rig.sink.Of(0);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]->video.stVideoPara.nFrameType, 0x1001);
    EXPECT_EQ(v[1]->video.stVideoPara.nFrameNum, 1u);
    EXPECT_EQ(v[1]->video.stVideoPara.nTimeStamp, 1000u);
    EXPECT_EQ(rig.sink.Of(1).size(), 2u);
    auto p = rig.sink.Of(2);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]->mediaType, 0xBDBF);
    EXPECT_EQ(p[0]->priv.nKind, 3);
    EXPECT_EQ(p[0]->priv.nSubType, 1);
    EXPECT_EQ(p[1]->priv.nSubType, 3);
    EXPECT_EQ(p[1]->priv.nValue, -1);
    EXPECT_EQ(p[1]->data, gs::Bytes(4, 2));
    EXPECT_EQ(rig.sink.Of(1)[0]->mediaType, 0x7110);
    EXPECT_EQ(rig.sink.Of(1)[0]->audio.nBitRate, 16000); // G.711 and G.722.1 are 16 kbit/s
}

TEST(OrvSplitter, StreamWithoutHeaderHasNoVideoCodec)
{
    SplitRig rig;
    gs::Bytes s = gs::WriteGroup(VideoGroup(0x1001, 0, 0, {0x1003}));
    gs::Bytes k2 = s;
    s.insert(s.end(), k2.begin(), k2.end());
    s.insert(s.end(), k2.begin(), k2.end());
    // Feed returns the last result other than "need data", so the refusal is seen here even though
    // the loop goes on offering bytes.
    EXPECT_EQ(rig.Feed(s), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(rig.sp.GetVideoCodec(), 0u);
    EXPECT_TRUE(rig.sink.frames.empty());
}

TEST(OrvSplitter, OlderHeaderCodecProbeAndInterlace)
{
    // "4ZQB" whose first video block starts with a start code is H.264.
    {
        SplitRig rig;
        gs::Bytes s = gs::MakeOlderHeader("4ZQB", 0x20050101, 0x1001, 0x1002, 16, 8000, 0x1001, 0x1002, 0);
        // The blocks from VideoGroup begin with 00 00 00 01, the start code that the probe looks
        // for. The audio code 0x1002 becomes 0x7290, as in the short code mapping.
        gs::Bytes g = gs::WriteGroup(VideoGroup(0x1001, 0, 0, {0x1003}));
        s.insert(s.end(), g.begin(), g.end());
        s.insert(s.end(), g.begin(), g.end());
        rig.Feed(s);
        EXPECT_EQ(rig.sp.GetVideoCodec(), 0x100u);
        EXPECT_EQ(rig.sp.GetAudioCodec(), 0x7290u);
        EXPECT_EQ(rig.sp.GetAudioPara().nChannels, 2);
        EXPECT_EQ(rig.sink.Of(0).size(), 2u);
    }
    // Interlace needs version 0x20050101, size code 0x1003 and the flag together; the other rows
    // each break at least one of these and give 0. The low bit of nFlags differs: with version
    // 0x20040309 it is set even when the flag is 0.
    struct Case { uint32_t version, size, flags; int32_t interlace; uint32_t flagBit; } cases[] = {
        {0x20050101, 0x1003, 1, 1, 1}, {0x20040309, 0x1003, 1, 0, 1}, {0x20040309, 0x1003, 0, 0, 1},
        {0x20050101, 0x1003, 0, 0, 0}, {0x20050101, 0x1001, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SplitRig rig;
        gs::Bytes s = gs::MakeOlderHeader("4WVB", c.version, 0x1001, 0x1001, 8, 8000, c.size, 0x7110, c.flags);
        uint32_t left;
        rig.sp.InputData(s.data(), 40, &left);
        EXPECT_EQ(rig.sp.GetVideoCodec(), 3u);
        EXPECT_EQ(rig.sp.GetVideoInfo().nInterlace, c.interlace) << std::hex << c.version << " " << c.flags;
        EXPECT_EQ(rig.sp.GetVideoInfo().stVideoPara.nFlags & 1, c.flagBit);
    }
}

TEST(OrvSplitter, AudioDurationFromTheGapBetweenGroups)
{
    SplitRig rig;
    gs::Bytes s = H264Header();
    // Audio groups one second (64 ticks) apart.
    for (const gs::Group& g : {VideoGroup(0x1001, 0, 1000, {0x1003}), AudioGroup(1000, 4), AudioGroup(1064, 4),
                               AudioGroup(1128, 5)}) {
        gs::Bytes b = gs::WriteGroup(g);
        s.insert(s.end(), b.begin(), b.end());
    }
    s.insert(s.end(), 48, 0);
    rig.Feed(s, true);
    auto a = rig.sink.Of(1);
    ASSERT_EQ(a.size(), 13u);
    // The first group has no earlier one to measure from and gets 40 ms a block, so its fourth
    // block starts at 3 x 40 = 120. Its clock equals the key group's, which puts its first block
    // at 0.
    EXPECT_EQ(a[0]->audio.nDuration, 40);  // first group
    EXPECT_EQ(a[3]->audio.nTimeStamp, 120u);
    EXPECT_EQ(a[4]->audio.nDuration, 250); // 1000 ms over the previous 4 blocks
    EXPECT_EQ(a[4]->audio.nTimeStamp, 1000u);
    EXPECT_EQ(a[5]->audio.nTimeStamp, 1250u);
    // The gap is shared out over the blocks of the group before, not of this one: 1000 / 4 = 250,
    // although this group has 5 blocks, which would give 200.
    EXPECT_EQ(a[8]->audio.nDuration, 250);
    EXPECT_EQ(a[12]->audio.nTimeStamp, 2000u + 4 * 250);
    EXPECT_EQ(a[12]->data, gs::Bytes(32, 0x34));
}

TEST(OrvSplitter, AudioDecryptedOnlyWhenItsFirstBlockIsMarked)
{
    uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int firstMarked = 0; firstMarked < 2; ++firstMarked) {
        SplitRig rig;
        ASSERT_EQ(rig.sp.SetDecryptKey(1, 128, key), QD_OK);
        gs::Group a = AudioGroup(0, 3, firstMarked ? 0x100 : 0, 0x100);
        std::vector<gs::Bytes> plain;
        for (gs::Block& b : a.blocks) {
            // The plain bytes are kept first because AesEncrypt overwrites its input. All three
            // blocks are enciphered in both passes and only the first mark differs; without it,
            // the marks on the other two must not get them decrypted.
            plain.push_back(b.data);
            gs::AesEncrypt(b.data.data(), (uint32_t)b.data.size(), key, 3);
        }
        gs::Bytes s = H264Header(), g = gs::WriteGroup(a);
        s.insert(s.end(), g.begin(), g.end());
        s.insert(s.end(), 48, 0);
        rig.Feed(s, true);
        auto got = rig.sink.Of(1);
        ASSERT_EQ(got.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(got[i]->data == plain[i], firstMarked == 1) << i;
    }
}

TEST(OrvSplitter, VideoBlocksDecryptedWithTheKey)
{
    uint8_t key[16] = {0xA5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x5A};
    gs::Group g = VideoGroup(0x1001, 0, 0, {0x1003});
    // 4100 bytes reach 4 past the 4096 that AesEncrypt touches, so the match with the key also
    // shows that decryption leaves the tail alone. Without the key the frame must still arrive,
    // with different bytes.
    g.blocks[0].data.assign(4100, 0x33);
    gs::Bytes plain = g.blocks[0].data;
    gs::AesEncrypt(g.blocks[0].data.data(), 4100, key, 3);
    g.blocks[0].flags = 0x100;
    EXPECT_NE(g.blocks[0].data, plain);
    for (int withKey = 0; withKey < 2; ++withKey) {
        SplitRig rig;
        if (withKey) {
            ASSERT_EQ(rig.sp.SetDecryptKey(1, 128, key), QD_OK);
        }
        gs::Bytes s = H264Header(), b = gs::WriteGroup(g);
        s.insert(s.end(), b.begin(), b.end());
        s.insert(s.end(), 48, 0);
        rig.Feed(s);
        auto v = rig.sink.Of(0);
        ASSERT_EQ(v.size(), 1u);
        gs::Bytes data(v[0]->data.begin() + 20, v[0]->data.end());
        EXPECT_EQ(data == plain, withKey == 1);
    }
}

// The frame rate worked out from frame numbers and times does not overflow
// after two million frames.
TEST(OrvSplitter, FrameRateFromFrameNumbersIn64Bits)
{
    SplitRig rig;
    gs::Bytes s = H264Header();
    uint32_t frames = 5000000; // 200,000,000 ms at 25 fps; x 1000 passes 2^32
    // Rate 0 in both groups forces it to be worked out. The second group is 12800000 ticks later,
    // and 5000000 x 1000 / 200000000 gives back 25. The first group has nothing to measure from
    // and gets 25 by default.
    for (const gs::Group& g : {VideoGroup(0x1001, 0, 0, {0x1003}, 0),
                               VideoGroup(0x1003, frames, frames / 25 * 64, {0x1004}, 0)}) {
        gs::Bytes b = gs::WriteGroup(g);
        s.insert(s.end(), b.begin(), b.end());
    }
    s.insert(s.end(), 48, 0);
    rig.Feed(s);
    auto v = rig.sink.Of(0);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]->video.stVideoPara.fFrameRate, 25.0f); // none at all
    EXPECT_EQ(v[1]->video.stVideoPara.nTimeStamp, 200000000u);
    EXPECT_EQ(v[1]->video.stVideoPara.fFrameRate, 25.0f);
    EXPECT_EQ(v[1]->video.nFramePeriod, 40);
}

// Private data keeps the pictures' clock far from the time base (20 hours).
TEST(OrvSplitter, PrivateTimeStampsMatchVideoLongAfterTheBase)
{
    SplitRig rig;
    gs::Bytes s = H264Header();
    // 4608000 ticks; times 1000 this passes 2^32, so a 32-bit product would spoil the time stamps.
    // Frame 1800000 fits the same 20 hours at 25 frames a second.
    uint32_t later = 64u * 3600 * 20;
    gs::Group priv;
    priv.groupType = 0x5001;
    priv.clock = later;
    priv.blocks = {{0x5002, 0, gs::Bytes(6, 9)}};
    for (const gs::Group& g : {VideoGroup(0x1001, 0, 0, {0x1003}), VideoGroup(0x1003, 1800000, later, {0x1004}),
                               priv}) {
        gs::Bytes b = gs::WriteGroup(g);
        s.insert(s.end(), b.begin(), b.end());
    }
    s.insert(s.end(), 48, 0);
    rig.Feed(s, true);
    ASSERT_EQ(rig.sink.Of(0).size(), 2u);
    ASSERT_EQ(rig.sink.Of(2).size(), 1u);
    EXPECT_EQ(rig.sink.Of(0)[1]->video.stVideoPara.nTimeStamp, 72000000u);
    EXPECT_EQ(rig.sink.Of(2)[0]->priv.nTimeStamp, 72000000u);
    EXPECT_EQ(rig.sink.Of(2)[0]->priv.nKind, 5);
    EXPECT_EQ(rig.sink.Of(2)[0]->priv.nSubType, 2);
}

// A group not yet split when the next bytes come is kept, not lost.
TEST(OrvSplitter, GroupWaitingToBeSplitIsKept)
{
    SplitRig rig;
    gs::Bytes s = H264Header();
    for (const gs::Group& g : {VideoGroup(0x1001, 0, 0, {0x1003}), VideoGroup(0x1005, 1, 64, {0x1004, 0x1005, 0x1005}),
                               VideoGroup(0x1003, 4, 128, {0x1004})}) {
        gs::Bytes b = gs::WriteGroup(g);
        s.insert(s.end(), b.begin(), b.end());
    }
    s.insert(s.end(), 48, 0);
    size_t off = 0;
    uint32_t left = 0;
    for (int round = 0; round < 20; ++round) {
        uint32_t r1 = rig.sp.InputData(s.data() + off, (uint32_t)(s.size() - off), &left);
        // left counts the unused bytes at the end of the input, so size minus left is the next
        // offset after either read.
        off = s.size() - left;
        // A second read before the split: nothing of it is used.
        uint32_t r2 = rig.sp.InputData(s.data() + off, (uint32_t)(s.size() - off), &left);
        off = s.size() - left;
        // A group found by the first read still has to be split, so the loop ends only when
        // neither read has one.
        if (r1 == QD_ERR_NEED_DATA && r2 == QD_ERR_NEED_DATA)
            break;
        rig.sp.Split();
        while (rig.sp.OutputFrame() == QD_OK) {
        }
    }
    EXPECT_EQ(rig.sink.Of(0).size(), 5u);
}

// With the resync flag (the default), lost bytes make video wait for a key group.
TEST(OrvSplitter, LostBytesWaitForTheNextKeyGroup)
{
    for (int resync = 0; resync < 2; ++resync) {
        SplitRig rig;
        ASSERT_EQ(rig.sp.SetFlag(5, (uint32_t)resync), QD_OK);
        gs::Bytes s = H264Header();
        gs::Bytes key = gs::WriteGroup(VideoGroup(0x1001, 0, 0, {0x1003}));
        gs::Bytes p = gs::WriteGroup(VideoGroup(0x1003, 1, 64, {0x1004}));
        gs::Bytes broken = p;
        broken[48] = 0x77; // bad block type in the first block
        for (const gs::Bytes* b : {&key, &broken, &p, &key, &p})
            s.insert(s.end(), b->begin(), b->end());
        s.insert(s.end(), 48, 0);
        rig.Feed(s);
        // The stream is key, broken, P, key, P, and the broken group gives no frame either way.
        // With the flag the P group right after it is dropped as well, leaving key, key and P;
        // without the flag it comes out and makes 4.
        EXPECT_EQ(rig.sink.Of(0).size(), resync ? 3u : 4u);
    }
}

TEST(OrvSplitter, SkipFlagsAndRestartTimeBase)
{
    SplitRig rig;
    EXPECT_EQ(rig.sp.GetSkipFlags(), 0x100u);
    ASSERT_EQ(rig.sp.SetFlag(1, 1), QD_OK);
    EXPECT_EQ(rig.sp.GetSkipFlags(), 0x110u);
    gs::Bytes s = H264Header();
    for (const gs::Group& g : {VideoGroup(0x1001, 0, 0, {0x1003}), AudioGroup(0, 2)}) {
        gs::Bytes b = gs::WriteGroup(g);
        s.insert(s.end(), b.begin(), b.end());
    }
    s.insert(s.end(), 48, 0);
    rig.Feed(s);
    EXPECT_EQ(rig.sink.Of(0).size(), 0u);
    EXPECT_EQ(rig.sink.Of(1).size(), 2u);

    // Flag 0 works the opposite way to flag 1: here 1 clears the skip bits and 0 sets all four. It
    // is put back to 1 below, or the second stream would give no video.
    ASSERT_EQ(rig.sp.SetFlag(0, 1), QD_OK);
    EXPECT_EQ(rig.sp.GetSkipFlags(), 0u);
    ASSERT_EQ(rig.sp.SetFlag(0, 0), QD_OK);
    EXPECT_EQ(rig.sp.GetSkipFlags(), 0x1111u);
    EXPECT_EQ(rig.sp.SetFlag(4, 1), QD_ERR_NOT_SUPPORTED);
    rig.sp.SetFlag(0, 1);

    // After a restart the next key group is frame 0 at time 0 again; a P
    // group before it is dropped.
    rig.sp.RestartTimeBase();
    gs::Bytes t;
    // Type 0x1002 counts as a key group too and becomes the new zero: 9064 - 9000 is 64 ticks, or
    // 1000 ms, and 61 - 60 is frame 1. nFrameCounter keeps the stream's own number, 60.
    for (const gs::Group& g : {VideoGroup(0x1003, 50, 6400, {0x1004}), VideoGroup(0x1002, 60, 9000, {0x1003}),
                               VideoGroup(0x1003, 61, 9064, {0x1004})}) {
        gs::Bytes b = gs::WriteGroup(g);
        t.insert(t.end(), b.begin(), b.end());
    }
    t.insert(t.end(), 48, 0);
    rig.Feed(t);
    auto v = rig.sink.Of(0);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]->video.stVideoPara.nFrameType, 0x1002);
    EXPECT_EQ(v[0]->video.stVideoPara.nTimeStamp, 0u);
    EXPECT_EQ(v[0]->video.stVideoPara.nFrameCounter, 60u);
    EXPECT_EQ(v[1]->video.stVideoPara.nFrameNum, 1u);
    EXPECT_EQ(v[1]->video.stVideoPara.nTimeStamp, 1000u);
}

TEST(OrvSplitter, SlotResultsAndArguments)
{
    SplitRig rig;
    uint8_t key[16] = {};
    uint32_t left = 5;
    // A 256-bit length and type 2 are refused as unsupported and a missing key for type 1 as a bad
    // argument, but type 0 needs no key.
    EXPECT_EQ(rig.sp.SetDecryptKey(1, 256, key), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(rig.sp.SetDecryptKey(1, 128, nullptr), QD_ERR_PARAM);
    EXPECT_EQ(rig.sp.SetDecryptKey(2, 128, key), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(rig.sp.SetDecryptKey(0, 0, nullptr), QD_OK);
    EXPECT_EQ(rig.sp.RegisterWatermarkCB(nullptr, nullptr), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(rig.sp.RegisterEncryptTypeCB(0, nullptr, nullptr), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(rig.sp.FlushFrame(), QD_OK);
    EXPECT_EQ(rig.sp.InputData(nullptr, 5, &left), QD_ERR_PARAM);
    EXPECT_EQ(rig.sp.InputData(key, 0, &left), QD_ERR_NEED_DATA);
    EXPECT_EQ(left, 0u);
    // 16 bytes are too few for the 40-byte file header, so none are used and all 16 are reported
    // as left.
    EXPECT_EQ(rig.sp.InputData(key, 16, &left), QD_ERR_NEED_DATA);
    EXPECT_EQ(left, 16u);
    uint32_t used = 0;
    SPLIT_INPUT in{key, 16, &used};
    // Filled beforehand, so that the null pData afterwards proves SplitFrame clears its output
    // even when it fails for want of a header.
    SPLIT_OUTPUT out{key, 3, key};
    EXPECT_EQ(rig.sp.SplitFrame(&in, &out), QD_ERR_NO_OBJECT);
    EXPECT_EQ(out.pData, nullptr);
    EXPECT_EQ(rig.sp.SplitFrame(nullptr, &out), QD_ERR_PARAM);
    EXPECT_EQ(rig.sp.OutputFrame(), QD_ERR_NEED_DATA);
    int32_t filled = -7, free = -7;
    EXPECT_EQ(rig.sp.GetDataNodeCount(&filled, &free), QD_OK);
    EXPECT_EQ(filled, -7); // no queue yet
}

// The frame queue holds 35 nodes; a full queue stops Split on the same block.
TEST(OrvSplitter, FullQueueResumesOnTheSameBlock)
{
    SplitRig rig;
    gs::Bytes s = H264Header();
    std::vector<gs::Group> groups = {VideoGroup(0x1001, 0, 0, {0x1003})};
    gs::Group big;
    big.groupType = 0x3001;
    for (int i = 0; i < 16; ++i)
        big.blocks.push_back({0x3001, 0, gs::Bytes(4, (uint8_t)i)});
    // With the video frame this makes 1 + 3 x 16 = 49 nodes, more than the queue holds, and
    // nothing is taken out before Split reports it full.
    for (int i = 0; i < 3; ++i)
        groups.push_back(big);
    for (const gs::Group& g : groups) {
        gs::Bytes b = gs::WriteGroup(g);
        s.insert(s.end(), b.begin(), b.end());
    }
    s.insert(s.end(), 48, 0);
    size_t off = 0;
    uint32_t left = 0, fulls = 0;
    for (int round = 0; round < 10; ++round) {
        uint32_t r = rig.sp.InputData(s.data() + off, (uint32_t)(s.size() - off), &left);
        off = s.size() - left;
        if (r == QD_ERR_NEED_DATA)
            break;
        // Freeing only 5 nodes makes Split carry on in the middle of a group, where a skipped or
        // repeated block would break the 0 to 15 numbering checked at the end.
        while (rig.sp.Split() == QD_ERR_QUEUE_FULL) {
            ++fulls;
            int32_t filled = 0, free = 0;
            rig.sp.GetDataNodeCount(&filled, &free);
            EXPECT_EQ(free, 0);
            for (int i = 0; i < 5; ++i)
                rig.sp.OutputFrame();
        }
    }
    while (rig.sp.OutputFrame() == QD_OK) {
    }
    EXPECT_GE(fulls, 1u);
    auto p = rig.sink.Of(2);
    ASSERT_EQ(p.size(), 48u);
    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_EQ(p[i]->data[0], (uint8_t)(i % 16)) << i;
}
