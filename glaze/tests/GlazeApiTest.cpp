/*
 * Drives the public GLZ_ calls against engines that merely write down what they are asked, so no
 * window or graphics device is needed. The fixture installs a factory that makes a FakeEngine for
 * types 1 and 2; the engine's calls append "type:call" strings to the list that FakeEngine::log
 * points at, and the tests compare that list with an expected sequence. What engine creation leads
 * to is steered by two globals, the Init result and the answer of the system check, which SetUp
 * puts back for each test. Several tests also cast the handle to CRenderHandle to look at its
 * fields.
 */
#include "Glaze.h"
#include "api/RenderHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A back-end that records what it is asked.
struct FakeEngine : IRenderEngine {
    // Borrowed pointer. It must point at a live list for as long as an engine exists, since even
    // the destructor logs through it.
    static std::vector<std::string>* log;
    // What Init returns for type 1; type 2 reports 1 whatever this holds.
    static int initResult;
    int type;
    explicit FakeEngine(int t) : type(t) {}
    // Glaze calls an engine's setters without the handle's lock while another
    // thread presents, so the record is kept under a lock of its own.
    static std::mutex logLock;
    // The type in front shows which engine was called when a switch has replaced one by another,
    // as in "1:Delete" followed by "2:Init 1".
    void Log(const std::string& s)
    {
        std::lock_guard<std::mutex> g(logLock);
        log->push_back(std::to_string(type) + ":" + s);
    }
    int Init(int format) override
    {
        Log("Init " + std::to_string(format));
        return type == 1 ? initResult : 1;
    }
    int UpdateFrame(const uint8_t*, int w, int h, int) override
    {
        Log("Update " + std::to_string(w) + "x" + std::to_string(h));
        return 1;
    }
    int Present(GLZ_HWND) override
    {
        Log("Present");
        return 1;
    }
    int SetCallBack(int t, GLZ_DrawCallBack, void*) override
    {
        Log("SetCallBack " + std::to_string(t));
        return 1;
    }
    int SetRect(const GLZ_RECT* r, int which) override
    {
        // Of the rectangle just the left edge is written, with the six decimals of std::to_string:
        // left 0.25 and which 1 give "SetRect 0.250000 1", a null rectangle "SetRect null 1".
        Log(std::string("SetRect ") + (r ? std::to_string(r->left) : "null") + " " + std::to_string(which));
        return 1;
    }
    int Release() override
    {
        Log("Release");
        return 1;
    }
    // Logged so that a test can tell a deleted engine from one that was merely released.
    ~FakeEngine() override { Log("Delete"); }
};
std::vector<std::string>* FakeEngine::log = nullptr;
int FakeEngine::initResult = 1;
std::mutex FakeEngine::logLock;

// Read when the installed check is called, so a test can change the answer between two Inits.
bool g_accelAllowed = true;

class GlazeApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeEngine::log = &m_log;
        // Static, so it outlives a test: InitRules leaves it at 0, and without this line later
        // accelerated Inits would fail.
        FakeEngine::initResult = 1;
        g_accelAllowed = true;
        SetRenderEngineFactory([](int type) -> IRenderEngine* { return type == 1 || type == 2 ? new FakeEngine(type) : nullptr; },
                               [] { return g_accelAllowed; });
    }
    void TearDown() override { SetRenderEngineFactory(nullptr, nullptr); }
    bool Logged(const std::string& s) const
    {
        for (const std::string& l : m_log)
            if (l == s)
                return true;
        return false;
    }
    std::vector<std::string> m_log;
};

// Makes up a window handle; FakeEngine::Present ignores it, so no such window has to exist.
GLZ_HWND Win(uintptr_t id) { return reinterpret_cast<GLZ_HWND>(id); }

} // namespace

TEST_F(GlazeApi, InitRules)
{
    GLZ_HANDLE h = GLZ_CreateHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GLZ_Init(h, 0, 0, 1), 0) << "format 0";
    EXPECT_EQ(GLZ_Init(nullptr, 1, 0, 1), 0);
    // The refused Init with format 0 has left the handle usable. Engine type 0 leaves the choice
    // to the probe.
    EXPECT_EQ(GLZ_Init(h, 1, 0, 1), 1);
    EXPECT_EQ(static_cast<CRenderHandle*>(h)->m_nEngineType, 1) << "the probe took the accelerated test engine";
    EXPECT_TRUE(Logged("1:Release") && Logged("1:Delete")) << "the test engine is released";
    EXPECT_EQ(GLZ_Init(h, 1, 0, 1), 0) << "a second Init";
    EXPECT_EQ(GLZ_DestroyHandle(h), 1);
    EXPECT_EQ(GLZ_DestroyHandle(nullptr), 0);

    // Texture mode: Init result 2 clears the surface-mode flag.
    FakeEngine::initResult = 2;
    h = GLZ_CreateHandle();
    EXPECT_EQ(GLZ_Init(h, 1, 1, 1), 1);
    EXPECT_EQ(static_cast<CRenderHandle*>(h)->m_bSurfaceMode, 0);
    GLZ_DestroyHandle(h);

    // An accelerated engine that fails Init is dropped.
    FakeEngine::initResult = 0;
    h = GLZ_CreateHandle();
    EXPECT_EQ(GLZ_Init(h, 1, 1, 1), 0);
    EXPECT_EQ(static_cast<CRenderHandle*>(h)->m_pEngine, nullptr);
    GLZ_DestroyHandle(h);
}

// The first Init of type 0 stores the answer of the system check, and the second follows the
// stored answer although the check would now say yes. The reset comes first so that an answer
// stored earlier cannot decide the first Init.
TEST_F(GlazeApi, ProbeRemembersTheSystemCheck)
{
    g_accelAllowed = false;
    ResetBackEndProbe();
    GLZ_HANDLE h = GLZ_CreateHandle();
    EXPECT_EQ(GLZ_Init(h, 1, 0, 1), 1);
    EXPECT_EQ(static_cast<CRenderHandle*>(h)->m_nEngineType, 2);
    GLZ_DestroyHandle(h);
    g_accelAllowed = true;  // remembered: still software
    h = GLZ_CreateHandle();
    EXPECT_EQ(GLZ_Init(h, 1, 0, 1), 1);
    EXPECT_EQ(static_cast<CRenderHandle*>(h)->m_nEngineType, 2);
    GLZ_DestroyHandle(h);
}

// Type 3 gives a handle that takes sub-ports but has no engine: handing over and showing a frame
// return 0, while DrawPixels still returns 1.
TEST_F(GlazeApi, TypeThreeHasNoBackEnd)
{
    GLZ_HANDLE h = GLZ_CreateHandle();
    EXPECT_EQ(GLZ_Init(h, 1, 3, 1), 1);
    EXPECT_EQ(GLZ_AddSubPort(h, 0, 0), 1);
    // 256 luma bytes and two chroma planes of 64 make 384.
    uint8_t frame[16 * 16 * 3 / 2] = {};
    EXPECT_EQ(GLZ_UpdateFrameData(h, frame, 16, 16, 0), 0);
    EXPECT_EQ(GLZ_Display(h, 0, Win(5)), 0);
    EXPECT_EQ(GLZ_DrawPixels(h, frame, 0, 0, 16, 16), 1);
    GLZ_DestroyHandle(h);
}

// Sub-port numbers run from 0 to 31. A number can be added again only after it was deleted, and
// deleting one that is absent or out of range returns 0.
TEST_F(GlazeApi, SubPortLimits)
{
    GLZ_HANDLE h = GLZ_CreateHandle();
    EXPECT_EQ(GLZ_AddSubPort(h, 32, 0), 0);
    EXPECT_EQ(GLZ_AddSubPort(h, -1, 0), 0);
    EXPECT_EQ(GLZ_AddSubPort(h, 5, 0), 1);
    EXPECT_EQ(GLZ_AddSubPort(h, 5, 0), 0);
    EXPECT_EQ(GLZ_DelSubPort(h, 5), 1);
    EXPECT_EQ(GLZ_DelSubPort(h, 5), 0);
    EXPECT_EQ(GLZ_DelSubPort(h, 40), 0);
    EXPECT_EQ(GLZ_AddSubPort(h, 31, 0), 1);
    GLZ_DestroyHandle(h);  // frees what is left (ASan checks)
}

TEST_F(GlazeApi, CallbackTypeOneSwitchesToSoftwareForGood)
{
    GLZ_HANDLE h = GLZ_CreateHandle();
    ASSERT_EQ(GLZ_Init(h, 1, 1, 1), 1);
    ASSERT_EQ(GLZ_AddSubPort(h, 0, 0), 1);
    const GLZ_RECT src = {0.25f, 0.75f, 0.25f, 0.75f};
    EXPECT_EQ(GLZ_SetDisplayRect(h, 0, &src, nullptr), 1);
    m_log.clear();
    auto cb = [](void*, int, int, void*, int, int) { return 0; };
    EXPECT_EQ(GLZ_SetCallBack(h, 0, 1, cb, nullptr), 1);
    // The order matters: the old engine is released and deleted before the new one is initialised,
    // and the callback goes to the new one.
    EXPECT_EQ(m_log, (std::vector<std::string>{"1:Release", "1:Delete", "2:Init 1", "2:SetCallBack 1"}));
    EXPECT_EQ(static_cast<CRenderHandle*>(h)->m_nEngineType, 2);
    m_log.clear();
    EXPECT_EQ(GLZ_Display(h, 0, Win(7)), 1);
    // The rectangle is kept by the sub-port and not by the engine, so it survives the switch. Type
    // 2 is sent the source rectangle alone, where type 1 also gets the target (which 0).
    EXPECT_EQ(m_log, (std::vector<std::string>{"2:SetRect 0.250000 1", "2:Present"})) << "the region stays";
    EXPECT_EQ(GLZ_SetCallBack(h, 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(static_cast<CRenderHandle*>(h)->m_nEngineType, 2) << "no way back";

    // A missing sub-port stores nothing but still reaches the back-end.
    m_log.clear();
    EXPECT_EQ(GLZ_SetCallBack(h, 9, 0, cb, nullptr), 1);
    EXPECT_EQ(m_log, (std::vector<std::string>{"2:SetCallBack 0"}));
    GLZ_DestroyHandle(h);
}

TEST_F(GlazeApi, DisplayRectsAndDisplayOrder)
{
    GLZ_HANDLE h = GLZ_CreateHandle();
    ASSERT_EQ(GLZ_Init(h, 1, 1, 1), 1);
    EXPECT_EQ(GLZ_SetDisplayRect(h, 0, nullptr, nullptr), 1) << "no sub-port yet";
    ASSERT_EQ(GLZ_AddSubPort(h, 0, 0), 1);
    // The fields run top, bottom, left, right, so left is 0.5, the value that appears in the log.
    const GLZ_RECT r = {0, 1, 0.5f, 1};
    EXPECT_EQ(GLZ_SetDisplayRect(h, 0, &r, &r), 1);
    CRenderHandle* rh = static_cast<CRenderHandle*>(h);
    ASSERT_NE(rh->m_pSubPorts[0]->pSrcRect, nullptr);
    EXPECT_NE(rh->m_pSubPorts[0]->pSrcRect, &r) << "a private copy";
    int calls = 0;
    EXPECT_EQ(GLZ_SetCallBack(h, 0, 0, [](void* u, int, int, void* dc, int, int) {
        ++*static_cast<int*>(u);
        EXPECT_EQ(dc, nullptr);
        return 0;
    }, &calls), 1);
    m_log.clear();
    EXPECT_EQ(GLZ_Display(h, 0, Win(3)), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_log, (std::vector<std::string>{"1:SetRect 0.500000 1", "1:SetRect 0.500000 0", "1:Present"}));
    EXPECT_EQ(GLZ_SetDisplayRect(h, 0, nullptr, nullptr), 1);
    EXPECT_EQ(rh->m_pSubPorts[0]->pSrcRect, nullptr);
    EXPECT_EQ(rh->m_pSubPorts[0]->pDstRect, nullptr);
    // Cleared rectangles are still passed on, as null, so the engine does not go on using the
    // region it had.
    m_log.clear();
    GLZ_Display(h, 0, Win(3));
    EXPECT_EQ(m_log, (std::vector<std::string>{"1:SetRect null 1", "1:SetRect null 0", "1:Present"}));
    // Three refusals: a null window, a sub-port that was not added, and a number out of range.
    EXPECT_EQ(GLZ_Display(h, 0, nullptr), 0);
    EXPECT_EQ(GLZ_Display(h, 1, Win(3)), 0);
    EXPECT_EQ(GLZ_Display(h, 99, Win(3)), 0);
    GLZ_DestroyHandle(h);
}

TEST_F(GlazeApi, StubsAndVersion)
{
    const char* v = nullptr;
    EXPECT_EQ(GLZ_GetSDKVersion(&v), 1);
    EXPECT_STREQ(v, "V1.0.1 , build20140623 svn 11577");
    EXPECT_EQ(GLZ_GetSDKVersion(nullptr), 0);
    EXPECT_EQ(GLZ_DrawCircle(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(GLZ_GetLastError(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(GLZ_Rotate(nullptr, 1, 2), 1);
    EXPECT_EQ(GLZ_RegisterListener(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(GLZ_GetCaptureData(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    GLZ_HANDLE h = GLZ_CreateHandle();
    EXPECT_EQ(GLZ_RegisterDisplayWnd(h, Win(1)), 1);
    EXPECT_EQ(GLZ_RegisterDisplayWnd(h, nullptr), 0);
    // The handle was created but not initialised, so it has no engine to draw with.
    EXPECT_EQ(GLZ_DrawLines(h, nullptr, 0, 0, nullptr, 0), 0) << "no back-end";
    EXPECT_EQ(GLZ_SetVerticalSyncPeriod(h, 0, 1), 0);
    GLZ_DestroyHandle(h);
}

TEST_F(GlazeApi, SwitchWhileFramesFlow)
{
    // The back-end switch of a callback of type 1 races a render thread that
    // hands over and shows frames on the same handle.
    for (int round = 0; round < 20; ++round) {
        GLZ_HANDLE h = GLZ_CreateHandle();
        ASSERT_EQ(GLZ_Init(h, 1, 1, 1), 1);
        ASSERT_EQ(GLZ_AddSubPort(h, 0, 0), 1);
        std::atomic<bool> stop{false};
        std::vector<std::string> sink;
        FakeEngine::log = &sink;  // only this test's threads log; guard with the render loop below
        std::thread render([&] {
            uint8_t frame[16 * 16 * 3 / 2] = {};
            while (!stop) {
                GLZ_UpdateFrameData(h, frame, 16, 16, 0);
                GLZ_Display(h, 0, Win(9));
            }
        });
        // Gives the render thread time to start, so that the switch is likely to meet a frame on
        // its way.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        GLZ_SetCallBack(h, 0, 1, [](void*, int, int, void*, int, int) { return 0; }, nullptr);
        stop = true;
        // The thread uses the handle until it sees the flag, so it has to end before the handle is
        // destroyed.
        render.join();
        GLZ_DestroyHandle(h);
        // Set back after the handle is gone, because destroying the engine still logs, and before
        // sink goes out of scope.
        FakeEngine::log = &m_log;
    }
}
