#include <gtest/gtest.h>

#include <cstring>

#include "TestWorkers.h"

TEST(SourceModule, BufferSizeBeforeOpeningIsCheckedAndStored)
{
    Log log;
    TestOwner owner;
    TestSourceModule src(&owner, &log);
    struct Case { uint32_t kind, size, index, result, stored; } cases[] = {
        {0, 51199, 0, QD_ERR_PARAM, 0x200000},     {0, 51200, 0, QD_OK, 51200},
        {0, 102400000, 1, QD_OK, 102400000},       {0, 102400001, 1, QD_ERR_PARAM, 102400000},
        {1, 60000, 2, QD_ERR_STATE, 0x200000},     {0, 60000, 8, QD_ERR_PARAM, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(src.SetBufferSize(c.kind, c.size, c.index), c.result) << c.size;
        EXPECT_EQ(src.GetStoredBufferSize(c.index), c.stored) << c.size;
    }
    // The stream opened afterwards gets a buffer of the stored size.
    TestSplitterModule next(&owner, &log);
    src.SetNextModule(&next);
    uint8_t hdr[1] = {1};
    QD_STREAM_DATA d{0, 1, hdr};
    uint32_t n = 0;
    ASSERT_EQ(src.OpenStream(&d, &n), QD_OK);
    EXPECT_EQ(n, 1u);
    ASSERT_NE(src.GetStreamBuffer(0), nullptr);
    EXPECT_EQ(src.GetStreamBuffer(0)->GetSize(), 51200u);

    // With a source object the size goes through it to the buffer.
    EXPECT_EQ(src.SetBufferSize(0, 80000, 0), QD_OK);
    EXPECT_EQ(src.GetStreamBuffer(0)->GetSize(), 80000u);
    EXPECT_EQ(src.GetStoredBufferSize(0), 80000u);
    EXPECT_EQ(src.SetBufferSize(1, 80000, 0), QD_ERR_NOT_SUPPORTED);

    // Release closes and deletes everything and returns to 2 MB.
    src.ReleaseSources();
    EXPECT_EQ(log.back(), "~Source");
    EXPECT_EQ(src.GetStoredBufferSize(0), 0x200000u);
    EXPECT_EQ(src.GetSourceObject(0), nullptr);
}

TEST(SourceModule, FileSourcesGetABufferSizedByTheirFormat)
{
    struct Case { uint32_t format; uint32_t size; } cases[] = {
        {2, 0x23400}, {3, 0x23400}, {1, 0x100000}, {4, 0x200000}};
    for (const Case& c : cases) {
        Log log;
        TestOwner owner;
        TestSourceModule src(&owner, &log);
        src.fileLike = 1;
        src.fileFormat = c.format;
        ASSERT_EQ(src.SetBufferSize(0, 60000 * 4, 0), QD_OK);
        uint32_t n = 0;
        ASSERT_EQ(src.OpenFile("rec.bin", &n), QD_OK);
        ASSERT_NE(src.GetStreamBuffer(0), nullptr);
        EXPECT_EQ(src.GetStreamBuffer(0)->GetSize(), c.format == 4 ? 240000u : c.size) << c.format;
    }
}

TEST(SourceModule, ForwardsNeedTheirObject)
{
    Log log;
    TestOwner owner;
    TestSourceModule src(&owner, &log);
    uint32_t w = 0, h = 0, v = 0;
    float f = 0;
    QD_STREAM_DATA d{1, 1, nullptr};
    SOURCE_ACCESS acc{};
    STREAM_INFO info{};
    QD_FRAME_POS pos{};
    uint8_t buf[4];
    EXPECT_EQ(src.ReadData(0), QD_ERR_STATE);
    EXPECT_EQ(src.ReadData(8), QD_ERR_PARAM);
    EXPECT_EQ(src.InputData(&d, 0), QD_ERR_STATE);
    EXPECT_EQ(src.InputData(nullptr, 0), QD_ERR_PARAM);
    EXPECT_EQ(src.GetStreamInfo(&info), QD_ERR_STATE);
    EXPECT_EQ(src.GetStreamInfo(nullptr), QD_ERR_PARAM);
    EXPECT_EQ(src.GetPictureSize(&w, &h, 0), QD_ERR_STATE);
    EXPECT_EQ(src.GetPictureSize(nullptr, &h, 0), QD_ERR_PARAM);
    EXPECT_EQ(src.SetPosition(1, 0), QD_ERR_STATE);
    EXPECT_EQ(src.GetPosition(0, &f), QD_ERR_STATE);
    EXPECT_EQ(src.GetBufferValue(0, &v, 0), QD_ERR_STATE);
    EXPECT_EQ(src.GetBufferValue(0, nullptr, 0), QD_ERR_PARAM);
    EXPECT_EQ(src.ResetBuffer(0), QD_ERR_STATE);
    EXPECT_EQ(src.AccessBuffer(&acc, 0), QD_ERR_STATE);
    EXPECT_EQ(src.AccessBuffer(nullptr, 0), QD_ERR_PARAM);
    EXPECT_EQ(src.Release(0), QD_ERR_STATE);
    EXPECT_EQ(src.ReadDataBackward(0), QD_ERR_NO_OBJECT);
    EXPECT_EQ(src.FindKeyFrame(1, 0, &pos, 0), QD_ERR_NO_OBJECT);
    EXPECT_EQ(src.GetKeyFramePos(1, 0, &pos, 0), QD_ERR_NO_OBJECT);
    EXPECT_EQ(src.GetNextKeyFramePos(1, 0, &pos, 0), QD_ERR_NO_OBJECT);
    EXPECT_EQ(src.SetReversePosition(1, 0, 0), QD_ERR_NO_OBJECT);
    EXPECT_EQ(src.GetRefValue(buf, &v, 0), QD_ERR_NO_OBJECT);
    EXPECT_EQ(src.SetRefValue(buf, 4, 0), QD_ERR_NO_OBJECT);
    EXPECT_EQ(src.SetRefValue(nullptr, 4, 0), QD_ERR_PARAM);
    EXPECT_EQ(src.HasIndex(), 0);
    EXPECT_EQ(src.GetStreamBuffer(8), nullptr);
    EXPECT_EQ(src.OpenFile(nullptr, &v), QD_ERR_PARAM);
    EXPECT_EQ(src.OpenStream(nullptr, &v), QD_ERR_PARAM);
    EXPECT_TRUE(log.empty());

    // The module's own file source: it stays on its index after a file it
    // cannot open, and refuses streams there.
    CSource plain(&owner, 1);
    EXPECT_EQ(plain.OpenFile("/nonexistent/x", &v), QD_ERR_FILE_END);
    ASSERT_NE(plain.GetSourceObject(0), nullptr);
    EXPECT_EQ(plain.GetSourceObject(0)->IsFileSource(), 1);
    uint8_t hdr[1] = {1};
    QD_STREAM_DATA hd{0, 1, hdr};
    EXPECT_EQ(plain.OpenStream(&hd, &v), QD_ERR_NOT_SUPPORTED);
    // Its stream source refuses a header shorter than 40 bytes.
    CSource streams(&owner, 2);
    EXPECT_EQ(streams.OpenStream(&hd, &v), QD_ERR_PARAM);
    ASSERT_NE(streams.GetSourceObject(0), nullptr);
    EXPECT_EQ(streams.GetSourceObject(0)->IsFileSource(), 0);
}

TEST(SourceModule, AnIndexCallbackGoesToFilesAndBarsStreams)
{
    Log log;
    TestOwner owner;
    TestSourceModule src(&owner, &log);
    EXPECT_EQ(src.SetIndexCallback([](void*, uint32_t, void*) {}, nullptr), QD_OK);
    uint8_t hdr[1] = {1};
    QD_STREAM_DATA d{0, 1, hdr};
    uint32_t n = 0;
    EXPECT_EQ(src.OpenStream(&d, &n), QD_ERR_NO_OBJECT);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(src.OpenFile("a.mp4", &n), QD_OK);
    EXPECT_EQ(log, (Log{"NewFileSource", "SetIndexCallback", "OpenFile(a.mp4)"}));
}

namespace {
struct SplitterRig {
    Log log;
    TestOwner owner;
    TestSplitterModule sp{&owner, &log};
    uint32_t Feed(uint16_t format, uint32_t index = 0)
    {
        CBaseInput* in = sp.GetInput(index);
        in->SetMediaType(&format);
        auto bytes = ToyFrame(0, 0x100, 0, 1, "");
        uint32_t left = 0;
        // Nothing downstream: the toy frame's output has no next module.
        return in->InputData(bytes.data(), 0, &left);
    }
};
} // namespace

TEST(SplitterModule, SettingsGivenBeforeTheSplitterAreReplayedInOrder)
{
    SplitterRig r;
    static int wm, enc, pre;
    uint8_t key[16];
    std::memcpy(key, "0123456789abcdef", 16);
    STREAM_INFO info{};
    info.nSystemFormat = 2;
    EXPECT_EQ(r.sp.SetFlag(2, 1), QD_OK);
    EXPECT_EQ(r.sp.SetFlag(5, 1), QD_OK);
    EXPECT_EQ(r.sp.SetFlag(1, 1), QD_OK);
    EXPECT_EQ(r.sp.SetFlag(1, 0), QD_OK);
    EXPECT_EQ(r.sp.SetFlag(4, 1), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(r.sp.GetSkipFlags(), 0xAu);
    EXPECT_EQ(r.sp.SetDecryptKey(1, 128, key, 0), QD_OK);
    EXPECT_EQ(r.sp.RegisterWatermarkCB(nullptr, &wm, 0), QD_OK);
    EXPECT_EQ(r.sp.RegisterEncryptTypeCB(1, nullptr, &enc, 0), QD_OK);
    EXPECT_EQ(r.sp.SetPreRecord(1, &info), QD_OK);
    EXPECT_EQ(r.sp.RegisterPreRecordCB(nullptr, &pre, 0, 5000), QD_OK);
    EXPECT_TRUE(r.log.empty());

    EXPECT_EQ(r.Feed(1), QD_OK);
    auto u = [](void* p) { return (long long)(intptr_t)p; };
    Log want = {"NewSplitter(1,0)",
                "SetFlag(2,1)",
                "SetFlag(5,1)",
                "SetDecryptKey(1,128):0123456789abcdef",
                Fmt("RegisterWatermarkCB", u(&wm)),
                Fmt("RegisterEncryptTypeCB", 1, u(&enc)),
                "SetPreRecord(1,2)",
                Fmt("RegisterPreRecordCB", u(&pre), 0)};
    EXPECT_EQ(r.log, want);

    // Later settings reach the existing splitter at once.
    r.log.clear();
    EXPECT_EQ(r.sp.SetDecryptKey(1, 128, reinterpret_cast<const uint8_t*>("fedcba9876543210"), 0), QD_OK);
    EXPECT_EQ(r.sp.SetFlag(3, 1), QD_OK);
    EXPECT_EQ(r.log, (Log{"SetDecryptKey(1,128):fedcba9876543210", "SetFlag(3,1)"}));

    // A new format replaces the splitter; the key stored before it still comes,
    // the one given to the old splitter does not.
    r.log.clear();
    EXPECT_EQ(r.Feed(2), QD_OK);
    ASSERT_GE(r.log.size(), 5u);
    EXPECT_EQ(r.log[0], "~Splitter(1)");
    EXPECT_EQ(r.log[1], "NewSplitter(2,0)");
    EXPECT_EQ(r.log[2], "SetFlag(2,1)");
    EXPECT_EQ(r.log[3], "SetFlag(3,1)");
    EXPECT_EQ(r.log[4], "SetFlag(5,1)");
    EXPECT_EQ(r.log[5], "SetDecryptKey(1,128):0123456789abcdef");
}

TEST(SplitterModule, FormatsAndForwards)
{
    SplitterRig r;
    uint8_t byte = 0;
    uint32_t left = 0;
    // A format outside 1..4 finds no splitter.
    uint16_t bad = 5;
    r.sp.GetInput(0)->SetMediaType(&bad);
    EXPECT_EQ(r.sp.GetInput(0)->InputData(&byte, 1, &left), QD_ERR_STATE);
    EXPECT_EQ(r.sp.GetInput(0)->InputData(nullptr, 1, &left), QD_ERR_PARAM);
    EXPECT_EQ(r.sp.CreateSplitter(1, 8), nullptr);
    EXPECT_TRUE(r.log.empty());

    EXPECT_EQ(r.sp.RestartTimeBase(), QD_ERR_STATE);
    EXPECT_EQ(r.sp.ProcessStream(), QD_ERR_STATE);
    EXPECT_EQ(r.sp.Split(), QD_ERR_STATE);
    EXPECT_EQ(r.sp.OutputFrame(), QD_ERR_STATE);
    EXPECT_EQ(r.sp.FlushFrame(), QD_ERR_STATE);
    EXPECT_EQ(r.sp.GetDataNodeCount(nullptr, nullptr), QD_ERR_STATE);
    EXPECT_EQ(r.sp.Reset(), QD_OK);
    EXPECT_EQ(r.sp.Release(0), QD_ERR_STATE);
    EXPECT_EQ(r.sp.SetDecryptKey(1, 264, &byte, 0), QD_ERR_PARAM);
    EXPECT_EQ(r.sp.SetDecryptKey(1, 128, nullptr, 0), QD_ERR_PARAM);
    SPLIT_INPUT in{};
    EXPECT_EQ(r.sp.SplitFrame(&in, nullptr, 0), QD_ERR_STATE);
    EXPECT_EQ(r.sp.SplitFrame(nullptr, nullptr, 0), QD_ERR_PARAM);

    // The input pin needs the count of bytes left.
    uint16_t one = 1;
    r.sp.GetInput(3)->SetMediaType(&one);
    EXPECT_EQ(r.sp.GetInput(3)->InputData(&byte, 1, nullptr), QD_ERR_STATE);
    ASSERT_NE(r.sp.GetSplitterObject(3), nullptr);
    EXPECT_EQ(r.sp.ProcessStream(), QD_OK);
    static_cast<TestSplitter*>(r.sp.GetSplitterObject(3))->processResult = QD_ERR_VIDEO_FULL;
    EXPECT_EQ(r.sp.ProcessStream(), QD_ERR_VIDEO_FULL);

    // SetFlag(0, 1) clears every bit; Release clears them too.
    r.sp.SetFlag(2, 1);
    r.sp.SetFlag(0, 0);
    EXPECT_EQ(r.sp.GetSkipFlags(), 2u);
    r.sp.SetFlag(0, 1);
    EXPECT_EQ(r.sp.GetSkipFlags(), 0u);
    r.sp.SetFlag(1, 1);
    EXPECT_EQ(r.sp.Release(3), QD_OK);
    EXPECT_EQ(r.sp.GetSkipFlags(), 0u);
    r.sp.SetFlag(1, 1);
    EXPECT_EQ(r.sp.Release(4), QD_ERR_STATE);
    EXPECT_EQ(r.sp.GetSkipFlags(), 0u);

    // Pre-record settings go to the first index that has a splitter.
    r.log.clear();
    STREAM_INFO info{};
    info.nSystemFormat = 3;
    EXPECT_EQ(r.sp.SetPreRecord(1, &info), QD_OK);
    EXPECT_EQ(r.log, (Log{"SetPreRecord(1,3)"}));

    r.sp.ReleaseSplitters();
    EXPECT_EQ(r.sp.GetSplitterObject(3), nullptr);
    EXPECT_EQ(r.sp.GetSkipFlags(), 0u);
}
