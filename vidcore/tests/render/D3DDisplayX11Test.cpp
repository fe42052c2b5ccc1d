// The display over the real renderer, in an X window of the test run's server.
#include "Glaze.h"
#include "imagehelp/ImageHelpers.h"
#include "render/D3DDisplay.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace {

constexpr int W = 176, H = 144;

std::vector<uint8_t> LoadYV12()
{
    std::ifstream in(std::string(SUITE_FIXTURE_DIR) + "/glaze/testsrc2.i420", std::ios::binary);
    std::vector<uint8_t> i420((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint8_t> yv12(i420.size());
    const size_t y = W * H, c = y / 4;
    if (i420.size() != y + 2 * c)
        return {};
    std::memcpy(yv12.data(), i420.data(), y);
    std::memcpy(yv12.data() + y, i420.data() + y + c, c);
    std::memcpy(yv12.data() + y + c, i420.data() + y, c);
    return yv12;
}

void DrawMark(void*, void* dc, void*, int, int)
{
    // A 2-pixel blue line across row 30, straight on the surface.
    GLZ_DRAW_SURFACE* s = static_cast<GLZ_DRAW_SURFACE*>(dc);
    ASSERT_NE(s, nullptr);
    for (int y = 30; y < 32; ++y)
        for (int x = 0; x < s->nWidth; ++x)
            std::memcpy(s->pPixels + y * s->nStride + 4 * x, "\xFF\x00\x00\xFF", 4);
}

} // namespace

TEST(DisplayX11, PictureAndCallbackLinesReachTheWindow)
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

    const std::vector<uint8_t> yv12 = LoadYV12();
    ASSERT_FALSE(yv12.empty());
    DATA_NODE node{};
    node.pData = const_cast<uint8_t*>(yv12.data());
    node.nDataLen = static_cast<uint32_t>(yv12.size());
    node.stPara.stVideo.nWidth = W;
    node.stPara.stVideo.nHeight = H;

    CD3DDisplay d(0);
    void* hwnd = reinterpret_cast<void*>(static_cast<uintptr_t>(win));
    ASSERT_EQ(d.Init(hwnd, 1), 0u);
    ASSERT_EQ(d.RegisterDrawFun(DrawMark, nullptr, 0, 0), 0u);
    const DISPLAY_RECT whole = {0, 0, 0, 0};
    ASSERT_EQ(d.Display(&node, &whole), 0u);

    std::vector<uint8_t> expect(W * H * 4);
    ConvertYV12ToRGB32(yv12.data(), yv12.data() + W * H * 5 / 4, yv12.data() + W * H, expect.data(), W * 4, W, H);
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, win, 0, 0, W, H, ~0u), nullptr);
    ASSERT_NE(img, nullptr);
    const uint8_t* px = xcb_get_image_data(img);
    int worst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* g = px + (y * W + x) * 4;
            if (y == 30 || y == 31) {
                ASSERT_EQ(g[0], 255) << x;
                ASSERT_EQ(g[1], 0);
                ASSERT_EQ(g[2], 0);
                continue;
            }
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(g[k] - expect[(y * W + x) * 4 + k]));
        }
    EXPECT_LE(worst, 1);
    std::free(img);
    d.Release();
    xcb_destroy_window(c, win);
    xcb_disconnect(c);
}
