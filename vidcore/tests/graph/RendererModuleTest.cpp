#include <gtest/gtest.h>

#include <algorithm>

#include "TestWorkers.h"

namespace {
// A module whose displays cannot be made.
class NoDisplayRenderer : public CRenderer {
public:
    using CRenderer::CRenderer;

protected:
    IRenderer* NewVideoDisplay(uint32_t, HWND) override { return nullptr; }
};

struct Rig {
    Log log;
    TestOwner owner;
    TestRendererModule ren{&owner, &log};
};
} // namespace

TEST(RendererModule, EffectsAndBufferValuesAreStoredBeforeARenderer)
{
    // A module without displays keeps the windows and what is set for them.
    TestOwner owner;
    NoDisplayRenderer plain(&owner, 1);
    int32_t v = 0;
    EXPECT_EQ(plain.SetVideoEffect(0, 200, 1, 0), QD_ERR_STATE); // no window there yet
    EXPECT_EQ(plain.GetVideoEffect(0, &v, 1, 0), QD_ERR_STATE);
    for (uint32_t g = 0; g < 4; ++g)
        EXPECT_EQ(plain.SetVideoWindow(0x50 + g, g, 0), QD_ERR_NO_MEMORY);
    EXPECT_EQ(plain.GetRendererObject(0), nullptr);
    EXPECT_EQ(plain.SetVideoEffect(0, 200, 1, 0), QD_OK);
    EXPECT_EQ(plain.GetVideoEffect(0, &v, 1, 0), QD_OK);
    EXPECT_EQ(v, 64);
    EXPECT_EQ(plain.SetVideoEffect(2, 100, 1, 0), QD_OK);
    EXPECT_EQ(plain.GetVideoEffect(2, &v, 1, 0), QD_OK);
    EXPECT_EQ(v, 100);
    EXPECT_EQ(plain.SetVideoEffect(3, -1, 1, 0), QD_OK);
    EXPECT_EQ(plain.GetVideoEffect(3, &v, 1, 0), QD_OK);
    EXPECT_EQ(v, 64);
    EXPECT_EQ(plain.SetVideoEffect(4, 10, 2, 0), QD_OK);
    for (uint32_t g = 0; g < 4; ++g) {
        EXPECT_EQ(plain.GetVideoEffect(4, &v, g, 0), QD_OK);
        EXPECT_EQ(v, 10) << g;
    }
    EXPECT_EQ(plain.SetVideoEffect(8, 1, 1, 0), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(plain.GetVideoEffect(5, &v, 1, 0), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(plain.SetVideoEffect(0, 1, 4, 0), QD_ERR_PARAM);
    EXPECT_EQ(plain.SetVideoEffect(0, 1, 0, 8), QD_ERR_PARAM);

    // With a display, kind 4 goes to every region of it.
    Rig s;
    ASSERT_EQ(s.ren.SetVideoWindow(0x55, 1, 0), QD_OK);
    s.log.clear();
    EXPECT_EQ(s.ren.SetVideoEffect(4, 12, 0, 0), QD_OK);
    EXPECT_EQ(s.log, (Log{"SetVideoEffect(4,12)(0)", "SetVideoEffect(4,12)(1)", "SetVideoEffect(4,12)(2)",
                          "SetVideoEffect(4,12)(3)"}));

    Rig r;
    uint32_t bv = 0;
    EXPECT_EQ(r.ren.SetBufferValue(2, 0, 0), QD_OK);
    EXPECT_EQ(r.ren.GetBufferValue(2, &bv, 0), QD_OK);
    EXPECT_EQ(bv, 6u);
    EXPECT_EQ(r.ren.SetBufferValue(2, 51, 0), QD_OK);
    EXPECT_EQ(r.ren.GetBufferValue(2, &bv, 0), QD_OK);
    EXPECT_EQ(bv, 6u);
    EXPECT_EQ(r.ren.SetBufferValue(2, 50, 0), QD_OK);
    EXPECT_EQ(r.ren.GetBufferValue(2, &bv, 0), QD_OK);
    EXPECT_EQ(bv, 50u);
    EXPECT_EQ(r.ren.SetBufferValue(4, 30, 1), QD_OK);
    EXPECT_EQ(r.ren.GetBufferValue(4, &bv, 1), QD_OK);
    EXPECT_EQ(bv, 15u);
    EXPECT_EQ(r.ren.GetBufferValue(3, &bv, 1), QD_OK);
    EXPECT_EQ(bv, 0u);
    EXPECT_EQ(r.ren.GetBufferValue(1, &bv, 1), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(r.ren.GetBufferValue(2, nullptr, 1), QD_ERR_PARAM);
}

TEST(RendererModule, APcmBlockMakesASoundOutputWithTheStoredSettings)
{
    Rig r;
    ASSERT_EQ(r.ren.SetVolume(0x1234), QD_OK);
    ASSERT_EQ(r.ren.AdjustWaveAudio(-30), QD_OK);
    EXPECT_EQ(r.ren.AdjustWaveAudio(101), QD_ERR_PARAM);
    ASSERT_EQ(r.ren.SetAudioEngine(3), QD_OK);
    ASSERT_EQ(r.ren.SetDisplayMode(1, 1), QD_OK);
    ASSERT_EQ(r.ren.SetBufferValue(4, 20, 1), QD_OK);
    uint16_t vol = 0;
    EXPECT_EQ(r.ren.GetVolume(&vol), QD_OK);
    EXPECT_EQ(vol, 0x1234);
    EXPECT_TRUE(r.log.empty());

    uint16_t pcm = 1;
    r.ren.GetInput(1)->SetMediaType(&pcm);
    AUDIO_PARA ap{1, 16, 8000, 0, 100, 40};
    ASSERT_EQ(r.ren.GetInput(1)->InputData(reinterpret_cast<const uint8_t*>("pcm"), 3, &ap), QD_OK);
    EXPECT_EQ(r.log, (Log{"NewAudioPlay(1,0)", "SetBufferValue(4,20)", "SetDisplayMode(1)", "SetAudioEngine(3)",
                          "SetVolume(4660)", "AdjustWaveAudio(-30)"}));
    ASSERT_EQ(r.ren.At(1)->frames.size(), 1u);
    EXPECT_EQ(r.ren.At(1)->frames[0].audio.nTimeStamp, 100u);

    // The module now answers from the sound output.
    EXPECT_EQ(r.ren.SetAudioEngine(1), QD_ERR_STATE);
    int32_t eng = 0;
    EXPECT_EQ(r.ren.GetAudioEngine(&eng), QD_OK);
    EXPECT_EQ(eng, 3);
    EXPECT_EQ(r.ren.GetVolume(&vol), QD_OK);
    EXPECT_EQ(vol, 1234);

    // Another media type on the index replaces the renderer.
    r.log.clear();
    uint16_t video = 3;
    r.ren.GetInput(1)->SetMediaType(&video);
    ASSERT_EQ(r.ren.SetVideoWindow(0, 0, 0), QD_OK);
    r.log.clear();
    VIDEO_PARA vp{};
    vp.nFrameType = 3;
    ASSERT_EQ(r.ren.GetInput(1)->InputData(reinterpret_cast<const uint8_t*>("pic"), 3, &vp), QD_OK);
    EXPECT_EQ(r.log.front(), "~AudioPlay");
    EXPECT_EQ(r.log[1], "NewVideoDisplay(1,0)");
}

TEST(RendererModule, AWindowMakesTheDisplayAndReplaysEverythingInOrder)
{
    Rig r;
    static int disp, wm, draw, ivs, dim;
    auto u = [](void* p) { return (long long)(intptr_t)p; };
    ASSERT_EQ(r.ren.RegisterDisplayCB(nullptr, &disp, 9, 0), QD_OK);
    ASSERT_EQ(r.ren.RegisterWatermarkCB(nullptr, &wm, 0), QD_OK);
    ASSERT_EQ(r.ren.RegisterDrawCB(nullptr, &draw, 2, 0), QD_OK);
    ASSERT_EQ(r.ren.RegisterIVSDrawCB(nullptr, &ivs, 1, 0), QD_OK);
    ASSERT_EQ(r.ren.RegisterVideoDimensionCB(nullptr, &dim, 0), QD_OK);
    ASSERT_EQ(r.ren.SetBufferValue(2, 10, 0), QD_OK);
    ASSERT_EQ(r.ren.SetVideoEngine(1), QD_OK);
    ASSERT_EQ(r.ren.SetStreamMode(1), QD_OK);
    QD_RECT rect{0, 0, 640, 480};
    ASSERT_EQ(r.ren.SetDisplayRegion(&rect, 2, 0), QD_OK);
    EXPECT_EQ(r.ren.EnableRegion(2, 1, 0), QD_ERR_STATE); // stored; no display yet
    EXPECT_TRUE(r.log.empty());

    // A first window on region 2: effects stored for it come after the display exists.
    ASSERT_EQ(r.ren.SetVideoWindow(0x77, 2, 0), QD_OK);
    Log want = {"NewVideoDisplay(0,119)",
                Fmt("RegisterDisplayCB", u(&disp), 9),
                Fmt("RegisterWatermarkCB", u(&wm)),
                Fmt("RegisterDrawCB", u(&draw), 2) + "(0)",
                Fmt("RegisterIVSDrawCB", u(&ivs), 1) + "(0)",
                Fmt("RegisterVideoDimensionCB", u(&dim), 0),
                "RegisterFrameIntervalCB(0)",
                "SetBufferValue(2,10)",
                "SetPlayerLock",
                "SetVideoEngine(1)",
                "SetStreamMode(1)",
                "SetVideoWindow(119,2)",
                "EnableRegion(2,1)",
                "SetDisplayRegion(640,2)",
                "SetVideoWindow(119,2)"};
    EXPECT_EQ(r.log, want);
    EXPECT_EQ(r.ren.At(0)->playerLock, r.owner.GetGraphLock());
    EXPECT_EQ(r.ren.At(0)->window(), 0x77u);

    // The frame-interval report reaches the player.
    TestRenderer* d = r.ren.At(0);
    ASSERT_NE(d->intervalCB, nullptr);
    EXPECT_EQ(d->intervalCB(d->intervalUser, 40, 0), QD_OK);
    ASSERT_EQ(r.owner.intervals.size(), 1u);
    EXPECT_EQ(r.owner.intervals[0], std::make_pair(40u, 0u));

    // A second window on another region gets its stored effects, kinds in order 0..4, 7, 5, 6.
    ASSERT_EQ(r.ren.SetVideoEffect(6, 1, 3, 0), QD_OK);
    ASSERT_EQ(r.ren.SetVideoEffect(0, 20, 3, 0), QD_OK);
    ASSERT_EQ(r.ren.SetVideoEffect(7, 2, 3, 0), QD_OK);
    ASSERT_EQ(r.ren.SetVideoEffect(5, 0, 3, 0), QD_OK);
    r.log.clear();
    ASSERT_EQ(r.ren.SetVideoWindow(0x88, 3, 0), QD_OK);
    EXPECT_EQ(r.log, (Log{"SetVideoWindow(136,3)", "EnableRegion(3,0)", "SetVideoEffect(0,20)(3)",
                          "SetVideoEffect(7,2)(3)", "SetVideoEffect(5,0)(3)", "SetVideoEffect(6,1)(3)",
                          "SetVideoWindow(136,3)"}));

    EXPECT_EQ(r.ren.SetVideoEngine(2), QD_ERR_STATE);
    int32_t eng = 0;
    EXPECT_EQ(r.ren.GetVideoEngine(&eng), QD_OK);
    EXPECT_EQ(eng, 1);
    EXPECT_EQ(r.ren.SetVideoWindow(0, 4, 0), QD_ERR_PARAM);
    EXPECT_EQ(r.ren.SetVideoWindow(0, 0, 8), QD_ERR_PARAM);
}

TEST(RendererModule, OperationsWithoutARenderer)
{
    Rig r;
    uint32_t t = 0;
    int32_t a = 0, b = 0;
    EXPECT_EQ(r.ren.FEC_SetParam(0, nullptr), 0x501u);
    EXPECT_EQ(r.ren.FEC_GetPort(0, 0, &a), 0x501u);
    EXPECT_EQ(r.ren.ResetBuffer(2, 0), QD_ERR_STATE);
    EXPECT_EQ(r.ren.RenderData(0, 0), QD_ERR_STATE);
    EXPECT_EQ(r.ren.GetQueueCounts(&a, &b, 0), QD_ERR_STATE);
    EXPECT_EQ(r.ren.GetKeyFrameTime(&t, 0), QD_ERR_STATE);
    EXPECT_EQ(r.ren.ResetHoldFrame(0), QD_ERR_PARAM);
    EXPECT_EQ(r.ren.SetReversePlay(1), QD_OK);
    EXPECT_EQ(r.ren.RestartSound(1), QD_OK);
    EXPECT_EQ(r.ren.HasFrame(), 0);
    EXPECT_EQ(r.ren.NeedsRender(0), 0);
    EXPECT_EQ(r.ren.NeedsRender(9), 0);
    EXPECT_EQ(r.ren.SetResync(1), QD_ERR_STATE);
    EXPECT_EQ(r.ren.PauseSound(1), QD_ERR_STATE);
    EXPECT_EQ(r.ren.SetPlayerLock(), QD_ERR_STATE);
    EXPECT_EQ(r.ren.ResetBuffer(0, 8), QD_ERR_PARAM);
    r.ren.DropFrame(0);
    r.ren.DropFrame(8);
    EXPECT_EQ(r.ren.InputDataEx(nullptr, 0, nullptr, -1, nullptr, 0), QD_ERR_STATE);
    uint8_t b0 = 0;
    EXPECT_EQ(r.ren.GetInput(0)->InputData(&b0, 1, nullptr), QD_ERR_STATE); // no media type
    EXPECT_TRUE(r.log.empty());

    // Operations that create the display first.
    EXPECT_EQ(r.ren.FEC_Enable(), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(r.log.front(), "NewVideoDisplay(0,0)");
    EXPECT_EQ(r.ren.FEC_SetParam(0, nullptr), 0u);
    // A zero answer from the display's hold reset becomes "no object".
    EXPECT_EQ(r.ren.ResetHoldFrame(0), QD_OK);
    r.ren.At(0)->holdAnswer = 0;
    EXPECT_EQ(r.ren.ResetHoldFrame(0), QD_ERR_NO_OBJECT);
}

TEST(RendererModule, PicturesAndPrivateDataGoToTheirSlots)
{
    Rig r;
    ASSERT_EQ(r.ren.SetVideoWindow(0, 0, 0), QD_OK);
    uint16_t video = 3;
    r.ren.GetInput(0)->SetMediaType(&video);
    VIDEO_PARA vp{};
    vp.nFrameType = 3;
    vp.nTimeStamp = 400;
    uint32_t priv[3] = {0, 20, 400};
    ASSERT_EQ(r.ren.GetInput(0)->InputData(reinterpret_cast<const uint8_t*>("pic"), 3, &vp), QD_OK);
    ASSERT_EQ(r.ren.GetInput(0)->InputData(reinterpret_cast<const uint8_t*>("ivs"), 3, priv), QD_OK);
    EXPECT_EQ(r.ren.GetInput(0)->InputData(reinterpret_cast<const uint8_t*>("x"), 1, nullptr), QD_ERR_PARAM);
    ASSERT_EQ(r.ren.InputDataWithPrivate(reinterpret_cast<const uint8_t*>("p2"), 2,
                                         reinterpret_cast<const uint8_t*>("blk"), 3, &vp, 0),
              QD_OK);
    ASSERT_EQ(r.ren.InputDataWithPrivate(reinterpret_cast<const uint8_t*>("p3"), 2, nullptr, -1, &vp, 0), QD_OK);
    auto& f = r.ren.At(0)->frames;
    ASSERT_EQ(f.size(), 5u);
    EXPECT_FALSE(f[0].isPrivate);
    EXPECT_EQ(f[0].video.nTimeStamp, 400u);
    EXPECT_TRUE(f[1].isPrivate);
    EXPECT_TRUE(f[2].isPrivate);
    EXPECT_EQ(f[2].data, "blk");
    EXPECT_EQ(f[3].data, "p2");
    EXPECT_EQ(f[4].data, "p3");
}
