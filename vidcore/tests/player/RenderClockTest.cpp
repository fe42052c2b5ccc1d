// The render clock of a player, round by round on a clock the test drives:
// the presentation window, the gap guard, dropping when late at speed, pause
// and speed pacing, latency adaptation and input timing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "PlayerTestModules.h"

namespace {
// Steps a player's render loop by hand on a manual clock and checks when queued frames are
// presented, dropped or held. The fixture builds the module chain, takes the video queue out of
// its renderer and starts the loop; tests then push stamped frames, call RenderRound and compare
// presentation times with the stamps. Two derived fixtures run this SetUp first and then add a
// scripted splitter for live input or a sound queue. Player state is mostly set directly, so a
// test can begin in the middle of playback.
struct RenderClock : testing::Test {
    ManualClock clock;
    TestModuleFactory factory{&clock, true};
    CPlayer player{nullptr, 3};
    QueueRenderer* video = nullptr;
    // Due times are counted from here, and not every test sets the clock first, so this has to
    // equal the manual clock's starting reading.
    const uint32_t t0 = 1000;

    void SetUp() override
    {
        player.SetClock(&clock);
        ASSERT_EQ(player.BuildModuleChain(), QD_OK);
        ASSERT_EQ(player.SetVideoWindow(0, 0, 0), QD_OK);
        video = static_cast<TestRendererModule*>(player.GetRenderer())->Video();
        ASSERT_NE(video, nullptr);
        // Input and state are forced because no file is opened; frames come from Push alone.
        CPlayerTestAccess::SetInput(&player, 1, CPlayer::OPEN_FILE);
        CPlayerTestAccess::SetState(&player, CPlayer::STATE_PLAYING);
        ASSERT_EQ(player.BeginRenderLoop(), QD_OK);
    }
    void TearDown() override { player.EndRenderLoop(); }
    void PushFrames(uint32_t first, uint32_t step, int count)
    {
        for (int i = 0; i < count; ++i)
            video->Push(first + step * (uint32_t)i, (uint32_t)i);
    }
    // Relies on the rounds themselves to move the clock. There is no round limit as in
    // RunUntilPresented, so a clock that stands still would loop forever.
    void RunUntil(uint32_t t)
    {
        while (clock.now < t)
            player.RenderRound();
    }
    // The count n covers everything presented since the fixture was set up, not since this call.
    // After 100000 rounds it gives up silently, so a caller that indexes the result has to check
    // its size first.
    void RunUntilPresented(size_t n)
    {
        for (int guard = 0; video->Presented().size() < n && guard < 100000; ++guard)
            player.RenderRound();
    }
};

TEST_F(RenderClock, FramesAppearWithinFourteenMsOfTheirTime)
{
    // Stamps 0 to 400; the last is due 450 ms after t0, so running to 700 leaves time for all
    // eleven.
    PushFrames(0, 40, 11);
    RunUntil(t0 + 700);
    auto shown = video->Presented();
    ASSERT_EQ(shown.size(), 11u);
    for (size_t i = 0; i < shown.size(); ++i) {
        // A frame is due its stamp plus the latency of 50 after the time base: stamp 80 at 130, so
        // 116 to 144 passes.
        int32_t target = (int32_t)shown[i].stamp + 50;
        int32_t at = (int32_t)(shown[i].at - t0);
        EXPECT_LE(std::abs(target - at), 14) << "frame " << i;
        // Consecutive stamps also prove that no frame was dropped or shown out of order.
        EXPECT_EQ(shown[i].stamp, 40u * i);
    }
}

TEST_F(RenderClock, DueWithinFourteenIsShownFifteenAheadWaits)
{
    // With sleeping no longer moving the clock, each round sees exactly the time set here, which a
    // 1 ms boundary needs.
    clock.advanceOnSleep = false;
    PushFrames(0, 40, 2);
    player.RenderRound(); // takes the time base at t0
    clock.now = t0 + 35;  // frame 0 due in 15 ms
    player.RenderRound();
    EXPECT_TRUE(video->Presented().empty());
    clock.now = t0 + 36;  // due in 14 ms
    player.RenderRound();
    ASSERT_EQ(video->Presented().size(), 1u);
    clock.now = t0 + 90 + 14; // frame 40 is 14 ms late: shown, nothing dropped
    player.RenderRound();
    EXPECT_EQ(video->Presented().size(), 2u);
    EXPECT_TRUE(video->Dropped().empty());
}

TEST_F(RenderClock, LateFrameAtFastSpeedDropsOneFirst)
{
    struct Case {
        int32_t speed;
        int32_t lateBy;
        // More than 14 ms late at a raised speed costs one frame; at speed 1 even 200 ms late
        // drops nothing.
        bool drops;
    } cases[] = {{4, 15, true}, {4, 14, false}, {2, 40, true}, {1, 200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " late " << c.lateBy);
        // Each case winds the clock back to t0, so the loop is restarted and a new time base
        // requested; the previous case's base would not fit.
        player.EndRenderLoop();
        video->ResetBuffer(2);
        // The records of presented and dropped frames run on across cases, so each case compares
        // against its own starting counts.
        size_t before = video->Presented().size();
        size_t droppedBefore = video->Dropped().size();
        CPlayerTestAccess::SetState(&player, CPlayer::STATE_PLAYING);
        ASSERT_EQ(player.SetPlaySpeed(c.speed), QD_OK);
        clock.advanceOnSleep = false;
        clock.now = t0;
        ASSERT_EQ(player.BeginRenderLoop(), QD_OK);
        player.RequestResync();
        PushFrames(0, 40, 5);
        player.RenderRound();
        // Whole-number division: at speed 4 the first frame is due at 12, so 15 ms late means the
        // clock stands at t0 + 27.
        int32_t target = 50 / (c.speed > 0 ? c.speed : 1);
        clock.now = t0 + (uint32_t)(target + c.lateBy);
        player.RenderRound();
        auto shown = video->Presented();
        ASSERT_EQ(shown.size(), before + 1);
        EXPECT_EQ(video->Dropped().size() - droppedBefore, c.drops ? 1u : 0u);
        // Dropping and showing happen in the same round, and only one frame goes. At speed 2 the
        // clock stands at 65, where frame 40, due at 45, is itself 20 ms late and is still shown.
        EXPECT_EQ(shown.back().stamp, c.drops ? 40u : 0u);
    }
}

TEST_F(RenderClock, GapGuardResynchronisesWithLatencyFifty)
{
    struct Case {
        uint32_t next;
        bool resync;
    } cases[] = {{40 + 17001, true}, {40 + 17000, false}, {20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "next stamp " << c.next);
        video->ResetBuffer(2);
        player.RequestResync();
        // Any value other than 50 would do; it makes the reset to 50 visible.
        CPlayerTestAccess::SetLatency(&player, 120);
        size_t before = video->Presented().size();
        video->Push(0);
        video->Push(40);
        video->Push(c.next);
        RunUntilPresented(before + 2);
        // The first two frames are out, so this round is the one that meets the third stamp and
        // decides on the gap.
        player.RenderRound();
        EXPECT_EQ(CPlayerTestAccess::Resync(&player), c.resync ? 1 : 0);
        EXPECT_EQ(CPlayerTestAccess::GetLatency(&player), c.resync ? 50 : 120);
        if (c.resync) {
            // The frame after the jump is shown from the new time base.
            uint32_t start = clock.now;
            RunUntilPresented(before + 3);
            EXPECT_LE(clock.now - start, 50u + 14u);
        }
    }
}

TEST_F(RenderClock, PauseHoldsFramesAndResumeTakesANewTimeBase)
{
    PushFrames(0, 40, 8);
    RunUntilPresented(3);
    ASSERT_EQ(player.Pause(), QD_OK);
    uint32_t paused = clock.now;
    // Paused, the clock only looks for changes: no redraw without one, a
    // change redraws once, and the rounds are few.
    int rounds = 0;
    while (clock.now < paused + 5000) {
        player.RenderRound();
        ++rounds;
    }
    EXPECT_EQ(video->refreshes.load(), 0);
    // Bounds the rounds from above: a paused round has to let about IDLE_ROUND_MS pass, or the
    // loop would be spinning.
    EXPECT_LE(rounds, 5000 / (int)CPlayer::IDLE_ROUND_MS + 1);
    video->changed = true;
    RunUntil(paused + 10000);
    EXPECT_EQ(video->Presented().size(), 3u);
    // One redraw in 5 s of rounds shows that the redraw uses up the change flag.
    EXPECT_EQ(video->refreshes.load(), 1);
    ASSERT_EQ(player.Resume(), QD_OK);
    EXPECT_EQ(player.GetState(), CPlayer::STATE_PLAYING);
    uint32_t resumed = clock.now;
    RunUntilPresented(5);
    auto shown = video->Presented();
    ASSERT_EQ(shown.size(), 5u);
    // Frame 120, the first after the pause, becomes the new base and is due 50 ms after resuming;
    // frame 160 follows 40 ms later, at 90.
    EXPECT_LE(std::abs((int32_t)(shown[3].at - resumed) - 50), 14);
    EXPECT_LE(std::abs((int32_t)(shown[4].at - resumed) - 90), 14);
}

TEST_F(RenderClock, SpeedScalesThePacing)
{
    for (int32_t speed : {2, -2, 1}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        video->ResetBuffer(2);
        ASSERT_EQ(player.SetPlaySpeed(speed), QD_OK);
        size_t before = video->Presented().size();
        PushFrames(0, 40, 6);
        player.RenderRound(); // the speed change asked for a new time base
        // The round took its time base before its own sleep moved the clock by 1 ms.
        uint32_t base = clock.now - 1;
        RunUntilPresented(before + 6);
        auto shown = video->Presented();
        for (size_t i = before; i < shown.size(); ++i) {
            float target = (float)(shown[i].stamp + 50);
            // A negative speed stretches time: stamp 40, due at 90, comes at 45 for speed 2 and at
            // 180 for speed -2.
            target = speed > 0 ? target / (float)speed : target * (float)-speed;
            EXPECT_LE(std::abs((int32_t)target - (int32_t)(shown[i].at - base)), 14) << "frame " << i;
        }
    }
}

// Turns the fixture into live input with valid timing and puts the splitter's queue length under
// the test's control, since the latency adaptation reads both queues.
struct LiveLatency : RenderClock {
    ScriptSplitter* splitter = nullptr;
    void SetUp() override
    {
        RenderClock::SetUp();
        CPlayerTestAccess::SetInput(&player, 0, CPlayer::OPEN_REALTIME);
        CPlayerTestAccess::SetTimingValid(&player, 1);
        splitter = static_cast<ScriptSplitter*>(player.GetSplitter()->CreateSplitter(1, 0));
        ASSERT_NE(splitter, nullptr);
    }
    // Renders one frame with `queued` left behind it.
    void RenderOne(uint32_t frameNum, uint32_t stamp, int queued)
    {
        // Emptying the queue first makes the number left behind the rendered frame exactly
        // `queued`.
        video->ResetBuffer(2);
        video->Push(stamp, frameNum);
        for (int i = 0; i < queued; ++i)
            video->Push(stamp + 40 * (uint32_t)(i + 1), frameNum + 1 + (uint32_t)i);
        // Called directly instead of through RenderRound, so one call renders one frame and adapts
        // once.
        CPlayerTestAccess::RenderFrame(&player, 0);
    }
};

TEST_F(LiveLatency, ExtraDelayFollowsTheQueues)
{
    struct Case {
        int32_t split, queued, extraBefore, extraAfter;
    } cases[] = {
        {0, 0, 0, 40},       // both queues short: +20 twice
        {4, 3, 100, 80},     // both long: -10 twice
        {3, 2, 100, 100},    // in between: unchanged
        {0, 0, 1990, 2000},  // never above 2000
        {5, 5, 5, 5},        // never below what it can give
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.split << "/" << c.queued << "/" << c.extraBefore);
        splitter->count = c.split;
        CPlayerTestAccess::SetExtraDelay(&player, c.extraBefore);
        // Frame number 7 is a multiple of neither 10 nor 50, which keeps the base time and latency
        // steps out of this test.
        RenderOne(7, 1000, c.queued);
        EXPECT_EQ(CPlayerTestAccess::ExtraDelay(&player), c.extraAfter);
    }
}

TEST_F(LiveLatency, LatencyMovesTowardsTheExtraDelayEveryFiftyFrames)
{
    // Steps are 10 up and 5 down. A difference of 10 (50 against 60) is too small to act on,
    // latency 55 stays even against 0, and frame 51 is no fiftieth frame.
    struct Case {
        uint32_t frameNum;
        int32_t latency, extra, expected;
    } cases[] = {
        {50, 50, 100, 60}, {100, 100, 0, 95}, {50, 55, 0, 55}, {50, 50, 60, 50}, {51, 50, 100, 50},
    };
    splitter->count = 3; // leaves the extra delay alone
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameNum << ": " << c.latency << " vs " << c.extra);
        CPlayerTestAccess::SetLatency(&player, c.latency);
        CPlayerTestAccess::SetExtraDelay(&player, c.extra);
        RenderOne(c.frameNum, 1000, 2);
        EXPECT_EQ(CPlayerTestAccess::GetLatency(&player), c.expected);
    }
}

TEST_F(LiveLatency, BaseTimeFollowsTheInputLagEveryTenFrames)
{
    // The lag is the input span less the frame's stamp: 1000 - 500 = 500, which exceeds the
    // latency of 50 by 450 and moves the base by 5.
    struct Case {
        uint32_t frameNum;
        int32_t span;
        uint32_t stamp;
        int32_t latency;
        int32_t move;
    } cases[] = {
        {10, 1000, 500, 50, 5},     // lag 500, 450 over the latency
        {10, 1000, 990, 50, 0},     // lag 10
        {20, 1000, 900, 300, -5},   // lag 100, 200 under
        {10, 20000, 100, 50, 0},    // lag beyond 17 s
        {11, 1000, 500, 50, 0},     // not a tenth frame
    };
    splitter->count = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frameNum << " stamp " << c.stamp);
        CPlayerTestAccess::SetLatency(&player, c.latency);
        // Equal to the latency, so nothing pulls the latency itself while the base time is tested.
        CPlayerTestAccess::SetExtraDelay(&player, c.latency);
        CPlayerTestAccess::SetInputSpan(&player, c.span);
        CPlayerTestAccess::SetBaseTime(&player, 5000);
        RenderOne(c.frameNum, c.stamp, 2);
        // The unsigned difference is read as signed, so a base of 4995 gives -5 and not a huge
        // number.
        EXPECT_EQ((int32_t)(CPlayerTestAccess::BaseTime(&player) - 5000), c.move);
    }
}

TEST_F(LiveLatency, InputTimingSetsTheQueueThreshold)
{
    // Stamps 40 ms apart give a threshold of 2, 100 ms apart 0. When arrivals take 60 ms for 40 ms
    // of stamps, the shortfall of 20 becomes the extra delay.
    struct Case {
        uint32_t step;       // ms between input stamps
        uint32_t clockStep;  // ms between their arrivals
        int32_t threshold;
        int32_t valid;
        int32_t extra;
    } cases[] = {
        {40, 40, 2, 1, 0},
        {100, 100, 0, 1, 0},
        {40, 60, 2, 1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stamps " << c.step << " ms apart");
        // A new player for each case, so no earlier measurement leaks into the next.
        CPlayer p(nullptr, 1);
        p.SetClock(&clock);
        CPlayerTestAccess::SetInput(&p, 0, CPlayer::OPEN_REALTIME);
        for (uint32_t i = 0; i < 6; ++i) {
            p.MeasureInputTiming(5000 + i * c.step);
            clock.now += c.clockStep;
        }
        EXPECT_EQ(CPlayerTestAccess::QueueThreshold(&p), c.threshold);
        EXPECT_EQ(CPlayerTestAccess::TimingValid(&p), c.valid);
        EXPECT_EQ(CPlayerTestAccess::ExtraDelay(&p), c.extra);
    }
    // A jump of 600 ms keeps the threshold and marks the timing invalid.
    CPlayer p(nullptr, 1);
    p.SetClock(&clock);
    CPlayerTestAccess::SetInput(&p, 0, CPlayer::OPEN_REALTIME);
    for (uint32_t i = 0; i < 4; ++i) {
        p.MeasureInputTiming(i * 100);
        clock.now += 100;
    }
    // The threshold has to be 0 before the jump, or the check after it could not tell kept from
    // recomputed.
    ASSERT_EQ(CPlayerTestAccess::QueueThreshold(&p), 0);
    // The last stamp measured was 300, so this one lies 600 ms ahead.
    p.MeasureInputTiming(300 + 600);
    EXPECT_EQ(CPlayerTestAccess::QueueThreshold(&p), 0);
    EXPECT_EQ(CPlayerTestAccess::TimingValid(&p), 0);
    // Rendering without pacing measures nothing.
    CPlayer q(nullptr, 1);
    q.SetClock(&clock);
    CPlayerTestAccess::SetLatency(&q, -1);
    q.MeasureInputTiming(0);
    clock.now += 100;
    q.MeasureInputTiming(100);
    EXPECT_EQ(CPlayerTestAccess::TimingValid(&q), 0);
}

TEST_F(RenderClock, TimerTickRendersOneFrameOrRefreshes)
{
    PushFrames(0, 40, 2);
    player.OnRenderTimer();
    // A tick does not wait for the due time: frame 0 appears at once, though the paced loop would
    // hold it for the latency.
    EXPECT_EQ(video->Presented().size(), 1u);
    player.Pause();
    player.OnRenderTimer();
    EXPECT_EQ(video->refreshes.load(), 0);
    video->changed = true;
    player.OnRenderTimer();
    // The second tick finds no change left, so the refresh count stays at 1.
    player.OnRenderTimer();
    EXPECT_EQ(video->Presented().size(), 1u);
    EXPECT_EQ(video->refreshes.load(), 1);
}
struct AudioClock : RenderClock {
    QueueRenderer* audio = nullptr;
    void SetUp() override
    {
        RenderClock::SetUp();
        // The result is not needed; the call is there so that the sound renderer exists before
        // Audio() is read.
        player.GetRenderer()->GetRenderer(CRenderer::MEDIA_PCM, 1);
        audio = static_cast<TestRendererModule*>(player.GetRenderer())->Audio();
        ASSERT_NE(audio, nullptr);
        CPlayerTestAccess::SetSound(&player, true);
    }
};

TEST_F(AudioClock, SoundIsPlayedByItsTimeAndTheQueueFill)
{
    // The time base is taken at a video frame of stamp 1000 that stays 30 ms
    // early throughout, so each round only paces the sound.
    clock.advanceOnSleep = false;
    video->Push(1000);
    player.RenderRound();
    // The picture of stamp 1000 is due at t0 + 50. At t0 + 20 the play position is therefore 1000
    // + 20 - 50 = 970, and sound stamps count as early or late against that.
    clock.now = t0 + 20;
    struct Case {
        const char* what;
        std::vector<uint32_t> stamps;
        size_t capacity;
        uint32_t status;
        size_t played;
    } cases[] = {
        {"due now", {970}, 10, QD_OK, 1},
        {"early, queue 3 of 10", {1010, 1050, 1090}, 10, QD_OK, 0},
        {"early, queue 2 of 10", {1010, 1050}, 10, QD_OK, 1},
        {"early, 2 in a short queue", {1010, 1050}, 4, QD_OK, 0},
        {"early, 1 in a short queue", {1010}, 4, QD_OK, 1},
        {"late: catches up to the first one not late", {900, 920, 940, 990, 1040}, 10, QD_OK, 3},
        {"early while the decoder waits on a full queue", {1040, 1080, 1120}, 10, QD_ERR_AUDIO_FULL, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        audio->ResetBuffer(4);
        audio->capacity = c.capacity;
        for (uint32_t a : c.stamps)
            audio->Push(a);
        // Set by hand, as no decoder runs here; a full sound queue lets early sound out that would
        // otherwise wait.
        CPlayerTestAccess::SetDecodeStatus(&player, c.status);
        size_t before = audio->Presented().size();
        player.RenderRound();
        EXPECT_EQ(audio->Presented().size() - before, c.played);
    }
    EXPECT_TRUE(video->Presented().empty());
}

TEST_F(AudioClock, WithoutVideoSoundCatchesUpToTheLastPicture)
{
    video->Push(500);
    // Shows the picture outside the loop, leaving the video queue empty with 500 as the last stamp
    // shown.
    video->RenderData(0);
    for (uint32_t a : {400u, 450u, 520u, 560u})
        audio->Push(a);
    player.RenderRound();
    auto played = audio->Presented();
    // Blocks 400 and 450 lie before picture 500 and go out in one round; 520 and 560 stay queued.
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].stamp, 400u);
    EXPECT_EQ(played[1].stamp, 450u);
}
} // namespace
