// A recording played at a port into a real X window, its draw callback calling
// back into the same port (including the calls that take the renderer's locks)
// while another thread opens a second display region of that port and the
// callback waits for it. Nothing may hang.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecordingFiles.h"
#include "VcxApi.h"

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libGLX\nleak:libEGL\nleak:swrast_dri\nleak:libgallium\nleak:libLLVM\nleak:libX11\n";
}

extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    // Mesa's software renderer synchronises its own threads where the thread
    // checker cannot see it; reports with a frame of ours are kept.
    return "race:swrast_dri.so\nrace:libgallium\nrace:libLLVM\nmutex:swrast_dri.so\ndeadlock:swrast_dri.so\n"
           "race:libxcb\nrace:libX11\n";
}

namespace {

constexpr int W = 176, H = 144;

struct Ctx {
    int port = -1;
    HWND second = 0;
    std::mutex mx;
    std::condition_variable cv;
    int draws = 0;
    int ended = 0;
    bool helped = false;
    std::vector<int> failures;  // the draw number of each call that did not answer as expected
    std::vector<int> helper;    // what the other thread's calls returned
};

void OnEnd(int, void* user) {
    Ctx* c = static_cast<Ctx*>(user);
    std::lock_guard<std::mutex> lock(c->mx);
    ++c->ended;
    c->cv.notify_all();
}

void OnDraw(int port, HDC, void* user) {
    Ctx* c = static_cast<Ctx*>(user);
    int n;
    {
        std::lock_guard<std::mutex> lock(c->mx);
        n = ++c->draws;
    }
    int k = 0;
    auto expect = [&](bool ok) {
        ++k;
        std::lock_guard<std::mutex> lock(c->mx);
        // Once the port is being stopped, its engine threads' calls fail at once.
        if (!ok && !c->ended)
            c->failures.push_back(n * 100 + k);
    };
    int w = 0, h = 0;
    expect(Vcx_GetPictureSize(port, &w, &h) == 1 && w == W && h == H);
    VCX_RECT whole{0, 0, W, H};
    expect(Vcx_SetDisplayRegion(port, 0, &whole, 0, 1) == 1);
    expect(Vcx_RegisterDrawFun(port, OnDraw, user) == 1);
    // These answer by how far playing has come (no picture is kept before the
    // first one is shown); they must answer, not wait.
    Vcx_GetCurrentFrameNum(port);
    Vcx_GetPlayedTime(port);
    Vcx_RefreshPlay(port);
    std::vector<char> bmp(54 + W * H * 4);
    unsigned size = 0;
    Vcx_GetBMP(port, bmp.data(), static_cast<unsigned>(bmp.size()), &size);
    if (n != 2)
        return;
    // Another thread opens a second region of this port (its display made and
    // initialised on that thread) and takes a snapshot; this callback waits.
    std::vector<int> got;
    std::thread other([&] {
        got.push_back(Vcx_SetDisplayRegion(port, 1, nullptr, c->second, 1));
        got.push_back(Vcx_SetRotateAngle(port, 1, 2));
        unsigned s = 0;
        got.push_back(Vcx_GetBMP(port, bmp.data(), static_cast<unsigned>(bmp.size()), &s));
        got.push_back(Vcx_SetDisplayRegion(port, 1, nullptr, 0, 0));
    });
    other.join();
    std::lock_guard<std::mutex> lock(c->mx);
    c->helper = got;
    c->helped = true;
}

uint32_t MakeWindow(xcb_connection_t* conn, xcb_screen_t* screen, int x) {
    const uint32_t id = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, id, screen->root, static_cast<int16_t>(x), 0, W, H, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(conn, id);
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    return id;
}

}  // namespace

TEST(PortDraw, DrawCallbackCallsItsPortWhileAnotherThreadOpensARegion) {
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> own(xcb_connect(nullptr, nullptr), xcb_disconnect);
    xcb_connection_t* conn = own.get();
    ASSERT_FALSE(xcb_connection_has_error(conn)) << "no X server";
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const uint32_t first = MakeWindow(conn, screen, 0), second = MakeWindow(conn, screen, W + 8);

    // Two rounds of the five-picture clip.
    gs::TempDir dir;
    std::vector<gs::AccessUnit> one =
        gs::SplitAccessUnits(gs::ReadFile(std::string(SUITE_FIXTURE_DIR) + "/videodisplay/clip.264")), all;
    for (int i = 0; i < 2; ++i) all.insert(all.end(), one.begin(), one.end());
    gs::BuildOptions opt = gs::RecordingOptions();
    opt.width = W;
    opt.height = H;
    gs::BuiltStream built = gs::BuildH264GroupStream(all, opt);
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
    rec.AddStream(built);
    const std::string path = dir.File("clip.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));

    Ctx ctx;
    ASSERT_EQ(Vcx_GetPort(&ctx.port), 1);
    ctx.second = second;
    ASSERT_EQ(Vcx_SetFileEndCallback(ctx.port, OnEnd, &ctx), 1);
    ASSERT_EQ(Vcx_OpenFile(ctx.port, path.c_str()), 1) << Vcx_GetLastError(ctx.port);
    ASSERT_EQ(Vcx_RegisterDrawFun(ctx.port, OnDraw, &ctx), 1);
    ASSERT_EQ(Vcx_Play(ctx.port, first), 1) << Vcx_GetLastError(ctx.port);
    {
        std::unique_lock<std::mutex> lock(ctx.mx);
        ASSERT_TRUE(ctx.cv.wait_for(lock, std::chrono::seconds(60), [&] { return ctx.ended > 0; }));
    }
    EXPECT_EQ(Vcx_Stop(ctx.port), 1);
    EXPECT_EQ(Vcx_CloseFile(ctx.port), 1);
    EXPECT_EQ(Vcx_FreePort(ctx.port), 1);
    std::lock_guard<std::mutex> lock(ctx.mx);
    EXPECT_GE(ctx.draws, static_cast<int>(all.size()));
    // Draw number x 100 + the call's place in the callback.
    EXPECT_EQ(ctx.failures, std::vector<int>{});
    EXPECT_TRUE(ctx.helped);
    EXPECT_EQ(ctx.helper, (std::vector<int>{1, 1, 1, 1}));
    xcb_destroy_window(conn, first);
    xcb_destroy_window(conn, second);
}
