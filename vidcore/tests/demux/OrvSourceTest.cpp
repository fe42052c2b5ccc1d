// The maker's demultiplexer source on recordings written from the x264 clip:
// the stream description from the head and tail scans, the index its thread
// builds, and the rules that make groups valid or not.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "RecordingFiles.h"
#include "demux/OrvSource.h"

namespace {

struct Messages {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> texts;
    static int Cb(void* owner, const char* text, void* user)
    {
        Messages* self = static_cast<Messages*>(user);
        EXPECT_EQ(owner, (void*)self);
        std::lock_guard<std::mutex> l(self->m);
        self->texts.push_back(text);
        self->cv.notify_all();
        return 0;
    }
    bool WaitDone()
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(60), [&] {
            return !texts.empty() && texts.back() == "Index createdone!!";
        });
    }
    size_t Count(const std::string& t)
    {
        std::lock_guard<std::mutex> l(m);
        size_t n = 0;
        for (const std::string& s : texts)
            n += s == t;
        return n;
    }
};

struct Opened {
    COrvSource src;
    STREAM_INFO info{};
    uint32_t result = 0;
    Opened(const std::string& path, const gs::Bytes& header)
    {
        EXPECT_EQ(src.Create(), 0u);
        EXPECT_EQ(src.SetMediaHeader(header.data()), 0u);
        result = src.Open(path.c_str(), &info);
    }
};

gs::Bytes Header() { return gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000); }

gs::Group KeyGroup(uint32_t frameNum, uint32_t sizeCode, uint32_t len = 100)
{
    gs::Group g;
    g.frameNum = frameNum;
    g.clock = 6400;
    g.sizeCode = sizeCode;
    g.groupType = 0x1001;
    gs::Block b;
    b.type = 0x1003;
    b.data.assign(len, 0x22);
    g.blocks.push_back(b);
    return g;
}

} // namespace

TEST(OrvSource, HeadAndTailScansDescribeTheFile)
{
    gs::TempDir dir;
    gs::BuiltStream clip = gs::BuildClip(2);
    ASSERT_FALSE(clip.stream.empty());
    gs::Recording rec(Header());
    // Audio comes before the first key group, as a recorder starts.
    for (int i = 0; i < 3; ++i)
        rec.AddAudioGroup(gs::kRecorderClock - 10 + i, 0, 2);
    rec.AddStream(clip);
    std::string path = dir.File("head.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));

    Opened o(path, Header());
    ASSERT_EQ(o.result, 0u);
    const STREAM_INFO& s = o.info;
    std::vector<gs::GroupMeta> keys = rec.KeyGroups();
    const gs::GroupMeta& last = rec.groups().back();
    EXPECT_EQ(s.nDemux, 1u);
    EXPECT_EQ(s.nSystemFormat, 1u);
    EXPECT_EQ(s.nVideoCount, 1u);
    EXPECT_EQ(s.nAudioCount, 1u);
    EXPECT_EQ(s.nWidth, 96u);
    EXPECT_EQ(s.nHeight, 64u);
    EXPECT_EQ(s.nDataOffset, keys[0].offset);
    EXPECT_EQ(o.src.GetFirstKeyOffset(), keys[0].offset);
    const STREAM_VIDEO_INFO& v = *s.pVideo[0];
    EXPECT_EQ(v.nCodec, 0x100u);
    EXPECT_EQ(v.nFirstFrameLow, 5000u);
    EXPECT_EQ(v.nLastFrameLow, last.frameNum + last.blocks - 1);
    EXPECT_EQ(v.nStartTimeLow, keys[0].Ms());
    EXPECT_EQ(v.nEndTimeLow, last.Ms() + (last.blocks - 1) * 40);
    // The clock runs past 2^32 ms: the 32-bit difference is the duration.
    EXPECT_GT(v.nStartTimeLow, v.nEndTimeLow);
    EXPECT_EQ(v.nEndTimeLow - v.nStartTimeLow, last.Ms() + (last.blocks - 1) * 40 - keys[0].Ms());
    EXPECT_NEAR(v.nEndTimeLow - v.nStartTimeLow, (clip.frames.size() - 1) * 40.0, 16);
    EXPECT_EQ(v.pStartAbsTime->wHour, 23);
    EXPECT_EQ(v.pStartAbsTime->wSecond, 50);
    EXPECT_EQ(v.pEndAbsTime->wMinute, 59);
    const STREAM_AUDIO_INFO& a = *s.pAudio[0];
    EXPECT_EQ(a.nCodec, 0x7110u);
    EXPECT_EQ(a.nChannels, 1u);
    EXPECT_EQ(a.nSampleRate, 8000u);
    EXPECT_EQ(a.nBitRate, 64000u);
}

TEST(OrvSource, IndexHasEveryKeyGroup)
{
    gs::TempDir dir;
    gs::BuiltStream clip = gs::BuildClip(2);
    gs::Recording rec(Header());
    rec.AddAudioGroup(gs::kRecorderClock, 0, 1);
    rec.AddStream(clip);
    std::string path = dir.File("index.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));

    Opened o(path, Header());
    ASSERT_EQ(o.result, 0u);
    KEY_FRAME_NODE first{};
    uint32_t count = 0;
    EXPECT_EQ(o.src.GetKeyFrameList(&first, &count), 0x80000000u); // not indexed yet
    Messages msg;
    ASSERT_EQ(o.src.SetIndexCallback(&msg, Messages::Cb, &msg), 0u);
    ASSERT_TRUE(msg.WaitDone());
    EXPECT_EQ(msg.Count("Index createdone!!"), 1u);
    EXPECT_EQ(msg.Count("Index revise!!"), 0u);

    ASSERT_EQ(o.src.GetKeyFrameList(&first, &count), 0u);
    std::vector<gs::GroupMeta> keys = rec.KeyGroups();
    ASSERT_EQ(count, keys.size());
    ASSERT_GE(keys.size(), 4u);
    const KEY_FRAME_NODE* n = &first;
    for (size_t i = 0; i < keys.size(); ++i, n = n->pNext) {
        SCOPED_TRACE(i);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(KeyFrameOffset(*n), keys[i].offset);
        EXPECT_EQ(n->nFrameLow, keys[i].frameNum - 5000);
        EXPECT_EQ(n->nTimeLow, keys[i].Ms() - keys[0].Ms());
        EXPECT_EQ(n->nFrameHigh | n->nTimeHigh | n->nOffsetHigh, 0u);
        EXPECT_EQ(n->nSize, keys[i].firstBlockLen + 68);
        QD_SYSTEM_TIME want;
        OrvUnpackDate(keys[i].absTime, &want);
        EXPECT_EQ(n->pAbsTime->wSecond, want.wSecond);
        EXPECT_EQ(n->pAbsTime->wMinute, want.wMinute);
    }
    float progress = 0;
    EXPECT_EQ(o.src.GetIndexProgress(&progress), 0u);
    EXPECT_FLOAT_EQ(progress, 100.0f);
    EXPECT_EQ(o.src.GetIndexRatio(&progress), 0u);
    EXPECT_GT(progress, 99.0f);

    // Locating moves the file pointer to the key frame.
    KEY_FRAME_NODE got{};
    ASSERT_EQ(o.src.Locate(0, nullptr, 0, keys[2].frameNum - 5000 + 1, 0, 0, &got), 0u);
    EXPECT_EQ(KeyFrameOffset(got), keys[2].offset);
    EXPECT_EQ(o.src.Seek(0, 0, 1), (int64_t)keys[2].offset);
    ASSERT_EQ(o.src.SeekByTime(keys[1].Ms() - keys[0].Ms() + 1, &got), 0u);
    EXPECT_EQ(KeyFrameOffset(got), keys[1].offset);
    QD_SYSTEM_TIME date;
    OrvUnpackDate(keys[0].absTime, &date);
    ASSERT_EQ(o.src.Locate(2, &date, 0, 0, 0, 0, &got), 0u);
    EXPECT_EQ(KeyFrameOffset(got), keys[0].offset);
    EXPECT_EQ(o.src.Locate(0, nullptr, 0, 0xFFFFFF, 0, 0, &got), 0x80000000u);
    EXPECT_EQ(o.src.Locate(3, nullptr, 0, 0, 0, 0, &got), 0x80000002u);
    EXPECT_EQ(o.src.Seek(1000, 0, 0), 1000);
    uint32_t a, b, c, d;
    EXPECT_EQ(o.src.GetFrameRange(&a, &b, &c, &d), 0x80000006u);
}

TEST(OrvSource, EveryFrameNumberFallIsReportedOnce)
{
    gs::TempDir dir;
    gs::Recording rec(Header());
    rec.AddStream(gs::BuildClip(1, 5000));
    rec.AddStream(gs::BuildClip(1, 10, gs::kRecorderClock + 64 * 10));
    rec.AddStream(gs::BuildClip(1, 20, gs::kRecorderClock + 64 * 20));
    std::string path = dir.File("falls.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
    Opened o(path, Header());
    ASSERT_EQ(o.result, 0u);
    Messages msg;
    ASSERT_EQ(o.src.SetIndexCallback(&msg, Messages::Cb, &msg), 0u);
    ASSERT_TRUE(msg.WaitDone());
    EXPECT_EQ(msg.Count("Index revise!!"), 2u);
    EXPECT_EQ(msg.Count("Index createdone!!"), 1u);
    uint32_t count = 0;
    ASSERT_EQ(o.src.GetKeyFrameList(nullptr, &count), 0u);
    EXPECT_EQ(count, rec.KeyGroups().size());
}

TEST(OrvSource, SmallFilesAndGroupsWithoutKey)
{
    gs::TempDir dir;
    gs::Bytes h = Header();
    struct Case { size_t size; bool key; uint32_t result; } cases[] = {
        {1023, true, 0x80000003}, {1024, true, 0}, {4096, false, 0x80000003}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        gs::Recording rec(h);
        gs::Group g = KeyGroup(7, 96 | (64u << 16));
        if (!c.key)
            g.groupType = 0x1003;
        rec.AddGroup(g);
        rec.AddBytes(c.size - rec.bytes().size(), 0xFF);
        std::string path = dir.File("small" + std::to_string(c.size));
        ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
        Opened o(path, h);
        EXPECT_EQ(o.result, c.result);
        if (c.result == 0) {
            KEY_FRAME_NODE n{};
            uint32_t count = 9;
            Messages msg;
            o.src.SetIndexCallback(&msg, Messages::Cb, &msg);
            ASSERT_TRUE(msg.WaitDone());
            ASSERT_EQ(o.src.GetKeyFrameList(&n, &count), 0u);
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(KeyFrameOffset(n), 40u);
            EXPECT_EQ(n.pNext, nullptr);
        }
    }
    COrvSource none;
    EXPECT_EQ((uint64_t)none.Seek(0, 0, 0), 0xFFFFFFFF80000003ull);
}

// The tail scan reads the last 8 MB only.
TEST(OrvSource, TailScanWindowIsTheLastEightMegabytes)
{
    gs::TempDir dir;
    gs::Bytes h = Header();
    struct Case { size_t extra; uint32_t last; } cases[] = {{40, 7}, {41, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        gs::Recording rec(h);
        rec.AddGroup(KeyGroup(7, 96 | (64u << 16)));
        rec.AddBytes(0x800000 + c.extra - rec.bytes().size(), 0xFF);
        std::string path = dir.File("tail" + std::to_string(c.extra));
        ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
        Opened o(path, h);
        ASSERT_EQ(o.result, 0u);
        EXPECT_EQ(o.info.pVideo[0]->nFirstFrameLow, 7u);
        EXPECT_EQ(o.info.pVideo[0]->nLastFrameLow, c.last);
    }
}

TEST(OrvSource, PictureSizeByStandardAndHeaderVersion)
{
    gs::TempDir dir;
    struct Case {
        uint32_t version, standard, headerSize;
        uint32_t firstCode; // of the first key group; a 0x1003 group follows
        uint32_t width, height, firstFrame;
    } cases[] = {
        {0x20040309, 0x1001, 0, 0x1006, 704, 576, 8},           // no 0x1006 in that standard: skipped
        {0x20040309, 0x1002, 0, 0x1006, 320, 240, 7},
        {0x20020302, 0x1002, 0x1003, 0x1001, 704, 480, 7},      // the header's size for every group
        {0x20040309, 0x1001, 0, 96 | (64u << 16), 96, 64, 7},  // width and height as such
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        gs::Bytes h = gs::MakeOlderHeader("4WQB", c.version, (uint16_t)c.standard, 0x1001, 16, 8000, c.headerSize,
                                          0x7110, 0);
        gs::Recording rec(h);
        rec.AddGroup(KeyGroup(7, c.firstCode));
        rec.AddGroup(KeyGroup(8, 0x1003));
        rec.AddBytes(1024, 0xFF);
        std::string path = dir.File("size" + std::to_string(k++));
        ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
        Opened o(path, h);
        ASSERT_EQ(o.result, 0u);
        EXPECT_EQ(o.info.nWidth, c.width);
        EXPECT_EQ(o.info.nHeight, c.height);
        EXPECT_EQ(o.info.pVideo[0]->nFirstFrameLow, c.firstFrame);
        EXPECT_EQ(o.info.pVideo[0]->nCodec, 3u); // "4WQB"
        EXPECT_EQ(o.info.nSystemFormat, 1u);
    }
}

TEST(OrvSource, StartWordSplitOverTheReadBufferEnd)
{
    gs::TempDir dir;
    gs::Bytes h = Header();
    gs::Recording rec(h);
    rec.AddGroup(KeyGroup(1, 96 | (64u << 16)));
    // The next group starts 2 bytes before the index thread's first 2 MB end.
    uint64_t target = 40 + COrvSource::READ_BUFFER_SIZE - 2;
    rec.AddBytes(target - rec.bytes().size(), 0xFF);
    rec.AddGroup(KeyGroup(2, 96 | (64u << 16)));
    rec.AddGroup(KeyGroup(3, 96 | (64u << 16)));
    std::string path = dir.File("split.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
    Opened o(path, h);
    ASSERT_EQ(o.result, 0u);
    Messages msg;
    o.src.SetIndexCallback(&msg, Messages::Cb, &msg);
    ASSERT_TRUE(msg.WaitDone());
    KEY_FRAME_NODE n{};
    uint32_t count = 0;
    ASSERT_EQ(o.src.GetKeyFrameList(&n, &count), 0u);
    ASSERT_EQ(count, 3u);
    ASSERT_NE(n.pNext, nullptr);
    EXPECT_EQ(KeyFrameOffset(*n.pNext), target);
}

// The last video group gives the last frame and time; a rate left out is 25.
TEST(OrvSource, LastFrameAndTimeFromTheLastGroup)
{
    gs::TempDir dir;
    gs::Bytes h = Header();
    for (uint32_t rate : {25u, 0u}) {
        SCOPED_TRACE(rate);
        gs::Recording rec(h);
        rec.AddGroup(KeyGroup(90, 96 | (64u << 16)));
        gs::Group last = KeyGroup(100, 96 | (64u << 16));
        last.groupType = 0x1005;
        last.frameRate = rate;
        last.blocks.resize(3, last.blocks[0]);
        last.blocks[0].type = 0x1004;
        last.blocks[1].type = last.blocks[2].type = 0x1005;
        rec.AddGroup(last);
        rec.AddBytes(1024, 0xFF);
        std::string path = dir.File("last" + std::to_string(rate));
        ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
        Opened o(path, h);
        ASSERT_EQ(o.result, 0u);
        EXPECT_EQ(o.info.pVideo[0]->nLastFrameLow, 102u);
        EXPECT_EQ(o.info.pVideo[0]->nEndTimeLow, 100080u);
    }
}
