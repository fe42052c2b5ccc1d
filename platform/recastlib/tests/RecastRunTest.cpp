// Run control through the exported functions: progress, pause, stop part way,
// destroying a running handle, many start and stop cycles from two threads,
// and the failures that must end a conversion (no writable folder, a full
// disk) without a file left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <thread>

#include "RecastTestSupport.h"

namespace {

// A transcode of the 20 s source that takes long enough to watch.
RCL_MEDIA_INFO SlowTarget() { return rt::Target(34, 0x100, 0x2001, 320, 240, 0, 2000); }

int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

int Threads()
{
    return atoi(rt::Capture("awk '/^Threads:/{print $2}' /proc/self/status").c_str());
}

bool WaitFor(const std::function<bool()>& cond, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

TEST(RecastRun, CompletesAtExactlyOneOnlyWithTheOutputInPlace)
{
    rt::TempDir dir;
    const std::string out = dir.File("done.mkv");
    const rt::RunResult r = rt::Convert(rt::Fixture("long.ts"), SlowTarget(), out);
    ASSERT_EQ(r.start, 0);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.last, 1.0f);
    EXPECT_TRUE(r.monotonic);
    EXPECT_TRUE(r.oneOnlyWithFile);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"done.mkv"});
}

TEST(RecastRun, PauseHoldsTheFileAndResumeGoesOn)
{
    rt::TempDir dir;
    const std::string part = dir.File("paused.mkv.part");
    RCL_HANDLE h = RCL_CreateHandle();
    const RCL_MEDIA_INFO t = SlowTarget();
    ASSERT_EQ(RCL_SetTargetMediaInfo(h, &t), 0);
    ASSERT_EQ(RCL_Start(h, rt::Fixture("long.ts").c_str(), dir.File("paused.mkv").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return rt::FileSize(part) > 20000; }, 60));
    ASSERT_EQ(RCL_Pause(h, 1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // what was under way when it was asked
    const long long held = rt::FileSize(part);
    float p1 = 0, p2 = 0;
    ASSERT_EQ(RCL_GetProgress(h, &p1), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(rt::FileSize(part), held);
    ASSERT_EQ(RCL_GetProgress(h, &p2), 0);
    EXPECT_EQ(p1, p2);
    EXPECT_LT(p2, 1.0f);
    ASSERT_EQ(RCL_Pause(h, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return rt::FileSize(part) > held || rt::Exists(dir.File("paused.mkv")); }, 60));
    RCL_Stop(h);
    RCL_DestroyHandle(h);
}

TEST(RecastRun, StopHalfWayLeavesNothing)
{
    rt::TempDir dir;
    RCL_HANDLE h = RCL_CreateHandle();
    const RCL_MEDIA_INFO t = SlowTarget();
    ASSERT_EQ(RCL_SetTargetMediaInfo(h, &t), 0);
    ASSERT_EQ(RCL_Start(h, rt::Fixture("long.ts").c_str(), dir.File("half.mkv").c_str()), 0);
    float p = 0;
    ASSERT_TRUE(WaitFor([&] { return RCL_GetProgress(h, &p) == 0 && p >= 0.4f; }, 120));
    EXPECT_LT(p, 1.0f);
    EXPECT_EQ(RCL_Stop(h), 0);
    EXPECT_TRUE(dir.List().empty());
    // A stopped conversion reports no progress; a new start is possible.
    EXPECT_NE(RCL_GetProgress(h, &p), 0);
    EXPECT_EQ(RCL_DestroyHandle(h), 0);
}

TEST(RecastRun, StopAfterCompletionKeepsTheOutput)
{
    rt::TempDir dir;
    const std::string out = dir.File("kept.mp4");
    RCL_HANDLE h = RCL_CreateHandle();
    const RCL_MEDIA_INFO t = rt::Target(5, 0x100, 0x2001);
    ASSERT_EQ(RCL_SetTargetMediaInfo(h, &t), 0);
    ASSERT_EQ(RCL_Start(h, rt::Fixture("src.ts").c_str(), out.c_str()), 0);
    float p = 0;
    ASSERT_TRUE(WaitFor([&] { return RCL_GetProgress(h, &p) == 0 && p == 1.0f; }, 60));
    EXPECT_EQ(RCL_Stop(h), 0);
    EXPECT_EQ(RCL_DestroyHandle(h), 0);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"kept.mp4"});
}

TEST(RecastRun, DestroyWhileRunningIsAStop)
{
    rt::TempDir dir;
    RCL_HANDLE h = RCL_CreateHandle();
    const RCL_MEDIA_INFO t = SlowTarget();
    ASSERT_EQ(RCL_SetTargetMediaInfo(h, &t), 0);
    ASSERT_EQ(RCL_Start(h, rt::Fixture("long.ts").c_str(), dir.File("gone.mkv").c_str()), 0);
    EXPECT_EQ(RCL_DestroyHandle(h), 0);
    EXPECT_TRUE(dir.List().empty());
    float p = 0;
    EXPECT_NE(RCL_GetProgress(h, &p), 0);
    EXPECT_NE(RCL_Stop(h), 0);
    EXPECT_NE(RCL_DestroyHandle(h), 0);
}

TEST(RecastRun, HundredStartStopCyclesFromTwoThreads)
{
    rt::TempDir dir;
    const int fds = OpenDescriptors(), threads = Threads();
    RCL_HANDLE h = RCL_CreateHandle();
    const RCL_MEDIA_INFO t = rt::Target(5, 0x100, 0x2001);
    ASSERT_EQ(RCL_SetTargetMediaInfo(h, &t), 0);
    std::atomic<bool> done{false};
    std::thread other([&] {
        float p;
        while (!done.load()) {
            RCL_GetProgress(h, &p);
            RCL_Pause(h, 1);
            RCL_Pause(h, 0);
            RCL_Stop(h);
        }
    });
    for (int i = 0; i < 100; ++i) {
        const int32_t r = RCL_Start(h, rt::Fixture("src.ts").c_str(), dir.File("cycle.mp4").c_str());
        EXPECT_TRUE(r == 0 || r == (int32_t)RCL_ERR_STATE) << r;
        if (i % 3 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        RCL_Stop(h);
    }
    done = true;
    other.join();
    EXPECT_EQ(RCL_DestroyHandle(h), 0);
    EXPECT_TRUE(WaitFor([&] { return Threads() <= threads; }, 10));
    EXPECT_EQ(OpenDescriptors(), fds);
    for (const std::string& n : dir.List())
        EXPECT_EQ(n, "cycle.mp4") << "only a completed output may remain";
}

TEST(RecastRun, StartFailuresLeaveNothing)
{
    rt::TempDir dir;
    RCL_HANDLE h = RCL_CreateHandle();
    const RCL_MEDIA_INFO t = rt::Target(5, 0x100, 0x2001);
    const std::string out = dir.File("x.mp4");
    EXPECT_NE(RCL_Start(h, rt::Fixture("src.ts").c_str(), out.c_str()), 0) << "no target yet";
    ASSERT_EQ(RCL_SetTargetMediaInfo(h, &t), 0);
    EXPECT_NE(RCL_Start(h, dir.File("missing.ts").c_str(), out.c_str()), 0);
    EXPECT_NE(RCL_Start(h, rt::Fixture("src.ts").c_str(), dir.File("no/such/folder/x.mp4").c_str()), 0);
    EXPECT_NE(RCL_Start(h, nullptr, out.c_str()), 0) << "pushed data is not taken yet";
    const std::string png = dir.File("p.png");
    rt::Capture("ffmpeg -nostdin -loglevel error -f lavfi -i color=red:size=32x32 -frames:v 1 -y " + rt::Quote(png));
    EXPECT_NE(RCL_Start(h, png.c_str(), out.c_str()), 0);
    RCL_DestroyHandle(h);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"p.png"});
}

// The rest runs in a mount namespace of its own (unshare as root), where a
// read-only folder and a 2 MB tmpfs really refuse writes.
bool CanUnshare()
{
    int st = -1;
    rt::Capture("unshare -m true 2>/dev/null", &st);
    return st == 0;
}

TEST(RecastRun, ReadOnlyFolderAndFullDiskFail)
{
    if (!CanUnshare())
        GTEST_SKIP() << "no mount namespaces here";
    rt::TempDir dir;
    const std::string helper = std::string(SUITE_TEST_BIN_DIR) + "/recast_convert_once";
    const std::string src = rt::Fixture("long.ts");
    // Read-only: the start fails.
    int st = -1;
    rt::Capture("unshare -m sh -c " +
                    rt::Quote("mount -t tmpfs -o size=4m none " + dir.Path() + " && mount -o remount,ro " + dir.Path() +
                              " && " + helper + " " + src + " " + dir.File("ro.mkv")),
                &st);
    EXPECT_EQ(st, 2) << "the start should fail";
    // Full disk: the start succeeds, the progress query fails, nothing remains.
    const std::string out = rt::Capture(
        "unshare -m sh -c " + rt::Quote("mount -t tmpfs -o size=2m none " + dir.Path() + " && " + helper + " " + src +
                                        " " + dir.File("full.mkv") + " && ls -A " + dir.Path()),
        &st);
    EXPECT_EQ(st, 3) << out;
    EXPECT_EQ(out.find("full.mkv"), std::string::npos) << out;
}

} // namespace

namespace {

int DecodedFrames(const std::string& path)
{
    const auto m = rt::Ffprobe(path, "-count_frames -select_streams v");
    return atoi(rt::Get(m, "streams_stream_0_nb_read_frames").c_str());
}

// Sources cut at half convert what can be decoded and end at 1.0; a file cut
// before its index (an MP4 whose index comes last) fails at the start.
TEST(RecastBadInput, SourcesCutAtHalf)
{
    rt::TempDir dir;
    const char* sources[] = {"src.ts", "probe/mpeg2_mp2.vob", "probe/mpeg4_g711a.avi", "probe/wmv2_wmav2.asf",
                             "probe/mpeg4_mp2.mkv", "probe/vp8_vorbis.webm", "probe/flv1_mp3.flv",
                             "probe/flv1_mp3.swf", "probe/rv10_ac3.rm", "probe/h264_aac.mp4",
                             "probe/mpeg4_aac.3gp", "probe/mjpeg_g711u.mov"};
    for (const char* s : sources) {
        SCOPED_TRACE(s);
        const std::string full = rt::Fixture(s);
        const std::string name = std::string(s).substr(std::string(s).rfind('/') + 1);
        const std::string cut = dir.File("cut_" + name);
        rt::Capture("head -c " + std::to_string(rt::FileSize(full) / 2) + " " + rt::Quote(full) + " > " + rt::Quote(cut));
        const std::string out = dir.File("from_" + name + ".mkv");
        const rt::RunResult r = rt::Convert(cut, rt::Target(34, 0x100, 0x2001), out);
        // FFmpeg writes the index of these last: cut, they fail the probe.
        const std::string ext = name.substr(name.rfind('.') + 1);
        if (ext == "mp4" || ext == "3gp" || ext == "mov") {
            EXPECT_NE(r.start, 0);
            EXPECT_FALSE(rt::Exists(out));
            continue;
        }
        ASSERT_EQ(r.start, 0);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.progress, 0);
        EXPECT_EQ(r.last, 1.0f);
        const int want = DecodedFrames(cut);
        EXPECT_GT(want, 5);
        EXPECT_NEAR(DecodedFrames(out), want, 1);
        EXPECT_FALSE(rt::Exists(out + ".part"));
    }
}

// The maker's recordings cut at half, which FFmpeg does not read: they end at
// 1.0 with about half the pictures of the whole recording.
TEST(RecastBadInput, MakersRecordingsCutAtHalf)
{
    rt::TempDir dir;
    std::vector<std::string> sources;
    for (const char* f : {"probe/maker_h264_g711u.mp4", "probe/maker_h264_mp2.ps", "maker_h264b_g711u.mp4",
                          "maker_h264b_mp2.ps", "maker_h264_7221.mp4", "maker_h264_7262.ps"})
        sources.push_back(rt::Fixture(f));
    // Our own group stream and RTP recording of the transport stream.
    for (const auto& m : {std::make_pair(1, "made.mp4"), std::make_pair(4, "made.rtp")}) {
        const std::string path = dir.File(m.second);
        ASSERT_EQ(rt::Convert(rt::Fixture("src.ts"), rt::Target(m.first, 0x100, 0x7111), path).last, 1.0f);
        sources.push_back(path);
    }
    for (const std::string& full : sources) {
        SCOPED_TRACE(full);
        const std::string whole = dir.File("whole.mkv"), out = dir.File("half.mkv"), cut = dir.File("cut");
        ASSERT_EQ(rt::Convert(full, rt::Target(34, 0x100, 0x2001), whole).last, 1.0f);
        rt::Capture("head -c " + std::to_string(rt::FileSize(full) / 2) + " " + rt::Quote(full) + " > " + rt::Quote(cut));
        const rt::RunResult r = rt::Convert(cut, rt::Target(34, 0x100, 0x2001), out);
        ASSERT_EQ(r.start, 0);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.progress, 0);
        EXPECT_EQ(r.last, 1.0f);
        const int all = DecodedFrames(whole), half = DecodedFrames(out);
        EXPECT_GT(half, all / 4);
        EXPECT_LT(half, all * 3 / 4);
        EXPECT_FALSE(rt::Exists(out + ".part"));
        unlink(whole.c_str());
        unlink(out.c_str());
    }
}

// A picture whose time lies an hour ahead (a damaged time stamp, which the
// container's length follows) is not filled up with repeated pictures: the
// transcode ends at 1.0 with the source's pictures.
TEST(RecastBadInput, PictureTimeFarAheadIsNotFilled)
{
    rt::TempDir dir;
    const std::string src = dir.File("jump.mkv"), out = dir.File("out.mkv");
    rt::Capture("ffmpeg -nostdin -v error -y -i " + rt::Quote(rt::Fixture("src.ts")) +
                " -map 0 -c copy -bsf:v 'setts=pts=if(eq(N\\,25)\\,PTS+324000000\\,PTS)' -f matroska " +
                rt::Quote(src));
    ASSERT_GT(rt::FileSize(src), 0);
    const rt::RunResult r = rt::Convert(src, rt::Target(34, 2, 0x2001), out, nullptr, 120);
    ASSERT_EQ(r.start, 0);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.last, 1.0f);
    EXPECT_NEAR(DecodedFrames(out), DecodedFrames(rt::Fixture("src.ts")), 2);
}

} // namespace
