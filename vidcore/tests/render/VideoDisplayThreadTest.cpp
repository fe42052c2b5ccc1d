// Callbacks of the video display run without its lock: a callback may wait for
// another thread that is inside a display operation (as when it calls a port
// function whose lock that thread holds), and may call back into the display.
#include "render/VideoDisplay.h"

#include "FakeGlaze.h"
#include "graph/ErrorCodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const HWND kWindow = 0x1234;
constexpr auto kPatience = std::chrono::seconds(10);

uint32_t Put(CVideoDisplay& d, int w, int h, uint32_t frameNum)
{
    std::vector<uint8_t> pic(static_cast<size_t>(w) * h * 3 / 2, static_cast<uint8_t>(frameNum));
    VIDEO_PARA p{};
    p.nFrameType = FRAME_TYPE_YV12;
    p.nWidth = w;
    p.nHeight = h;
    p.nFrameNum = frameNum;
    p.nTimeStamp = frameNum * 40;
    p.fFrameRate = 25;
    return d.InputData(pic.data(), static_cast<uint32_t>(pic.size()), &p);
}

// Stands for a port: a caller thread holds its lock while it calls into the
// display; a callback that calls a port function takes the same lock.
struct PortRig {
    CVideoDisplay* display = nullptr;
    std::mutex portLock;
    bool callbackGotPort = false;
    std::thread caller;  // joined by the test, after the step
    std::promise<void> holding;
    bool raced = false;

    // Runs on the render thread inside a callback. The first picture of a
    // window also presents once to attach it, so a step may call back twice:
    // the race is run on the first call.
    void CallerRacesCallback()
    {
        if (raced)
            return;
        raced = true;
        caller = std::thread([&] {
            std::lock_guard<std::mutex> g(portLock);
            holding.set_value();
            display->SetRotateAngle(0, 1);
            display->SetVideoEffect(0, 70, 0);
            display->HasFrame();
        });
        holding.get_future().wait();
        // Polled rather than a timed wait, which the thread checker cannot follow.
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (!(callbackGotPort = portLock.try_lock()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (callbackGotPort) {
            QD_FRAME_INFO info{};
            display->GetCurrentFrameInfo(&info);
            portLock.unlock();
        }
    }
};

void OnDisplay(void*, QD_FRAME_INFO*, void* user, int32_t, int32_t)
{
    static_cast<PortRig*>(user)->CallerRacesCallback();
}

void OnDraw(void* user, void*, void*, int, int) { static_cast<PortRig*>(user)->CallerRacesCallback(); }

std::string LastUpdate()
{
    for (auto it = g_glzLog.rbegin(); it != g_glzLog.rend(); ++it)
        if (it->rfind("Update", 0) == 0)
            return *it;
    return "";
}

class VideoDisplayThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_glzLog.clear();
        g_glzCallOnDisplay = false;
        g_winW = 640;
        g_winH = 480;
        g_winShown = true;
    }
    void TearDown() override { g_glzCallOnDisplay = false; }
};

} // namespace

TEST_F(VideoDisplayThreads, DisplayCallbackWaitsForACallerInsideTheDisplay)
{
    CVideoDisplay d(nullptr, 0);
    PortRig rig;
    rig.display = &d;
    ASSERT_EQ(d.RegisterDisplayCB(reinterpret_cast<QD_CALLBACK>(&OnDisplay), &rig, 0), QD_OK);
    ASSERT_EQ(Put(d, 32, 16, 1), QD_OK);
    std::thread render([&] { d.RenderData(0); });
    render.join();
    rig.caller.join();
    EXPECT_TRUE(rig.callbackGotPort);
}

// The draw callback runs while the display object is in use: changes to it
// from other threads wait for the step and then apply.
TEST_F(VideoDisplayThreads, DrawCallbackWaitsForACallerAndItsChangesFollow)
{
    CVideoDisplay d(nullptr, 0);
    PortRig rig;
    rig.display = &d;
    ASSERT_EQ(d.SetVideoWindow(kWindow, 0), QD_OK);
    ASSERT_EQ(d.EnableRegion(0, 1), QD_OK);
    ASSERT_EQ(d.RegisterDrawCB(reinterpret_cast<QD_CALLBACK>(&OnDraw), &rig, 0, 0), QD_OK);
    g_glzCallOnDisplay = true;
    ASSERT_EQ(Put(d, 32, 16, 1), QD_OK);
    std::thread render([&] { d.RenderData(0); });
    render.join();
    rig.caller.join();
    EXPECT_TRUE(rig.callbackGotPort);
    EXPECT_EQ(LastUpdate(), "Update 32x16");
    // The rotation asked for during the step reaches the next picture.
    g_glzCallOnDisplay = false;
    ASSERT_EQ(Put(d, 32, 16, 2), QD_OK);
    std::thread again([&] { d.RenderData(0); });
    again.join();
    EXPECT_EQ(LastUpdate(), "Update 16x32");
}

namespace {
struct Reentry {
    CVideoDisplay* display;
    uint32_t refresh = 1;
    uint32_t info = 1;
};
void OnDisplayReenter(void*, QD_FRAME_INFO*, void* user, int32_t, int32_t)
{
    Reentry* r = static_cast<Reentry*>(user);
    r->refresh = r->display->RefreshPlay(0);  // skipped: a step is drawing
    QD_FRAME_INFO info{};
    r->info = r->display->GetCurrentFrameInfo(&info);
    r->display->SetRotateAngle(0, 2);
}
} // namespace

TEST_F(VideoDisplayThreads, CallbackCallsBackIntoTheDisplayOnItsOwnThread)
{
    CVideoDisplay d(nullptr, 0);
    Reentry r{&d};
    ASSERT_EQ(d.SetVideoWindow(kWindow, 0), QD_OK);
    ASSERT_EQ(d.EnableRegion(0, 1), QD_OK);
    ASSERT_EQ(d.RegisterDisplayCB(reinterpret_cast<QD_CALLBACK>(&OnDisplayReenter), &r, 0), QD_OK);
    ASSERT_EQ(Put(d, 32, 16, 1), QD_OK);
    ASSERT_EQ(Put(d, 32, 16, 2), QD_OK);
    std::thread render([&] {
        d.RenderData(0);
        d.RenderData(0);
    });
    render.join();
    EXPECT_EQ(r.refresh, QD_OK);
    EXPECT_EQ(r.info, QD_OK);  // the first picture is kept by then
}

// Decoding, rendering and a caller's settings at once, for the sanitizers.
TEST_F(VideoDisplayThreads, DecodeRenderAndSettingsTogether)
{
    CVideoDisplay d(nullptr, 0);
    ASSERT_EQ(d.SetVideoWindow(kWindow, 0), QD_OK);
    ASSERT_EQ(d.EnableRegion(0, 1), QD_OK);
    constexpr uint32_t kFrames = 150;
    std::atomic<bool> done{false};
    std::thread decode([&] {
        for (uint32_t n = 1; n <= kFrames;) {
            const uint32_t r = Put(d, 32, 32, n);
            if (r == QD_OK)
                ++n;
            else
                std::this_thread::yield();
        }
        done = true;
    });
    std::thread render([&] {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while ((!done || d.HasFrame()) && std::chrono::steady_clock::now() < until)
            if (d.RenderData(0) != QD_OK || !d.HasFrame())
                std::this_thread::yield();
    });
    std::vector<uint8_t> snap(32 * 32 * 4 + 54);
    for (int i = 0; i < 200 && !done; ++i) {
        d.SetRotateAngle(0, i % 2 ? 1 : -1);
        d.SetVideoEffect(0, 60 + i % 10, 0);
        d.SetVideoEffect(5, 1, 0);
        d.RegisterDrawCB(nullptr, nullptr, 0, 0);
        uint32_t size = static_cast<uint32_t>(snap.size());
        PICTURE_OUTPUT req{0, 80, snap.data(), &size};
        d.GetPictureData(&req, 0);
        d.RefreshPlay(0);
        uint64_t ticks = 0;
        d.CheckRenderTime(&ticks, 40, 1);
    }
    decode.join();
    render.join();
    EXPECT_EQ(d.HasFrame(), 0);
    QD_FRAME_INFO info{};
    ASSERT_EQ(d.GetCurrentFrameInfo(&info), QD_OK);
    EXPECT_EQ(info.nFrameNum, static_cast<int32_t>(kFrames));
}
