/*
 * Pins down the byte layouts of the splitter's records and headers, and the functions that fill or
 * parse them. FillupDataNode copies a frame and its parameter record into buffers held by a
 * DATA_NODE and reuses them from call to call, so a test that fills a node ends by freeing it. The
 * header tests go from struct to bytes and back, and also compare with fixed bytes, since a writer
 * and a reader sharing one mistake would still agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graph/ErrorCodes.h"
#include "os/OsMemory.h"
#include "splitter/BlockHeader.h"
#include "splitter/FillupDataNode.h"
#include "splitter/FrameRecords.h"
#include "splitter/GroupHeader.h"

namespace {
// Clears the whole node after freeing, so no pointer to freed memory and no old capacity stays
// behind for a later fill to reuse.
void FreeNode(DATA_NODE& n)
{
    OS_AlignedFree(n.pData);
    OS_AlignedFree(n.pParam);
    OS_AlignedFree(n.pExtra);
    n = DATA_NODE{};
}
} // namespace

// Records are copied and compared as raw bytes, so a resized record would shift what is read after
// it: the tail starts at byte 24 for audio and at byte 16 for private data.
TEST(FrameRecords, ParameterRecordsKeepTheirFieldOrder)
{
    EXPECT_EQ(sizeof(AUDIO_PARA), 24u);
    EXPECT_EQ(sizeof(PRIVATE_PARA), 16u);
    EXPECT_EQ(sizeof(PARA_TAIL), 12u);
    EXPECT_EQ(offsetof(VIDEO_PARA, nTimeStamp), 12u);
    EXPECT_EQ(offsetof(VIDEO_PARA, stAbsTime), 28u);
    EXPECT_EQ(offsetof(VIDEO_PARA, nFrameCounter), 52u);
    EXPECT_EQ(offsetof(VIDEO_FRAME_INFO, dwDescriptor), 12u);
    EXPECT_EQ(offsetof(AUDIO_PARA, nTimeStamp), 16u);
    // The audio parameters share the place of the video ones in a node.
    EXPECT_EQ(offsetof(DATA_NODE, stPara.stAudio), offsetof(DATA_NODE, stPara.stVideo));
}

TEST(FrameRecords, FillupDataNodeStoresRecordAndTailByNodeType)
{
    // The first word is the codec expected in a video node's tail, the second the one in an audio
    // node's; a private node gets CODEC_PRIVATE_DATA instead. The last two words reach the tail
    // for all three types.
    SPLITTER_TAIL_STATE st{0x100, 0x7111, 0x5, 3};
    VIDEO_FRAME_INFO vfi{};
    vfi.nFramePeriod = 40;
    vfi.stVideoPara.nFrameType = FRAME_TYPE_KEY;
    vfi.stVideoPara.nTimeStamp = 480;
    AUDIO_PARA ap{1, 16, 8000, 64000, 500, 40};
    PRIVATE_PARA pp{3, 1, -1, 520};
    struct Case { int32_t type; const void* rec; uint32_t recLen; uint32_t codec; } cases[] = {
        {FRAME_NORMAL_VIDEO, &vfi, sizeof(VIDEO_FRAME_INFO), 0x100},
        {FRAME_AUDIO, &ap, 24, 0x7111},
        {FRAME_PRIVATE, &pp, 16, CODEC_PRIVATE_DATA},
    };
    uint8_t frame[100];
    for (int i = 0; i < 100; ++i)
        frame[i] = (uint8_t)i;
    for (const Case& c : cases) {
        // A new node for each case keeps the capacity check exact: audio needs 24 + 12 = 36
        // parameter bytes, with nothing left over from the video case.
        DATA_NODE n{};
        ASSERT_EQ(FillupDataNode(&n, c.rec, frame, 100, c.type, st), QD_OK);
        EXPECT_EQ(n.nType, c.type);
        EXPECT_EQ(n.nDataLen, 100u);
        EXPECT_EQ(std::memcmp(n.pData, frame, 100), 0);
        ASSERT_EQ(n.nParamLen, c.recLen + 12);
        EXPECT_EQ(n.nParamCap, c.recLen + 12);
        EXPECT_EQ(std::memcmp(n.pParam, c.rec, c.recLen), 0);
        PARA_TAIL tail;
        std::memcpy(&tail, n.pParam + c.recLen, 12);
        EXPECT_EQ(tail.nCodec, c.codec);
        EXPECT_EQ(tail.nSkipFlags, 5u);
        EXPECT_EQ(tail.nThird, 3u);
        FreeNode(n);
    }
}

TEST(FrameRecords, FillupDataNodeGrowsOnlyForLargerFrames)
{
    SPLITTER_TAIL_STATE st{0x100, 0, 0, 0};
    VIDEO_FRAME_INFO vfi{};
    std::vector<uint8_t> big(5000, 1), small(10, 2);
    DATA_NODE n{};
    ASSERT_EQ(FillupDataNode(&n, &vfi, big.data(), 4000, FRAME_NORMAL_VIDEO, st), QD_OK);
    EXPECT_EQ(n.nDataCap, 4000u);
    ASSERT_EQ(FillupDataNode(&n, &vfi, big.data(), 5000, FRAME_NORMAL_VIDEO, st), QD_OK);
    EXPECT_EQ(n.nDataCap, 5000u);
    // Ten bytes fit in the 5000 already there, so only the length drops. The fill value 2 instead
    // of 1 shows that the data was replaced.
    ASSERT_EQ(FillupDataNode(&n, &vfi, small.data(), 10, FRAME_NORMAL_VIDEO, st), QD_OK);
    EXPECT_EQ(n.nDataCap, 5000u);
    EXPECT_EQ(n.nDataLen, 10u);
    EXPECT_EQ(n.pData[0], 2);

    // Another node type keeps only the type; the parameters stay as they were.
    uint32_t paramLen = n.nParamLen;
    ASSERT_EQ(FillupDataNode(&n, &vfi, small.data(), 10, 7, st), QD_OK);
    EXPECT_EQ(n.nType, 7);
    EXPECT_EQ(n.nParamLen, paramLen);

    EXPECT_EQ(FillupDataNode(nullptr, &vfi, small.data(), 10, 0, st), QD_ERR_PARAM);
    EXPECT_EQ(FillupDataNode(&n, nullptr, small.data(), 10, 0, st), QD_ERR_PARAM);
    EXPECT_EQ(FillupDataNode(&n, &vfi, small.data(), 0, 0, st), QD_ERR_PARAM);
    FreeNode(n);
}

TEST(GroupStream, BlockHeaderBytesAreLittleEndianAtFixedOffsets)
{
    BLOCK_HEADER h = MakeBlockHeader(FRAME_TYPE_KEY, 0x100, 0x01020304);
    uint8_t b[20];
    WriteBlockHeader(h, b);
    // Type at byte 0, flags at 8 and length at 16, low byte first: 0x1003 becomes 03 10. The four
    // length bytes all differ, which makes a wrong order visible.
    const uint8_t want[20] = {0x03, 0x10, 7, 0, 0, 0, 0, 0, 21, 0, 0, 0, 15, 2, 0, 0, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(b, want, 20), 0);
    BLOCK_HEADER back{};
    ReadBlockHeader(b, &back);
    EXPECT_EQ(back.wBlockType, 0x1003);
    EXPECT_EQ(back.dwFlags, 21u);
    EXPECT_EQ(back.dwLength, 0x01020304u);

    // FRAME_TYPE_P_B1 and FRAME_TYPE_P_B2 share block type 0x1005. The flags follow the codec, not
    // the frame type: 21 for 0x100, 0 for 3 and 4.
    struct Case { int32_t frameType; uint32_t codec; uint16_t blockType; uint32_t flags; } cases[] = {
        {FRAME_TYPE_KEY, 3, 0x1003, 0}, {FRAME_TYPE_P, 0x100, 0x1004, 21},
        {FRAME_TYPE_P_B1, 0x100, 0x1005, 21}, {FRAME_TYPE_P_B2, 4, 0x1005, 0}};
    for (const Case& c : cases) {
        BLOCK_HEADER m = MakeBlockHeader(c.frameType, c.codec, 9);
        EXPECT_EQ(m.wBlockType, c.blockType);
        EXPECT_EQ(m.dwFlags, c.flags);
    }
}

TEST(GroupStream, BlockHeaderValidity)
{
    // 1024000 is the largest length accepted. It is later set to 10 so that the type alone decides
    // the remaining checks.
    BLOCK_HEADER h = MakeBlockHeader(FRAME_TYPE_P, 0x100, 1024000);
    EXPECT_TRUE(IsValidBlockHeader(h));
    h.dwLength = 1024001;
    EXPECT_FALSE(IsValidBlockHeader(h));
    h.dwLength = 10;
    for (uint16_t t : {0x1001, 0x1002, 0x1003, 0x1005, 0x2001, 0x2003, 0x3005, 0x4004, 0x5001, 0x5004}) {
        h.wBlockType = t;
        EXPECT_TRUE(IsValidBlockHeader(h)) << std::hex << t;
    }
    // 0x1006, 0x2004, 0x3006, 0x4005 and 0x5005 lie one past the last type of their family, and
    // 0x1000 one below the first.
    for (uint16_t t : {0x1000, 0x1006, 0x2004, 0x3006, 0x4005, 0x5005, 0x6001}) {
        h.wBlockType = t;
        EXPECT_FALSE(IsValidBlockHeader(h)) << std::hex << t;
    }
}

TEST(GroupStream, GroupHeaderRoundTripsThroughItsBytes)
{
    GROUP_HEADER g{};
    g.dwStartWord = GROUP_START_WORD;
    g.dwFrameNum = 0x1000 + 250;
    g.dwClock = 0x00ABCDEF;
    g.dwStandard = 0x1001;
    g.dwBlockCount = 0x1000 + 3;
    g.dwSizeCode = 0x1003;
    g.dwGroupType = GROUP_VIDEO_P_B2;
    g.dwFrameRate = 0x1000 + 25;
    g.wTimeWord = 0x8000 | (123 << 5) | 7;
    g.wMilliseconds = 456;
    for (int i = 0; i < 8; ++i)
        g.byReserved[i] = (uint8_t)(0xF0 + i);
    // Six fields of 6, 4, 5, 5, 6 and 6 bits fill the word exactly. The top byte holds the 26 and
    // the upper two bits of the 12: 26 * 4 + 3 = 107, expected at b[47].
    g.dwAbsTime = (26u << 26) | (12u << 22) | (15u << 17) | (3u << 12) | (34u << 6) | 5u;
    uint8_t b[48];
    WriteGroupHeader(g, b);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1] | b[2] | b[3], 0);
    EXPECT_EQ(b[4], 0xFA);
    EXPECT_EQ(b[5], 0x10);
    EXPECT_EQ(b[8], 0xEF);
    EXPECT_EQ(b[24], 0x05);
    EXPECT_EQ(b[25], 0x10);
    EXPECT_EQ(b[33] & 0x80, 0x80);
    EXPECT_EQ(b[36], 0xF0);
    EXPECT_EQ(b[47], (uint8_t)(g.dwAbsTime >> 24));
    GROUP_HEADER back{};
    ReadGroupHeader(b, &back);
    EXPECT_EQ(std::memcmp(&back, &g, sizeof(g)), 0);
}

TEST(GroupStream, PictureSizeTable)
{
    // Code and standard decide together: 0x1001 is 288 high with standard 0x1001 and 240 with
    // 0x1002. Otherwise the low 16 bits are the width and the high 16 the height, so 0x1006 with
    // 0x1001 gives 4102 by 0.
    struct Case { uint32_t code, standard; int32_t w, h; } cases[] = {
        {0x1001, 0x1001, 352, 288}, {0x1001, 0x1002, 352, 240}, {0x1002, 0x1001, 176, 144},
        {0x1002, 0x1002, 176, 128}, {0x1003, 0x1001, 704, 576}, {0x1003, 0x1002, 704, 480},
        {0x1004, 0x1001, 704, 288}, {0x1004, 0x1002, 704, 240}, {0x1005, 0x1001, 96, 80},
        {0x1005, 0x1002, 96, 64},   {0x1006, 0x1002, 320, 240}, {0x1007, 0x1002, 160, 128},
        {0x1008, 0x1001, 528, 384}, {0x1008, 0x1002, 528, 320}, {0x100f, 0x1001, 720, 576},
        // Pairs outside the table read the code as width and height.
        {0x1006, 0x1001, 0x1006, 0}, {0x100f, 0x1002, 0x100f, 0},
        {(1080u << 16) | 1920u, 0x1001, 1920, 1080}, {(720u << 16) | 1280u, 0x1002, 1280, 720},
    };
    for (const Case& c : cases) {
        int32_t w = -1, h = -1;
        GetGroupPictureSize(c.code, c.standard, &w, &h);
        EXPECT_EQ(w, c.w) << std::hex << c.code << " " << c.standard;
        EXPECT_EQ(h, c.h) << std::hex << c.code << " " << c.standard;
    }
}
