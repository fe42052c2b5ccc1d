// The software back-end in real X windows. Runs at the depth of the server it
// is given (24 in the test run, 16 under run_xvfb.sh).
#include "Glaze.h"
#include "api/RenderEngine.h"
#include "imagehelp/ImageHelpers.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// fontconfig keeps its configuration for the life of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

// Frame size of the fixtures. Both sides divide by 4, so the chroma planes and the W / 4, H / 4
// offsets of the zoom test come out whole: Y takes 25344 bytes, U and V 6336 each.
constexpr int W = 176, H = 144;

std::vector<uint8_t> ReadFixture(const std::string& name)
{
    // A file that cannot be opened gives an empty vector, not a failure here; callers find out
    // from the size.
    std::ifstream in(std::string(SUITE_FIXTURE_DIR) + "/glaze/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// FFmpeg writes Y, U, V; the renderer takes Y, V, U.
std::vector<uint8_t> LoadYV12(const std::string& name)
{
    std::vector<uint8_t> i420 = ReadFixture(name);
    std::vector<uint8_t> yv12(i420.size());
    const size_t y = W * H, c = y / 4;
    // Checked before the copies, which would read past the end of a short fixture; 38016 bytes are
    // expected.
    if (i420.size() != y + 2 * c)
        return {};
    std::memcpy(yv12.data(), i420.data(), y);
    std::memcpy(yv12.data() + y, i420.data() + y + c, c);
    std::memcpy(yv12.data() + y + c, i420.data() + y, c);
    return yv12;
}

std::vector<uint8_t> FormulaRGB32(const std::vector<uint8_t>& yv12)
{
    std::vector<uint8_t> rgb(W * H * 4);
    // The converter is called with Y, U, V, so the plane pointers are swapped back: U is the last
    // plane, at 25344 * 5 / 4 = 31680, and V the middle one, at 25344.
    ConvertYV12ToRGB32(yv12.data(), yv12.data() + W * H * 5 / 4, yv12.data() + W * H, rgb.data(), W * 4, W, H);
    return rgb;
}

// Fixture with one renderer handle, one sub-port and an X connection of its own. A test makes a
// window, passes a frame through Show, reads the window back with Grab and compares it with
// Expected. The renderer is handed only window ids, not m_conn, so requests made here must reach
// the server before it is asked to draw.
class X11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_conn = xcb_connect(nullptr, nullptr);
        // xcb_connect returns a connection object even when it fails, so the error state is tested
        // rather than the pointer. A fatal failure here skips the test body.
        ASSERT_FALSE(xcb_connection_has_error(m_conn)) << "no X server";
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_depth = m_screen->root_depth;
        // These tests are about the software back-end: the probe is told there
        // is no accelerated one.
        SetRenderEngineFactory(nullptr, [] { return false; });
        m_handle = GLZ_CreateHandle();
        ASSERT_EQ(GLZ_Init(m_handle, 1, 0, 1), 1);
        ASSERT_EQ(GLZ_AddSubPort(m_handle, 0, 0), 1);
    }
    void TearDown() override
    {
        GLZ_DelSubPort(m_handle, 0);
        GLZ_DestroyHandle(m_handle);
        // A window that a test has already destroyed is still in the list. The second destroy only
        // queues an X error on this connection, which XCB does not treat as fatal.
        for (uint32_t w : m_windows)
            xcb_destroy_window(m_conn, w);
        xcb_disconnect(m_conn);
    }
    uint32_t MakeWindow(int w, int h, bool map = true)
    {
        const uint32_t id = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, id, m_screen->root, 0, 0, static_cast<uint16_t>(w),
                          static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0,
                          nullptr);
        if (map)
            xcb_map_window(m_conn, id);
        // A round trip: the window exists (and is mapped) before the renderer looks.
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        m_windows.push_back(id);
        return id;
    }
    // The window's pixels as blue, green, red per pixel (16-bit pixels widened).
    std::vector<uint8_t> Grab(uint32_t win, int w, int h)
    {
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            m_conn, xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, win, 0, 0, static_cast<uint16_t>(w),
                                  static_cast<uint16_t>(h), ~0u),
            nullptr);
        std::vector<uint8_t> out;
        // The server sends an error instead of an image if the window cannot be read. The empty
        // result then fails the size checks of the callers.
        if (!r)
            return out;
        const uint8_t* d = xcb_get_image_data(r);
        const int len = xcb_get_image_data_length(r);
        const int bpp = m_depth == 16 ? 2 : 4;
        // Rows may be padded, so the stride comes from the reply's length and not from w * bpp.
        const int stride = len / h;
        out.resize(static_cast<size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = d + y * stride + x * bpp;
                uint8_t* o = &out[(static_cast<size_t>(y) * w + x) * 3];
                if (bpp == 4) {
                    o[0] = p[0];
                    o[1] = p[1];
                    o[2] = p[2];
                } else {
                    // The pixel is read low byte first as 5-6-5. The fields keep their own ranges,
                    // 0 to 31 for blue and red and 0 to 63 for green: 0xF800 becomes blue 0, green
                    // 0, red 31. Limits in the tests therefore depend on the depth.
                    const unsigned v = p[0] | (p[1] << 8);
                    o[0] = static_cast<uint8_t>(v & 0x1F);
                    o[1] = static_cast<uint8_t>((v >> 5) & 0x3F);
                    o[2] = static_cast<uint8_t>(v >> 11);
                }
            }
        std::free(r);
        return out;
    }
    // What the window should hold for RGB32 pixels, in the units Grab reports.
    std::vector<uint8_t> Expected(const std::vector<uint8_t>& rgb32, int w, int h)
    {
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
            const uint8_t* p = &rgb32[i * 4];
            if (m_depth == 16) {
                uint8_t word[2];
                // Each pixel goes through the library's own converter as a 1 x 1 image, so the
                // expected values are quantised by that converter and split just as Grab splits
                // them.
                ConvertRGB32ToRGB565(word, 2, p, 4, 1, 1);
                const unsigned v = word[0] | (word[1] << 8);
                out[i * 3] = static_cast<uint8_t>(v & 0x1F);
                out[i * 3 + 1] = static_cast<uint8_t>((v >> 5) & 0x3F);
                out[i * 3 + 2] = static_cast<uint8_t>(v >> 11);
            } else {
                std::memcpy(&out[i * 3], p, 3);
            }
        }
        return out;
    }
    // Largest difference of any channel. Unequal sizes give 9999, more than two bytes can differ
    // by, so a failed Grab cannot pass for a match.
    static int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        if (a.size() != b.size())
            return 9999;
        int m = 0;
        for (size_t i = 0; i < a.size(); ++i)
            m = std::max(m, std::abs(a[i] - b[i]));
        return m;
    }
    // Uploads the frame, then displays it. A failed upload gives -1, so a test that expects 0
    // shows that the frame was accepted and that it was GLZ_Display that declined the window or
    // region.
    int Show(uint32_t win, const std::vector<uint8_t>& yv12, int w = W, int h = H)
    {
        if (GLZ_UpdateFrameData(m_handle, yv12.data(), w, h, 0) != 1)
            return -1;
        return GLZ_Display(m_handle, 0, reinterpret_cast<GLZ_HWND>(static_cast<uintptr_t>(win)));
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    int m_depth = 0;
    GLZ_HANDLE m_handle = nullptr;
    std::vector<uint32_t> m_windows;
};

} // namespace

// With no scaling the window must match the formula exactly, at either depth.
TEST_F(X11, FrameInAWindowOfItsOwnSizeFollowsTheConversionFormula)
{
    const std::vector<uint8_t> yv12 = LoadYV12("testsrc2.i420");
    ASSERT_FALSE(yv12.empty());
    const uint32_t win = MakeWindow(W, H);
    ASSERT_EQ(Show(win, yv12), 1);
    EXPECT_EQ(MaxDiff(Grab(win, W, H), Expected(FormulaRGB32(yv12), W, H)), 0) << "depth " << m_depth;
}

// Checks the conversion against pixels produced outside this library, so a small difference in
// rounding is allowed: 3 of 255 per channel.
TEST_F(X11, CloseToFfmpegConversion)
{
    if (m_depth == 16)
        GTEST_SKIP() << "the formula test covers the 16-bit quantisation";
    const std::vector<uint8_t> yv12 = LoadYV12("gradients.i420");
    const std::vector<uint8_t> bgra = ReadFixture("gradients.bgra");
    // Expected reads four bytes per pixel without a check of its own, so the size has to be right
    // first.
    ASSERT_EQ(bgra.size(), static_cast<size_t>(W * H * 4));
    const uint32_t win = MakeWindow(W, H);
    ASSERT_EQ(Show(win, yv12), 1);
    EXPECT_LE(MaxDiff(Grab(win, W, H), Expected(bgra, W, H)), 3);
}

TEST_F(X11, ScaledAndZoomedStayCloseToTheFrame)
{
    const std::vector<uint8_t> yv12 = LoadYV12("gradients.i420");
    const std::vector<uint8_t> ref = Expected(FormulaRGB32(yv12), W, H);
    // Twice the size: each window pixel near the frame pixel it maps to.
    const uint32_t big = MakeWindow(2 * W, 2 * H);
    ASSERT_EQ(Show(big, yv12), 1);
    const std::vector<uint8_t> got = Grab(big, 2 * W, 2 * H);
    ASSERT_EQ(got.size(), static_cast<size_t>(4 * W * H * 3));
    double sum = 0;
    int worst = 0;
    // Halving the window coordinates gives the frame pixel: (351, 287) maps to (175, 143).
    for (int y = 0; y < 2 * H; ++y)
        for (int x = 0; x < 2 * W; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(got[(static_cast<size_t>(y) * 2 * W + x) * 3 + c] -
                                       ref[(static_cast<size_t>(y / 2) * W + x / 2) * 3 + c]);
                sum += d;
                worst = std::max(worst, d);
            }
    // The smooth gradient moves little between neighbours; interpolation stays near.
    EXPECT_LT(sum / (4.0 * W * H * 3), 2.0);
    // At 16 bits the unit is coarser: one step of red or blue is about 8 of 255, so 4 steps allow
    // more than the 12 used at 24 bits.
    EXPECT_LE(worst, m_depth == 16 ? 4 : 12);

    // The middle quarter stretched over a window of the frame's size.
    const GLZ_RECT middle = {0.25f, 0.75f, 0.25f, 0.75f};
    ASSERT_EQ(GLZ_SetDisplayRect(m_handle, 0, &middle, nullptr), 1);
    const uint32_t win = MakeWindow(W, H);
    ASSERT_EQ(Show(win, yv12), 1);
    const std::vector<uint8_t> zoom = Grab(win, W, H);
    double zsum = 0;
    // The region starts at frame pixel (44, 36) and is doubled, so window pixel (175, 143) maps to
    // (44 + 87, 36 + 71) = (131, 107).
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                zsum += std::abs(zoom[(static_cast<size_t>(y) * W + x) * 3 + c] -
                                 ref[(static_cast<size_t>(H / 4 + y / 2) * W + W / 4 + x / 2) * 3 + c]);
    EXPECT_LT(zsum / (W * H * 3.0), 2.0);

    // A region narrower than 16 pixels is refused; 16 is shown.
    const GLZ_RECT narrow = {0, 1, 0, 15.0f / W};
    // Setting the rectangle succeeds even when it is too narrow; the refusal comes from the
    // display call. The rectangle stays in force for later calls to Show.
    ASSERT_EQ(GLZ_SetDisplayRect(m_handle, 0, &narrow, nullptr), 1);
    EXPECT_EQ(Show(win, yv12), 0);
    // The small addition, about 0.02 of a pixel, keeps float rounding from ending just below 16.
    const GLZ_RECT sixteen = {0, 1, 0, 16.0f / W + 0.0001f};
    ASSERT_EQ(GLZ_SetDisplayRect(m_handle, 0, &sixteen, nullptr), 1);
    EXPECT_EQ(Show(win, yv12), 1);
}

// The smallest width drawn is 10 pixels, and a height of 9 is refused as well. The frame is the
// same each time, so only the window decides the result.
TEST_F(X11, WindowsTooSmallHiddenOrGoneAreNotDrawn)
{
    const std::vector<uint8_t> yv12 = LoadYV12("testsrc2.i420");
    EXPECT_EQ(Show(MakeWindow(9, 200), yv12), 0);
    EXPECT_EQ(Show(MakeWindow(10, 200), yv12), 1);
    EXPECT_EQ(Show(MakeWindow(200, 9), yv12), 0);
    EXPECT_EQ(Show(MakeWindow(100, 100, false), yv12), 0) << "not mapped";
    const uint32_t gone = MakeWindow(100, 100);
    xcb_destroy_window(m_conn, gone);
    // The round trip makes sure the server has carried out the destroy before the renderer looks
    // for the window.
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    EXPECT_EQ(Show(gone, yv12), 0);
    GLZ_POINT a{1, 1}, b{5, 5};
    GLZ_POINT* pts[2] = {&a, &b};
    const GLZ_COLOR red = {1, 0, 0, 1};
    EXPECT_EQ(GLZ_DrawLines(m_handle, pts, 2, 0, &red, 0), 1) << "outside the callback: nothing to draw on";
    // A null colour is refused even though there is no surface to draw on.
    EXPECT_EQ(GLZ_DrawLines(m_handle, pts, 2, 0, nullptr, 0), 0);
}

namespace {

struct OverlayCtx {
    GLZ_HANDLE handle;
    int calls = 0;
    // Starts at a value the test does not accept, so a callback that never ran is not mistaken for
    // success.
    int zeroCountResult = -1;
};

int DrawOverlays(void* user, int, int, void* dc, int, int)
{
    OverlayCtx* c = static_cast<OverlayCtx*>(user);
    // Counted before the surface is checked, so a call without a surface still shows up in the
    // test.
    ++c->calls;
    GLZ_DRAW_SURFACE* s = static_cast<GLZ_DRAW_SURFACE*>(dc);
    if (!s)
        return 0;
    GLZ_POINT a{10, 20}, b{100, 20}, d{10, 60}, e{100, 60};
    GLZ_POINT* red[3] = {&a, &b, &d};
    const GLZ_COLOR r = {1, 0, 0, 1}, g = {0, 1, 0, 1};
    // Three points are passed but one segment is asked for, so only a to b may appear.
    GLZ_DrawLines(c->handle, red, 3, 1, &r, 0);  // the first segment only
    GLZ_POINT* none[2] = {&d, &e};
    // A count of zero must succeed and draw nothing. A green line at y = 60 would be counted as a
    // change outside the drawn areas.
    c->zeroCountResult = GLZ_DrawLines(c->handle, none, 0, 0, &g, 0);
    // Straight onto the surface: opaque white and half-transparent black.
    for (int y = 100; y < 110; ++y)
        for (int x = 120; x < 140; ++x)
            std::memcpy(s->pPixels + y * s->nStride + 4 * x, "\xFF\xFF\xFF\xFF", 4);
    for (int y = 100; y < 120; ++y)
        for (int x = 10; x < 30; ++x)
            std::memcpy(s->pPixels + y * s->nStride + 4 * x, "\x00\x00\x00\x80", 4);
    // The fields run top, bottom, left, right as fractions of the picture: here x from 88 and y
    // below 43.
    const GLZ_RECT textRect = {0.0f, 0.3f, 0.5f, 1.0f};
    const GLZ_COLOR green = {0, 1, 0, 1};
    GLZ_DrawFont(c->handle, &textRect, "\xE6\xB5\x8B\xE8\xAF\x95 Hi", 0, 20, &green, 0);
    return 0;
}

} // namespace

TEST_F(X11, OverlaysFromTheApiAndTheSurfaceAppearWhereDrawn)
{
    const std::vector<uint8_t> yv12 = LoadYV12("gradients.i420");
    const std::vector<uint8_t> plain = Expected(FormulaRGB32(yv12), W, H);
    OverlayCtx ctx{m_handle};
    // The callback keeps a pointer to ctx, which lives on this stack frame, so every Show that may
    // call it has to happen within the test body.
    ASSERT_EQ(GLZ_SetCallBack(m_handle, 0, 1, DrawOverlays, &ctx), 1);
    const uint32_t win = MakeWindow(W, H);
    ASSERT_EQ(Show(win, yv12), 1);
    EXPECT_EQ(ctx.calls, 1);
    EXPECT_EQ(ctx.zeroCountResult, 1);
    const std::vector<uint8_t> got = Grab(win, W, H);
    auto px = [&](const std::vector<uint8_t>& v, int x, int y) { return &v[(static_cast<size_t>(y) * W + x) * 3]; };
    const int full = m_depth == 16 ? 31 : 255;
    const int fullG = m_depth == 16 ? 63 : 255;
    // The red segment from (10, 20) to (100, 20), two pixels thick; nothing of the second segment.
    EXPECT_EQ(px(got, 50, 20)[2], full);
    EXPECT_EQ(px(got, 50, 20)[1], 0);
    EXPECT_EQ(px(got, 50, 20)[0], 0);
    EXPECT_LE(std::abs(px(got, 50, 40)[2] - px(plain, 50, 40)[2]), 1) << "no line from (100,20) to (10,60)";
    // Opaque white, and black at half strength over the picture.
    EXPECT_EQ(px(got, 130, 105)[0], full);
    EXPECT_EQ(px(got, 130, 105)[1], fullG);
    // Alpha 0x80 is 128, which leaves 255 - 128 = 127 parts of the picture: a channel of 200
    // becomes about 99.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(px(got, 20, 110)[c], px(plain, 20, 110)[c] * 127 / 255, 2) << c;
    // Text: green-dominant pixels inside its rectangle, the rest of the picture untouched.
    int inText = 0, changedOutside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = px(got, x, y);
            const uint8_t* q = px(plain, x, y);
            const bool changed = std::abs(p[0] - q[0]) > 1 || std::abs(p[1] - q[1]) > 1 || std::abs(p[2] - q[2]) > 1;
            const bool inRect = x >= W / 2 && y < static_cast<int>(0.3f * H);
            // One pixel of margin around the red line for its thickness, and a single box that
            // takes in both the black and the white patch.
            const bool inDrawn = (y >= 19 && y <= 21 && x >= 10 && x <= 101) || (y >= 100 && y < 120 && x >= 10 && x < 140);
            // The red line runs to x = 100 and so enters the text rectangle; asking for green
            // above both other channels keeps its pixels out of the count.
            if (inRect && changed && p[1] > p[2] && p[1] > p[0])
                ++inText;
            if (!inRect && !inDrawn && changed)
                ++changedOutside;
        }
    EXPECT_GT(inText, 30) << "the glyphs were drawn";
    EXPECT_EQ(changedOutside, 0);
}
