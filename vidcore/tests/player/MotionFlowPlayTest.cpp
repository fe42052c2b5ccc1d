// Motion flow on a played recording: a 704x576 H.264 recording at 25 frames
// per second, with motion flow switched on once it shows, is presented at 50
// pictures per second whose time stamps lie 20 ms apart; switched on, paused,
// resumed and off again while playing, it goes on to the end in order; and
// where the interpolator cannot be made it switches itself off.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecordingFiles.h"
#include "imagehelp/CpuFeatures.h"
#include "VcxApi.h"

namespace {

constexpr int kW = 704, kH = 576, kFrames = 40;

std::mutex g_mx;
std::vector<int> g_stamps;

void OnDisplay(VCX_DISPLAY_INFO* d)
{
    if (!d || d->nWidth != kW || d->nHeight != kH)
        return;
    std::lock_guard<std::mutex> lock(g_mx);
    g_stamps.push_back(d->nStamp);
}

std::vector<int> Stamps()
{
    std::lock_guard<std::mutex> lock(g_mx);
    return g_stamps;
}

// Polls until the condition holds, up to about 20 s.
template <class F>
bool WaitFor(F cond)
{
    for (int i = 0; i < 2000; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

}  // namespace

struct Played {
    gs::TempDir dir;
    std::string path;
    int last = 0;  // the last frame's time stamp after the first one's
};

bool MakeRecording(Played* p)
{
    const std::string clip = std::string(SUITE_FIXTURE_DIR) + "/mflow/clip704.264";
    gs::BuildOptions opt = gs::RecordingOptions();
    opt.width = kW;
    opt.height = kH;
    gs::BuiltStream built = gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(clip)), opt);
    if (built.frames.size() != size_t(kFrames))
        return false;
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
    rec.AddStream(built);
    p->path = p->dir.File("mflow.rec");
    p->last = int(built.frames.back().timeStamp - built.frames.front().timeStamp);
    return gs::WriteRecordingFile(p->path, {&rec});
}

TEST(MotionFlowPlay, RecordingAt25IsShownAt50PicturesPerSecond20MsApart)
{
    Played rec;
    ASSERT_TRUE(MakeRecording(&rec));
    const std::string& path = rec.path;
    {
        std::lock_guard<std::mutex> lock(g_mx);
        g_stamps.clear();
    }
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    ASSERT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplay, nullptr), 1);
    ASSERT_EQ(Vcx_OpenFile(port, path.c_str()), 1) << Vcx_GetLastError(port);
    ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    ASSERT_TRUE(WaitFor([] { return !Stamps().empty(); }));
    EXPECT_EQ(Vcx_MotionFlow(port, 3), 0);
    ASSERT_EQ(Vcx_MotionFlow(port, 2), 1) << Vcx_GetLastError(port);

    // The last frame's time stamp comes last: (kFrames - 1) frame periods after the first.
    const int last = rec.last;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int> s = Stamps();
        return s.back() - s.front() >= last;
    })) << Stamps().size() << " pictures shown";
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_CloseFile(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);

    // From the first interpolated picture on, every picture follows the one
    // before by 20 ms, up to the last frame.
    const std::vector<int> s = Stamps();
    size_t from = s.size();
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] - s[i - 1] == 20) {
            from = i - 1;
            break;
        }
    ASSERT_LT(from, s.size()) << "no interpolated picture shown";
    for (size_t i = from + 1; i < s.size(); ++i)
        ASSERT_EQ(s[i] - s[i - 1], 20) << "picture " << i << " of " << s.size();
    EXPECT_EQ(s.back() - s.front(), last);
    // A second's worth of time stamps holds 50 pictures.
    ASSERT_GE(s.back() - s[from], 1000);
    int inSecond = 0;
    for (size_t i = from; i < s.size(); ++i)
        inSecond += s[i] - s[from] < 1000 ? 1 : 0;
    EXPECT_EQ(inSecond, 50);
}

TEST(MotionFlowPlay, SwitchedOnPausedResumedAndOffWhilePlaying)
{
    Played rec;
    ASSERT_TRUE(MakeRecording(&rec));
    {
        std::lock_guard<std::mutex> lock(g_mx);
        g_stamps.clear();
    }
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    ASSERT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplay, nullptr), 1);
    ASSERT_EQ(Vcx_OpenFile(port, rec.path.c_str()), 1) << Vcx_GetLastError(port);
    ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    ASSERT_TRUE(WaitFor([] { return !Stamps().empty(); }));
    ASSERT_EQ(Vcx_MotionFlow(port, 1), 1) << Vcx_GetLastError(port);
    EXPECT_EQ(Vcx_MotionFlow(port, 1), 1) << "the mode it has";
    auto interpolated = [] {
        const std::vector<int> s = Stamps();
        int n = 0;
        for (size_t i = 1; i < s.size(); ++i)
            n += s[i] - s[i - 1] == 20 ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return interpolated() >= 4; }));
    ASSERT_EQ(Vcx_Pause(port, 1), 1);
    ASSERT_EQ(Vcx_Pause(port, 0), 1);
    ASSERT_EQ(Vcx_MotionFlow(port, 0), 1) << Vcx_GetLastError(port);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int> s = Stamps();
        return s.back() - s.front() >= rec.last;
    })) << Stamps().size() << " pictures shown";
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_CloseFile(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);

    const std::vector<int> s = Stamps();
    for (size_t i = 1; i < s.size(); ++i)
        ASSERT_GT(s[i], s[i - 1]) << "picture " << i;
    EXPECT_EQ(s.back() - s.front(), rec.last);
    EXPECT_EQ(s[s.size() - 1] - s[s.size() - 2], 40) << "plain frames again at the end";
}

TEST(MotionFlowPlay, InterpolatorFailureSwitchesItOffAndPlayGoesOn)
{
    Played rec;
    ASSERT_TRUE(MakeRecording(&rec));
    {
        std::lock_guard<std::mutex> lock(g_mx);
        g_stamps.clear();
    }
    // A processor without SSE2, for this process only.
    CPU_ForceFeatures(CPU_FEATURE_MMX | CPU_FEATURE_SSE);
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    ASSERT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplay, nullptr), 1);
    ASSERT_EQ(Vcx_OpenFile(port, rec.path.c_str()), 1) << Vcx_GetLastError(port);
    ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    ASSERT_TRUE(WaitFor([] { return !Stamps().empty(); }));
    ASSERT_EQ(Vcx_MotionFlow(port, 1), 1) << Vcx_GetLastError(port);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int> s = Stamps();
        return s.back() - s.front() >= rec.last;
    })) << Stamps().size() << " pictures shown";
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_CloseFile(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);
    CPU_ClearForcedFeatures();

    const std::vector<int> s = Stamps();
    for (size_t i = 1; i < s.size(); ++i) {
        ASSERT_GT(s[i], s[i - 1]) << "picture " << i;
        ASSERT_EQ((s[i] - s.front()) % 40, 0) << "no interpolated picture";
    }
    EXPECT_EQ(s.back() - s.front(), rec.last);
}
