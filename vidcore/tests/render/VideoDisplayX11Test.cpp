// A group stream through the real source, splitter, decoder and renderer
// modules into an X window of the test run's server, drawn by the renderer
// library: the window shows FFmpeg's RGB of the same picture, with the draw
// callback's lines on it.
#include "GroupStreamWriter.h"
#include "Glaze.h"
#include "graph/ErrorCodes.h"
#include "graph/Decoder.h"
#include "graph/Renderer.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "render/VideoDisplay.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace {

constexpr int W = 176, H = 144;
constexpr int kMarkRow = 40;

std::string Fixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/videodisplay/" + name; }

// One coded picture per block; the headers before the first travel with it.
std::vector<gs::Bytes> SplitVops(const gs::Bytes& s)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 4 <= s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == 0xB6)
            at.push_back(i);
    std::vector<gs::Bytes> out;
    for (size_t k = 0; k < at.size(); ++k) {
        const size_t from = k == 0 ? 0 : at[k];
        const size_t to = k + 1 < at.size() ? at[k + 1] : s.size();
        out.emplace_back(s.begin() + long(from), s.begin() + long(to));
    }
    return out;
}

// The maker's group stream of MPEG-4 pictures, 25 per second, the first a key group.
gs::Bytes BuildStream(const std::vector<gs::Bytes>& pictures)
{
    gs::Bytes stream = gs::MakeZqwbHeader(1, 3);
    gs::DateTime start;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const bool key = i == 0;
        gs::Group g;
        g.frameNum = 100 + static_cast<uint32_t>(i);
        uint32_t sub = 0;
        const uint32_t ms = static_cast<uint32_t>(i) * 40;
        gs::MsToClock(64 * 1000, ms, &g.clock, &sub);
        const gs::DateTime at = gs::AddMs(start, ms);
        g.msWord = static_cast<uint16_t>(at.ms);
        g.absTime = gs::PackAbsTime(at);
        g.sizeCode = W | (H << 16);
        g.frameRate = 25;
        g.groupType = key ? 0x1001 : 0x1003;
        gs::Block b;
        b.type = key ? 0x1003 : 0x1004;
        b.data = pictures[i];
        g.blocks.push_back(b);
        const gs::Bytes group = gs::WriteGroup(g);
        stream.insert(stream.end(), group.begin(), group.end());
    }
    return stream;
}

class Owner : public IModuleOwner {
public:
    Owner() { OS_InitLock(&m_lock); }
    ~Owner() override { OS_DeleteLock(&m_lock); }
    void* GetEngineHandle() override { return this; }
    uint32_t SetFrameInterval(uint32_t, uint32_t) override { return 0; }
    OS_CRITICAL_SECTION* GetGraphLock() override { return &m_lock; }

private:
    OS_CRITICAL_SECTION m_lock;
};

struct Seen {
    std::vector<int32_t> frames;
    int draws = 0;
};

void OnDisplay(void*, QD_FRAME_INFO* info, void* user, int32_t, int32_t)
{
    static_cast<Seen*>(user)->frames.push_back(info->nFrameNum);
}

// Two rows of opaque blue across the drawing surface.
void DrawMark(void* user, void* dc, void*, int, int)
{
    ++static_cast<Seen*>(user)->draws;
    GLZ_DRAW_SURFACE* s = static_cast<GLZ_DRAW_SURFACE*>(dc);
    if (!s || s->nHeight < kMarkRow + 2)
        return;
    for (int y = kMarkRow; y < kMarkRow + 2; ++y)
        for (int x = 0; x < s->nWidth; ++x)
            std::memcpy(s->pPixels + y * s->nStride + 4 * x, "\xFF\x00\x00\xFF", 4);
}

void PlayIntoAWindow(const gs::Bytes& stream, const gs::Bytes& bgra, size_t count)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen->root_depth != 24)
        GTEST_SKIP() << "compares 32-bit pixels";
    const uint32_t win = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, 0, 0, W, H, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, win);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    ASSERT_FALSE(stream.empty());
    ASSERT_EQ(bgra.size(), static_cast<size_t>(W) * H * 4 * count);

    Owner owner;
    CSource src(&owner, 0);
    CSplitter spl(&owner, 0);
    CDecoder dec(&owner, 0);
    CRenderer ren(&owner, 0);
    src.SetNextModule(&spl);
    spl.SetNextModule(&dec);
    dec.SetNextModule(&ren);

    Seen seen;
    const HWND hwnd = win;
    ASSERT_EQ(ren.SetVideoWindow(hwnd, 0, 0), QD_OK);
    ren.EnableRegion(0, 1, 0);
    ASSERT_EQ(ren.RegisterDisplayCB(reinterpret_cast<QD_CALLBACK>(&OnDisplay), &seen, 0, 0), QD_OK);
    ASSERT_EQ(ren.RegisterDrawCB(reinterpret_cast<QD_CALLBACK>(&DrawMark), &seen, 0, 0), QD_OK);

    uint32_t streams = 0;
    gs::Bytes header(stream.begin(), stream.begin() + 40);
    QD_STREAM_DATA h{0, 40, header.data()};
    ASSERT_EQ(src.OpenStream(&h, &streams), QD_OK);
    QD_STREAM_DATA body{1, static_cast<int32_t>(stream.size() - 40), const_cast<uint8_t*>(stream.data() + 40)};
    ASSERT_EQ(src.InputData(&body, 0), QD_OK);
    QD_STREAM_DATA end{1, -1, nullptr};
    src.InputData(&end, 0);
    // Each round reads, splits and decodes; the render clock's part follows
    // whenever a picture is due.
    uint64_t ticks = 0;
    for (int round = 0; round < 200 && seen.frames.size() < count; ++round) {
        const uint32_t r = src.ReadData(0);
        for (int k = 0; k < 50 && spl.ProcessStream() != QD_OK; ++k) {
        }
        while (ren.HasFrame()) {
            ASSERT_NE(ren.CheckRenderTime(0, &ticks, 40, 1), 0);
            ASSERT_EQ(ren.RenderData(0, 0), QD_OK);
            ++ticks;
        }
        if (r == QD_ERR_STREAM_END && !ren.HasFrame())
            break;
    }
    ASSERT_EQ(seen.frames, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_GE(seen.draws, 5);

    // The window shows the last picture.
    xcb_get_image_reply_t* img =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, win, 0, 0, W, H, ~0u), nullptr);
    ASSERT_NE(img, nullptr);
    const uint8_t* px = xcb_get_image_data(img);
    const uint8_t* expect = bgra.data() + static_cast<size_t>(W) * H * 4 * (count - 1);
    int worst = 0;
    double sum = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* g = px + (y * W + x) * 4;
            if (y == kMarkRow || y == kMarkRow + 1) {
                ASSERT_EQ(g[0], 255) << x;
                ASSERT_EQ(g[1], 0) << x;
                ASSERT_EQ(g[2], 0) << x;
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                const int d = std::abs(g[k] - expect[(y * W + x) * 4 + k]);
                worst = std::max(worst, d);
                sum += d;
            }
        }
    EXPECT_LT(sum / (3.0 * W * (H - 2)), 1.0);
    EXPECT_LE(worst, 4);
    std::free(img);

    // A snapshot is the decoded picture, without the lines drawn over it.
    std::vector<uint8_t> bmp(54 + W * H * 4);
    uint32_t size = static_cast<uint32_t>(bmp.size());
    PICTURE_OUTPUT req{0, 80, bmp.data(), &size};
    ASSERT_EQ(ren.GetPictureData(&req, 0, 0), QD_OK);
    ASSERT_EQ(size, bmp.size());
    int snapWorst = 0;
    for (int x = 0; x < W; ++x)
        for (int k = 0; k < 3; ++k)
            snapWorst = std::max(snapWorst, std::abs(bmp[54 + (kMarkRow * W + x) * 4 + k] -
                                                     expect[(kMarkRow * W + x) * 4 + k]));
    EXPECT_LE(snapWorst, 4);

    ren.ReleaseRenderers();
    xcb_destroy_window(c, win);
    xcb_disconnect(c);
}

} // namespace

TEST(VideoDisplayX11, Mpeg4GroupStreamPlaysIntoAWindow)
{
    const std::vector<gs::Bytes> pictures = SplitVops(gs::ReadFile(Fixture("clip.m4v")));
    ASSERT_EQ(pictures.size(), 5u);
    PlayIntoAWindow(BuildStream(pictures), gs::ReadFile(Fixture("clip.bgra")), pictures.size());
}

TEST(VideoDisplayX11, H264GroupStreamPlaysIntoAWindow)
{
    const std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(Fixture("clip.264")));
    ASSERT_EQ(aus.size(), 5u);
    gs::BuildOptions o;
    o.width = W;
    o.height = H;
    PlayIntoAWindow(gs::BuildH264GroupStream(aus, o).stream, gs::ReadFile(Fixture("clip264.bgra")), aus.size());
}

// A 640 x 360 picture coded 640 x 368 is shown and snapshot at 640 x 360,
// whichever of the two sizes the group headers give: the BMP is 640 x 360 and
// shows FFmpeg's picture; the JPEG is 640 x 360 too.
TEST(VideoDisplayX11, CroppedH264SnapshotsKeepThePictureSize)
{
    constexpr int kW = 640, kH = 360;
    const std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(Fixture("wide.264")));
    ASSERT_EQ(aus.size(), 2u);
    const gs::Bytes bgra = gs::ReadFile(Fixture("wide.bgra"));
    ASSERT_EQ(bgra.size(), size_t(kW) * kH * 4 * 2);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t win = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, 0, 0, kW, kH, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, win);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    for (int headerHeight : {360, 368}) {
        SCOPED_TRACE(headerHeight);
        gs::BuildOptions o;
        o.width = kW;
        o.height = uint32_t(headerHeight);
        const gs::Bytes stream = gs::BuildH264GroupStream(aus, o).stream;
        ASSERT_FALSE(stream.empty());
        Owner owner;
        CSource src(&owner, 0);
        CSplitter spl(&owner, 0);
        CDecoder dec(&owner, 0);
        CRenderer ren(&owner, 0);
        src.SetNextModule(&spl);
        spl.SetNextModule(&dec);
        dec.SetNextModule(&ren);
        Seen seen;
        ASSERT_EQ(ren.SetVideoWindow(HWND(win), 0, 0), QD_OK);
        ren.EnableRegion(0, 1, 0);
        ASSERT_EQ(ren.RegisterDisplayCB(reinterpret_cast<QD_CALLBACK>(&OnDisplay), &seen, 0, 0), QD_OK);
        uint32_t streams = 0;
        gs::Bytes header(stream.begin(), stream.begin() + 40);
        QD_STREAM_DATA h{0, 40, header.data()};
        ASSERT_EQ(src.OpenStream(&h, &streams), QD_OK);
        QD_STREAM_DATA body{1, int32_t(stream.size() - 40), const_cast<uint8_t*>(stream.data() + 40)};
        ASSERT_EQ(src.InputData(&body, 0), QD_OK);
        QD_STREAM_DATA end{1, -1, nullptr};
        src.InputData(&end, 0);
        uint64_t ticks = 0;
        for (int round = 0; round < 200 && seen.frames.size() < aus.size(); ++round) {
            const uint32_t r = src.ReadData(0);
            for (int k = 0; k < 50 && spl.ProcessStream() != QD_OK; ++k) {
            }
            while (ren.HasFrame()) {
                ASSERT_NE(ren.CheckRenderTime(0, &ticks, 40, 1), 0);
                ASSERT_EQ(ren.RenderData(0, 0), QD_OK);
                ++ticks;
            }
            if (r == QD_ERR_STREAM_END && !ren.HasFrame())
                break;
        }
        ASSERT_EQ(seen.frames.size(), aus.size());

        std::vector<uint8_t> bmp(54 + size_t(kW) * 368 * 4, 0);
        uint32_t size = uint32_t(bmp.size());
        PICTURE_OUTPUT req{0, 80, bmp.data(), &size};
        ASSERT_EQ(ren.GetPictureData(&req, 0, 0), QD_OK);
        EXPECT_EQ(size, 54u + uint32_t(kW) * kH * 4);
        int32_t bmpW = 0, bmpH = 0;
        std::memcpy(&bmpW, &bmp[18], 4);
        std::memcpy(&bmpH, &bmp[22], 4);
        EXPECT_EQ(bmpW, kW);
        EXPECT_EQ(bmpH, -kH);
        if (size == 54u + uint32_t(kW) * kH * 4) {
            const uint8_t* expect = bgra.data() + size_t(kW) * kH * 4;
            double sum = 0;
            for (size_t i = 0; i < size_t(kW) * kH; ++i)
                for (int k = 0; k < 3; ++k)
                    sum += std::abs(bmp[54 + i * 4 + k] - expect[i * 4 + k]);
            EXPECT_LT(sum / (3.0 * kW * kH), 2.0);
        }

        std::vector<uint8_t> jpeg(size_t(kW) * 368 * 2);
        uint32_t jsize = uint32_t(jpeg.size());
        PICTURE_OUTPUT jreq{1, 80, jpeg.data(), &jsize};
        ASSERT_EQ(ren.GetPictureData(&jreq, 0, 0), QD_OK);
        int sofHeight = -1;
        for (size_t i = 0; i + 9 < jsize; ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
                sofHeight = jpeg[i + 5] << 8 | jpeg[i + 6];
                EXPECT_EQ(jpeg[i + 7] << 8 | jpeg[i + 8], kW);
                break;
            }
        EXPECT_EQ(sofHeight, kH);
        ren.ReleaseRenderers();
    }
    xcb_destroy_window(c, win);
    xcb_disconnect(c);
}
