// Render handles presenting on threads of their own, for each back-end: draw
// callbacks that call back into their own handle and wait for other threads'
// calls, a handle closed from another thread while its callback runs, and
// drawing threads that leave no thread of the renderer behind.
#include "Glaze.h"
#include "api/RenderEngine.h"
#include "api/RenderHandle.h"
#include "d3d9/GlesDevice.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    // Mesa and fontconfig keep process-wide state.
    return "leak:libfontconfig\nleak:libGLX\nleak:libEGL\nleak:swrast_dri\nleak:libgallium\nleak:libLLVM\nleak:libX11\n";
}

extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    // Mesa's software renderer synchronises its own threads where the thread
    // checker cannot see it; reports with a frame of ours are kept.
    return "race:swrast_dri.so\nrace:libgallium\nrace:libLLVM\nmutex:swrast_dri.so\ndeadlock:swrast_dri.so\n"
           "race:libxcb\nrace:libX11\n";
}

namespace {

constexpr int W = 96, H = 64;

GLZ_HWND Hwnd(uint32_t w) { return reinterpret_cast<GLZ_HWND>(static_cast<uintptr_t>(w)); }

std::vector<uint8_t> Flat(uint8_t y)
{
    std::vector<uint8_t> f(W * H * 3 / 2, 128);
    std::memset(f.data(), y, W * H);
    return f;
}

struct BackEnd {
    const char* name;
    int type;
};
const BackEnd kBackEnds[] = {{"software", GLZ_ENGINE_SOFT}, {"accelerated", GLZ_ENGINE_ACCEL}};

class Threads : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_conn = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_conn)) << "no X server";
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
    }
    void TearDown() override
    {
        SetRenderEngineFactory(nullptr, nullptr);
        for (uint32_t w : m_windows)
            xcb_destroy_window(m_conn, w);
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    uint32_t MakeWindow(int x)
    {
        const uint32_t id = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, id, m_screen->root, static_cast<int16_t>(x), 0, W, H, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_map_window(m_conn, id);
        Sync();
        m_windows.push_back(id);
        return id;
    }
    void Sync() { std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr)); }
    // A handle of the back-end with sub-port 0 attached to the window; null when it is not here.
    GLZ_HANDLE MakeHandle(int type, uint32_t win)
    {
        GLZ_HANDLE h = GLZ_CreateHandle();
        if (GLZ_Init(h, GLZ_FORMAT_YV12, type, 1) != 1 || GLZ_AddSubPort(h, 0, 0) != 1) {
            GLZ_DestroyHandle(h);
            return nullptr;
        }
        GLZ_Display(h, 0, Hwnd(win));
        return h;
    }
    bool Available(int type) const { return type == GLZ_ENGINE_SOFT || GlesAvailable(); }

    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    std::vector<uint32_t> m_windows;
};

// One presenting handle and what its callback saw.
struct Presenter {
    GLZ_HANDLE handle = nullptr;
    uint32_t window = 0;
    GLZ_HANDLE bystander = nullptr;  // presented by the helper threads, without callback
    uint32_t bystanderWindow = 0;
    std::mutex* bystanderTurn = nullptr;
    std::vector<uint8_t> frame;
    int calls = 0;
    int ownDisplay = -1;         // GLZ_Display of its own handle from inside: refused
    std::vector<int> own;        // the other calls on its own handle
    std::vector<int> fromHelper; // calls the helper thread made while the callback waited
    // The helper: one thread that works when the callback asks and waits.
    std::mutex mx;
    std::condition_variable cv;
    bool asked = false, stop = false;
};

void Help(Presenter* p)
{
    GLZ_POINT a{2, 2}, b{40, 30};
    GLZ_POINT* two[2] = {&a, &b};
    const GLZ_COLOR red{1, 0, 0, 1};
    const GLZ_RECT whole{0, 1, 0, 1};
    std::unique_lock<std::mutex> lk(p->mx);
    for (;;) {
        p->cv.wait(lk, [p] { return p->asked || p->stop; });
        if (p->stop)
            return;
        std::vector<int> got;
        got.push_back(GLZ_SetDisplayRect(p->handle, 0, &whole, nullptr));
        got.push_back(GLZ_UpdateFrameData(p->handle, p->frame.data(), W, H, 0));
        got.push_back(GLZ_DrawLines(p->handle, two, 2, 0, &red, 2) != 0);
        {
            std::lock_guard<std::mutex> turn(*p->bystanderTurn);
            got.push_back(GLZ_UpdateFrameData(p->bystander, p->frame.data(), W, H, 0));
            got.push_back(GLZ_Display(p->bystander, 0, Hwnd(p->bystanderWindow)));
        }
        p->fromHelper = got;
        p->asked = false;
        p->cv.notify_all();
    }
}

int CallsBack(void* user, int, int, void*, int, int)
{
    Presenter* p = static_cast<Presenter*>(user);
    GLZ_HANDLE h = p->handle;
    ++p->calls;
    p->ownDisplay = GLZ_Display(h, 0, Hwnd(p->window));
    GLZ_POINT a{2, 2}, b{40, 30}, c{10, 50};
    GLZ_POINT* pts[3] = {&a, &b, &c};
    const GLZ_COLOR red{1, 0, 0, 1};
    const GLZ_RECT box{0.1f, 0.5f, 0.1f, 0.9f}, whole{0, 1, 0, 1};
    uint8_t pixels[4 * 4 * 4] = {};
    GLZ_CAPABILITY cap{{0, 0, 0, 0, 0, 0, 0}};
    p->own = {GLZ_DrawLines(h, pts, 3, 1, &red, 2) != 0,
              GLZ_DrawRect(h, &box, &red, 2) == 1,
              GLZ_DrawPolygon(h, pts, 3, 1, &red, 0) == 1,
              GLZ_DrawFont(h, &box, "Hi", 0, 12, &red, 0) == 1,
              GLZ_DrawPixels(h, pixels, 0, 0, 4, 4) == 1,
              GLZ_GetCapability(h, &cap) == 1,
              GLZ_SetVerticalSyncPeriod(h, 0, 0) == 1,
              GLZ_SetDisplayRect(h, 0, &whole, nullptr) == 1,
              GLZ_UpdateFrameData(h, p->frame.data(), W, H, 0) == 1,
              GLZ_AddSubPort(h, 1, 0) == 1,
              GLZ_SetCallBack(h, 1, 0, CallsBack, p) == 1,
              GLZ_DelSubPort(h, 1) == 1,
              GLZ_SetCallBack(h, 0, 0, CallsBack, p) == 1};
    // Another thread works on this handle and presents another one; the
    // callback waits for it.
    std::unique_lock<std::mutex> lk(p->mx);
    p->asked = true;
    p->cv.notify_all();
    p->cv.wait(lk, [p] { return !p->asked; });
    return 0;
}

} // namespace

TEST_F(Threads, CallbacksCallTheirOwnHandleAndWaitForOtherThreads)
{
    constexpr int kHandles = 2, kFrames = 3;
    for (const BackEnd& be : kBackEnds) {
        if (!Available(be.type))
            continue;
        SCOPED_TRACE(be.name);
        std::mutex bystanderTurn;
        const uint32_t bystanderWindow = MakeWindow(600);
        GLZ_HANDLE bystander = MakeHandle(be.type, bystanderWindow);
        ASSERT_NE(bystander, nullptr);
        std::vector<Presenter> ps(kHandles);  // not moved: the threads hold their addresses
        for (int i = 0; i < kHandles; ++i) {
            Presenter& p = ps[i];
            p.window = MakeWindow(i * (W + 4));
            p.handle = MakeHandle(be.type, p.window);
            ASSERT_NE(p.handle, nullptr);
            p.bystander = bystander;
            p.bystanderWindow = bystanderWindow;
            p.bystanderTurn = &bystanderTurn;
            p.frame = Flat(static_cast<uint8_t>(60 + 30 * i));
            ASSERT_EQ(GLZ_SetCallBack(p.handle, 0, 0, CallsBack, &p), 1);
        }
        std::vector<std::thread> helpers;
        for (Presenter& p : ps)
            helpers.emplace_back(Help, &p);
        std::vector<int> shown(kHandles, 0);
        std::vector<std::thread> renders;
        for (int i = 0; i < kHandles; ++i)
            renders.emplace_back([&, i] {
                for (int n = 0; n < kFrames; ++n)
                    shown[i] += GLZ_UpdateFrameData(ps[i].handle, ps[i].frame.data(), W, H, 0) == 1 &&
                                GLZ_Display(ps[i].handle, 0, Hwnd(ps[i].window)) == 1;
            });
        for (std::thread& t : renders)
            t.join();
        for (Presenter& p : ps) {
            std::lock_guard<std::mutex> lk(p.mx);
            p.stop = true;
            p.cv.notify_all();
        }
        for (std::thread& t : helpers)
            t.join();
        for (int i = 0; i < kHandles; ++i) {
            const Presenter& p = ps[i];
            EXPECT_EQ(shown[i], kFrames) << i;
            EXPECT_EQ(p.calls, kFrames) << i;
            EXPECT_EQ(p.ownDisplay, 0) << i << ": presenting itself from its own callback";
            EXPECT_EQ(p.own, std::vector<int>(13, 1)) << i;
            EXPECT_EQ(p.fromHelper, (std::vector<int>{1, 1, 1, 1, 1})) << i;
            EXPECT_EQ(static_cast<CRenderHandle*>(p.handle)->m_pSubPorts[1], nullptr) << i;
        }
        for (Presenter& p : ps)
            EXPECT_EQ(GLZ_DestroyHandle(p.handle), 1);
        EXPECT_EQ(GLZ_DestroyHandle(bystander), 1);
    }
}

namespace {

// The callback lets a closing thread go and carries on once the window and the
// handle were closed behind it.
struct Closing {
    GLZ_HANDLE handle = nullptr;
    std::mutex mx;
    std::condition_variable cv;
    bool inside = false, closed = false;
    int calls = 0;
    int drawAfterClose = -1, updateAfterClose = -1;
    std::vector<uint8_t> frame;
};

int WaitsForTheClose(void* user, int, int, void*, int, int)
{
    Closing* c = static_cast<Closing*>(user);
    std::unique_lock<std::mutex> lk(c->mx);
    ++c->calls;
    c->inside = true;
    c->cv.notify_all();
    c->cv.wait(lk, [c] { return c->closed; });
    GLZ_POINT a{1, 1}, b{20, 20};
    GLZ_POINT* pts[2] = {&a, &b};
    const GLZ_COLOR red{1, 0, 0, 1};
    c->drawAfterClose = GLZ_DrawLines(c->handle, pts, 2, 0, &red, 2);
    c->updateAfterClose = GLZ_UpdateFrameData(c->handle, c->frame.data(), W, H, 0);
    return 0;
}

} // namespace

TEST_F(Threads, WindowClosedFromAnotherThreadWhileItsCallbackRuns)
{
    for (const BackEnd& be : kBackEnds) {
        if (!Available(be.type))
            continue;
        SCOPED_TRACE(be.name);
        const uint32_t win = MakeWindow(0);
        Closing c;
        c.frame = Flat(120);
        c.handle = MakeHandle(be.type, win);
        ASSERT_NE(c.handle, nullptr);
        ASSERT_EQ(GLZ_SetCallBack(c.handle, 0, 0, WaitsForTheClose, &c), 1);
        ASSERT_EQ(GLZ_UpdateFrameData(c.handle, c.frame.data(), W, H, 0), 1);
        int presented = -1;
        std::thread render([&] { presented = GLZ_Display(c.handle, 0, Hwnd(win)); });
        std::thread closer([&] {
            std::unique_lock<std::mutex> lk(c.mx);
            c.cv.wait(lk, [&] { return c.inside; });
            lk.unlock();
            // The window goes, then the handle: the close does not wait for
            // the callback, and the callback is not cut short.
            xcb_destroy_window(m_conn, win);
            Sync();
            EXPECT_EQ(GLZ_DestroyHandle(c.handle), 1);
            lk.lock();
            c.closed = true;
            c.cv.notify_all();
        });
        closer.join();
        render.join();
        m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), win), m_windows.end());
        EXPECT_EQ(c.calls, 1);
        if (be.type == GLZ_ENGINE_SOFT) {
            EXPECT_EQ(presented, 0) << "the window is gone";
        }
        EXPECT_EQ(c.drawAfterClose, 0) << "the handle is closing";
        EXPECT_EQ(c.updateAfterClose, 0);
        // The handle was freed when the presentation ended (the leak check at
        // exit would name it otherwise).
    }
}

namespace {

int DrawsALine(void* user, int, int, void*, int, int)
{
    GLZ_POINT a{2, 2}, b{40, 30};
    GLZ_POINT* pts[2] = {&a, &b};
    const GLZ_COLOR red{1, 0, 0, 1};
    GLZ_DrawLines(static_cast<GLZ_HANDLE>(user), pts, 2, 0, &red, 2);
    return 0;
}

} // namespace

// One render thread opens and presents several handles, as a player's views
// do. Meanwhile the thread that set the views up closes them one after another
// between two presentations and presents the others itself (a refresh), and
// once a round a thread that lives for one refresh presents them all; the
// render thread opens a new handle in each closed one's place and goes on.
// Nothing a closed handle or an ended thread drew with is gone from under
// the render thread.
TEST_F(Threads, HandlesClosedOnAnotherThreadWhileTheRenderThreadGoesOn)
{
    constexpr int kHandles = 6, kCloses = 2 * kHandles;
    for (const BackEnd& be : kBackEnds) {
        if (!Available(be.type))
            continue;
        SCOPED_TRACE(be.name);
        std::vector<GLZ_HANDLE> hs(kHandles, nullptr);
        std::vector<uint32_t> wins(kHandles);
        for (int i = 0; i < kHandles; ++i)
            wins[i] = MakeWindow(i * (W + 4));
        const std::vector<uint8_t> frame = Flat(150);
        std::mutex mx;  // over hs: a handle is not closed under a presentation of the test's
        std::condition_variable cv;
        int presented = 0, failed = 0, refreshFailed = 0;
        bool stop = false;
        auto present = [&](int i) {
            return GLZ_UpdateFrameData(hs[i], frame.data(), W, H, 0) == 1 && GLZ_Display(hs[i], 0, Hwnd(wins[i])) == 1;
        };
        auto refresh = [&] {
            for (int i = 0; i < kHandles; ++i)
                if (hs[i] && !present(i))
                    ++refreshFailed;
        };
        std::thread render([&] {
            for (int i = 0;; i = (i + 1) % kHandles) {
                std::lock_guard<std::mutex> lk(mx);
                if (stop)
                    return;
                if (!hs[i]) {
                    hs[i] = MakeHandle(be.type, wins[i]);
                    if (hs[i])
                        GLZ_SetCallBack(hs[i], 0, 0, DrawsALine, hs[i]);
                }
                if (!hs[i] || !present(i))
                    ++failed;
                ++presented;
                cv.notify_all();
            }
        });
        for (int k = 0; k < kCloses; ++k) {
            std::unique_lock<std::mutex> lk(mx);
            cv.wait(lk, [&] { return presented >= (k + 1) * kHandles && hs[k % kHandles]; });
            EXPECT_EQ(GLZ_DestroyHandle(hs[k % kHandles]), 1);
            hs[k % kHandles] = nullptr;
            refresh();
            if (k % kHandles == 0)
                std::thread([&] { refresh(); }).join();
        }
        {
            std::lock_guard<std::mutex> lk(mx);
            stop = true;
        }
        render.join();
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(refreshFailed, 0);
        for (GLZ_HANDLE h : hs) {
            if (h) {
                EXPECT_EQ(GLZ_DestroyHandle(h), 1);
            }
        }
    }
}

namespace {

// The threads of this process now.
int ThreadCount()
{
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// The threads once those that ended are gone, with whatever a checker's
// runtime starts beside a process's first thread of its own.
int SettledThreadCount()
{
    std::thread([] {}).join();
    int n = ThreadCount();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int m = ThreadCount();
        if (m == n)
            break;
        n = m;
    }
    return n;
}

} // namespace

// Render threads that come and go, each drawing its own handles, some
// closed before their thread ends and some after: once the threads have
// ended and the handles are closed, the process has the threads it had
// before (the leak check at exit stops and scans every thread left).
TEST_F(Threads, DrawingThreadsLeaveNoThreadBehind)
{
    constexpr int kThreads = 3, kFrames = 3;
    for (const BackEnd& be : kBackEnds) {
        if (!Available(be.type))
            continue;
        SCOPED_TRACE(be.name);
        const int before = SettledThreadCount();
        ASSERT_GT(before, 0);
        const std::vector<uint8_t> frame = Flat(90);
        std::vector<GLZ_HANDLE> hs(2 * kThreads, nullptr);
        std::vector<uint32_t> wins(hs.size());
        for (size_t i = 0; i < hs.size(); ++i) {
            wins[i] = MakeWindow(static_cast<int>(i) * (W + 4));
            hs[i] = MakeHandle(be.type, wins[i]);
            ASSERT_NE(hs[i], nullptr);
        }
        std::vector<int> shown(hs.size(), 0);
        std::vector<std::thread> renders;
        for (int t = 0; t < kThreads; ++t)
            renders.emplace_back([&, t] {
                for (int n = 0; n < kFrames; ++n)
                    for (size_t i = 2 * t; i < 2 * t + 2u; ++i)
                        shown[i] += GLZ_UpdateFrameData(hs[i], frame.data(), W, H, 0) == 1 &&
                                    GLZ_Display(hs[i], 0, Hwnd(wins[i])) == 1;
                EXPECT_EQ(GLZ_DestroyHandle(hs[2 * t]), 1);
                hs[2 * t] = nullptr;
            });
        for (std::thread& t : renders)
            t.join();
        for (size_t i = 0; i < hs.size(); ++i) {
            EXPECT_EQ(shown[i], kFrames) << i;
            if (hs[i]) {
                EXPECT_EQ(GLZ_DestroyHandle(hs[i]), 1);
            }
        }
        // A joined thread may stay listed for a moment while the system ends
        // it (a long moment under a debugger), and so may an earlier test's.
        int after = ThreadCount();
        for (int i = 0; i < 500 && after > before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            after = ThreadCount();
        }
        EXPECT_LE(after, before);
    }
}
