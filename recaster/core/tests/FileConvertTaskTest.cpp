// The file task on the real conversion library, driven as the file table
// drives it (start, one progress query a second, stop at 100), its output
// checked by ffprobe.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "ConvertSession.h"
#include "FileConvertTask.h"

namespace {

std::string Fixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/recastlib/" + name; }

// Returns what the command writes to standard output. Its exit status is dropped and its error
// output is not collected, so a failing command shows up as missing text in the comparison that
// follows. A pipe that cannot be opened gives an empty string.
std::string Capture(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// ffprobe's stream list: one "codec_name,codec_type" line per stream.
std::string Streams(const std::string& path)
{
    // The order asked for does not set the column order: ffprobe prints the codec name first,
    // which is what the expected strings below rely on. The single quotes carry spaces through the
    // shell, so the path itself must hold no single quote.
    return Capture("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 '" + path + "'");
}

// Fills a waiting task from three table indexes. They are the task's own numbering, not the
// library's codes: the first test shows container 4 becoming 5, video 3 becoming 0x100 and audio 1
// becoming 0x2001.
ITEM_INFO Task(const std::string& src, const std::string& dst, int container, int video, int audio)
{
    ITEM_INFO item{};
    CopyFieldText(item.szSrcPath, src.c_str());
    CopyFieldText(item.szDstPath, dst.c_str());
    // The initialiser goes by position, so the members' order matters here. The ones left at zero
    // are set by name in the tests that need them.
    item.stDstPara = MEDIA_PARA{container, video, 0, 0, 0, audio, 0, 0, 0, 0.0f};
    item.nState = TASK_WAITING;
    return item;
}

// The table's poll: once a second until 100, then the stop. False when the
// conversion fails or does not end within the bound.
bool RunToEnd(CFileConvertTask& task)
{
    // 120 rounds bound the wait to about two minutes, so a conversion that hangs fails the test
    // instead of blocking the run. The sleep comes first, so even a very short conversion takes
    // one second.
    for (int tick = 0; tick < 120; ++tick) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        float done = 0;
        if (!task.GetProgress(&done))
            return false;
        // Progress is a fraction of 1 and the cast cuts off the rest: 0.999 gives 99 and polling
        // goes on, 1.0 gives 100 and the task is stopped. The stop's own result is returned, so a
        // failed stop counts as a failed run.
        if (static_cast<int>(done * 100) >= 100)
            return task.Stop();
    }
    return false;
}

TEST(FileConvertTask, ConvertsAFileEndToEndIntoAMissingFolderTree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string out = dir.path().toStdString() + "/new/deeper/out.mp4";
    CFileConvertTask task;
    ITEM_INFO item = Task(Fixture("src.ts"), out, 4, 3, 1);  // MP4, H.264, AAC
    // 0x10000 + 160 is 65696; cut to 16 bits it is 160, the width expected in the target info
    // below.
    item.stDstPara.nWidth = 0x10000 + 160;                   // only the low 16 bits travel
    item.stDstPara.nHeight = 120;
    item.stDstPara.nVideoBitrate = 200;
    item.stDstPara.nSampleRate = 16000;
    item.stDstPara.nAudioBitrate = 32000;
    ASSERT_TRUE(task.Start(item));
    EXPECT_TRUE(QDir(dir.path() + "/new/deeper").exists());
    const RCL_MEDIA_INFO& t = task.Session()->TargetInfo();
    EXPECT_EQ(t.nSystemFormat, 5);
    EXPECT_EQ(t.bHasVideo, 1);
    EXPECT_EQ(t.bHasAudio, 1);
    EXPECT_EQ(t.nVideoFormat, 0x100);
    EXPECT_EQ(t.nAudioFormat, 0x2001);
    EXPECT_EQ(t.wWidth, 160);
    EXPECT_EQ(t.wHeight, 120);
    EXPECT_EQ(t.wChannels, 0);  // the track choice index
    EXPECT_EQ(t.wBitsPerSample, 16);
    EXPECT_EQ(t.nVideoBitrate, 200);
    EXPECT_EQ(t.nSampleRate, 16000);
    EXPECT_EQ(t.nAudioBitrate, 32000);
    ASSERT_TRUE(RunToEnd(task));
    EXPECT_EQ(task.Session()->Handle(), nullptr) << "the stop also destroys the handle";
    EXPECT_EQ(Streams(out), "h264,video\naac,audio\n");
    const std::string dur = Capture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + out + "'");
    // Accepts 1.8 to 2.2 seconds. Empty output from ffprobe reads as 0 and fails here too.
    EXPECT_NEAR(std::atof(dur.c_str()), 2.0, 0.2);

    // The same object converts again after a stop.
    const std::string again = dir.path().toStdString() + "/again.mkv";
    // Size and rates stay at zero this time, so values left over from the first run would have no
    // request behind them.
    ASSERT_TRUE(task.Start(Task(Fixture("src.ts"), again, 9, 3, 0)));  // MKV, H.264, MP2
    ASSERT_TRUE(RunToEnd(task));
    EXPECT_EQ(Streams(again), "h264,video\nmp2,audio\n");
}

TEST(FileConvertTask, AudioIndexEightGivesAnOutputWithoutAudio)
{
    QTemporaryDir dir;
    const std::string out = dir.path().toStdString() + "/mute.mp4";
    CFileConvertTask task;
    ASSERT_TRUE(task.Start(Task(Fixture("src.ts"), out, 4, 3, 8)));
    EXPECT_EQ(task.Session()->TargetInfo().bHasAudio, 0);
    // The format code must be cleared along with the flag, not left at that of some default track.
    EXPECT_EQ(task.Session()->TargetInfo().nAudioFormat, 0);
    ASSERT_TRUE(RunToEnd(task));
    EXPECT_EQ(Streams(out), "h264,video\n");
}

TEST(FileConvertTask, RefusedPairsAndBadSourcesFailTheStartAndLeaveNoFile)
{
    QTemporaryDir dir;
    CFileConvertTask task;
    // One task object serves both rounds, so the stop at the end of a round has to clear the
    // refused start's handle before the next start.
    for (int audio : {2, 3}) {  // G.711 A-law and mu-law in MP4
        const std::string out = dir.path().toStdString() + "/g711_" + std::to_string(audio) + ".mp4";
        EXPECT_FALSE(task.Start(Task(Fixture("src.ts"), out, 4, 3, audio)));
        EXPECT_NE(task.Session()->Handle(), nullptr) << "kept until the owner's stop";
        task.Stop();
        EXPECT_EQ(task.Session()->Handle(), nullptr);
    }
    const std::string missing = dir.path().toStdString() + "/missing.mp4";
    EXPECT_FALSE(task.Start(Task(dir.path().toStdString() + "/none.ts", missing, 4, 3, 1)));
    task.Stop();
    // Covers the three failed starts together. Hidden files are listed as well, so a leftover
    // under a dotted temporary name would be found.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).join(",").toStdString();
    float p = 0;
    EXPECT_FALSE(task.GetProgress(&p)) << "no handle after the stop";
    // There is no handle here either, so this shows that a null target is answered with false, not
    // which of the two reasons decides it.
    EXPECT_FALSE(task.GetProgress(nullptr));
}

TEST(FileConvertTask, PauseHoldsTheProgressAndAStopBeforeTheEndLeavesNoFile)
{
    QTemporaryDir dir;
    const std::string out = dir.path().toStdString() + "/long.mkv";
    CFileConvertTask task;
    ITEM_INFO item = Task(Fixture("long.ts"), out, 9, 1, 1);  // re-encoded to MPEG-2: it takes a while
    ASSERT_TRUE(task.Start(item));
    ASSERT_TRUE(task.Pause(true));
    float held = -1, later = -1;
    // The first reading comes 300 ms after the pause and the second one second later; a conversion
    // still at work would move between them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(task.GetProgress(&held));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(task.GetProgress(&later));
    EXPECT_EQ(held, later) << "no progress while paused";
    // Without this, two equal readings of 1.0 from a finished conversion would pass as a pause.
    EXPECT_LT(later, 1.0f);
    // Resumed first, so that the stop meets a conversion at work and not a paused one.
    ASSERT_TRUE(task.Pause(false));
    task.Stop();  // by hand, before the end
    EXPECT_EQ(task.Session()->Handle(), nullptr);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST(FileConvertTask, NamesPassThroughToTheIndexTables)
{
    CFileConvertTask task;
    EXPECT_EQ(task.GetContainerExt(0), ".mp4");
    EXPECT_EQ(task.GetContainerExt(9), ".mkv");
    EXPECT_EQ(task.GetTargetContainerName(1), "PS");
    EXPECT_EQ(task.GetTargetVideoName(5), "MS_MPEG4V1");
    EXPECT_EQ(task.GetTargetAudioName(8), "NONE");
    // 9 is the last container index that has an extension; 10 gives an empty string.
    EXPECT_TRUE(task.GetContainerExt(10).isEmpty());
}

TEST(FileConvertTask, ProbesAFileThroughTheSession)
{
    CConvertSession s;
    ASSERT_TRUE(s.CreateHandle());
    RCL_MEDIA_INFO info;
    // Every int that the probe leaves alone then reads 0x77777777, which tells untouched fields
    // from those written as zero.
    std::memset(&info, 0x77, sizeof info);
    ASSERT_TRUE(s.GetFileInfo(Fixture("src.ts").c_str(), &info));
    // The names are worked out after the handle is gone, so they must come from what the session
    // kept of the probe: 3 gives MPEG2_TS, 0x100 H264 and 0x2001 AAC.
    s.DestroyHandle();
    s.UpdateFormatNames();
    EXPECT_EQ(info.nSystemFormat, 3);
    EXPECT_EQ(info.nVideoFormat, 0x100);
    EXPECT_EQ(info.nAudioFormat, 0x2001);
    EXPECT_EQ(info.wWidth, 160);
    EXPECT_EQ(info.wHeight, 120);
    EXPECT_EQ(info.bHasVideo, 0x77777777) << "not one of the ten copied fields";
    EXPECT_EQ(s.GetContainerName(), "MPEG2_TS");
    EXPECT_EQ(s.GetVideoName(), "H264");
    EXPECT_EQ(s.GetAudioName(), "AAC");
    EXPECT_TRUE(s.IsSupported());
}

}  // namespace
