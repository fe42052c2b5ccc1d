// The accelerated back-end under Xvfb with Mesa's software rasteriser.
#include "api/Glaze.h"
#include "api/RenderEngine.h"
#include "api/RenderHandle.h"
#include "d3d9/D3D9Engine.h"
#include "d3d9/GlesDevice.h"
#include "d3d9/PixelShader.h"
#include "imagehelp/ImageHelpers.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    // Mesa and fontconfig keep process-wide state.
    return "leak:libfontconfig\nleak:libGLX\nleak:libEGL\nleak:swrast_dri\nleak:libgallium\nleak:libLLVM\nleak:libX11\n";
}

namespace {

constexpr int W = 176, H = 144;

std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(SUITE_FIXTURE_DIR) + "/glaze/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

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

std::vector<uint8_t> Flat(int w, int h, uint8_t y, uint8_t u, uint8_t v)
{
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2, y);
    std::memset(f.data() + w * h, v, static_cast<size_t>(w) * h / 4);
    std::memset(f.data() + w * h * 5 / 4, u, static_cast<size_t>(w) * h / 4);
    return f;
}

GLZ_HWND Hwnd(uint32_t w) { return reinterpret_cast<GLZ_HWND>(static_cast<uintptr_t>(w)); }

class Gles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_conn = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_conn)) << "no X server";
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        if (m_screen->root_depth != 24)
            GTEST_SKIP() << "made for a depth-24 server";
        if (!GlesAvailable())
            GTEST_SKIP() << "no EGL on this display";
        SetRenderEngineFactory(nullptr, nullptr);
        m_handle = GLZ_CreateHandle();
        ASSERT_EQ(GLZ_Init(m_handle, 1, GLZ_ENGINE_ACCEL, 1), 1);
        ASSERT_EQ(GLZ_AddSubPort(m_handle, 0, 0), 1);
    }
    void TearDown() override
    {
        if (m_handle)
            GLZ_DestroyHandle(m_handle);
        for (uint32_t w : m_windows)
            xcb_destroy_window(m_conn, w);
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    uint32_t MakeWindow(int w, int h)
    {
        const uint32_t id = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, id, m_screen->root, 0, 0, static_cast<uint16_t>(w),
                          static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0,
                          nullptr);
        xcb_map_window(m_conn, id);
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        m_windows.push_back(id);
        return id;
    }
    // Blue, green, red per pixel.
    std::vector<uint8_t> Grab(uint32_t win, int w, int h)
    {
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            m_conn, xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, win, 0, 0, static_cast<uint16_t>(w),
                                  static_cast<uint16_t>(h), ~0u),
            nullptr);
        std::vector<uint8_t> out;
        if (!r)
            return out;
        const uint8_t* d = xcb_get_image_data(r);
        const int stride = xcb_get_image_data_length(r) / h;
        out.resize(static_cast<size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(&out[(static_cast<size_t>(y) * w + x) * 3], d + y * stride + x * 4, 3);
        std::free(r);
        return out;
    }
    static std::vector<uint8_t> Bgr(const std::vector<uint8_t>& rgb32)
    {
        std::vector<uint8_t> out(rgb32.size() / 4 * 3);
        for (size_t i = 0; i < rgb32.size() / 4; ++i)
            std::memcpy(&out[i * 3], &rgb32[i * 4], 3);
        return out;
    }
    static int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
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
        if (win != m_attached)
            GLZ_Display(m_handle, 0, Hwnd(win));
        m_attached = win;
        if (GLZ_UpdateFrameData(m_handle, yv12.data(), w, h, 0) != 1)
            return -1;
        return GLZ_Display(m_handle, 0, Hwnd(win));
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    GLZ_HANDLE m_handle = nullptr;
    std::vector<uint32_t> m_windows;
    uint32_t m_attached = 0;
};

} // namespace

TEST_F(Gles, SmoothFrameMatchesTheFormulaAndFfmpeg)
{
    const std::vector<uint8_t> yv12 = LoadYV12("gradients.i420");
    const std::vector<uint8_t> bgra = ReadFixture("gradients.bgra");
    ASSERT_FALSE(yv12.empty());
    ASSERT_EQ(bgra.size(), static_cast<size_t>(W * H * 4));
    const uint32_t win = MakeWindow(W, H);
    ASSERT_EQ(Show(win, yv12), 1);
    std::vector<uint8_t> formula(W * H * 4);
    ConvertYV12ToRGB32(yv12.data(), yv12.data() + W * H * 5 / 4, yv12.data() + W * H, formula.data(), W * 4, W, H);
    const std::vector<uint8_t> got = Grab(win, W, H);
    // The program offsets chroma by 0.5 where the 8-bit code 128 samples as
    // 128/255, which lifts red and blue by about one level over the formula.
    EXPECT_LE(MaxDiff(got, Bgr(formula)), 3);
    EXPECT_LE(MaxDiff(got, Bgr(bgra)), 4);
}

TEST_F(Gles, VideoRangeEndsAndPrimaries)
{
    // Y, U, V and the expected blue, green, red.
    const struct {
        uint8_t y, u, v;
        int b, g, r;
    } cases[] = {{16, 128, 128, 0, 0, 0}, {235, 128, 128, 255, 255, 255}, {81, 90, 240, 0, 0, 255},
                 {145, 54, 34, 0, 255, 0}, {41, 240, 110, 255, 0, 0}};
    const uint32_t win = MakeWindow(32, 32);
    for (const auto& c : cases) {
        ASSERT_EQ(Show(win, Flat(32, 32, c.y, c.u, c.v), 32, 32), 1);
        const std::vector<uint8_t> got = Grab(win, 32, 32);
        ASSERT_FALSE(got.empty());
        const uint8_t* p = &got[(16 * 32 + 16) * 3];
        EXPECT_NEAR(p[0], c.b, 3) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        EXPECT_NEAR(p[1], c.g, 3) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        EXPECT_NEAR(p[2], c.r, 3) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    }
}

TEST_F(Gles, SourceRectangleZoomsInTextureMode)
{
    // Left half dark, right half bright: the right half's middle fills the window.
    std::vector<uint8_t> f = Flat(W, H, 16, 128, 128);
    for (int y = 0; y < H; ++y)
        std::memset(f.data() + y * W + W / 2, 235, W / 2);
    const uint32_t win = MakeWindow(W, H);
    const GLZ_RECT zoom{0.25f, 0.75f, 0.6f, 0.9f};
    ASSERT_EQ(Show(win, f), 1);
    ASSERT_EQ(GLZ_SetDisplayRect(m_handle, 0, &zoom, nullptr), 1);
    ASSERT_EQ(Show(win, f), 1);
    std::vector<uint8_t> got = Grab(win, W, H);
    for (int x : {0, W / 2, W - 1})
        EXPECT_GE(got[(H / 2 * W + x) * 3 + 1], 250) << x;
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
        int type;
    } cases[] = {{nullptr, GLZ_ENGINE_ACCEL}, {[] { return false; }, GLZ_ENGINE_SOFT}};
    for (const Case& c : cases) {
        SetRenderEngineFactory(nullptr, c.check);
        GLZ_HANDLE h = GLZ_CreateHandle();
        ASSERT_EQ(GLZ_Init(h, 1, 0, 1), 1);
        const CRenderHandle* rh = static_cast<CRenderHandle*>(h);
        EXPECT_EQ(rh->m_nEngineType, c.type);
        EXPECT_EQ(dynamic_cast<CD3D9Engine*>(rh->m_pEngine) != nullptr, c.type == GLZ_ENGINE_ACCEL);
        EXPECT_EQ(rh->m_bSurfaceMode, c.type == GLZ_ENGINE_ACCEL ? 0 : 1);
        GLZ_DestroyHandle(h);
    }
    SetRenderEngineFactory(nullptr, nullptr);
}

TEST(GlesSetRect, ValidatesTheGivenRectangleAndClamps)
{
    CD3D9Engine e;
    const GLZ_RECT good{0.25f, 0.75f, 0.1f, 0.9f};
    ASSERT_EQ(e.SetRect(&good, 1), 1);
    // Inverted either way: refused, the rectangle in use stays.
    for (const GLZ_RECT& bad : {GLZ_RECT{0.8f, 0.2f, 0, 1}, GLZ_RECT{0, 1, 0.7f, 0.3f}}) {
        EXPECT_EQ(e.SetRect(&bad, 1), 0);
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
    EXPECT_EQ(e.SetRect(nullptr, 1), 1);
    EXPECT_EQ(e.SourceRect().left, 0.0f);
    EXPECT_EQ(e.SourceRect().bottom, 1.0f);
}

namespace {

struct OverlayRun {
    GLZ_HANDLE handle = nullptr;
    std::vector<int> results;
};

int DrawOverlays(void* user, int, int, void* dc, int, int)
{
    OverlayRun* run = static_cast<OverlayRun*>(user);
    GLZ_HANDLE h = run->handle;
    run->results.push_back(dc == nullptr);
    // A filled green square at (10,10)-(40,40).
    GLZ_POINT sq[4] = {{10, 10}, {40, 10}, {40, 40}, {10, 40}};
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
    const GLZ_COLOR clear{1, 0, 0, 0};
    run->results.push_back(GLZ_DrawLines(h, pln, 2, 0, &clear, 0));
    std::vector<GLZ_POINT> many(513, GLZ_POINT{60, 60});
    std::vector<GLZ_POINT*> pmany;
    for (GLZ_POINT& p : many)
        pmany.push_back(&p);
    run->results.push_back(GLZ_DrawPolygon(h, pmany.data(), 513, 1, &green, 0));
    run->results.push_back(GLZ_DrawPolygon(h, pmany.data(), 512, 1, &green, 0));
    GLZ_POINT* withNull[3] = {&sq[0], nullptr, &sq[2]};
    run->results.push_back(GLZ_DrawPolygon(h, withNull, 3, 1, &green, 0));
    const GLZ_RECT inverted{0.6f, 0.4f, 0, 1};
    run->results.push_back(GLZ_DrawRect(h, &inverted, nullptr, 0));
    // Text in the default red inside the top right, right-aligned; none in an empty rectangle.
    const GLZ_RECT textBox{0.0f, 0.3f, 0.5f, 1.0f};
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
    ASSERT_EQ(Show(win, dark), 1);
    OverlayRun run;
    run.handle = m_handle;
    ASSERT_EQ(GLZ_SetCallBack(m_handle, 0, 0, DrawOverlays, &run), 1);
    ASSERT_EQ(Show(win, dark), 1);
    // dc, square, line, two empty counts, clear colour, 513 and 512 points,
    // a null point, an inverted rectangle, text, an empty text box.
    ASSERT_EQ(run.results.size(), 12u);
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
    const struct {
        int w, h, vsync;
    } cases[] = {{480, 180, 1}, {479, 180, 0}, {640, 480, 1}};
    for (const auto& c : cases) {
        const uint32_t win = MakeWindow(c.w, c.h);
        EXPECT_EQ(Show(win, f, 32, 32), 1) << c.w << "x" << c.h;
        EXPECT_EQ(e->VerticalSync(), c.vsync) << c.w << "x" << c.h;
    }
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
    EXPECT_EQ(shader->Compile(device, 7), 1);
    EXPECT_EQ(shader->Program(), program);
    EXPECT_EQ(shader->Set(1), 1);
    GLint current = 0;
    {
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
    EXPECT_EQ(current, 0);
}
