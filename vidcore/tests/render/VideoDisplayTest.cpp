// The video display over the recording stand-in of the renderer and a stand-in
// window: queues, timing, callbacks, regions, settings and snapshots.
#include "render/VideoDisplay.h"

#include "FakeGlaze.h"
#include "decoder/PrivateDataInfo.h"
#include "graph/ErrorCodes.h"
#include "graph/Renderer.h"
#include "render/CropPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// The font library keeps its configuration for the life of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace {

const HWND kWindow = 0x1234;

VIDEO_PARA Para(int w, int h, uint32_t frameNum, uint32_t ts, float rate = 25)
{
    VIDEO_PARA p{};
    p.nFrameType = FRAME_TYPE_YV12;
    p.nWidth = w;
    p.nHeight = h;
    p.nFrameNum = frameNum;
    p.nTimeStamp = ts;
    p.fFrameRate = rate;
    return p;
}

std::vector<uint8_t> Picture(int w, int h, uint8_t seed = 0)
{
    std::vector<uint8_t> v(static_cast<size_t>(w) * h * 3 / 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i * 7 + seed);
    return v;
}

uint32_t Put(CVideoDisplay& d, int w, int h, uint32_t frameNum, uint32_t ts, float rate = 25)
{
    std::vector<uint8_t> pic = Picture(w, h, static_cast<uint8_t>(frameNum));
    VIDEO_PARA p = Para(w, h, frameNum, ts, rate);
    return d.InputData(pic.data(), static_cast<uint32_t>(pic.size()), &p);
}

struct Shown {
    int calls = 0;
    QD_FRAME_INFO last{};
};
void OnDisplay(void*, QD_FRAME_INFO* info, void* user, int32_t, int32_t)
{
    Shown* s = static_cast<Shown*>(user);
    ++s->calls;
    s->last = *info;
}

class VideoDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_glzLog.clear();
        g_glzFrame.clear();
        g_glzCallOnDisplay = false;
        g_winW = 640;
        g_winH = 480;
        g_winShown = true;
    }
    void TearDown() override { g_glzCallOnDisplay = false; }
    // A display with region 0 shown in the stand-in window.
    void Show(CVideoDisplay& d)
    {
        ASSERT_EQ(d.SetVideoWindow(kWindow, 0), QD_OK);
        ASSERT_EQ(d.EnableRegion(0, 1), QD_OK);
    }
    std::string LastUpdate() const
    {
        for (auto it = g_glzLog.rbegin(); it != g_glzLog.rend(); ++it)
            if (it->rfind("Update", 0) == 0)
                return *it;
        return "";
    }
    // Shows one picture at the start of the sequence, so that timing continues from it.
    void ShowFirst(CVideoDisplay& d, Shown& s, uint32_t frameNum = 1, uint32_t ts = 1000)
    {
        ASSERT_EQ(d.RegisterDisplayCB(reinterpret_cast<QD_CALLBACK>(&OnDisplay), &s, 0), QD_OK);
        ASSERT_EQ(Put(d, 16, 16, frameNum, ts), QD_OK);
        uint64_t ticks = 9;
        ASSERT_EQ(d.CheckRenderTime(&ticks, 40, 1), 1);  // resync
        EXPECT_EQ(ticks, 0u);
        ASSERT_EQ(d.RenderData(0), QD_OK);
        ASSERT_EQ(s.calls, 1);
    }
};

} // namespace

// The picture after the shown one, ahead of or behind the clock by the given
// amount, with period 40 ms: more than half a period ahead waits, more than
// half behind is late.
TEST_F(VideoDisplay, CheckRenderTimeAgainstHalfAPeriod)
{
    struct Case {
        int offset;
        int32_t speed;
        uint64_t ticks;
        int expect;
    } cases[] = {
        {21, 1, 1, 0}, {20, 1, 1, 1}, {-21, 1, 1, -1}, {0, 1, 1, 1},
        // Speed -4 counts elapsed time at a quarter: 4 ticks are 40 ms.
        {0, -4, 4, 1}, {0, 1, 4, -1}, {21, -4, 4, 0},
    };
    for (const Case& c : cases) {
        CVideoDisplay d(nullptr, 0);
        Shown s;
        ShowFirst(d, s);
        ASSERT_EQ(Put(d, 16, 16, 2, static_cast<uint32_t>(1040 + c.offset)), QD_OK);
        uint64_t ticks = c.ticks;
        EXPECT_EQ(d.CheckRenderTime(&ticks, 40, c.speed), c.expect) << c.offset << " speed " << c.speed;
        EXPECT_EQ(ticks, c.ticks);
    }
}

// A gap that does not continue the sequence restarts the clock (count 0,
// shown now); one that does is timed from the old base.
TEST_F(VideoDisplay, ContinuityGapsRestartTheBase)
{
    struct Case {
        uint32_t frameNum, gap;
        bool restarts;
    } cases[] = {
        {2, 700, false},  {2, 1040, false}, {2, 1299, false}, {2, 1300, true},
        {2, 3000, true},  {2, 20000, true}, {2, 2400, false}, {2, 16700, false},
        {3, 40, true},    {1, 40, true},
    };
    for (const Case& c : cases) {
        CVideoDisplay d(nullptr, 0);
        Shown s;
        ShowFirst(d, s);
        ASSERT_EQ(Put(d, 16, 16, c.frameNum, 1000 + c.gap), QD_OK);
        uint64_t ticks = 5;
        const int r = d.CheckRenderTime(&ticks, 40, 1);
        if (c.restarts) {
            EXPECT_EQ(r, 1) << c.gap;
            EXPECT_EQ(ticks, 0u) << c.gap;
        } else {
            EXPECT_EQ(r, 0) << c.gap;  // 200 ms played of a later picture
            EXPECT_EQ(ticks, 5u) << c.gap;
        }
    }
}

TEST_F(VideoDisplay, ReversePlayTimesTheSequenceBackwards)
{
    CVideoDisplay d(nullptr, 0);
    Shown s;
    ShowFirst(d, s, 10, 5000);
    d.SetReversePlay(1);
    // Straight into the display queue: reverse collection is not at stake here.
    CDataNodeList* q = nullptr;
    ASSERT_EQ(d.GetDisplayQueue(&q), QD_OK);
    std::vector<uint8_t> pic = Picture(16, 16);
    VIDEO_PARA p = Para(16, 16, 9, 4960);
    ASSERT_EQ(d.InputDataEx(pic.data(), static_cast<uint32_t>(pic.size()), nullptr, -1, &p), QD_OK);
    uint64_t ticks = 1;
    EXPECT_EQ(d.CheckRenderTime(&ticks, 40, 1), 1);  // 40 ms back, 40 ms played
    EXPECT_EQ(ticks, 1u);
    ticks = 0;
    EXPECT_EQ(d.CheckRenderTime(&ticks, 40, 1), 0);
}

TEST_F(VideoDisplay, CheckRenderTimeWithoutQueueOrPicture)
{
    CVideoDisplay d(nullptr, 0);
    uint64_t ticks = 3;
    EXPECT_EQ(d.CheckRenderTime(&ticks, 40, 1), 0);
    Shown s;
    ShowFirst(d, s);
    EXPECT_EQ(d.CheckRenderTime(&ticks, 40, 1), 0);
}

TEST_F(VideoDisplay, FrameInformationAndFramePeriod)
{
    for (float rate : {25.0f, 0.00001f, 0.0f}) {
        CVideoDisplay d(nullptr, 0);
        Shown s;
        ASSERT_EQ(d.RegisterDisplayCB(reinterpret_cast<QD_CALLBACK>(&OnDisplay), &s, 0), QD_OK);
        ASSERT_EQ(Put(d, 32, 16, 7, 1234, rate), QD_OK);
        ASSERT_EQ(d.RenderData(0), QD_OK);
        ASSERT_EQ(s.calls, 1);
        EXPECT_EQ(s.last.nFramePeriod, 40) << rate;
        EXPECT_EQ(s.last.nType, FRAME_TYPE_YV12);
        EXPECT_EQ(s.last.nFrameNum, 7);
        EXPECT_EQ(s.last.nTimeStamp, 1234);
        EXPECT_EQ(s.last.nWidth, 32);
        EXPECT_EQ(s.last.nHeight, 16);
        EXPECT_EQ(s.last.nLength, 32 * 16 * 3 / 2);
        QD_FRAME_INFO info{};
        ASSERT_EQ(d.GetCurrentFrameInfo(&info), QD_OK);
        EXPECT_EQ(info.nFrameNum, 7);
        EXPECT_EQ(info.nFramePeriod, 40);
        ASSERT_NE(info.pData, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(info.pData, info.pData + 32 * 16 * 3 / 2), Picture(32, 16, 7));
    }
}

namespace {
struct Intervals {
    std::vector<uint32_t> got;
};
uint32_t OnInterval(void* user, uint32_t interval, uint32_t)
{
    static_cast<Intervals*>(user)->got.push_back(interval);
    return 0;
}
} // namespace

TEST_F(VideoDisplay, FrameIntervalCallbackOnlyForChangesAboveFiveMs)
{
    CVideoDisplay d(nullptr, 0);
    Intervals iv;
    Shown s;
    ASSERT_EQ(d.RegisterFrameIntervalCB(&OnInterval, &iv, 0), QD_OK);
    ASSERT_EQ(d.RegisterDisplayCB(reinterpret_cast<QD_CALLBACK>(&OnDisplay), &s, 0), QD_OK);
    const float rates[] = {25, 24, 12.5f, 25, 0};  // no rate counts as 25
    uint32_t n = 1;
    for (float r : rates) {
        ASSERT_EQ(Put(d, 16, 16, n, n * 40, r), QD_OK);
        ASSERT_EQ(d.RenderData(0), QD_OK);
        ++n;
    }
    EXPECT_EQ(iv.got, (std::vector<uint32_t>{40, 80, 40}));
}

TEST_F(VideoDisplay, RenderDataErrorsAndUnwantedPictures)
{
    CVideoDisplay d(nullptr, 0);
    EXPECT_EQ(d.RenderData(0), QD_ERR_NO_OBJECT);  // no queue
    ASSERT_EQ(Put(d, 16, 16, 1, 0), QD_OK);
    EXPECT_EQ(d.RenderData(5), QD_ERR_NO_OBJECT);
    EXPECT_EQ(d.RenderData(4), QD_ERR_NO_OBJECT);
    // Nobody looks: the picture goes unshown.
    EXPECT_EQ(d.NeedsRender(), 0);
    EXPECT_EQ(d.HasFrame(), 1);
    EXPECT_EQ(d.RenderData(0), QD_OK);
    EXPECT_EQ(d.HasFrame(), 0);
    QD_FRAME_INFO info{};
    EXPECT_EQ(d.GetCurrentFrameInfo(&info), QD_ERR_STATE);
}

TEST_F(VideoDisplay, DisplayQueueLengthAndRealTimeDrop)
{
    for (int32_t mode : {0, 1}) {
        CVideoDisplay d(nullptr, 0);
        ASSERT_EQ(d.SetBufferValue(2, 1), QD_OK);
        ASSERT_EQ(d.SetStreamMode(mode), QD_OK);
        ASSERT_EQ(Put(d, 16, 16, 1, 0), QD_OK);
        EXPECT_EQ(Put(d, 16, 16, 2, 40), mode == 0 ? QD_OK : QD_ERR_QUEUE_FULL);
        uint32_t v = 0;
        ASSERT_EQ(d.GetBufferValue(2, &v), QD_OK);
        EXPECT_EQ(v, 1u);
        ASSERT_EQ(d.GetBufferValue(3, &v), QD_OK);
        EXPECT_EQ(v, 1u);  // the second picture is lost, not queued
    }
    CVideoDisplay d(nullptr, 0);
    EXPECT_EQ(d.SetBufferValue(3, 1), QD_ERR_PARAM);
    EXPECT_EQ(d.SetBufferValue(2, 7), QD_OK);
    uint32_t v = 0;
    EXPECT_EQ(d.GetBufferValue(2, &v), QD_ERR_STATE);  // no queue yet
    for (uint32_t i = 0; i < 6; ++i)
        ASSERT_EQ(Put(d, 16, 16, i + 1, i * 40), QD_OK);
    EXPECT_EQ(Put(d, 16, 16, 7, 280), QD_ERR_QUEUE_FULL);
    ASSERT_EQ(d.GetBufferValue(2, &v), QD_OK);
    EXPECT_EQ(v, 6u);
    EXPECT_EQ(d.GetBufferValue(4, &v), QD_ERR_PARAM);
    EXPECT_EQ(d.SetStreamMode(2), QD_ERR_PARAM);
    EXPECT_EQ(d.SetMotionFlow(3), QD_ERR_PARAM);
    EXPECT_EQ(d.ResetBuffer(2), QD_OK);
    EXPECT_EQ(d.HasFrame(), 0);
}

TEST_F(VideoDisplay, ReverseQueueLengthFollowsTheFirstPicture)
{
    struct Case {
        int w, h, nodes;
    } cases[] = {{1920, 1080, 25}, {704, 576, 100}, {352, 288, 400}};
    for (const Case& c : cases) {
        CVideoDisplay d(nullptr, 0);
        d.SetReversePlay(1);
        ASSERT_EQ(Put(d, c.w, c.h, 1, 0), QD_OK);
        ASSERT_NE(d.ReverseQueue(), nullptr);
        EXPECT_EQ(d.ReverseQueue()->GetNodeCount(), c.nodes) << c.w;
    }
}

// A full reverse queue keeps every second picture and from then on takes only
// frame numbers that are multiples of 2, then of 4.
TEST_F(VideoDisplay, ReverseCollectionThinsWhenFull)
{
    CVideoDisplay d(nullptr, 0);
    d.SetReversePlay(1);
    uint32_t n = 0;
    while (d.ThinExponent() < 2 && n < 2000) {
        ++n;
        ASSERT_EQ(Put(d, 16, 16, n, n * 40), QD_OK) << n;
    }
    ASSERT_EQ(d.ThinExponent(), 2);
    const int before = d.ReverseQueue()->GetDataCount();
    const uint32_t base = (n / 4 + 1) * 4;  // the next multiple of 4
    for (uint32_t k = 0; k < 9; ++k) {
        const uint32_t fn = base + k;
        ASSERT_EQ(Put(d, 16, 16, fn, fn * 40), QD_OK);
    }
    // base, base + 4 and base + 8 are taken; the six others dropped.
    EXPECT_EQ(d.ReverseQueue()->GetDataCount(), before + 3);
    uint32_t queued = 0;
    ASSERT_EQ(d.GetBufferValue(3, &queued), QD_OK);
    EXPECT_EQ(queued, static_cast<uint32_t>(before + 3));
}

// A key frame closes a group: its pictures go to the display queue newest
// first; Flush closes the last group.
TEST_F(VideoDisplay, ReverseGroupsReachTheDisplayQueueNewestFirst)
{
    CVideoDisplay d(nullptr, 0);
    Shown s;
    d.SetReversePlay(1);
    ASSERT_EQ(d.RegisterDisplayCB(reinterpret_cast<QD_CALLBACK>(&OnDisplay), &s, 0), QD_OK);
    // Decoded order of one group read backwards: key 10, then 11, 12.
    for (uint32_t fn : {10u, 11u, 12u})
        ASSERT_EQ(Put(d, 16, 16, fn, fn * 40), QD_OK);
    EXPECT_EQ(d.HasFrame(), 0);
    EXPECT_EQ(d.Flush(), QD_OK);
    std::vector<int32_t> order;
    while (d.HasFrame()) {
        ASSERT_EQ(d.RenderData(0), QD_OK);
        order.push_back(s.last.nFrameNum);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{12, 11, 10}));
    d.SetReversePlay(0);
    EXPECT_EQ(d.Flush(), QD_ERR_STATE);
}

// The entry matching a picture goes with it, and it and all older entries
// leave the private-data queue; a picture without match gets nothing.
TEST_F(VideoDisplay, PrivateDataGoesWithTheNearestPictureOnce)
{
    CVideoDisplay d(nullptr, 0);
    for (uint32_t ts : {100u, 200u, 300u}) {
        std::vector<uint8_t> block(24, static_cast<uint8_t>(ts / 100));
        PRIVATE_DATA_INFO info{0, PRIVATE_OUT_BLOCK, ts};
        ASSERT_EQ(d.InputPrivateData(block.data(), static_cast<uint32_t>(block.size()), &info), QD_OK);
    }
    ASSERT_NE(d.PrivateQueue(), nullptr);
    ASSERT_EQ(Put(d, 16, 16, 1, 200), QD_OK);
    CDataNodeList* q = nullptr;
    ASSERT_EQ(d.GetDisplayQueue(&q), QD_OK);
    DATA_NODE* n = q->GetReadNode();
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->nParamLen, 24u);
    EXPECT_EQ(n->pParam[0], 2);
    // 100 and 200 are gone; 300 is left for its own picture.
    EXPECT_EQ(d.PrivateQueue()->GetDataCount(), 1);
    DATA_NODE* left = d.PrivateQueue()->GetReadNode();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->stPara.stVideo.nTimeStamp, 300u);
    ASSERT_EQ(Put(d, 16, 16, 2, 600), QD_OK);  // nothing near
    q->CommitRead();
    n = q->GetReadNode();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->nParamLen, 0u);
    EXPECT_EQ(d.PrivateQueue()->GetDataCount(), 1);
}

TEST_F(VideoDisplay, PrivateDataArrivingAfterItsPicture)
{
    CVideoDisplay d(nullptr, 0);
    uint8_t raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PRIVATE_DATA_INFO rawInfo{0, PRIVATE_OUT_RAW, 400};
    EXPECT_EQ(d.InputPrivateData(raw, 8, &rawInfo), QD_OK);  // no queue: nothing happens
    EXPECT_EQ(d.PrivateQueue(), nullptr);
    EXPECT_EQ(d.InputPrivateData(nullptr, 8, &rawInfo), QD_ERR_PARAM);
    ASSERT_EQ(Put(d, 16, 16, 1, 400), QD_OK);
    EXPECT_EQ(d.InputPrivateData(raw, 8, &rawInfo), QD_OK);
    std::vector<uint8_t> block(12, 9);
    PRIVATE_DATA_INFO blockInfo{0, PRIVATE_OUT_GRID, 400};
    EXPECT_EQ(d.InputPrivateData(block.data(), 12, &blockInfo), QD_OK);
    CDataNodeList* q = nullptr;
    ASSERT_EQ(d.GetDisplayQueue(&q), QD_OK);
    DATA_NODE* n = q->GetReadNode();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->stPara.stVideo.nWatermarkFlag, 1);
    ASSERT_EQ(n->nExtraLen, 8u);
    EXPECT_EQ(n->pExtra[7], 8);
    ASSERT_EQ(n->nParamLen, 12u);
    EXPECT_EQ(n->pParam[0], 9);
    // The watermark callback sees the raw block.
    struct W {
        int calls = 0;
        QD_FRAME_INFO info{};
    } w;
    auto onMark = [](void*, QD_FRAME_INFO* info, void* user, int32_t) {
        W* p = static_cast<W*>(user);
        ++p->calls;
        p->info = *info;
    };
    VD_WATERMARK_CB cb = onMark;
    ASSERT_EQ(d.RegisterWatermarkCB(reinterpret_cast<QD_CALLBACK>(cb), &w), QD_OK);
    ASSERT_EQ(d.EnableRegion(0, 1), QD_OK);
    ASSERT_EQ(d.RenderData(0), QD_OK);
    ASSERT_EQ(w.calls, 1);
    EXPECT_EQ(w.info.nExtraFlag, 1);
    EXPECT_EQ(w.info.nExtraLen, 8);
    EXPECT_EQ(w.info.nFrameNum, 1);
    EXPECT_EQ(w.info.nType, 0);
}

// A deinterlacer that fails leaves the picture as it came, not the node's
// earlier contents.
namespace {
uint32_t FailSize(VDEC_DEINTERLACE_PARAM* p)
{
    p->nWorkSize = 64;
    return 1;
}
uint32_t OkCreate(VDEC_DEINTERLACE_PARAM* p, void** inst)
{
    *inst = p->pWork;
    return 1;
}
int g_processCalls = 0;
VDEC_DEINTERLACE_FRAME g_lastFrame;
uint32_t FailProcess(void*, VDEC_DEINTERLACE_FRAME* f)
{
    ++g_processCalls;
    g_lastFrame = *f;
    return 0x80000004;
}
const VDEC_DEINTERLACER kFailing = {&FailSize, &OkCreate, &FailProcess};
} // namespace

TEST_F(VideoDisplay, InterlacedInputGoesThroughTheDeinterlacer)
{
    CVideoDisplay d(nullptr, 0);
    d.SetDeinterlacer(&kFailing);
    Shown s;
    ASSERT_EQ(d.RegisterDisplayCB(reinterpret_cast<QD_CALLBACK>(&OnDisplay), &s, 0), QD_OK);
    for (uint32_t fn = 1; fn <= 8; ++fn) {
        std::vector<uint8_t> pic = Picture(32, 16, static_cast<uint8_t>(fn));
        VIDEO_PARA p = Para(32, 16, fn, fn * 40);
        p.nFlags = VIDEO_FLAG_INTERLACED;
        p.nCodecInterlace = 1;
        ASSERT_EQ(d.InputData(pic.data(), static_cast<uint32_t>(pic.size()), &p), QD_OK);
        ASSERT_EQ(d.RenderData(0), QD_OK);
        ASSERT_EQ(std::vector<uint8_t>(s.last.pData, s.last.pData + pic.size()), pic) << fn;
    }
    EXPECT_EQ(g_processCalls, 8);
    EXPECT_EQ(g_lastFrame.nSrcLumaStride, 64);
    EXPECT_EQ(g_lastFrame.nSrcChromaStride, 32);
    EXPECT_EQ(g_lastFrame.pField2[0] - g_lastFrame.pField1[0], 32);
    EXPECT_EQ(g_lastFrame.nMode, 0);
    EXPECT_EQ(g_lastFrame.nLevel, 3);
}

TEST_F(VideoDisplay, RegionRectangleBecomesRendererFractions)
{
    CVideoDisplay d(nullptr, 0);
    Show(d);
    const QD_RECT rect = {352, 288, 704, 576};
    ASSERT_EQ(d.SetDisplayRegion(&rect, 0), QD_OK);
    ASSERT_EQ(Put(d, 704, 576, 1, 0), QD_OK);
    ASSERT_EQ(d.RenderData(0), QD_OK);
    EXPECT_EQ(LastUpdate(), "Update 704x576");
    EXPECT_FLOAT_EQ(g_glzRect.top, 0.5f);
    EXPECT_FLOAT_EQ(g_glzRect.bottom, 1.0f);
    EXPECT_FLOAT_EQ(g_glzRect.left, 0.5f);
    EXPECT_FLOAT_EQ(g_glzRect.right, 1.0f);
    EXPECT_EQ(d.SetDisplayRegion(&rect, 4), QD_ERR_PARAM);
    EXPECT_EQ(d.SetVideoWindow(kWindow, 4), QD_ERR_PARAM);
}

TEST_F(VideoDisplay, RotationAndHalvingSizes)
{
    struct Case {
        int w, h, rotate, scale;
        const char* update;
    } cases[] = {
        {704, 576, 1, 1, "Update 576x704"},
        {704, 576, 0, 1, "Update 576x704"},
        {704, 576, 2, 1, "Update 704x576"},
        {704, 576, -1, 1, "Update 704x576"},
        {1920, 1080, -1, 4, "Update 960x540"},
        {1920, 1080, 1, 2, "Update 540x960"},
    };
    for (const Case& c : cases) {
        CVideoDisplay d(nullptr, 0);
        Show(d);
        ASSERT_EQ(d.SetRotateAngle(0, c.rotate), QD_OK);
        if (c.scale != 1) {
            ASSERT_EQ(d.SetVideoEffect(5, c.scale, 0), QD_OK);
        }
        ASSERT_EQ(Put(d, c.w, c.h, 1, 0), QD_OK);
        ASSERT_EQ(d.RenderData(0), QD_OK);
        EXPECT_EQ(LastUpdate(), c.update) << c.rotate << " " << c.scale;
    }
    CVideoDisplay d(nullptr, 0);
    EXPECT_EQ(d.SetRotateAngle(0, 3), QD_ERR_PARAM);
    EXPECT_EQ(d.SetRotateAngle(0, -2), QD_ERR_PARAM);
    EXPECT_EQ(d.SetRotateAngle(0, -1), QD_OK);
    EXPECT_EQ(d.SetVideoEffect(5, 2, 0), QD_ERR_STATE);  // no display yet
    EXPECT_EQ(d.SetVideoEffect(8, 2, 0), QD_ERR_NOT_SUPPORTED);
}

TEST_F(VideoDisplay, ColourSettingsWorkOnACopyPerRegion)
{
    CVideoDisplay d(nullptr, 0);
    Show(d);
    const std::vector<uint8_t> pic = Picture(32, 32, 3);
    auto showOne = [&](uint32_t fn) {
        VIDEO_PARA p = Para(32, 32, fn, fn * 40);
        ASSERT_EQ(d.InputData(pic.data(), static_cast<uint32_t>(pic.size()), &p), QD_OK);
        ASSERT_EQ(d.RenderData(0), QD_OK);
    };
    ASSERT_EQ(d.SetVideoEffect(0, 64, 0), QD_OK);  // 0.5: neutral
    ASSERT_EQ(d.SetVideoEffect(4, 7, 0), QD_OK);   // above 6: off
    showOne(1);
    EXPECT_EQ(g_glzFrame, pic);
    ASSERT_EQ(d.SetVideoEffect(0, 65, 0), QD_OK);
    showOne(2);
    EXPECT_NE(g_glzFrame, pic);
    // The kept picture, and so a snapshot, is the unprocessed one.
    QD_FRAME_INFO info{};
    ASSERT_EQ(d.GetCurrentFrameInfo(&info), QD_OK);
    EXPECT_EQ(std::vector<uint8_t>(info.pData, info.pData + pic.size()), pic);
    ASSERT_EQ(d.SetVideoEffect(0, 64, 0), QD_OK);
    ASSERT_EQ(d.SetVideoEffect(4, 3, 0), QD_OK);
    showOne(3);
    EXPECT_NE(g_glzFrame, pic);
}

TEST_F(VideoDisplay, WindowRules)
{
    CVideoDisplay d(nullptr, 0);
    ASSERT_EQ(d.SetVideoEngine(3), QD_OK);
    EXPECT_EQ(d.SetVideoWindow(kWindow, 0), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(d.RegionDisplay(0), nullptr);
    ASSERT_EQ(d.SetVideoEngine(1), QD_OK);
    ASSERT_EQ(d.SetVideoWindow(kWindow, 0), QD_OK);
    ASSERT_NE(d.RegionDisplay(0), nullptr);
    EXPECT_EQ(d.SetVideoEngine(2), QD_ERR_STATE);
    // A tiny window gets nothing, the step goes on.
    ASSERT_EQ(d.EnableRegion(0, 1), QD_OK);
    g_winH = 8;
    ASSERT_EQ(Put(d, 32, 32, 1, 0), QD_OK);
    g_glzLog.clear();
    EXPECT_EQ(d.RenderData(0), QD_OK);
    EXPECT_EQ(LastUpdate(), "");
    g_winH = 480;
    EXPECT_EQ(d.RefreshPlay(0), QD_OK);
    EXPECT_EQ(LastUpdate(), "Update 32x32");
    EXPECT_EQ(d.RefreshPlay(1), QD_ERR_STATE);
    EXPECT_EQ(d.RefreshPlay(4), QD_ERR_PARAM);
    EXPECT_EQ(d.ReleaseDisplay(0), QD_OK);
    EXPECT_EQ(d.RegionDisplay(0), nullptr);
    EXPECT_EQ(d.DisplayControl(1, 2, 0), QD_ERR_PARAM);
}

TEST_F(VideoDisplay, CropFollowsTheEvenAndSixteenRules)
{
    const int W = 704, H = 576;
    const std::vector<uint8_t> pic = Picture(W, H);
    std::vector<uint8_t> out(pic.size());
    int cw = 0, ch = 0;
    uint32_t len = 0;
    int32_t rect[4] = {700, 10, 703, 40};
    ASSERT_TRUE(CropYV12(pic.data(), W, H, rect, out.data(), &cw, &ch, &len));
    EXPECT_EQ(rect[0], 688);
    EXPECT_EQ(rect[1], 10);
    EXPECT_EQ(rect[2], 703);
    EXPECT_EQ(rect[3], 40);
    EXPECT_EQ(cw, 16);
    EXPECT_EQ(ch, 16);
    EXPECT_EQ(len, 16u * 16 * 3 / 2);
    EXPECT_EQ(out[0], pic[10 * W + 688]);
    EXPECT_EQ(out[15 * 16 + 15], pic[25 * W + 703]);
    EXPECT_EQ(out[256], pic[W * H + 5 * (W / 2) + 344]);            // V
    EXPECT_EQ(out[256 + 64], pic[W * H * 5 / 4 + 5 * (W / 2) + 344]);  // U
    int32_t small[4] = {0, 0, 10, 10};
    ASSERT_TRUE(CropYV12(pic.data(), W, H, small, out.data(), &cw, &ch, &len));
    EXPECT_EQ(cw, 0);
    EXPECT_EQ(ch, 0);
    int32_t bad[][4] = {{0, 0, 704, 10}, {0, 576, 10, 580}, {10, 10, 5, 20}, {-2, 0, 10, 10}};
    for (auto& b : bad)
        EXPECT_FALSE(CropYV12(pic.data(), W, H, b, out.data(), &cw, &ch, &len)) << b[0] << "," << b[1];
}

TEST_F(VideoDisplay, SnapshotsOfTheKeptPicture)
{
    CVideoDisplay d(nullptr, 0);
    std::vector<uint8_t> buf(64 * 48 * 4 + 54);
    uint32_t size = static_cast<uint32_t>(buf.size());
    PICTURE_OUTPUT req{0, 80, buf.data(), &size};
    EXPECT_EQ(d.GetPictureData(&req, 0), QD_ERR_STATE);  // no queue
    Show(d);
    ASSERT_EQ(Put(d, 64, 48, 1, 0), QD_OK);
    EXPECT_EQ(d.GetPictureData(&req, 0), QD_ERR_STATE);  // nothing shown yet
    ASSERT_EQ(d.RenderData(0), QD_OK);
    EXPECT_EQ(d.GetPictureData(nullptr, 0), QD_ERR_PARAM);
    ASSERT_EQ(d.GetPictureData(&req, 0), QD_OK);
    EXPECT_EQ(size, 64u * 48 * 4 + 54);
    EXPECT_EQ(buf[0], 'B');
    req.kind = 5;
    EXPECT_EQ(d.GetPictureData(&req, 0), QD_ERR_NOT_SUPPORTED);
    PICTURE_FILE_REQUEST file{0, 80, nullptr};
    EXPECT_EQ(d.GetPictureFile(&file, 0), QD_ERR_STATE);

    std::vector<uint8_t> crop(32 * 32 * 4 + 54);
    int32_t rect[4] = {31, 11, 63, 47};
    QD_CROP_PIC_INFO info{crop.data(), 0, static_cast<uint32_t>(crop.size()), 0, 0, 0, rect};
    ASSERT_EQ(d.GetCropPictureData(0, 80, &info), QD_OK);
    EXPECT_EQ(info.nCropWidth, 32u);
    EXPECT_EQ(info.nCropHeight, 32u);
    EXPECT_EQ(info.nEncodedSize, 32u * 32 * 4 + 54);
    EXPECT_EQ(info.nBufferSize, info.nEncodedSize);
    EXPECT_EQ(rect[0], 30);
    EXPECT_EQ(rect[1], 10);
    int32_t outside[4] = {0, 0, 64, 10};
    info.pRect = outside;
    EXPECT_EQ(d.GetCropPictureData(0, 80, &info), QD_ERR_PARAM);
    EXPECT_EQ(d.GetCropPictureData(0, 80, nullptr), QD_ERR_PARAM);
    // Forgetting the kept picture ends snapshots.
    d.ResetHoldFrame();
    EXPECT_EQ(d.GetPictureData(&req, 0), QD_ERR_STATE);
}

namespace {
struct Dimensions {
    std::vector<std::pair<int, int>> got;
};
void OnDimension(void*, void* user, int32_t w, int32_t h, int32_t)
{
    static_cast<Dimensions*>(user)->got.emplace_back(w, h);
}
} // namespace

TEST_F(VideoDisplay, PictureSizeCallbackAndKeyFrameTime)
{
    CVideoDisplay d(nullptr, 0);
    Dimensions dims;
    Shown s;
    ASSERT_EQ(d.RegisterVideoDimensionCB(reinterpret_cast<QD_CALLBACK>(&OnDimension), &dims, 0), QD_OK);
    ASSERT_EQ(d.RegisterDisplayCB(reinterpret_cast<QD_CALLBACK>(&OnDisplay), &s, 0), QD_OK);
    uint32_t key = 0;
    ASSERT_EQ(d.GetKeyFrameTime(&key), QD_OK);
    EXPECT_EQ(key, 0xFFFFFFFFu);
    EXPECT_EQ(d.GetKeyFrameTime(nullptr), QD_ERR_PARAM);
    const int sizes[][2] = {{16, 16}, {16, 16}, {32, 16}};
    uint32_t fn = 1;
    for (auto& sz : sizes) {
        std::vector<uint8_t> pic = Picture(sz[0], sz[1]);
        VIDEO_PARA p = Para(sz[0], sz[1], fn, fn * 40);
        p.nKeyFrame = fn == 2;
        ASSERT_EQ(d.InputData(pic.data(), static_cast<uint32_t>(pic.size()), &p), QD_OK);
        ASSERT_EQ(d.RenderData(0), QD_OK);
        ++fn;
    }
    EXPECT_EQ(dims.got, (std::vector<std::pair<int, int>>{{16, 16}, {32, 16}}));
    ASSERT_EQ(d.GetKeyFrameTime(&key), QD_OK);
    EXPECT_EQ(key, 80u);
    // An entry without a picture redraws the kept one.
    VIDEO_PARA p = Para(32, 16, 9, 400);
    ASSERT_EQ(d.InputData(nullptr, 32 * 16 * 3 / 2, &p), QD_OK);
    ASSERT_EQ(d.RenderData(0), QD_OK);
    EXPECT_EQ(s.calls, 3);
    uint32_t next = 0;
    EXPECT_EQ(d.GetNextFrameTime(&next), QD_ERR_QUEUE_FULL);
    EXPECT_EQ(next, 120u);
    EXPECT_EQ(d.Reset(), QD_OK);
    ASSERT_EQ(d.GetKeyFrameTime(&key), QD_OK);
    EXPECT_EQ(key, 0xFFFFFFFFu);
    EXPECT_EQ(d.NeedsRender(), 0);  // callbacks forgotten
}

namespace {
class Owner : public IModuleOwner {
public:
    Owner() { OS_InitLock(&lock); }
    ~Owner() override { OS_DeleteLock(&lock); }
    void* GetEngineHandle() override { return this; }
    uint32_t SetFrameInterval(uint32_t interval, uint32_t index) override
    {
        intervals.emplace_back(interval, index);
        return 0;
    }
    OS_CRITICAL_SECTION* GetGraphLock() override { return &lock; }
    OS_CRITICAL_SECTION lock;
    std::vector<std::pair<uint32_t, uint32_t>> intervals;
};
struct HandleSeen {
    void* handle = nullptr;
    int32_t region = -1;
};
void OnDisplayHandle(void* handle, QD_FRAME_INFO*, void* user, int32_t region, int32_t)
{
    HandleSeen* s = static_cast<HandleSeen*>(user);
    s->handle = handle;
    s->region = region;
}
} // namespace

// The renderer module makes the video display for the first window and
// feeds it through its input pin; callbacks get the player's engine handle.
TEST_F(VideoDisplay, MadeAndFedByTheRendererModule)
{
    Owner owner;
    CRenderer ren(&owner, 5);
    HandleSeen seen;
    ASSERT_EQ(ren.RegisterDisplayCB(reinterpret_cast<QD_CALLBACK>(&OnDisplayHandle), &seen, 0, 0), QD_OK);
    ASSERT_EQ(ren.EnableRegion(0, 1, 0), QD_ERR_STATE);  // kept until the display exists
    ASSERT_EQ(ren.SetVideoWindow(kWindow, 0, 0), QD_OK);
    auto* display = dynamic_cast<CVideoDisplay*>(ren.GetRendererObject(0));
    ASSERT_NE(display, nullptr);
    ASSERT_NE(display->RegionDisplay(0), nullptr);
    CBaseInput* in = ren.GetInput(0);
    ASSERT_NE(in, nullptr);
    const uint16_t video = CRenderer::MEDIA_VIDEO;
    in->SetMediaType(&video);
    std::vector<uint8_t> pic = Picture(64, 48);
    VIDEO_PARA p = Para(64, 48, 1, 0);
    ASSERT_EQ(in->InputData(pic.data(), static_cast<uint32_t>(pic.size()), &p), QD_OK);
    uint64_t ticks = 0;
    EXPECT_EQ(ren.CheckRenderTime(0, &ticks, 40, 1), 1);
    ASSERT_EQ(ren.RenderData(0, 0), QD_OK);
    EXPECT_EQ(seen.handle, &owner);
    EXPECT_EQ(seen.region, 0);
    EXPECT_EQ(LastUpdate(), "Update 64x48");
    EXPECT_EQ(owner.intervals, (std::vector<std::pair<uint32_t, uint32_t>>{{40, 0}}));
}

// POS text from a private-data block is burnt into the shown (and kept)
// picture while its drawing is switched on.
TEST_F(VideoDisplay, PosTextIsBurntIntoThePicture)
{
    std::vector<uint8_t> block(70880, 0);
    const uint32_t present = 0x800;
    std::memcpy(block.data(), &present, 4);
    POS_TEXT_AREA area{};
    area.header[2] = 1;
    area.header[3] = 1;
    area.header[4] = 1;
    area.header[7] = 704;
    area.header[8] = 576;
    area.entries[0].x = 32;
    area.entries[0].y = 32;
    std::memcpy(area.entries[0].text, "1234 TOTAL", 10);
    area.entries[0].nLength = 10;
    std::memcpy(block.data() + block.size() - sizeof area, &area, sizeof area);

    for (int32_t on : {0, 1}) {
        CVideoDisplay d(nullptr, 0);
        Show(d);
        PRIVATE_DATA_INFO info{0, PRIVATE_OUT_TEXT, 0};
        ASSERT_EQ(d.InputPrivateData(block.data(), static_cast<uint32_t>(block.size()), &info), QD_OK);
        ASSERT_EQ(d.RenderPrivateData(4, on), QD_OK);
        const std::vector<uint8_t> flat(176 * 144 * 3 / 2, 128);
        VIDEO_PARA p = Para(176, 144, 1, 0);
        ASSERT_EQ(d.InputData(flat.data(), static_cast<uint32_t>(flat.size()), &p), QD_OK);
        ASSERT_EQ(d.RenderData(0), QD_OK);
        QD_FRAME_INFO kept{};
        ASSERT_EQ(d.GetCurrentFrameInfo(&kept), QD_OK);
        const std::vector<uint8_t> luma(kept.pData, kept.pData + 176 * 144);
        const size_t changed = static_cast<size_t>(
            std::count_if(luma.begin(), luma.end(), [](uint8_t v) { return v != 128; }));
        if (on) {
            EXPECT_GT(changed, 20u);
            EXPECT_EQ(std::vector<uint8_t>(g_glzFrame.begin(), g_glzFrame.begin() + 176 * 144), luma);
        } else {
            EXPECT_EQ(changed, 0u);
        }
    }
}

// The engine's own deinterlacer is there unless another is given: a flat
// interlaced picture comes out flat.
TEST_F(VideoDisplay, DefaultDeinterlacerKeepsAFlatPictureFlat)
{
    CVideoDisplay d(nullptr, 0);
    Shown s;
    ASSERT_EQ(d.RegisterDisplayCB(reinterpret_cast<QD_CALLBACK>(&OnDisplay), &s, 0), QD_OK);
    std::vector<uint8_t> flat(64 * 32 * 3 / 2, 90);
    for (uint32_t fn = 1; fn <= 2; ++fn) {
        VIDEO_PARA p = Para(64, 32, fn, fn * 40);
        p.nFlags = VIDEO_FLAG_INTERLACED;
        ASSERT_EQ(d.InputData(flat.data(), static_cast<uint32_t>(flat.size()), &p), QD_OK);
        ASSERT_EQ(d.RenderData(0), QD_OK);
        ASSERT_EQ(std::vector<uint8_t>(s.last.pData, s.last.pData + flat.size()), flat) << fn;
    }
}
