// The file manager: finding the media header (at the front, inside the first
// KiB, or by probing), refusing what it cannot open, relaying the index and
// reading frame by frame.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "RecordingFiles.h"
#include "source/FileManager.h"
#include "splitter/ByteOrder.h"

namespace {
std::string FileFixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/filesource/" + name; }

struct Manager {
    FM_HANDLE fm = nullptr;
    Manager() { EXPECT_EQ(FM_Create(&fm), 0u); }
    ~Manager() { FM_Destroy(fm); }
    CFileManager* operator->() { return static_cast<CFileManager*>(fm); }
};

struct Done {
    std::mutex m;
    std::condition_variable cv;
    int done = 0;
    void* owner = nullptr;
    static int Cb(void* owner, const char* text, void* user)
    {
        Done* d = static_cast<Done*>(user);
        std::lock_guard<std::mutex> l(d->m);
        d->owner = owner;
        if (std::strcmp(text, "Index createdone!!") == 0)
            ++d->done;
        d->cv.notify_all();
        return 0;
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(60), [&] { return done > 0; });
    }
};
} // namespace

TEST(FileManager, HeaderAtTheFrontInsideOrProbed)
{
    gs::TempDir dir;
    gs::BuiltStream clip = gs::BuildClip(1);
    struct Case {
        const char* name;
        gs::Bytes front;       // bytes in front of the groups
        size_t headerAt;       // where a header lies in them
        uint16_t video;        // in the header block after opening
    } cases[] = {
        {"zqwb", gs::MakeZqwbHeader(1, 0x100), 0, 0x100},
        {"inside", {}, 512, 0x100},
        // Not detected: described by the probe and given a current header.
        {"2wvb", gs::MakeOlderHeader("2WVB", 0x20040309, 0x1001, 0x1001, 16, 8000, 96 | (64u << 16), 0x7110, 0), 0, 2},
    };
    cases[1].front.assign(512, 0xEE);
    gs::Bytes inner = gs::MakeZqwbHeader(1, 0x100);
    cases[1].front.insert(cases[1].front.end(), inner.begin(), inner.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gs::Recording rec(c.front);
        rec.AddStream(clip);
        std::string path = dir.File(c.name);
        ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
        Manager m;
        STREAM_INFO info{};
        ASSERT_EQ(FM_Open(m.fm, path.c_str(), &info), 0u);
        EXPECT_EQ(m->GetSystemFormat(), 1u);
        const uint8_t* h = m->GetHeaderBlock();
        EXPECT_EQ(std::memcmp(h, "ZQWB", 4), 0);
        EXPECT_EQ(ReadLE16(h + 10), c.video);
        EXPECT_EQ(info.nSystemFormat, 1u);
        EXPECT_EQ(info.nDataOffset, rec.KeyGroups()[0].offset);
        EXPECT_EQ(info.pVideo[0]->nFirstFrameLow, 5000u);
    }
}

TEST(FileManager, WhatItCannotOpen)
{
    Manager m;
    STREAM_INFO info{};
    std::string longPath(261, 'a');
    EXPECT_EQ(FM_Open(m.fm, longPath.c_str(), &info), 0x80000003u);
    EXPECT_EQ(FM_Open(m.fm, nullptr, &info), 0x80000002u);
    EXPECT_EQ(FM_Open(m.fm, "/nonexistent", &info), 0x80000000u);
    // MP4 gets no pair (transport streams are opened by their own pair).
    EXPECT_EQ(FM_Open(m.fm, FileFixture("clip.mp4").c_str(), &info), 0x80000000u);
    // A header of the RTP system format.
    gs::TempDir dir;
    gs::Recording rec(gs::MakeZqwbHeader(4, 0x100));
    rec.AddStream(gs::BuildClip(1));
    std::string rtp = dir.File("rtp");
    ASSERT_TRUE(gs::WriteRecordingFile(rtp, {&rec}));
    EXPECT_EQ(FM_Open(m.fm, rtp.c_str(), &info), 0x80000000u);
    float f;
    EXPECT_EQ(FM_GetProgress(m.fm, 1, &f), 0x80000001u);
    EXPECT_EQ(FM_SetIndexCallback(m.fm, 1, Done::Cb, nullptr), 0x80000001u);
    EXPECT_EQ(FM_SetIndexCallback(m.fm, 4, Done::Cb, nullptr), 0x80000000u);
    DEMUX_FRAME_INFO fr;
    EXPECT_EQ(FM_ReadFrame(m.fm, &fr), 0x80000001u);
    EXPECT_EQ(FM_ReadFrame(nullptr, &fr), 0x80000007u);
    EXPECT_EQ(FM_GetIndex(nullptr, nullptr, nullptr), 0x80000007u);
    EXPECT_EQ(FM_Destroy(nullptr), 0u);
}

TEST(FileManager, IndexThenFramesInFileOrder)
{
    gs::TempDir dir;
    gs::BuiltStream clip = gs::BuildClip(1);
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000));
    rec.AddAudioGroup(gs::kRecorderClock, 0, 2);
    rec.AddStream(clip);
    std::string path = dir.File("frames");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
    Manager m;
    STREAM_INFO info{};
    ASSERT_EQ(FM_Open(m.fm, path.c_str(), &info), 0u);
    Done d;
    ASSERT_EQ(FM_SetIndexCallback(m.fm, 1, Done::Cb, &d), 0u);
    ASSERT_TRUE(d.Wait());
    EXPECT_EQ(d.owner, m.fm);
    KEY_FRAME_NODE first{};
    uint32_t count = 0;
    ASSERT_EQ(FM_GetIndex(m.fm, &first, &count), 0u);
    EXPECT_EQ(count, rec.KeyGroups().size());
    float progress = 0;
    EXPECT_EQ(FM_GetProgress(m.fm, 1, &progress), 0u);
    EXPECT_FLOAT_EQ(progress, 100.0f);
    // Kind 2 is the merge's: none has run.
    EXPECT_EQ(FM_GetProgress(m.fm, 2, &progress), 0u);
    EXPECT_FLOAT_EQ(progress, 0.0f);
    EXPECT_EQ(FM_GetProgress(m.fm, 4, &progress), 0x80000000u);
    uint32_t a, b, c, e;
    EXPECT_EQ(FM_FixFrameRange(m.fm, &a, &b, &c, &e), 0x80000006u);
    EXPECT_EQ(FM_LocateFrame(m.fm, 5, nullptr, 0, 0, 0, 0, nullptr), 0x80000002u);
    ASSERT_EQ(FM_LocateFrame(m.fm, 1, nullptr, 0, 0, 0, 0, &first), 0u);

    // From the first key frame on, every block as it stands in the file.
    DEMUX_FRAME_INFO f;
    ASSERT_EQ(FM_ReadFrame(m.fm, &f), 0u);
    EXPECT_EQ(f.nKind, 0u);
    size_t video = 0, keys = 0;
    uint64_t at = rec.KeyGroups()[0].offset;
    while (FM_ReadFrame(m.fm, &f) == 0) {
        ASSERT_LE(at + f.nLength, rec.bytes().size());
        // Each frame is the next stretch of the file (groups follow each other).
        ASSERT_EQ(std::memcmp(f.pData, rec.bytes().data() + at, f.nLength), 0) << video;
        at += f.nLength;
        if (f.nKind == 0x1000) {
            EXPECT_EQ(f.nFrameNum, rec.KeyGroups()[keys].frameNum);
            EXPECT_EQ(f.nTimeLow, rec.KeyGroups()[keys].Ms());
            ++keys;
        }
        video += f.nKind != 0x2000;
    }
    EXPECT_EQ(video, clip.frames.size());
    EXPECT_EQ(keys, rec.KeyGroups().size());
    EXPECT_EQ(at, rec.bytes().size());
    EXPECT_EQ(FM_ReadFrame(m.fm, &f), 0x80000000u);
}
