// The accelerated back-end under Xvfb with Mesa's software rasteriser.
#include "Glaze.h"
#include "api/RenderEngine.h"
#include "api/RenderHandle.h"
#include "d3d9/D3D9Engine.h"
#include "d3d9/GlesDevice.h"
#include "d3d9/PixelShader.h"
#include "imagehelp/ImageHelpers.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// LeakSanitizer's runtime looks this function up by its exact name, hence the C linkage and
// default visibility. Each "leak:" line hides leaks whose call stack has a matching function, file
// or module name; others are still reported.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    // Mesa and fontconfig keep process-wide state.
    return "leak:libfontconfig\nleak:libGLX\nleak:libEGL\nleak:swrast_dri\nleak:libgallium\nleak:libLLVM\nleak:libX11\n";
}

namespace {

// Size of the fixture pictures. In planar 4:2:0 that is 25344 luma bytes and twice 6336 chroma
// bytes, 38016 in all.
constexpr int W = 176, H = 144;

// A file that cannot be opened gives an empty vector and no error, so callers have to check the
// size.
std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(SUITE_FIXTURE_DIR) + "/glaze/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The file holds Y, U, V while frame format 1 wants Y, V, U, so the chroma planes change places: V
// moves from offset 31680 to 25344. A file of another size gives an empty vector.
std::vector<uint8_t> LoadYV12(const std::string& name)
{
    std::vector<uint8_t> i420 = ReadFixture(name);
    const size_t y = W * H, c = y / 4;
    if (i420.size() != y + 2 * c)
        return {};
    std::vector<uint8_t> yv12(i420.size());
    std::memcpy(yv12.data(), i420.data(), y);
    std::memcpy(yv12.data() + y, i420.data() + y + c, c);
    std::memcpy(yv12.data() + y + c, i420.data() + y, c);
    return yv12;
}

// A picture of one colour in Y, V, U order, although the parameters come as y, u, v. For 32x32,
// luma fills bytes 0 to 1023, V 1024 to 1279 and U 1280 to 1535. Width and height must be even for
// the planes to fit.
std::vector<uint8_t> Flat(int w, int h, uint8_t y, uint8_t u, uint8_t v)
{
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2, y);
    std::memset(f.data() + w * h, v, static_cast<size_t>(w) * h / 4);
    std::memset(f.data() + w * h * 5 / 4, u, static_cast<size_t>(w) * h / 4);
    return f;
}

GLZ_HWND Hwnd(uint32_t w) { return reinterpret_cast<GLZ_HWND>(static_cast<uintptr_t>(w)); }

// Gives each test a connection to the X server and one accelerated handle of format 1 with
// sub-port 0. A missing server fails the test, while another colour depth or a missing EGL skips
// it. Windows from MakeWindow and handles from Attach are recorded here and destroyed in TearDown,
// so tests do not free them.
class Gles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_conn = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_conn)) << "no X server";
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        // Grab takes four bytes for a pixel and reads the first three as blue, green, red, which
        // fits a depth of 24.
        if (m_screen->root_depth != 24)
            GTEST_SKIP() << "made for a depth-24 server";
        if (!GlesAvailable())
            GTEST_SKIP() << "no EGL on this display";
        SetRenderEngineFactory(nullptr, nullptr);
        m_handle = GLZ_CreateHandle();
        ASSERT_EQ(GLZ_Init(m_handle, 1, GLZ_ENGINE_ACCEL, 1), 1);
        ASSERT_EQ(GLZ_AddSubPort(m_handle, 0, 0), 1);
    }
    // GoogleTest calls this even when SetUp failed or skipped, so the members may still be null.
    // Handles go first because their engines present into the windows, and the windows go before
    // the connection that made them.
    void TearDown() override
    {
        // The check is not tied to a handle; left in place, the one set by the forced surface mode
        // test would change the mode of later tests.
        GlesSetSurfaceFormatCheck(nullptr);
        for (GLZ_HANDLE h : m_extra)
            GLZ_DestroyHandle(h);
        if (m_handle)
            GLZ_DestroyHandle(m_handle);
        for (uint32_t w : m_windows)
            xcb_destroy_window(m_conn, w);
        // xcb_connect returns an object even when connecting failed, and that one has to be
        // disconnected too.
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    uint32_t MakeWindow(int w, int h, int x = 0, int y = 0)
    {
        const uint32_t id = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, id, m_screen->root, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), static_cast<uint16_t>(w),
                          static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0,
                          nullptr);
        xcb_map_window(m_conn, id);
        // The reply arrives once the server has worked through everything sent before it on this
        // connection, so the window exists and is mapped when the id is handed out.
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        m_windows.push_back(id);
        return id;
    }
    // Blue, green, red per pixel.
    std::vector<uint8_t> Grab(uint32_t win, int w, int h, int x = 0, int y = 0)
    {
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            m_conn, xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, win, static_cast<int16_t>(x),
                                  static_cast<int16_t>(y), static_cast<uint16_t>(w),
                                  static_cast<uint16_t>(h), ~0u),
            nullptr);
        std::vector<uint8_t> out;
        // The server can refuse the request, for instance when the area reaches outside the
        // window. The empty result then makes MaxDiff report a mismatch.
        if (!r)
            return out;
        const uint8_t* d = xcb_get_image_data(r);
        // Takes the row length from the reply instead of assuming it: 176x144 at four bytes a
        // pixel gives 101376 / 144 = 704.
        const int stride = xcb_get_image_data_length(r) / h;
        out.resize(static_cast<size_t>(w) * h * 3);
        // These y and x hide the parameters of the same name. The server has already applied that
        // offset, so counting starts at 0 within the grabbed area.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(&out[(static_cast<size_t>(y) * w + x) * 3], d + y * stride + x * 4, 3);
        std::free(r);
        return out;
    }
    // Drops the fourth byte of each pixel, so a converted picture can be compared with what Grab
    // returns.
    static std::vector<uint8_t> Bgr(const std::vector<uint8_t>& rgb32)
    {
        std::vector<uint8_t> out(rgb32.size() / 4 * 3);
        for (size_t i = 0; i < rgb32.size() / 4; ++i)
            std::memcpy(&out[i * 3], &rgb32[i * 4], 3);
        return out;
    }
    static int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        // 9999 lies above any difference of two bytes, so pictures of unequal size and empty ones
        // fail whatever tolerance the caller allows.
        if (a.size() != b.size() || a.empty())
            return 9999;
        int m = 0;
        for (size_t i = 0; i < a.size(); ++i)
            m = std::max(m, std::abs(a[i] - b[i]));
        return m;
    }
    // The first display of a window only attaches it, as the video display does.
    int Show(uint32_t win, const std::vector<uint8_t>& yv12, int w = W, int h = H)
    {
        // m_attached holds the window shown last, so showing it again displays the frame once and
        // does not attach anew. The result of the attaching call is not looked at.
        if (win != m_attached)
            GLZ_Display(m_handle, 0, Hwnd(win));
        m_attached = win;
        // A refused frame gives -1, which keeps it apart from a display that failed with 0.
        if (GLZ_UpdateFrameData(m_handle, yv12.data(), w, h, 0) != 1)
            return -1;
        return GLZ_Display(m_handle, 0, Hwnd(win));
    }
    // A further accelerated handle of a format, with sub-port 0 shown in `win`.
    GLZ_HANDLE Attach(int format, uint32_t win)
    {
        GLZ_HANDLE h = GLZ_CreateHandle();
        // Recorded before Init can fail, so that TearDown destroys a refused handle too.
        m_extra.push_back(h);
        if (GLZ_Init(h, format, GLZ_ENGINE_ACCEL, 1) != 1 || GLZ_AddSubPort(h, 0, 0) != 1)
            return nullptr;
        GLZ_Display(h, 0, Hwnd(win));
        return h;
    }
    static CD3D9Engine* Engine(GLZ_HANDLE h)
    {
        // Null when the handle has no engine or one of another class.
        return dynamic_cast<CD3D9Engine*>(static_cast<CRenderHandle*>(h)->m_pEngine);
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    GLZ_HANDLE m_handle = nullptr;
    std::vector<uint32_t> m_windows;
    std::vector<GLZ_HANDLE> m_extra;
    // 0 is no valid window id in X, so the first Show attaches its window.
    uint32_t m_attached = 0;
};

} // namespace

// FFmpeg's rgb24 (red, green, blue) as blue, green, red.
std::vector<uint8_t> FfmpegBgr(const std::string& name)
{
    std::vector<uint8_t> rgb = ReadFixture(name);
    // Written as i + 2 < size because size - 2 would wrap round to a huge number for an empty
    // file.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

TEST_F(Gles, FramesMatchFfmpegConversion)
{
    for (const char* name : {"testsrc2", "gradients"}) {
        const std::vector<uint8_t> yv12 = LoadYV12(std::string(name) + ".i420");
        const std::vector<uint8_t> ref = FfmpegBgr(std::string(name) + ".rgb24");
        ASSERT_FALSE(yv12.empty()) << name;
        ASSERT_EQ(ref.size(), static_cast<size_t>(W * H * 3)) << name;
        // A new window for each picture, so the second comparison cannot pass on what the first
        // one left behind.
        const uint32_t win = MakeWindow(W, H);
        ASSERT_EQ(Show(win, yv12), 1) << name;
        // Two steps of 255 leave room for the different rounding of the pixel program and of
        // FFmpeg.
        EXPECT_LE(MaxDiff(Grab(win, W, H), ref), 2) << name;
    }
}

// A frame given on one thread and shown by another, then the other way round
// and by a third thread that lives for one picture: each presentation shows
// the last frame given, wherever it was given (on the software rasteriser the
// drawing thread takes the engine's objects over from the one that had them).
TEST_F(Gles, FramesGivenAndShownOnDifferentThreads)
{
    const std::vector<uint8_t> yv12 = LoadYV12("testsrc2.i420");
    const std::vector<uint8_t> ref = FfmpegBgr("testsrc2.rgb24");
    // With 128 in each byte this is mid grey without colour, whatever the order of the planes.
    const std::vector<uint8_t> grey(W * H * 3 / 2, 128);
    ASSERT_FALSE(yv12.empty());
    const uint32_t win = MakeWindow(W, H);
    // Also attaches the window, so the GLZ_ calls below can be made directly.
    ASSERT_EQ(Show(win, grey), 1);
    const std::vector<uint8_t> greyShown = Grab(win, W, H);
    // Runs the call on a new thread and waits for it. Calls therefore do not overlap, and what
    // changes is just the thread they come from; the join also makes r ready to be read here.
    auto onThread = [](const std::function<int()>& f) {
        int r = -1;
        std::thread t([&] { r = f(); });
        t.join();
        return r;
    };
    // Given here, shown there.
    ASSERT_EQ(GLZ_UpdateFrameData(m_handle, yv12.data(), W, H, 0), 1);
    EXPECT_EQ(onThread([&] { return GLZ_Display(m_handle, 0, Hwnd(win)); }), 1);
    EXPECT_LE(MaxDiff(Grab(win, W, H), ref), 2) << "given here, shown on another thread";
    // Given there, shown here.
    EXPECT_EQ(onThread([&] { return GLZ_UpdateFrameData(m_handle, grey.data(), W, H, 0); }), 1);
    EXPECT_EQ(GLZ_Display(m_handle, 0, Hwnd(win)), 1);
    // No tolerance here: the same frame shown in the same window must give the same pixels on
    // either thread.
    EXPECT_EQ(MaxDiff(Grab(win, W, H), greyShown), 0) << "given on another thread";
    // Given and shown by one thread that then ends, and shown here again.
    EXPECT_EQ(onThread([&] {
                  return GLZ_UpdateFrameData(m_handle, yv12.data(), W, H, 0) == 1 &&
                         GLZ_Display(m_handle, 0, Hwnd(win)) == 1;
              }),
              1);
    EXPECT_LE(MaxDiff(Grab(win, W, H), ref), 2) << "a thread of one picture";
    // No new frame is given, so the picture handed over by the thread that has ended must still be
    // there.
    EXPECT_EQ(GLZ_Display(m_handle, 0, Hwnd(win)), 1);
    EXPECT_LE(MaxDiff(Grab(win, W, H), ref), 2) << "after that thread ended";
}

TEST_F(Gles, VideoRangeEndsGreyAndPrimaries)
{
    // Y, U, V and the expected blue, green, red.
    const struct {
        // The expected values follow the video range, where luma 16 is black and 235 white: (235 -
        // 16) * 1.164383 = 255 and (128 - 16) * 1.164383 = 130. For 180, 100, 150 luma gives
        // 190.96; red gains 1.596 * 22 and becomes 226, blue loses 2.017 * 28 and becomes 134.
        uint8_t y, u, v;
        int b, g, r;
    } cases[] = {{16, 128, 128, 0, 0, 0},     {235, 128, 128, 255, 255, 255}, {128, 128, 128, 130, 130, 130},
                 {81, 90, 240, 0, 0, 254},    {145, 54, 34, 1, 255, 0},       {41, 240, 110, 255, 0, 0},
                 {180, 100, 150, 134, 184, 226}};
    const uint32_t win = MakeWindow(32, 32);
    for (const auto& c : cases) {
        ASSERT_EQ(Show(win, Flat(32, 32, c.y, c.u, c.v), 32, 32), 1);
        const std::vector<uint8_t> got = Grab(win, 32, 32);
        ASSERT_FALSE(got.empty());
        // The middle pixel, away from the edges of the window.
        const uint8_t* p = &got[(16 * 32 + 16) * 3];
        const std::string at = std::to_string(c.y) + "," + std::to_string(c.u) + "," + std::to_string(c.v);
        EXPECT_NEAR(p[0], c.b, 1) << at;
        EXPECT_NEAR(p[1], c.g, 1) << at;
        EXPECT_NEAR(p[2], c.r, 1) << at;
        // Code 128 carries no colour: grey stays grey.
        if (c.u == 128 && c.v == 128) {
            EXPECT_EQ(p[0], p[1]) << at;
            EXPECT_EQ(p[2], p[1]) << at;
        }
    }
}

TEST_F(Gles, SourceRectangleZoomsInTextureMode)
{
    // Left half dark, right half bright: the right half's middle fills the window.
    std::vector<uint8_t> f = Flat(W, H, 16, 128, 128);
    for (int y = 0; y < H; ++y)
        std::memset(f.data() + y * W + W / 2, 235, W / 2);
    const uint32_t win = MakeWindow(W, H);
    // Top, bottom, left, right. Columns 0.6 * 176 = 105.6 to 158.4 lie wholly in the bright half,
    // which starts at 88, so even the left edge of the window has to be bright.
    const GLZ_RECT zoom{0.25f, 0.75f, 0.6f, 0.9f};
    ASSERT_EQ(Show(win, f), 1);
    ASSERT_EQ(GLZ_SetDisplayRect(m_handle, 0, &zoom, nullptr), 1);
    ASSERT_EQ(Show(win, f), 1);
    std::vector<uint8_t> got = Grab(win, W, H);
    for (int x : {0, W / 2, W - 1})
        EXPECT_GE(got[(H / 2 * W + x) * 3 + 1], 250) << x;
    // Null brings the whole frame back, so the dark half must show again at the left.
    ASSERT_EQ(GLZ_SetDisplayRect(m_handle, 0, nullptr, nullptr), 1);
    ASSERT_EQ(Show(win, f), 1);
    got = Grab(win, W, H);
    EXPECT_LE(got[(H / 2 * W + 4) * 3 + 1], 5);
    EXPECT_GE(got[(H / 2 * W + W - 4) * 3 + 1], 250);
}

TEST(GlesProbe, ChoosesTheAcceleratedBackEndWhenEglWorksAndSoftwareWhenTold)
{
    if (!GlesAvailable())
        GTEST_SKIP() << "no EGL on this display";
    struct Case {
        RenderSystemCheck check;
        // A null check leaves the decision to the library's own, which takes EGL here; a check
        // that answers no forces software.
        int type;
    } cases[] = {{nullptr, GLZ_ENGINE_ACCEL}, {[] { return false; }, GLZ_ENGINE_SOFT}};
    for (const Case& c : cases) {
        // There is no separate reset of the probe between the two passes, so the second one relies
        // on this call to drop the answer remembered by the first.
        SetRenderEngineFactory(nullptr, c.check);
        GLZ_HANDLE h = GLZ_CreateHandle();
        ASSERT_EQ(GLZ_Init(h, 1, 0, 1), 1);
        const CRenderHandle* rh = static_cast<CRenderHandle*>(h);
        EXPECT_EQ(rh->m_nEngineType, c.type);
        EXPECT_EQ(dynamic_cast<CD3D9Engine*>(rh->m_pEngine) != nullptr, c.type == GLZ_ENGINE_ACCEL);
        // The flag is 0 for the accelerated engine because format 1 goes through the pixel program
        // there, as the table of modes further down shows.
        EXPECT_EQ(rh->m_bSurfaceMode, c.type == GLZ_ENGINE_ACCEL ? 0 : 1);
        GLZ_DestroyHandle(h);
    }
    // The factory and the check outlive the handle, so later tests would inherit the refusal.
    SetRenderEngineFactory(nullptr, nullptr);
}

TEST(GlesSetRect, ValidatesTheGivenRectangleAndClamps)
{
    // The engine is not initialised: storing and checking a rectangle needs neither device nor
    // window.
    CD3D9Engine e;
    const GLZ_RECT good{0.25f, 0.75f, 0.1f, 0.9f};
    ASSERT_EQ(e.SetRect(&good, 1), 1);
    // Inverted either way: refused, the rectangle in use stays.
    for (const GLZ_RECT& bad : {GLZ_RECT{0.8f, 0.2f, 0, 1}, GLZ_RECT{0, 1, 0.7f, 0.3f}}) {
        EXPECT_EQ(e.SetRect(&bad, 1), 0);
        // Top comes from the rectangle accepted first and so does right, which shows that a
        // refused one is not taken over in part.
        EXPECT_EQ(e.SourceRect().top, 0.25f);
        EXPECT_EQ(e.SourceRect().right, 0.9f);
    }
    // A good one after a refusal is taken, clamped to the frame.
    const GLZ_RECT wide{-0.5f, 1.5f, 0.5f, 2.0f};
    EXPECT_EQ(e.SetRect(&wide, 1), 1);
    EXPECT_EQ(e.SourceRect().top, 0.0f);
    EXPECT_EQ(e.SourceRect().bottom, 1.0f);
    EXPECT_EQ(e.SourceRect().left, 0.5f);
    EXPECT_EQ(e.SourceRect().right, 1.0f);
    // Null is no refusal but sets the source back to the whole frame, 0 to 1 both ways.
    EXPECT_EQ(e.SetRect(nullptr, 1), 1);
    EXPECT_EQ(e.SourceRect().left, 0.0f);
    EXPECT_EQ(e.SourceRect().bottom, 1.0f);
}

namespace {

// Handed to the callback as its user pointer. It has to stay alive while frames are shown with
// that callback set.
struct OverlayRun {
    GLZ_HANDLE handle = nullptr;
    std::vector<int> results;
};

// Runs inside GLZ_Display, between the frame and its presentation. The results are collected in
// call order and compared as one list by the test, so a call added here needs its value at the
// same place there.
int DrawOverlays(void* user, int, int, void* dc, int, int)
{
    OverlayRun* run = static_cast<OverlayRun*>(user);
    GLZ_HANDLE h = run->handle;
    run->results.push_back(dc == nullptr);
    // A filled green square at (10,10)-(40,40).
    GLZ_POINT sq[4] = {{10, 10}, {40, 10}, {40, 40}, {10, 40}};
    // The drawing calls take an array of pointers to points, not an array of points.
    GLZ_POINT* psq[4] = {&sq[0], &sq[1], &sq[2], &sq[3]};
    const GLZ_COLOR green{0, 1, 0, 1};
    run->results.push_back(GLZ_DrawPolygon(h, psq, 4, 1, &green, 0));
    // A horizontal white line (default colour) along y = 100 from x 20 to 150.
    GLZ_POINT ln[2] = {{20, 100}, {150, 100}};
    GLZ_POINT* pln[2] = {&ln[0], &ln[1]};
    run->results.push_back(GLZ_DrawLines(h, pln, 2, 0, nullptr, 0));
    // Nothing drawn, and refusals.
    run->results.push_back(GLZ_DrawLines(h, pln, 0, 0, nullptr, 0));
    run->results.push_back(GLZ_DrawPolygon(h, psq, 0, 1, &green, 0));
    // Alpha 0 would leave nothing to see, and the call answers with a refusal.
    const GLZ_COLOR clear{1, 0, 0, 0};
    run->results.push_back(GLZ_DrawLines(h, pln, 2, 0, &clear, 0));
    std::vector<GLZ_POINT> many(513, GLZ_POINT{60, 60});
    std::vector<GLZ_POINT*> pmany;
    for (GLZ_POINT& p : many)
        pmany.push_back(&p);
    // 512 points are the limit: 513 are refused, and 512 are taken by the next call. As all of
    // them lie at (60, 60), the accepted polygon covers no pixel.
    run->results.push_back(GLZ_DrawPolygon(h, pmany.data(), 513, 1, &green, 0));
    run->results.push_back(GLZ_DrawPolygon(h, pmany.data(), 512, 1, &green, 0));
    GLZ_POINT* withNull[3] = {&sq[0], nullptr, &sq[2]};
    run->results.push_back(GLZ_DrawPolygon(h, withNull, 3, 1, &green, 0));
    const GLZ_RECT inverted{0.6f, 0.4f, 0, 1};
    run->results.push_back(GLZ_DrawRect(h, &inverted, nullptr, 0));
    // Text in the default red inside the top right, right-aligned; none in an empty rectangle.
    const GLZ_RECT textBox{0.0f, 0.3f, 0.5f, 1.0f};
    // The box spans columns 88 to 176 and rows 0 to 43 of the 176x144 window.
    run->results.push_back(GLZ_DrawFont(h, &textBox, "GLAZE", 0, 20, nullptr, 1));
    const GLZ_RECT empty{0.0f, 0.3f, 0.5f, 0.5f};
    run->results.push_back(GLZ_DrawFont(h, &empty, "GLAZE", 0, 20, nullptr, 1));
    return 0;
}

} // namespace

TEST_F(Gles, OverlaysDrawWhereToldAndRefuseBadInput)
{
    const uint32_t win = MakeWindow(W, H);
    const std::vector<uint8_t> dark = Flat(W, H, 16, 128, 128);
    // Attaches the window before the callback is set, so that a single display runs it and twelve
    // results come back.
    ASSERT_EQ(Show(win, dark), 1);
    OverlayRun run;
    run.handle = m_handle;
    ASSERT_EQ(GLZ_SetCallBack(m_handle, 0, 0, DrawOverlays, &run), 1);
    ASSERT_EQ(Show(win, dark), 1);
    // dc, square, line, two empty counts, clear colour, 513 and 512 points,
    // a null point, an inverted rectangle, text, an empty text box.
    ASSERT_EQ(run.results.size(), 12u);
    // The 1 entries include the two empty counts: drawing nothing counts as success, unlike a bad
    // colour, point or rectangle.
    EXPECT_EQ(run.results, (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 1, 0}));
    const std::vector<uint8_t> got = Grab(win, W, H);
    auto px = [&](int x, int y) { return &got[(static_cast<size_t>(y) * W + x) * 3]; };
    EXPECT_GE(px(25, 25)[1], 250);  // green square
    EXPECT_LE(px(25, 25)[2], 5);
    EXPECT_LE(px(50, 25)[1], 5);  // beside it, the dark frame
    EXPECT_GE(px(80, 100)[2], 250);  // white line (2 pixels wide)
    EXPECT_GE(px(80, 100)[0], 250);
    EXPECT_LE(px(80, 104)[0], 5);
    EXPECT_LE(px(60, 60)[1], 5);  // the 512 equal points make no area
    // Right-aligned: red text pixels near the box's right edge, none at its left.
    int redRight = 0, redLeft = 0;
    // Rows 0 to 42 are the text box. Its columns 88 to 99 count as left and must stay free of red,
    // as the text is pushed to the right.
    for (int y = 0; y < H * 3 / 10; ++y)
        for (int x = 0; x < W; ++x)
            if (px(x, y)[2] > 200 && px(x, y)[1] < 60)
                ++(x >= 100 ? redRight : redLeft);
    EXPECT_GT(redRight, 20);
    EXPECT_EQ(redLeft, 0);
}

TEST_F(Gles, VerticalSyncFollowsTheClientArea)
{
    CD3D9Engine* e = dynamic_cast<CD3D9Engine*>(static_cast<CRenderHandle*>(m_handle)->m_pEngine);
    ASSERT_NE(e, nullptr);
    const std::vector<uint8_t> f = Flat(32, 32, 128, 128, 128);
    // The limit lies between 479 and 480 columns at a height of 180: one column less turns the
    // synchronisation off.
    const struct {
        int w, h, vsync;
    } cases[] = {{480, 180, 1}, {479, 180, 0}, {640, 480, 1}};
    for (const auto& c : cases) {
        const uint32_t win = MakeWindow(c.w, c.h);
        EXPECT_EQ(Show(win, f, 32, 32), 1) << c.w << "x" << c.h;
        EXPECT_EQ(e->VerticalSync(), c.vsync) << c.w << "x" << c.h;
    }
    // A window grown past the threshold: the next frame renews the swap chain
    // and fills the new width.
    const uint32_t win = MakeWindow(479, 180);
    ASSERT_EQ(Show(win, f, 32, 32), 1);
    EXPECT_EQ(e->VerticalSync(), 0);
    const uint32_t width = 480;
    // The window changes size on the server without the handle being told.
    xcb_configure_window(m_conn, win, XCB_CONFIG_WINDOW_WIDTH, &width);
    // Waits until the server has applied the new size, or the next frame might still find the old
    // one.
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    // Show does not attach again, as the window is the same, so the engine has to notice the new
    // size on its own.
    ASSERT_EQ(Show(win, f, 32, 32), 1);
    EXPECT_EQ(e->VerticalSync(), 1);
    const std::vector<uint8_t> got = Grab(win, 480, 180);
    ASSERT_FALSE(got.empty());
    // Column 479 did not exist before the resize. It shows the frame's grey of 130 only if the
    // picture was stretched to the new width.
    EXPECT_NEAR(got[(90 * 480 + 479) * 3 + 1], 130, 1);
}

TEST_F(Gles, PixelProgramCompilesOnceAndSwitchesOff)
{
    const uint32_t win = MakeWindow(32, 32);
    ASSERT_EQ(Show(win, Flat(32, 32, 128, 128, 128), 32, 32), 1);
    void* device = nullptr;
    CRenderHandle* rh = static_cast<CRenderHandle*>(m_handle);
    ASSERT_EQ(rh->m_pEngine->GetDevice(&device), 1);
    CPixelShader* shader = rh->m_pSubPorts[0]->pShader;
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(rh->m_pSubPorts[0]->nShaderKind, 7);
    ASSERT_TRUE(shader->Compiled());
    const unsigned program = shader->Program();
    // Compiling the same kind again must succeed without making a new program; the unchanged
    // program number below proves it.
    EXPECT_EQ(shader->Compile(device, 7), 1);
    EXPECT_EQ(shader->Program(), program);
    EXPECT_EQ(shader->Set(1), 1);
    GLint current = 0;
    {
        // GL state can be asked for only while a context is current. The scope is closed before
        // the next call to the shader, which is made without one.
        GlesScope scope;
        ASSERT_TRUE(scope.ok());
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    }
    EXPECT_EQ(static_cast<unsigned>(current), program);
    EXPECT_EQ(shader->Set(0), 1);
    {
        GlesScope scope;
        ASSERT_TRUE(scope.ok());
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    }
    // Program 0 means that none is in use, so frames drawn afterwards do not pick up this one by
    // accident.
    EXPECT_EQ(current, 0);
}

namespace {

// The I420 fixture in the layout of a frame format: 1 Y V U, 4 Y U V, 2 Y then U V pairs.
std::vector<uint8_t> InLayout(const std::vector<uint8_t>& yv12, int format)
{
    const size_t y = W * H, c = y / 4;
    // The input has V before U, so u starts one chroma plane after v.
    const uint8_t* v = yv12.data() + y;
    const uint8_t* u = v + c;
    std::vector<uint8_t> out(yv12.begin(), yv12.begin() + static_cast<long>(y));
    if (format == 1) {
        out.insert(out.end(), v, v + c);
        out.insert(out.end(), u, u + c);
    } else if (format == 4) {
        out.insert(out.end(), u, u + c);
        out.insert(out.end(), v, v + c);
    } else {
        // Any format besides 1 and 4 ends up here, so a further planar layout needs a branch of
        // its own.
        for (size_t i = 0; i < c; ++i) {
            out.push_back(u[i]);
            out.push_back(v[i]);
        }
    }
    return out;
}

} // namespace

TEST_F(Gles, SurfaceModeWhereTheDeviceTakesTheFormat)
{
    // The device's own answer: RGB layouts go into an RGBA texture as they
    // are (surface mode, 1); video layouts need the pixel program (2).
    const struct {
        int format, mode;
    } modes[] = {{1, 2}, {4, 2}, {256, 2}, {2, 2}, {8, 2}, {16, 2}, {32, 1}, {4096, 1}, {8192, 1}, {3, 2}};
    // A fresh engine for each format, as Init is where the mode is decided. Its result also tells
    // the mode: 1 for surface mode, 2 for the pixel program.
    for (const auto& m : modes) {
        CD3D9Engine e;
        EXPECT_EQ(e.Init(m.format), m.mode) << m.format;
        EXPECT_EQ(e.SurfaceMode(), m.mode == 1 ? 1 : 0) << m.format;
    }

    // 24-bit pixels (blue, green, red) shown as they are, without a pixel program.
    std::vector<uint8_t> bgr(W * H * 3);
    // Cut down to a byte, the values run 0, 2, 4, 7 and so on. Neighbouring bytes differ, so
    // swapped colours would show up.
    for (size_t i = 0; i < bgr.size(); ++i)
        bgr[i] = static_cast<uint8_t>(i * 7 / 3);
    const uint32_t win = MakeWindow(W, H);
    GLZ_HANDLE h = Attach(8192, win);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(static_cast<CRenderHandle*>(h)->m_bSurfaceMode, 1);
    // Surface mode does without a shader, so the sub-port is given none.
    EXPECT_EQ(static_cast<CRenderHandle*>(h)->m_pSubPorts[0]->pShader, nullptr);
    ASSERT_EQ(GLZ_UpdateFrameData(h, bgr.data(), W, H, 0), 1);
    ASSERT_EQ(GLZ_Display(h, 0, Hwnd(win)), 1);
    // Frame and window have the same size and nothing is converted, so the bytes must come back
    // unchanged.
    EXPECT_EQ(MaxDiff(Grab(win, W, H), bgr), 0);
}

TEST_F(Gles, ForcedSurfaceModeConvertsOnTheProcessorAndZooms)
{
    // Saying yes to each format forces surface mode where the device would ask for the pixel
    // program. It has to be set before Attach, because Init picks the mode.
    GlesSetSurfaceFormatCheck([](uint32_t) { return true; });
    const std::vector<uint8_t> yv12 = LoadYV12("testsrc2.i420");
    ASSERT_FALSE(yv12.empty());
    std::vector<uint8_t> formula(W * H * 4);
    // The function takes Y, U, V in that order, while the frame stores V first: U is at 5/4 of the
    // luma size, byte 31680, and V at 25344.
    ConvertYV12ToRGB32(yv12.data(), yv12.data() + W * H * 5 / 4, yv12.data() + W * H, formula.data(), W * 4, W, H);
    // Each planar layout lands on the same picture: the software formula.
    for (int format : {1, 4, 2}) {
        const uint32_t win = MakeWindow(W, H);
        GLZ_HANDLE h = Attach(format, win);
        ASSERT_NE(h, nullptr) << format;
        EXPECT_EQ(static_cast<CRenderHandle*>(h)->m_bSurfaceMode, 1) << format;
        EXPECT_EQ(static_cast<CRenderHandle*>(h)->m_pSubPorts[0]->pShader, nullptr) << format;
        const std::vector<uint8_t> frame = InLayout(yv12, format);
        ASSERT_EQ(GLZ_UpdateFrameData(h, frame.data(), W, H, 0), 1) << format;
        ASSERT_EQ(GLZ_Display(h, 0, Hwnd(win)), 1) << format;
        EXPECT_LE(MaxDiff(Grab(win, W, H), Bgr(formula)), 1) << format;
    }

    // The middle quarter of the smooth frame stretched over the whole window.
    const std::vector<uint8_t> smooth = LoadYV12("gradients.i420");
    std::vector<uint8_t> ref(W * H * 4);
    ConvertYV12ToRGB32(smooth.data(), smooth.data() + W * H * 5 / 4, smooth.data() + W * H, ref.data(), W * 4, W, H);
    const uint32_t win = MakeWindow(W, H);
    GLZ_HANDLE h = Attach(1, win);
    ASSERT_NE(h, nullptr);
    const GLZ_RECT middle{0.25f, 0.75f, 0.25f, 0.75f};
    ASSERT_EQ(GLZ_UpdateFrameData(h, smooth.data(), W, H, 0), 1);
    // Half the width and half the height, so each frame pixel covers two by two window pixels.
    ASSERT_EQ(GLZ_SetDisplayRect(h, 0, &middle, nullptr), 1);
    ASSERT_EQ(GLZ_Display(h, 0, Hwnd(win)), 1);
    const std::vector<uint8_t> zoom = Grab(win, W, H);
    ASSERT_EQ(zoom.size(), static_cast<size_t>(W * H * 3));
    double sum = 0;
    int worst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                // Window pixel (x, y) comes from frame pixel (44 + x / 2, 36 + y / 2); the last
                // one, (175, 143), from (131, 107).
                const int d = std::abs(zoom[(static_cast<size_t>(y) * W + x) * 3 + c] -
                                       ref[(static_cast<size_t>(H / 4 + y / 2) * W + W / 4 + x / 2) * 4 + c]);
                sum += d;
                worst = std::max(worst, d);
            }
    // Stretching may blend neighbouring pixels, so an exact match is not asked for. In a smooth
    // picture neighbours are close, which keeps the average below 2 and the worst case at 8 or
    // less.
    EXPECT_LT(sum / (W * H * 3.0), 2.0);
    EXPECT_LE(worst, 8);
    // An empty source rectangle has nothing to stretch.
    const GLZ_RECT empty{0.5f, 0.5f, 0.2f, 0.8f};
    // Top equals bottom. That is not inverted, so the rectangle is accepted, and the refusal comes
    // when the frame is shown.
    ASSERT_EQ(GLZ_SetDisplayRect(h, 0, &empty, nullptr), 1);
    ASSERT_EQ(GLZ_UpdateFrameData(h, smooth.data(), W, H, 0), 1);
    EXPECT_EQ(GLZ_Display(h, 0, Hwnd(win)), 0);
}

TEST_F(Gles, LostContextIsRecoveredLikeALostDevice)
{
    const std::vector<uint8_t> dark = Flat(W, H, 16, 128, 128), red = Flat(W, H, 81, 90, 240);
    // The second window stands 10 pixels to the right of the first, since what a covered window
    // holds cannot be relied on when it is grabbed.
    const uint32_t win1 = MakeWindow(W, H), win2 = MakeWindow(W, H, W + 10, 0);
    ASSERT_EQ(Show(win1, dark), 1);
    GLZ_HANDLE other = Attach(1, win2);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(GLZ_UpdateFrameData(other, dark.data(), W, H, 0), 1);
    ASSERT_EQ(GLZ_Display(other, 0, Hwnd(win2)), 1);
    void* device = nullptr;
    ASSERT_EQ(Engine(m_handle)->GetDevice(&device), 1);
    // The generation counter goes up when the device is reset. Both engines use this one device,
    // so a reset brought about by the other handle can be seen through it.
    const unsigned before = static_cast<GlesDevice*>(device)->generation;
    auto centreRed = [&](uint32_t win) {
        const std::vector<uint8_t> got = Grab(win, W, H);
        return got.empty() ? -1 : got[(H / 2 * W + W / 2) * 3 + 2];
    };

    GlesSimulateContextLoss();
    // The next use of the context finds it lost; nothing is shown until the
    // device is reset.
    EXPECT_EQ(GLZ_Display(m_handle, 0, Hwnd(win1)), 0);
    // The red picture is not kept for later: it has to be given again below before this window
    // shows it.
    EXPECT_EQ(GLZ_UpdateFrameData(m_handle, red.data(), W, H, 0), 0) << "the frame is dropped";
    EXPECT_EQ(GLZ_Display(m_handle, 0, Hwnd(win1)), 0);
    EXPECT_EQ(GLZ_Display(other, 0, Hwnd(win2)), 0);
    EXPECT_LE(centreRed(win1), 5) << "the window keeps the last picture";
    EXPECT_EQ(Engine(m_handle)->GetDC(), nullptr);
    // While the device is lost this returns 0; on a working device, releasing without a context to
    // release returns 1.
    EXPECT_EQ(Engine(m_handle)->ReleaseDC(), 0);

    // The next frame of either engine resets the device; both show again, the
    // pixel program and every texture and surface made anew.
    ASSERT_EQ(GLZ_UpdateFrameData(other, red.data(), W, H, 0), 1);
    EXPECT_GT(static_cast<GlesDevice*>(device)->generation, before);
    ASSERT_EQ(GLZ_Display(other, 0, Hwnd(win2)), 1);
    EXPECT_GE(centreRed(win2), 250);
    ASSERT_EQ(GLZ_UpdateFrameData(m_handle, red.data(), W, H, 0), 1);
    ASSERT_EQ(GLZ_Display(m_handle, 0, Hwnd(win1)), 1);
    EXPECT_GE(centreRed(win1), 250);
    const std::vector<uint8_t> got = Grab(win1, W, H);
    // Low green together with high red rules out a white or grey window.
    EXPECT_LE(got[(H / 2 * W + W / 2) * 3 + 1], 5);
}

namespace {

// User pointer of DrawWideLines, carrying the handle to draw on and the results in call order.
struct LineRun {
    GLZ_HANDLE handle = nullptr;
    std::vector<int> results;
};

int DrawWideLines(void* user, int, int, void*, int, int)
{
    LineRun* run = static_cast<LineRun*>(user);
    // Red, 6 wide, along y = 50; green, 4 wide, on a slope of one half.
    GLZ_POINT a{20, 50}, b{150, 50}, c{20, 80}, d{120, 130};
    GLZ_POINT* flat[2] = {&a, &b};
    GLZ_POINT* slope[2] = {&c, &d};
    const GLZ_COLOR red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, yellow{1, 1, 0, 1};
    run->results.push_back(GLZ_DrawLines(run->handle, flat, 2, 0, &red, 6));
    run->results.push_back(GLZ_DrawLines(run->handle, slope, 2, 0, &green, 4));
    // A null point ends the line there, with a refusal.
    GLZ_POINT e{140, 100}, f{170, 100}, g{170, 130};
    GLZ_POINT* broken[4] = {&e, &f, nullptr, &g};
    // The first segment, (140, 100) to (170, 100), is still drawn although the call returns 0. The
    // point after the null one is not joined to anything.
    run->results.push_back(GLZ_DrawLines(run->handle, broken, 4, 0, &blue, 2));
    // An outline closes from the last point to the first.
    GLZ_POINT t0{10, 10}, t1{60, 10}, t2{60, 30};
    GLZ_POINT* tri[3] = {&t0, &t1, &t2};
    // The 0 after the count asks for an outline, where DrawOverlays passes 1 for a filled shape.
    run->results.push_back(GLZ_DrawPolygon(run->handle, tri, 3, 0, &yellow, 2));
    return 0;
}

} // namespace

TEST_F(Gles, LinesHaveTheirWidthAndHardEdges)
{
    const uint32_t win = MakeWindow(W, H);
    const std::vector<uint8_t> dark = Flat(W, H, 16, 128, 128);
    ASSERT_EQ(Show(win, dark), 1);
    LineRun run;
    run.handle = m_handle;
    ASSERT_EQ(GLZ_SetCallBack(m_handle, 0, 0, DrawWideLines, &run), 1);
    ASSERT_EQ(Show(win, dark), 1);
    EXPECT_EQ(run.results, (std::vector<int>{1, 1, 0, 1}));
    const std::vector<uint8_t> got = Grab(win, W, H);
    auto px = [&](int x, int y) { return &got[(static_cast<size_t>(y) * W + x) * 3]; };
    // Six rows of red centred on y = 50, none beyond.
    for (int y = 44; y <= 55; ++y)
        EXPECT_EQ(px(80, y)[2] > 250, y >= 47 && y <= 52) << y;
    // The slope: only full green or the dark frame (edges not smoothed), about
    // 4 / cos(atan(1/2)) pixels down each column.
    int mixed = 0;
    // The area keeps clear of both ends of the sloping line, (20, 80) and (120, 130), so its sides
    // alone are judged.
    for (int y = 70; y < 140; ++y)
        for (int x = 25; x < 115; ++x) {
            const int gr = px(x, y)[1];
            if (gr > 5 && gr < 250)
                ++mixed;
        }
    EXPECT_EQ(mixed, 0);
    int column = 0;
    // Counts green down column 70. 4 / cos(atan(1/2)) is 4.47, so 4 or 5 pixels are right,
    // depending on where the edges fall.
    for (int y = 70; y < 140; ++y)
        column += px(70, y)[1] >= 250;
    EXPECT_GE(column, 4);
    EXPECT_LE(column, 5);
    // The broken line's first segment only.
    EXPECT_GE(px(155, 100)[0], 250);
    // Had the line gone on past the null point, a segment from (170, 100) to (170, 130) would
    // cross this pixel.
    EXPECT_LE(px(170, 115)[0], 5);
    // The closing edge of the outline, from (60, 30) back to (10, 10).
    EXPECT_GE(px(35, 20)[2], 250);
    // (35, 20) is the middle of the closing edge, and yellow needs green as well as red.
    EXPECT_GE(px(35, 20)[1], 250);
}

namespace {

struct PixelsRun {
    GLZ_HANDLE handle = nullptr;
    std::vector<uint8_t> pixels;
    std::vector<int> results;
};

int DrawSomePixels(void* user, int, int, void*, int, int)
{
    PixelsRun* run = static_cast<PixelsRun*>(user);
    run->results.push_back(GLZ_DrawPixels(run->handle, nullptr, 0, 0, 8, 4));
    run->results.push_back(GLZ_DrawPixels(run->handle, run->pixels.data(), 0, 0, 8, 4));
    // Smaller than the call before, from the same buffer: the texture has to follow the new size
    // and not keep 8 x 4.
    run->results.push_back(GLZ_DrawPixels(run->handle, run->pixels.data(), 0, 0, 4, 2));
    return 0;
}

// The texture's pixels, read through a frame buffer of the shared context.
std::vector<uint8_t> ReadTexture(unsigned texture, int w, int h)
{
    // OpenGL ES 2 cannot read a texture back directly, so it is attached to a temporary frame
    // buffer and read from there. An unusable context or an incomplete frame buffer gives an empty
    // vector.
    GlesScope scope;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    if (!scope.ok())
        return {};
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    }
    // The shared context is used by the engines as well, so the temporary frame buffer is not left
    // bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return complete ? out : std::vector<uint8_t>{};
}

} // namespace

TEST_F(Gles, DrawPixelsFillsItsTextureAndDrawsNothing)
{
    const uint32_t win = MakeWindow(W, H);
    const std::vector<uint8_t> dark = Flat(W, H, 16, 128, 128);
    ASSERT_EQ(Show(win, dark), 1);
    PixelsRun run;
    run.handle = m_handle;
    // 128 bytes that count down in threes and wrap: 255, 252 and so on to 0 at i = 85, then 253.
    for (int i = 0; i < 8 * 4 * 4; ++i)
        run.pixels.push_back(static_cast<uint8_t>(255 - i * 3));
    ASSERT_EQ(GLZ_SetCallBack(m_handle, 0, 0, DrawSomePixels, &run), 1);
    ASSERT_EQ(Show(win, dark), 1);
    EXPECT_EQ(run.results, (std::vector<int>{0, 1, 1}));
    const std::vector<uint8_t> got = Grab(win, W, H);
    // Luma 16 shows as pure black, so one drawn pixel would raise the maximum above 0.
    EXPECT_EQ(*std::max_element(got.begin(), got.end()), 0) << "nothing drawn";
    // The last call's 4 x 2 pixels, four bytes each as given.
    CD3D9Engine* e = Engine(m_handle);
    ASSERT_EQ(e->PixelsWidth(), 4);
    ASSERT_EQ(e->PixelsHeight(), 2);
    const std::vector<uint8_t> tex = ReadTexture(e->PixelsTexture(), 4, 2);
    ASSERT_EQ(tex.size(), 32u);
    // Rows are read from the buffer without gaps, so the 4 x 2 picture is its first 32 bytes.
    EXPECT_TRUE(std::equal(tex.begin(), tex.end(), run.pixels.begin()));
}

TEST_F(Gles, CapabilityAndDeviceContext)
{
    CD3D9Engine* e = Engine(m_handle);
    EXPECT_EQ(GLZ_GetCapability(m_handle, nullptr), 0);
    // A nonzero first word asks for the last one to be filled in. The odd start values reveal
    // whether it was written: the first becomes 0, the second has to stay as it was.
    GLZ_CAPABILITY asked{{1, 0, 0, 0, 0, 0, 0xDEAD}}, notAsked{{0, 0, 0, 0, 0, 0, 0xBEEF}};
    EXPECT_EQ(GLZ_GetCapability(m_handle, &asked), 1);
    EXPECT_EQ(asked.words[6], 0u) << "no certification level on this platform";
    EXPECT_EQ(GLZ_GetCapability(m_handle, &notAsked), 1);
    EXPECT_EQ(notAsked.words[6], 0xBEEFu);

    // Grey frame; on the device context opaque white and half-transparent black.
    const uint32_t win = MakeWindow(W, H);
    const std::vector<uint8_t> grey = Flat(W, H, 128, 128, 128);
    ASSERT_EQ(Show(win, grey), 1);
    EXPECT_EQ(e->ReleaseDC(), 1) << "nothing to release";
    CPixelShader* shader = static_cast<CRenderHandle*>(m_handle)->m_pSubPorts[0]->pShader;
    ASSERT_NE(shader, nullptr);
    // Does by hand what a display does, and the order counts: shader on, begin, draw the frame,
    // take and release the device context, end, shader off, present.
    ASSERT_EQ(shader->Set(1), 1);
    ASSERT_EQ(e->BeginFrame(), 1);
    ASSERT_EQ(e->DrawFrame(), 1);
    GLZ_DRAW_SURFACE* dc = static_cast<GLZ_DRAW_SURFACE*>(e->GetDC());
    ASSERT_NE(dc, nullptr);
    ASSERT_EQ(dc->nWidth, W);
    ASSERT_EQ(dc->nHeight, H);
    ASSERT_EQ(dc->nStride, W * 4);
    // The surface starts fully transparent, so places that are not painted let the frame through,
    // as the check at (120, 120) confirms.
    EXPECT_TRUE(std::all_of(dc->pPixels, dc->pPixels + W * H * 4, [](uint8_t b) { return b == 0; }));
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            std::memcpy(dc->pPixels + y * dc->nStride + 4 * x, "\xFF\xFF\xFF\xFF", 4);
    for (int y = 60; y < 80; ++y)
        for (int x = 60; x < 80; ++x)
            std::memcpy(dc->pPixels + y * dc->nStride + 4 * x, "\x00\x00\x00\x80", 4);
    // Lays the painted surface over the frame according to its alpha, so it has to come before the
    // frame is ended.
    EXPECT_EQ(e->ReleaseDC(), 1);
    EXPECT_EQ(e->EndFrame(), 1);
    ASSERT_EQ(shader->Set(0), 1);
    ASSERT_EQ(e->Present(Hwnd(win)), 1);
    const std::vector<uint8_t> got = Grab(win, W, H);
    auto px = [&](int x, int y) { return &got[(static_cast<size_t>(y) * W + x) * 3]; };
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(px(20, 20)[c], 255) << c;
        // Black with alpha 128 leaves 127/255 of the grey beneath: 130 * 127 / 255 is 64.
        EXPECT_NEAR(px(70, 70)[c], 130 * 127 / 255, 2) << c;
        EXPECT_NEAR(px(120, 120)[c], 130, 1) << c;
    }
}

TEST_F(Gles, SixteenD1WindowsFedAt25FramesASecond)
{
    constexpr int kWindows = 16, kW = 704, kH = 576, kFrames = 8;
    std::vector<uint32_t> wins;
    std::vector<GLZ_HANDLE> handles;
    // Overlapping, each window's top-left corner left in view.
    for (int i = 0; i < kWindows; ++i) {
        wins.push_back(MakeWindow(kW, kH, (i % 4) * 400, (i / 4) * 160));
        // The fixture's own handle serves window 0. Attach shows the others once, and window 0
        // gets the same just after the loop.
        handles.push_back(i == 0 ? m_handle : Attach(1, wins.back()));
        ASSERT_NE(handles.back(), nullptr);
    }
    GLZ_Display(m_handle, 0, Hwnd(wins[0]));
    // Window i shows luma 40 + 10 i in the last frame.
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < kWindows; ++i)
        frames.push_back(Flat(kW, kH, static_cast<uint8_t>(40 + 10 * i), 128, 128));
    int shown = 0;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int n = 0; n < kFrames; ++n) {
        for (int i = 0; i < kWindows; ++i) {
            frames[i][0] = static_cast<uint8_t>(n);  // a new frame each time
            shown += GLZ_UpdateFrameData(handles[i], frames[i].data(), kW, kH, 0) == 1 &&
                     GLZ_Display(handles[i], 0, Hwnd(wins[i])) == 1;
        }
        // 40 ms later on an absolute schedule, so a slow round does not push back the ones after
        // it. Since the step is below a second, one carry is enough.
        next.tv_nsec += 40 * 1000 * 1000;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    // 16 windows times 8 frames, 128 in all. The count covers frames shown, not whether they were
    // on time.
    EXPECT_EQ(shown, kWindows * kFrames);
    for (int i = 0; i < kWindows; ++i) {
        EXPECT_EQ(Engine(handles[i])->VerticalSync(), 1) << i;
        // Neighbouring windows start 400 columns or 160 rows further on, so the spot at (40, 40)
        // is not covered. It is also clear of the corner pixel changed for each frame.
        const std::vector<uint8_t> got = Grab(wins[i], 8, 8, 40, 40);
        ASSERT_FALSE(got.empty()) << i;
        // The video range formula again: window 0 with luma 40 shows 28, window 15 with luma 190
        // shows 203.
        const int expect = static_cast<int>(std::lround(1.164383 * (40 + 10 * i - 16)));
        EXPECT_NEAR(got[1], expect, 1) << i;
    }
}
