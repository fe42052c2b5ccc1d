// A port paused in a real X window draws its picture only when something
// visible changes, and then once: the window read back shows the picture
// again after an expose, a resize and a change of the zoom region, while no
// draw happens between them. Run on the back-end Glaze picks here and, in a
// child with EGL hidden, on the software one.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RecordingFiles.h"
#include "VcxApi.h"

extern char** environ;

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libGLX\nleak:libEGL\nleak:swrast_dri\nleak:libgallium\nleak:libLLVM\nleak:libX11\n";
}

namespace {

constexpr int W = 176, H = 144;

std::atomic<int> g_draws{0};
void OnDraw(int, HDC, void*) { ++g_draws; }

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> bgrx;
    const uint8_t* At(int x, int y) const { return bgrx.data() + (size_t(y) * w + x) * 4; }
};

Image ReadBack(xcb_connection_t* c, uint32_t win, int w, int h) {
    Image img;
    xcb_get_image_reply_t* r =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, win, 0, 0, uint16_t(w), uint16_t(h), ~0u),
                            nullptr);
    if (!r) return img;
    img.w = w;
    img.h = h;
    const uint8_t* px = xcb_get_image_data(r);
    img.bgrx.assign(px, px + size_t(w) * h * 4);
    std::free(r);
    return img;
}

// Mean difference of the window against the picture, each window pixel
// against the picture's pixel under it (the shown part scaled to the window).
double Difference(const Image& window, const Image& picture, int left, int top, int width, int height) {
    if (window.w == 0 || picture.w == 0) return 255;
    double sum = 0;
    for (int y = 0; y < window.h; ++y)
        for (int x = 0; x < window.w; ++x) {
            const uint8_t* a = window.At(x, y);
            const uint8_t* b = picture.At(left + x * width / window.w, top + y * height / window.h);
            for (int k = 0; k < 3; ++k) sum += std::abs(int(a[k]) - int(b[k]));
        }
    return sum / (3.0 * window.w * window.h);
}

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Draws that come in within a while; the paused port settles first.
int DrawsOver(int ms) {
    const int before = g_draws;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return g_draws - before;
}

}  // namespace

TEST(PausedRedraw, InTheWindowAfterExposeResizeAndZoomOnly) {
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> own(xcb_connect(nullptr, nullptr), xcb_disconnect);
    xcb_connection_t* c = own.get();
    ASSERT_FALSE(xcb_connection_has_error(c)) << "no X server";
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen->root_depth != 24) GTEST_SKIP() << "compares 32-bit pixels";
    const uint32_t win = xcb_generate_id(c);
    const uint32_t black = screen->black_pixel;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, 0, 0, W, H, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, &black);
    xcb_map_window(c, win);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    // Four rounds of the five-picture clip, a picture every 40 ms.
    gs::TempDir dir;
    std::vector<gs::AccessUnit> one =
        gs::SplitAccessUnits(gs::ReadFile(std::string(SUITE_FIXTURE_DIR) + "/videodisplay/clip.264")), all;
    for (int i = 0; i < 4; ++i) all.insert(all.end(), one.begin(), one.end());
    gs::BuildOptions opt = gs::RecordingOptions();
    opt.width = W;
    opt.height = H;
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
    rec.AddStream(gs::BuildH264GroupStream(all, opt));
    const std::string path = dir.File("clip.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));

    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    ASSERT_EQ(Vcx_OpenFile(port, path.c_str()), 1) << Vcx_GetLastError(port);
    ASSERT_EQ(Vcx_RegisterDrawFun(port, OnDraw, nullptr), 1);
    ASSERT_EQ(Vcx_Play(port, win), 1) << Vcx_GetLastError(port);
    ASSERT_TRUE(WaitFor([&] { return Vcx_GetCurrentFrameNum(port) >= 3; }));
    ASSERT_EQ(Vcx_Pause(port, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Paused and left alone: nothing is drawn.
    EXPECT_EQ(DrawsOver(600), 0);
    const Image picture = ReadBack(c, win, W, H);
    ASSERT_EQ(picture.w, W);
    const uint8_t* mid = picture.At(W / 2, H / 2);
    ASSERT_GT(int(mid[0]) + mid[1] + mid[2], 30) << "no picture in the window";

    // Exposed (cleared to black by the server, as when a window on top goes
    // away): drawn again, once.
    xcb_clear_area(c, 1, win, 0, 0, 0, 0);
    xcb_flush(c);
    EXPECT_TRUE(WaitFor([&] { return Difference(ReadBack(c, win, W, H), picture, 0, 0, W, H) < 2.0; }))
        << Difference(ReadBack(c, win, W, H), picture, 0, 0, W, H);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(DrawsOver(600), 0);

    // Resized to twice the size: the picture fills the new size.
    const uint32_t size[2] = {2 * W, 2 * H};
    int draws = g_draws;
    xcb_configure_window(c, win, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(c);
    EXPECT_TRUE(WaitFor([&] { return Difference(ReadBack(c, win, 2 * W, 2 * H), picture, 0, 0, W, H) < 6.0; }))
        << Difference(ReadBack(c, win, 2 * W, 2 * H), picture, 0, 0, W, H);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(DrawsOver(600), 0);
    EXPECT_EQ(g_draws - draws, 1);

    // The zoom region set to the top-left quarter: that quarter fills the window.
    draws = g_draws;
    VCX_RECT quarter{0, 0, W / 2, H / 2};
    ASSERT_EQ(Vcx_SetDisplayRegion(port, 0, &quarter, 0, 1), 1);
    EXPECT_TRUE(
        WaitFor([&] { return Difference(ReadBack(c, win, 2 * W, 2 * H), picture, 0, 0, W / 2, H / 2) < 8.0; }))
        << Difference(ReadBack(c, win, 2 * W, 2 * H), picture, 0, 0, W / 2, H / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(DrawsOver(600), 0);
    EXPECT_EQ(g_draws - draws, 1);

    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_CloseFile(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);
    xcb_destroy_window(c, win);
    xcb_flush(c);
}

// The same on Glaze's software back-end: a child of this program in which
// EGL has no vendor library, so that the renderer's probe falls back.
TEST(PausedRedraw, OnTheSoftwareBackEnd) {
    if (std::getenv("PAUSED_REDRAW_CHILD")) GTEST_SKIP() << "the child itself";
    std::string self = "/proc/self/exe", filter = "--gtest_filter=PausedRedraw.InTheWindowAfterExposeResizeAndZoomOnly";
    std::vector<char*> argv = {self.data(), filter.data(), nullptr};
    std::vector<std::string> extra = {"PAUSED_REDRAW_CHILD=1",
                                      "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/no-egl-vendor.json"};
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (std::string& e : extra) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
