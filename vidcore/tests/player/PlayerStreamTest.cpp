// A group stream from the test writer, pushed through the handle API into a
// real player (its own source and splitter, the pass-through decoder and the
// queue renderers), plays to its end: every frame presented in order, play
// end reported once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "GroupStreamWriter.h"
#include "PlayerTestModules.h"
#include "QdApi.h"

namespace {
struct EndWatch {
    std::mutex mx;
    std::condition_variable cv;
    int ends = 0;
    static void OnEnd(void* handle, void* user, int32_t zero)
    {
        EndWatch* w = static_cast<EndWatch*>(user);
        std::lock_guard<std::mutex> lock(w->mx);
        if (handle && zero == 0)
            ++w->ends;
        w->cv.notify_all();
    }
    bool WaitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mx);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return ends >= n; });
    }
};

TEST(PlayerStream, GroupStreamRunsToItsEnd)
{
    std::string clip = std::string(SUITE_FIXTURE_DIR) + "/groupstream/clip.264";
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(clip));
    ASSERT_FALSE(aus.empty());
    gs::BuildOptions opt;
    gs::BuiltStream built = gs::BuildH264GroupStream(aus, opt);
    ASSERT_FALSE(built.stream.empty());

    FastClock clock(10);
    SetPlayerClock(&clock);
    TestModuleFactory factory(&clock);
    QD_HANDLE h = nullptr;
    ASSERT_EQ(QD_CreateHandle(&h, QD_HANDLE_MANAGED, 9), QD_OK);
    QD_STREAM_PARA para{1, 1};
    ASSERT_EQ(QD_SetStreamMode(h, &para), QD_OK);
    QD_STREAM_DATA header{0, 40, built.stream.data()};
    ASSERT_EQ(QD_OpenStream(h, &header), QD_OK);
    ASSERT_EQ(QD_SetVideoWindow(h, 0, 0, 0), QD_OK);
    EndWatch watch;
    ASSERT_EQ(QD_RegisterPlayEndCB(h, &EndWatch::OnEnd, &watch), QD_OK);
    ASSERT_EQ(QD_Play(h), QD_OK);

    const size_t chunk = 4096;
    for (size_t off = 40; off < built.stream.size(); off += chunk) {
        size_t n = std::min(chunk, built.stream.size() - off);
        QD_STREAM_DATA d{1, (int32_t)n, built.stream.data() + off};
        uint32_t r;
        while ((r = QD_InputData(h, &d, 0)) != QD_OK) {
            ASSERT_EQ(r, QD_ERR_QUEUE_FULL) << "only a full source buffer is retried";
            clock.SleepMs(10);
        }
    }
    QD_STREAM_DATA end{1, -1, nullptr};
    ASSERT_EQ(QD_InputData(h, &end, 0), QD_OK);
    ASSERT_TRUE(watch.WaitFor(1)) << "no play end";

    // Everything reached the display, in stream order, and was shown.
    QD_FRAME_INFO fi{};
    EXPECT_EQ(QD_GetCurrentFrameInfo(h, &fi, 0), QD_OK);
    ASSERT_EQ(QD_Pause(h, 1), QD_OK); // holds the render clock while we look
    // The display is reached through the player the handle stands for.
    CPlayer* player = static_cast<CPlayer*>(h);
    QueueRenderer* video = static_cast<TestRendererModule*>(player->GetRenderer())->Video();
    ASSERT_NE(video, nullptr);
    auto shown = video->Presented();
    ASSERT_EQ(shown.size(), built.frames.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        const gs::ExpectedFrame& e = built.frames[i];
        EXPECT_EQ(shown[i].data, std::string(e.data.begin(), e.data.end())) << "frame " << i;
        EXPECT_EQ(shown[i].stamp, e.timeStamp) << "frame " << i;
    }
    EXPECT_EQ(fi.nTimeStamp, (int32_t)shown.back().stamp);

    ASSERT_EQ(QD_Stop(h), QD_OK);
    {
        std::lock_guard<std::mutex> lock(watch.mx);
        EXPECT_EQ(watch.ends, 1) << "play end is reported once";
    }
    EXPECT_EQ(QD_Close(h), QD_OK);
    EXPECT_EQ(QD_DestroyHandle(h), QD_OK);
    QD_HANDLE purge = nullptr;
    ASSERT_EQ(QD_CreateHandle(&purge, QD_HANDLE_MANAGED, 0), QD_OK);
    QD_DestroyHandle(purge);
    SetPlayerClock(nullptr);
}

TEST(PlayerStream, TimerModeTicksEveryTwentyMsForARealTimeStream)
{
    ManualClock clock;
    TestModuleFactory factory(&clock, true);
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "open mode " << mode);
        CPlayer player(nullptr, 1);
        player.SetClock(&clock);
        ASSERT_EQ(player.BuildModuleChain(), QD_OK);
        QD_STREAM_PARA para{1, mode};
        ASSERT_EQ(player.SetStreamMode(&para), QD_OK);
        uint8_t header[40] = {};
        QD_STREAM_DATA hd{0, 40, header};
        ASSERT_EQ(player.OpenStream(&hd), QD_OK);
        ASSERT_EQ(player.SetDisplayMode(0), QD_OK);
        player.SetFrameInterval(100, 0);
        ASSERT_EQ(player.StartRenderTimer(), QD_OK);
        OS_TIMER t = CPlayerTestAccess::RenderTimer(&player);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Period(), mode == 0 ? 20u : 100u);
        player.StopRenderClock();
    }
}
struct StopInCallback {
    std::mutex mx;
    std::condition_variable cv;
    bool done = false;
    uint32_t result = 1;
    static void OnEnd(void* handle, void* user, int32_t)
    {
        StopInCallback* w = static_cast<StopInCallback*>(user);
        uint32_t r = QD_Stop(handle);
        std::lock_guard<std::mutex> lock(w->mx);
        w->result = r;
        w->done = true;
        w->cv.notify_all();
    }
};

TEST(PlayerStream, StopFromThePlayEndCallbackDoesNotHang)
{
    ManualClock clock;
    TestModuleFactory factory(&clock, true);
    for (THREAD_STATUS kind : {QD_HANDLE_MANAGED, QD_HANDLE_PLAIN}) {
        SCOPED_TRACE(testing::Message() << "handle kind " << kind);
        QD_HANDLE h = nullptr;
        ASSERT_EQ(QD_CreateHandle(&h, kind, 2), QD_OK);
        uint8_t header[40] = {};
        QD_STREAM_DATA hd{0, 40, header};
        ASSERT_EQ(QD_OpenStream(h, &hd), QD_OK);
        ASSERT_EQ(QD_SetVideoWindow(h, 0, 0, 0), QD_OK);
        CPlayer* player = static_cast<CPlayer*>(h);
        static_cast<ScriptSourceModule*>(player->GetSource())->object->readResult = QD_ERR_STREAM_END;
        StopInCallback w;
        ASSERT_EQ(QD_RegisterPlayEndCB(h, &StopInCallback::OnEnd, &w), QD_OK);
        ASSERT_EQ(QD_Play(h), QD_OK);
        {
            std::unique_lock<std::mutex> lock(w.mx);
            ASSERT_TRUE(w.cv.wait_for(lock, std::chrono::seconds(30), [&] { return w.done; }));
            EXPECT_EQ(w.result, QD_OK);
        }
        EXPECT_EQ(QD_Close(h), QD_OK);
        EXPECT_EQ(QD_DestroyHandle(h), QD_OK);
    }
    QD_HANDLE purge = nullptr;
    ASSERT_EQ(QD_CreateHandle(&purge, QD_HANDLE_MANAGED, 0), QD_OK);
    QD_DestroyHandle(purge);
}
} // namespace
