// The desktop task on Xvfb screens of three sizes: DGB's frames through
// Remuxlib and the real Streamhub, read back by ffprobe and FFmpeg against
// the picture the screen shows; no display; deletion while frames flow.
#include <gtest/gtest.h>

#include <sstream>

#include "DgbTestSupport.h"
#include "PublishSettings.h"
#include "PublishTestSupport.h"
#include "TaskTestSupport.h"
#include "ThreadDesktop.h"

using namespace tasktest;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new pubtest::LoopbackServerEnvironment);

// Counts up for the life of the process, so no two runs share a task id, not even runs in
// different tests.
int g_nextId = 200;

// One published desktop task for the length of a scope: the constructor opens it and the
// destructor deletes it unless the test already called Delete.
struct DesktopTaskRun {
    DesktopTaskRun()
        : id(g_nextId++), tail(CPublishSettings::GetInstance()->RandomName().toStdString()),
          url("rtsp://127.0.0.1:" + std::to_string(CPublishSettings::GetInstance()->GetRtspPort()) + "/live/" + tail),
          task(new CThreadDesktop), watcher(task)
    {
        // Opened in the body, once the watcher has been built on the task, so states reported
        // during Open have a watcher to go to.
        opened = task->Open("desktop", "desktop", QString::fromStdString(tail), 2, id);
    }
    ~DesktopTaskRun()
    {
        if (task)
            Delete();
    }
    // Returns only the time DeleteTask took; the waits for the final state and the quiet time
    // after it are not counted.
    int64_t Delete()
    {
        int64_t ms = DeleteTask(task, id);
        task = nullptr;
        EXPECT_TRUE(watcher.WaitFor([&] { return watcher.HasFinal(); }, 10000)) << watcher.Describe();
        // The predicate is never true, so this spends the full 200 ms, giving a late report time
        // to show up in afterFinal.
        watcher.WaitFor([] { return false; }, 200);
        EXPECT_EQ(0, watcher.afterFinal);
        return ms;
    }
    // Declaration order matters here: url is built from tail and watcher from task, so each must
    // stay below the member it uses.
    int id;
    std::string tail, url;
    CThreadDesktop* task;
    TaskWatcher watcher;
    bool opened = false;
};

// The environment belongs to the whole process and outlives the test, so each test sets its own
// display before it builds a task.
void SetDisplay(const std::string& d)
{
    if (d.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", d.c_str(), 1);
}

std::string Dir()
{
    static const std::string d = rtsptest::TempDir();
    return d;
}

// The known picture scaled into 1280 x 720 with its aspect kept, bars black.
std::vector<uint8_t> Reference(const std::string& ppm, int w, int h)
{
    int pw = 1280, ph = 720;
    // Compares the aspects by cross-multiplying, without fractions. 1024 x 768 gives 737280
    // against 983040, so the height fills and pw = 1024 * 720 / 768 = 960; 1920 x 1080 gives equal
    // products and pw = 1280, with no bars.
    if (w * 720 > h * 1280)
        ph = (h * 1280 / w) & ~1;
    else
        pw = (w * 720 / h) & ~1;
    std::ostringstream vf;
    // Sizes and offsets are rounded down to even numbers because yuv420p halves the chroma in both
    // directions. For pw = 960 the left bar is (1280 - 960) / 2 = 160.
    vf << "scale=" << pw << ":" << ph << ":flags=bilinear,pad=1280:720:" << ((1280 - pw) / 2 & ~1) << ":"
       << ((720 - ph) / 2 & ~1) << ":black,format=yuv420p";
    const std::string out = ppm + ".ref.yuv";
    EXPECT_EQ(dgbtest::RunTool({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", ppm, "-vf", vf.str(), "-f", "rawvideo", out}),
              0);
    return dgbtest::ReadBytes(out);
}

class DesktopScreens : public ::testing::TestWithParam<std::pair<int, int>> {};

} // namespace

// The published desktop is H.264 1280 x 720 at 25 frames a second, and a
// decoded picture is the screen's known picture scaled (black bars where
// the aspects differ).
TEST_P(DesktopScreens, PublishesTheScreen)
{
    App();
    const int w = GetParam().first, h = GetParam().second;
    dgbtest::Xvfb x;
    ASSERT_TRUE(x.Start(w, h));
    const std::vector<uint8_t> pic = dgbtest::KnownPicture(w, h);
    dgbtest::PictureWindow win;
    ASSERT_TRUE(win.Show(x.Display(), pic, w, h));
    SetDisplay(x.Display());
    DesktopTaskRun t;
    ASSERT_TRUE(t.opened);
    ASSERT_TRUE(t.watcher.WaitState(PUBLISH_SUCCESS)) << t.watcher.Describe();
    // Success alone does not prove that the URL can be read yet, so the clients below wait for
    // this as well.
    ASSERT_TRUE(t.watcher.WaitFor([&] { return Published(t.url); })) << t.watcher.Describe();
    EXPECT_TRUE(t.watcher.codes.empty()) << t.watcher.Describe();
    const std::string out = RunTool("ffprobe -v error -rtsp_transport tcp -show_entries "
                                    "stream=codec_name,width,height,r_frame_rate -of csv=p=0 " + t.url);
    EXPECT_EQ("h264,1280,720,25/1\n", pubtest::WithoutLogLines(out)) << out;
    const std::string base = Dir() + "/screen" + std::to_string(w);
    int st = -1;
    std::string log = RunTool("ffmpeg -nostdin -v error -rtsp_transport tcp -i " + t.url +
                                  " -frames:v 8 -pix_fmt yuv420p -f rawvideo -y " + base + ".yuv",
                              &st, 60);
    EXPECT_EQ(0, st) << log;
    ASSERT_TRUE(dgbtest::WritePpm(base + ".ppm", pic, w, h));
    // One yuv420p picture: 921600 bytes of luma and 460800 of chroma, 1382400 in all, out of the
    // eight frames written.
    const std::vector<uint8_t> got = dgbtest::ReadBytes(base + ".yuv", 1280 * 720 * 3 / 2);
    const std::vector<uint8_t> want = Reference(base + ".ppm", w, h);
    ASSERT_EQ(got.size(), want.size()) << log;
    // The stream is lossy, so the pictures are compared by likeness, not byte for byte.
    EXPECT_GE(dgbtest::Psnr(got, want), 35.0);
    EXPECT_EQ(0, t.watcher.Count(PUBLISH_FAIL)) << t.watcher.Describe();
    // Deleted by hand so that the URL can be checked afterwards; the destructor then finds task
    // null and does nothing.
    t.Delete();
    EXPECT_FALSE(Published(t.url));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DesktopScreens,
                         ::testing::Values(std::make_pair(1920, 1080), std::make_pair(1280, 720),
                                           std::make_pair(1024, 768)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& i) {
                             return std::to_string(i.param.first) + "x" + std::to_string(i.param.second);
                         });

// Without a display the capture cannot start: 35, then failure; the task
// still ends cleanly when deleted, and a desktop task after it works.
TEST(DesktopTask, NoDisplay)
{
    App();
    SetDisplay("");
    {
        DesktopTaskRun t;
        ASSERT_TRUE(t.opened);
        ASSERT_TRUE(t.watcher.WaitState(PUBLISH_FAIL)) << t.watcher.Describe();
        // Compares the whole list, so a repeated 35 fails as well.
        EXPECT_EQ(std::vector<int>{35}, t.watcher.codes);
        EXPECT_EQ(0, t.watcher.Count(PUBLISH_SUCCESS));
        // Over one idle second the process may use less than 0.3 s of CPU, which a failed task
        // retrying in a busy loop would exceed.
        const double cpu = ProcessCpuSeconds();
        t.watcher.WaitFor([] { return false; }, 1000);
        EXPECT_LT(ProcessCpuSeconds() - cpu, 0.3);
        t.Delete();
    }
    dgbtest::Xvfb x;
    ASSERT_TRUE(x.Start(640, 360));
    SetDisplay(x.Display());
    DesktopTaskRun again;
    EXPECT_TRUE(again.watcher.WaitState(PUBLISH_SUCCESS)) << again.watcher.Describe();
}

// Pause keeps capture and publish; resume reports success again.
TEST(DesktopTask, PauseAndResume)
{
    App();
    dgbtest::Xvfb x;
    ASSERT_TRUE(x.Start(640, 360));
    SetDisplay(x.Display());
    DesktopTaskRun t;
    ASSERT_TRUE(t.watcher.WaitState(PUBLISH_SUCCESS)) << t.watcher.Describe();
    ASSERT_TRUE(t.watcher.WaitFor([&] { return Published(t.url); }));
    ASSERT_TRUE(t.task->Close(t.id, false));
    ASSERT_TRUE(t.watcher.WaitState(PUBLISH_PAUSE)) << t.watcher.Describe();
    EXPECT_FALSE(t.watcher.states.back().bRemove);
    EXPECT_TRUE(Published(t.url));
    ASSERT_TRUE(t.task->Open("", "", "", 0, t.id));
    // The first success is already on record from the initial publish, so the resume is seen only
    // when the count reaches two.
    ASSERT_TRUE(t.watcher.WaitFor([&] { return t.watcher.Count(PUBLISH_SUCCESS) == 2; })) << t.watcher.Describe();
    EXPECT_EQ(PUBLISH_SUCCESS, t.watcher.states.back().iState);
}

// Deleted while frames flow, twenty times: the destructor returns after a
// loop turn, the capture stop and the publisher's close.
TEST(DesktopTask, DeleteWhileDataFlows)
{
    App();
    dgbtest::Xvfb x;
    ASSERT_TRUE(x.Start(640, 360));
    SetDisplay(x.Display());
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        DesktopTaskRun t;
        ASSERT_TRUE(t.watcher.WaitState(PUBLISH_SUCCESS)) << t.watcher.Describe();
        // Runs 0, 4, 8, 12 and 16 wait until the URL is readable; the others may be deleted before
        // that. With the pause of 0, 40 or 80 ms below, the deletion lands at different points of
        // the start.
        if (i % 4 == 0) {
            ASSERT_TRUE(t.watcher.WaitFor([&] { return Published(t.url); }));
        }
        t.watcher.WaitFor([] { return false; }, 40 * (i % 3));
        EXPECT_LT(t.Delete(), 5000);
        EXPECT_EQ(0, t.watcher.Count(PUBLISH_FAIL)) << t.watcher.Describe();
        EXPECT_FALSE(Published(t.url));
    }
}
