// Seeking, stepping and backward play of a player on a recording of the
// maker's format: the shown picture is the one of the asked frame.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SeekTestEngine.h"
#include "VcxApi.h"

using namespace seektest;

namespace {

class PlayerSeek : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<gs::AccessUnit> units = SeekClipUnits();
        ASSERT_EQ(units.size(), 26u);
        gs::BuildOptions opt = gs::RecordingOptions();
        built = gs::BuildH264GroupStream(units, opt);
        ASSERT_EQ(built.frames.size(), 26u);
        gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
        rec.AddStream(built);
        path = dir.File("seek.rec");
        ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
        for (const gs::ExpectedFrame& f : built.frames)
            ref.push_back(PictureOf(f.data.data(), (uint32_t)f.data.size()));
        ASSERT_EQ(p.Open(path, 3), QD_OK);
        h = p.h;
        ASSERT_EQ(QD_Play(h), QD_OK);
        ASSERT_TRUE(WaitFor([&] { return p.shown.Count() > 0; }));
        ASSERT_EQ(QD_Pause(h, 1), QD_OK);
    }
    uint32_t SeekFrame(uint32_t n)
    {
        QD_POS_INFO pos;
        pos.nValue = n;
        return QD_SetPlayPosition(h, QD_POS_FRAME, pos);
    }
    int32_t CurrentFrame()
    {
        QD_POS_INFO pos{};
        return QD_GetPlayPosition(h, QD_POS_FRAME, &pos) == QD_OK ? (int32_t)pos.nValue : -1;
    }
    // The frame a shown picture is, or -1.
    int32_t Which(const Shown& s)
    {
        for (size_t i = 0; i < ref.size(); ++i)
            if (ref[i] == s.picture)
                return (int32_t)i;
        return -1;
    }
    Factory factory;
    gs::TempDir dir;
    std::string path;
    gs::BuiltStream built;
    std::vector<std::string> ref;
    FilePlayer p;
    QD_HANDLE h = nullptr;
};

} // namespace

TEST_F(PlayerSeek, SeekToAFrameShowsItAndStepBackShowsTheOneBefore)
{
    for (uint32_t n : {13u, 0u, 7u, 25u, 12u, 1u, 11u}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(SeekFrame(n), QD_OK);
        Shown s = p.shown.Last();
        EXPECT_EQ(s.frameNum, (int32_t)n);
        EXPECT_EQ(Which(s), (int32_t)n);
        EXPECT_EQ(CurrentFrame(), (int32_t)n);
        if (n == 0) {
            EXPECT_EQ(QD_FrameBackward(h), QD_ERR_NO_OBJECT);
            continue;
        }
        ASSERT_EQ(QD_FrameBackward(h), QD_OK);
        s = p.shown.Last();
        EXPECT_EQ(s.frameNum, (int32_t)n - 1);
        EXPECT_EQ(Which(s), (int32_t)n - 1);
    }
    EXPECT_EQ(SeekFrame(26), QD_ERR_PARAM) << "the total frame count";
    QD_POS_INFO f;
    f.fPos = 1.5f;
    EXPECT_EQ(QD_SetPlayPosition(h, QD_POS_FRACTION, f), QD_ERR_PARAM);
    f.fPos = 0.5f;
    ASSERT_EQ(QD_SetPlayPosition(h, QD_POS_FRACTION, f), QD_OK);
    EXPECT_EQ(Which(p.shown.Last()), 12) << "(26 - 1) x 0.5, truncated";
    QD_POS_INFO t;
    t.nValue = 10 * 40 + 20;
    ASSERT_EQ(QD_SetPlayPosition(h, QD_POS_TIME, t), QD_OK);
    EXPECT_EQ(Which(p.shown.Last()), 10) << "the frame whose period holds the time";
}

// The first step back from 23 decodes its own interval here and hands the
// one before (0..11) to a decoder that takes half a second a picture. The
// steps into it wait for that decoder's pictures as they come, for longer
// than a step once waited at most, and show them: nothing is decoded again
// on the caller's thread.
TEST_F(PlayerSeek, StepsIntoTheIntervalBeingDecodedTakeTheDecodersPictures)
{
    ASSERT_EQ(SeekFrame(23), QD_OK);
    struct Knobs {
        Knobs()
        {
            DecoderKnobs::SlowFrom() = DecoderKnobs::Made().load();
            DecoderKnobs::SlowMs() = 500;
        }
        ~Knobs()
        {
            DecoderKnobs::SlowFrom() = 1 << 30;
            DecoderKnobs::SlowMs() = 0;
        }
    } knobs;
    ASSERT_EQ(QD_FrameBackward(h), QD_OK);
    EXPECT_EQ(Which(p.shown.Last()), 22);
    const int decoded = DecoderKnobs::FastDecodes();
    for (int32_t n = 21; n >= 0; --n) {
        ASSERT_EQ(QD_FrameBackward(h), QD_OK) << n;
        Shown s = p.shown.Last();
        EXPECT_EQ(s.frameNum, n);
        EXPECT_EQ(Which(s), n);
        EXPECT_EQ(CurrentFrame(), n);
    }
    EXPECT_EQ(DecoderKnobs::FastDecodes(), decoded) << "frames decoded again for the steps";
    EXPECT_EQ(QD_FrameBackward(h), QD_ERR_NO_OBJECT);
}

TEST_F(PlayerSeek, StepForwardToTheLastFrame)
{
    ASSERT_EQ(SeekFrame(20), QD_OK);
    for (int32_t n = 21; n <= 25; ++n) {
        ASSERT_EQ(QD_FrameForward(h), QD_OK) << n;
        EXPECT_EQ(Which(p.shown.Last()), n);
    }
    EXPECT_EQ(QD_FrameForward(h), QD_ERR_NO_OBJECT) << "at the last frame";
}

TEST_F(PlayerSeek, BackwardPlayShowsFramesInDescendingTimeThenPlaysForwardAgain)
{
    ASSERT_EQ(SeekFrame(25), QD_OK);
    size_t from = p.shown.Count();
    ASSERT_EQ(QD_BackPlay(h), QD_OK);
    ASSERT_TRUE(WaitFor([&] { return p.shown.Count() >= from + 20; }, 20000)) << p.shown.Count() - from;
    std::vector<Shown> got = p.shown.Since(from);
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_LT(got[i].stamp, got[i - 1].stamp) << i;
    for (const Shown& s : got)
        EXPECT_EQ(Which(s), s.frameNum);
    ASSERT_EQ(QD_Play(h), QD_OK);
    size_t fwd = p.shown.Count();
    ASSERT_TRUE(WaitFor([&] { return p.shown.Count() >= fwd + 3; }));
    got = p.shown.Since(fwd);
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_GT(got[i].stamp, got[i - 1].stamp) << i;
}

// A recording that runs a whole day: its first second at 10:00 and its last
// half second a day later, frame numbers and clock running on across the
// gap. Time, frame and fraction arithmetic must not wrap anywhere.
TEST(PlayerSeekDay, DayLongRecordingSeeksAndReportsPositions)
{
    const uint32_t kDayFrames = 25u * 86400u;
    std::vector<gs::AccessUnit> units = SeekClipUnits();
    ASSERT_EQ(units.size(), 26u);
    gs::BuildOptions first = gs::RecordingOptions();
    first.start.hour = 10;
    first.start.minute = 0;
    first.start.second = 0;
    gs::BuiltStream a = gs::BuildH264GroupStream(std::vector<gs::AccessUnit>(units.begin(), units.begin() + 12), first);
    gs::BuildOptions last = first;
    // 86,399 s after the first frame: 09:59:59 of the next day.
    last.startFrameNum = first.startFrameNum + kDayFrames - 25;
    last.startClock = first.startClock + 64u * 86399u;
    last.start.day = first.start.day + 1;
    last.start.hour = 9;
    last.start.minute = 59;
    last.start.second = 59;
    gs::BuiltStream b = gs::BuildH264GroupStream(std::vector<gs::AccessUnit>(units.begin() + 12, units.begin() + 24), last);
    ASSERT_EQ(a.frames.size(), 12u);
    ASSERT_EQ(b.frames.size(), 12u);
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
    rec.AddStream(a);
    rec.AddStream(b);
    gs::TempDir dir;
    const std::string path = dir.File("day.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
    std::vector<std::string> refA, refB;
    for (const gs::ExpectedFrame& f : a.frames)
        refA.push_back(PictureOf(f.data.data(), (uint32_t)f.data.size()));
    for (const gs::ExpectedFrame& f : b.frames)
        refB.push_back(PictureOf(f.data.data(), (uint32_t)f.data.size()));

    Factory factory;
    FilePlayer p;
    ASSERT_EQ(p.Open(path, 5), QD_OK);
    QD_HANDLE h = p.h;
    QD_MEDIA_INFO m{};
    ASSERT_EQ(QD_GetMediaInfo(h, &m), QD_OK);
    ASSERT_TRUE(m.pVideo[0]);
    const STREAM_VIDEO_INFO* v = m.pVideo[0];
    const uint64_t frames = (((uint64_t)v->nLastFrameHigh << 32) | v->nLastFrameLow) -
                            (((uint64_t)v->nFirstFrameHigh << 32) | v->nFirstFrameLow) + 1;
    const uint64_t ms = VideoTimeSpan(*v);
    EXPECT_EQ(frames, (uint64_t)kDayFrames - 25 + 12);
    // The recorder's clock passes 2^32 ms inside this recording.
    const gs::GroupMeta& end = b.groups.back();
    EXPECT_EQ(ms, (uint32_t)((uint32_t)end.Ms() + (end.blocks - 1) * 40 - (uint32_t)a.groups.front().Ms()));
    EXPECT_NEAR((double)ms, 86399.0 * 1000 + 11 * 40, 16.0);

    ASSERT_EQ(QD_Play(h), QD_OK);
    ASSERT_TRUE(WaitFor([&] { return p.shown.Count() > 0; }));
    ASSERT_EQ(QD_Pause(h, 1), QD_OK);
    auto index = [](const std::vector<std::string>& ref, const Shown& s) {
        for (size_t i = 0; i < ref.size(); ++i)
            if (ref[i] == s.picture)
                return (int32_t)i;
        return -1;
    };

    // By time, into the last second: the fifth picture of the next day.
    QD_POS_INFO t;
    t.nValue = 86399u * 1000u + 4u * 40u + 10u;
    ASSERT_EQ(QD_SetPlayPosition(h, QD_POS_TIME, t), QD_OK);
    Shown s = p.shown.Last();
    EXPECT_EQ(index(refB, s), 4);
    EXPECT_EQ(s.frameNum, (int32_t)(kDayFrames - 25 + 4));
    EXPECT_EQ(s.abs.wHour, 9);
    EXPECT_EQ(s.abs.wSecond, 59);
    EXPECT_EQ(s.abs.wDay, (uint16_t)last.start.day);
    QD_POS_INFO pos{};
    ASSERT_EQ(QD_GetPlayPosition(h, QD_POS_TIME, &pos), QD_OK);
    EXPECT_NEAR((double)pos.nValue, 86399.0 * 1000 + 4 * 40, 16.0);
    ASSERT_EQ(QD_GetPlayPosition(h, QD_POS_FRAME, &pos), QD_OK);
    EXPECT_EQ(pos.nValue, kDayFrames - 25 + 4);
    ASSERT_EQ(QD_GetPlayPosition(h, QD_POS_FRACTION, &pos), QD_OK);
    EXPECT_NEAR(pos.fPos, 1.0f, 0.011f);

    // By frame number, to the last frame and back into the first second.
    QD_POS_INFO f;
    f.nValue = (uint32_t)frames - 1;
    ASSERT_EQ(QD_SetPlayPosition(h, QD_POS_FRAME, f), QD_OK);
    EXPECT_EQ(index(refB, p.shown.Last()), 11);
    f.nValue = (uint32_t)frames;
    EXPECT_EQ(QD_SetPlayPosition(h, QD_POS_FRAME, f), QD_ERR_PARAM);
    f.nValue = 7;
    ASSERT_EQ(QD_SetPlayPosition(h, QD_POS_FRAME, f), QD_OK);
    s = p.shown.Last();
    EXPECT_EQ(index(refA, s), 7);
    EXPECT_EQ(s.abs.wHour, 10);
    ASSERT_EQ(QD_GetPlayPosition(h, QD_POS_FRACTION, &pos), QD_OK);
    EXPECT_LT(pos.fPos, 0.011f);
    t.nValue = (uint32_t)ms + 1;
    EXPECT_EQ(QD_SetPlayPosition(h, QD_POS_TIME, t), QD_ERR_PARAM) << "past the end";
}

// A seek at once after play and pause, before the decode thread handed any
// bytes on, at a port with the real decoder: the picture shown is FFmpeg's
// decode of the target, as after a seek once frames have flowed.
namespace {

constexpr int kRefFrames = 26;

struct PortShown {
    std::mutex mx;
    std::string picture;
    int count = 0;
    static void OnDisplay(VCX_DISPLAY_INFO* d)
    {
        if (!d || !d->nUser || d->nType != 3 || d->nBufLen != (int)kPictureSize)
            return;
        auto* s = static_cast<PortShown*>(d->nUser);
        std::lock_guard<std::mutex> lock(s->mx);
        s->picture.assign(d->pBuf, kPictureSize);
        ++s->count;
    }
    std::string Last()
    {
        std::lock_guard<std::mutex> lock(mx);
        return picture;
    }
};

class PortSeekEarly : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string clip = std::string(SUITE_FIXTURE_DIR) + "/seek/clip.264";
        const std::string yuv = dir.File("ref.yuv");
        const std::string cmd =
            "ffmpeg -nostdin -loglevel error -y -i '" + clip + "' -f rawvideo -pix_fmt yuv420p '" + yuv + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ref = gs::ReadFile(yuv);
        ASSERT_EQ(ref.size(), kPictureSize * kRefFrames);
        gs::BuiltStream built = gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(clip)), gs::RecordingOptions());
        ASSERT_EQ(built.frames.size(), (size_t)kRefFrames);
        gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
        rec.AddStream(built);
        path = dir.File("early.rec");
        ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
    }
    // FFmpeg's picture of frame n as the engine shows it (YV12: V before U).
    std::string Frame(int n) const
    {
        const char* f = reinterpret_cast<const char*>(ref.data()) + (size_t)n * kPictureSize;
        const size_t y = (size_t)kWidth * kHeight, c = y / 4;
        return std::string(f, y) + std::string(f + y + c, c) + std::string(f + y, c);
    }
    // A port on the recording, indexed, in the sync group when asked.
    int Open(PortShown* shown, bool group)
    {
        int port = -1;
        if (Vcx_GetPort(&port) != 1)
            return -1;
        EXPECT_EQ(Vcx_SetFileRefCallBack(port, [](int, void*) {}, nullptr), 1);
        EXPECT_EQ(Vcx_SetDisplayCallBackEx(port, &PortShown::OnDisplay, shown), 1);
        EXPECT_EQ(Vcx_OpenFile(port, path.c_str()), 1) << Vcx_GetLastError(port);
        VCX_FRAME_POS key{};
        EXPECT_TRUE(WaitFor([&] { return Vcx_GetKeyFramePos(port, 0, 2, &key) == 1; }));
        if (group) {
            EXPECT_EQ(Vcx_SetSycGroup(port, 0), 1) << Vcx_GetLastError(port);
        }
        return port;
    }
    // Ports played, paused at once and sought to frame 17 one after the
    // other, as a sync group's seek does.
    void Round(size_t ports, bool group)
    {
        std::vector<PortShown> shown(ports);
        struct Ports {
            std::vector<int> p;
            ~Ports()
            {
                for (int n : p) {
                    Vcx_Stop(n);
                    EXPECT_EQ(Vcx_CloseFile(n), 1);
                    EXPECT_EQ(Vcx_FreePort(n), 1);
                }
            }
        } port;
        for (size_t i = 0; i < ports; ++i) {
            int n = Open(&shown[i], group);
            ASSERT_GE(n, 0);
            port.p.push_back(n);
        }
        for (int p : port.p)
            ASSERT_EQ(Vcx_Play(p, 0), 1) << Vcx_GetLastError(p);
        for (int p : port.p)
            ASSERT_EQ(Vcx_Pause(p, 1), 1) << Vcx_GetLastError(p);
        for (int p : port.p)
            ASSERT_EQ(Vcx_SetCurrentFrameNum(p, 17), 1) << Vcx_GetLastError(p);
        for (size_t i = 0; i < ports; ++i) {
            SCOPED_TRACE(i);
            const int p = port.p[i];
            EXPECT_EQ(Vcx_GetCurrentFrameNum(p), 17);
            EXPECT_NEAR(Vcx_GetPlayedTimeEx(p), 17 * 40, 2) << "the clock counts from the file's start";
            EXPECT_TRUE(shown[i].Last() == Frame(17)) << "the picture of frame 17";
            // Stepping on from there shows the next frame.
            ASSERT_EQ(Vcx_OneByOne(p), 1) << Vcx_GetLastError(p);
            EXPECT_EQ(Vcx_GetCurrentFrameNum(p), 18);
            EXPECT_TRUE(shown[i].Last() == Frame(18)) << "the picture of frame 18";
        }
    }
    gs::TempDir dir;
    std::string path;
    gs::Bytes ref;
};

} // namespace

TEST_F(PortSeekEarly, SeekRightAfterPlayAndPauseShowsTheTarget)
{
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        Round(1, false);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(PortSeekEarly, SeekOfASyncGroupRightAfterPlayAndPauseShowsTheTarget)
{
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        Round(2, true);
        if (HasFatalFailure())
            return;
    }
}
