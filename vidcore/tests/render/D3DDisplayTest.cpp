#include "render/D3DDisplay.h"

#include "FakeGlaze.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void* const kWindow = reinterpret_cast<void*>(0x1234);

struct Picture {
    std::vector<uint8_t> data;
    DATA_NODE node{};
    Picture(int w, int h, float rate = 25)
        : data(static_cast<size_t>(w) * h * 3 / 2, 0x80)
    {
        node.pData = data.data();
        node.nDataLen = static_cast<uint32_t>(data.size());
        node.stPara.stVideo.nWidth = w;
        node.stPara.stVideo.nHeight = h;
        node.stPara.stVideo.fFrameRate = rate;
        node.stPara.stVideo.nFrameType = 3;
        node.stPara.stVideo.nFrameNum = 77;
        node.stPara.stVideo.nTimeStamp = 4000;
    }
};

class Display : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_glzLog.clear();
        g_winW = 640;
        g_winH = 480;
        g_winShown = true;
    }
    size_t Count(const std::string& s) const
    {
        size_t n = 0;
        for (const std::string& l : g_glzLog)
            n += l == s;
        return n;
    }
};

} // namespace

TEST_F(Display, InitMakesOneHandleOnce)
{
    CD3DDisplay d(3);
    EXPECT_EQ(d.Init(nullptr, 1), 0u);
    EXPECT_TRUE(g_glzLog.empty());
    EXPECT_EQ(d.SetDisplayParam(7, 1), 0x80000005u) << "no handle yet";
    EXPECT_EQ(d.Init(kWindow, 1), 0u);
    // Nothing is presented on the caller's thread.
    EXPECT_EQ(g_glzLog, (std::vector<std::string>{"CreateHandle", "Init 1 0 1", "AddSubPort 0 0", "SetCallBack 0 0"}));
    EXPECT_EQ(d.Init(kWindow, 2), 0u);
    EXPECT_EQ(g_glzLog.size(), 4u) << "a second Init does nothing";
    EXPECT_EQ(d.SetDisplayParam(7, 2), 0u);
    EXPECT_EQ(g_glzLog.back(), "VSync 2");
    d.Release();
    EXPECT_EQ(Count("DelSubPort 0"), 1u);
    EXPECT_EQ(Count("DestroyHandle"), 1u);
}

TEST_F(Display, RegionsBecomeFractionsAndOnlyChangesAreSent)
{
    CD3DDisplay d(0);
    d.Init(kWindow, 1);
    Picture p(704, 576);
    const DISPLAY_RECT quarter = {352, 288, 704, 576};
    ASSERT_EQ(d.Display(&p.node, &quarter), 0u);
    EXPECT_FLOAT_EQ(g_glzRect.top, 0.5f);
    EXPECT_FLOAT_EQ(g_glzRect.bottom, 1.0f);
    EXPECT_FLOAT_EQ(g_glzRect.left, 0.5f);
    EXPECT_FLOAT_EQ(g_glzRect.right, 1.0f);
    ASSERT_EQ(d.Display(&p.node, &quarter), 0u);
    EXPECT_EQ(Count("SetDisplayRect"), 1u) << "an unchanged region is not sent again";

    // Regions that cannot be shown give the whole picture.
    const DISPLAY_RECT bad[] = {{0, 0, 15, 100}, {0, 0, 100, 15}, {0, 0, 0, 0}, {600, 0, 800, 100},
                                {0, 500, 100, 600}, {800, 0, 900, 100}, {-10, 0, 100, 100}, {100, 100, 50, 200}};
    for (const DISPLAY_RECT& r : bad) {
        ASSERT_EQ(d.Display(&p.node, &quarter), 0u);
        ASSERT_EQ(d.Display(&p.node, &r), 0u);
        int l, t, w, h;
        d.AppliedRegion(&l, &t, &w, &h);
        EXPECT_EQ(l, 0);
        EXPECT_EQ(t, 0);
        EXPECT_EQ(w, 704) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        EXPECT_EQ(h, 576);
        EXPECT_FLOAT_EQ(g_glzRect.right, 1.0f);
    }
}

TEST_F(Display, HalvingAndTurningSizes)
{
    const struct { int w, h, scale, rotate, outW, outH; } cases[] = {
        {704, 576, 1, 1, 576, 704}, {704, 576, 1, 0, 576, 704}, {704, 576, 1, 2, 704, 576},
        {1920, 1080, 4, -1, 960, 540}, {1920, 1080, 2, 1, 540, 960}, {352, 288, 1, -1, 352, 288},
    };
    for (const auto& c : cases) {
        CD3DDisplay d(0);
        d.Init(kWindow, 1);
        d.SetDisplayParam(5, c.scale);
        EXPECT_EQ(d.SetRotateAngle(c.rotate), 0u);
        Picture p(c.w, c.h);
        const DISPLAY_RECT whole = {0, 0, 0, 0};
        g_glzLog.clear();
        ASSERT_EQ(d.Display(&p.node, &whole), 0u);
        EXPECT_EQ(d.DisplayedWidth(), c.outW);
        EXPECT_EQ(d.DisplayedHeight(), c.outH);
        EXPECT_EQ(Count("Update " + std::to_string(c.outW) + "x" + std::to_string(c.outH)), 1u);
    }
    CD3DDisplay d(0);
    EXPECT_EQ(d.SetRotateAngle(3), 0x80000004u);
    EXPECT_EQ(d.SetRotateAngle(-2), 0x80000004u);
}

TEST_F(Display, SmallHiddenOrMissingWindowsGetNoPicture)
{
    CD3DDisplay d(0);
    d.Init(kWindow, 1);
    Picture p(352, 288);
    const DISPLAY_RECT whole = {0, 0, 0, 0};
    const struct { int w, h; bool shown; uint32_t expect; } cases[] = {
        {640, 8, true, 0x80000005}, {9, 480, true, 0x80000005}, {10, 10, true, 0}, {640, 480, false, 0x80000005}};
    for (const auto& c : cases) {
        g_winW = c.w;
        g_winH = c.h;
        g_winShown = c.shown;
        g_glzLog.clear();
        EXPECT_EQ(d.Display(&p.node, &whole), c.expect) << c.w << "x" << c.h;
        // The first picture shown attaches the window, then presents.
        EXPECT_EQ(Count("Display 0"), c.expect == 0 ? 2u : 0u);
    }
    EXPECT_EQ(d.Display(nullptr, &whole), 0x80000008u);
    EXPECT_EQ(d.Display(&p.node, nullptr), 0x80000008u);
}

namespace {
struct Seen {
    int draws = 0, ivs = 0;
    void* dc = nullptr;
    QD_FRAME_INFO info{};
};
void OnDraw(void* user, void* dc, void* user2, int, int)
{
    Seen* s = static_cast<Seen*>(user);
    EXPECT_EQ(user, user2);
    s->draws++;
    s->dc = dc;
}
void OnIvs(void* user, void* dc, QD_FRAME_INFO* info, void* user2, int, int)
{
    Seen* s = static_cast<Seen*>(user);
    EXPECT_EQ(user, user2);
    s->ivs++;
    s->dc = dc;
    s->info = *info;
}
} // namespace

TEST_F(Display, DrawCallbacksGetTheSurfaceAndTheFrameRecord)
{
    for (float rate : {25.0f, 30.0f, 0.0f}) {
        CD3DDisplay d(0);
        d.Init(kWindow, 1);
        Seen seen;
        g_glzLog.clear();
        d.RegisterDrawFun(OnDraw, &seen, 0, 0);
        EXPECT_EQ(g_glzLog.back(), "SetCallBack 0 1") << "drawing asks for a surface";
        d.RegisterIVSDrawFun(OnIvs, &seen, 0, 0);
        Picture p(352, 288, rate);
        uint8_t priv[10] = {};
        p.node.pParam = priv;
        p.node.nParamLen = 10;
        const DISPLAY_RECT whole = {0, 0, 0, 0};
        ASSERT_EQ(d.Display(&p.node, &whole), 0u);
        int surface = 0;
        ASSERT_NE(g_glzCallback, nullptr);
        g_glzCallback(g_glzUser, 0, 0, &surface, 0, 0);  // what the renderer does while presenting
        EXPECT_EQ(seen.draws, 1);
        EXPECT_EQ(seen.ivs, 1);
        EXPECT_EQ(seen.dc, &surface);
        EXPECT_EQ(seen.info.nFramePeriod, rate == 25 ? 40 : rate == 30 ? 33 : 40);
        EXPECT_EQ(seen.info.nFrameNum, 77);
        EXPECT_EQ(seen.info.nTimeStamp, 4000);
        EXPECT_EQ(seen.info.nWidth, 352);
        EXPECT_EQ(seen.info.nExtraLen, 2);
        EXPECT_EQ(seen.info.nExtraFlag, 10);
        EXPECT_EQ(seen.info.pExtraData, priv);
        d.RegisterDrawFun(nullptr, nullptr, 0, 0);
        EXPECT_EQ(g_glzLog.back(), "SetCallBack 0 0");
    }
}
