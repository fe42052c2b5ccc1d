// The counted start and stop of the SDK, and a failure injected at each start
// step (anything a failed start leaves allocated is reported by LeakSanitizer
// when the program ends, which fails it). The link redirects the calls the start makes (see CMakeLists.txt), so
// the product code runs unchanged and only the chosen step fails.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>

#include "../xrt/WaitFor.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/LogModule.h"
#include "xrt/XrtBase.h"


namespace {

enum Fault { kNoFault, kXrtStart, kMsgCallBackMemory, kErrorSlot, kTimeThread };
std::atomic<int> g_fault{kNoFault};
thread_local bool t_inMsgCallBackCreate = false;

}  // namespace

extern "C" {
int __real__Z8XRT_Initv();
int __wrap__Z8XRT_Initv()
{
    return g_fault.load() == kXrtStart ? -1 : __real__Z8XRT_Initv();
}

int __real__Z25CreateMsgCallBackInstancev();
int __wrap__Z25CreateMsgCallBackInstancev()
{
    t_inMsgCallBackCreate = true;
    int r = __real__Z25CreateMsgCallBackInstancev();
    t_inMsgCallBackCreate = false;
    return r;
}

// Memory runs out only for the message-callback object.
void* __real__ZnwmRKSt9nothrow_t(size_t size, const std::nothrow_t& tag);
void* __wrap__ZnwmRKSt9nothrow_t(size_t size, const std::nothrow_t& tag)
{
    if (t_inMsgCallBackCreate && g_fault.load() == kMsgCallBackMemory) {
        return nullptr;
    }
    return __real__ZnwmRKSt9nothrow_t(size, tag);
}

int32_t __real__Z20XRT_ThreadTls_Createv();
int32_t __wrap__Z20XRT_ThreadTls_Createv()
{
    return g_fault.load() == kErrorSlot ? -1 : __real__Z20XRT_ThreadTls_Createv();
}

XRT_THREAD_T __real__Z17XRT_Thread_CreatePFjPvES_jimm(XRT_THREAD_FN fn, void* param, uint32_t stack, int suspended,
                                                     uintptr_t r1, uintptr_t r2);
XRT_THREAD_T __wrap__Z17XRT_Thread_CreatePFjPvES_jimm(XRT_THREAD_FN fn, void* param, uint32_t stack, int suspended,
                                                     uintptr_t r1, uintptr_t r2)
{
    if (g_fault.load() == kTimeThread && stack == CLogModule::kTimeStack) {
        return nullptr;
    }
    return __real__Z17XRT_Thread_CreatePFjPvES_jimm(fn, param, stack, suspended, r1, r2);
}
}

namespace {

int ThreadCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            n += e->d_name[0] != '.';
        }
        closedir(d);
    }
    return n;
}

// The threads of the process at rest. A first thread is made and joined before
// counting, since a sanitizer's own helper thread starts with the first one.
int ThreadsAtRest()
{
    std::thread([] {}).join();
    return ThreadCount();
}

uint32_t LastError()
{
    uint32_t e = 0;
    GetGlobalCtrl()->GetLastError(&e);
    return e;
}

uint32_t LastErrorOnAnotherThread()
{
    uint32_t e = 0;
    std::thread([&] { e = LastError(); }).join();
    return e;
}

// A file target, so that the start's log lines start the writer thread.
class LogIntoTempDir {
public:
    LogIntoTempDir()
    {
        char tmpl[] = "/tmp/flkstartXXXXXX";
        m_path = mkdtemp(tmpl);
        Open();
    }
    // The last stop of xrt closes the file target, so each round opens it again.
    void Open()
    {
        GetLogModule()->InitLogModule();
        GetLogModule()->SetLogLevel(3);
        GetLogModule()->OpenLogTarget(CLogModule::kFile, m_path.c_str(), 0, 1);
    }
    ~LogIntoTempDir()
    {
        GetLogModule()->CloseLogTarget(CLogModule::kFile);
        std::system(("rm -rf '" + m_path + "'").c_str());
    }

private:
    std::string m_path;
};

}  // namespace

TEST(SdkStart, TwiceThenStopsOnTheSecondStop)
{
    GlobalCtrl* g = GetGlobalCtrl();
    ASSERT_EQ(0, g->GetInitCount());
    const int threadsBefore = ThreadsAtRest();

    ASSERT_EQ(0, g->InitSDK());
    ASSERT_EQ(0, g->InitSDK());
    EXPECT_EQ(2, g->GetInitCount());
    EXPECT_EQ(0, g->CheckInit());
    EXPECT_GT(ThreadCount(), threadsBefore) << "the log time thread runs while started";

    // Settings and a TCP port pool over a range of free ports.
    g->SetConnectTime(1000, 5);
    const uint16_t low = static_cast<uint16_t>(41000 + (getpid() % 500) * 20);
    const uint16_t range[2] = {low, static_cast<uint16_t>(low + 19)};
    ASSERT_EQ(0, g->SetSDKLocalCfg(0, range));
    EXPECT_EQ(1, g->IsTcpPortPoolEnabled());
    uint16_t port = g->GetTcpPort(2);
    EXPECT_NE(0, port);
    g->ReleaseTcpPort(port);

    // A thread's error stays its own while started.
    g->SetLastError(77);
    EXPECT_EQ(0u, LastErrorOnAnotherThread());
    EXPECT_EQ(77u, LastError());

    // The first stop only counts down, but both port pools are gone.
    ASSERT_EQ(0, g->FiniSDK());
    EXPECT_EQ(1, g->GetInitCount());
    EXPECT_EQ(0, g->CheckInit());
    EXPECT_EQ(0, g->GetTcpPort(2)) << "the pool is destroyed by every stop";
    EXPECT_EQ(1, g->IsTcpPortPoolEnabled()) << "its flag stays until the last stop";
    uint32_t ms = 0;
    g->GetConnectTime(&ms, nullptr);
    EXPECT_EQ(1000u, ms);

    // The second stop stops: settings reset, errors shared through the fallback word.
    ASSERT_EQ(0, g->FiniSDK());
    EXPECT_EQ(0, g->GetInitCount());
    EXPECT_EQ(-1, g->CheckInit());
    EXPECT_EQ(3u, LastError());
    g->GetConnectTime(&ms, nullptr);
    EXPECT_EQ(3000u, ms);
    EXPECT_EQ(0, g->IsTcpPortPoolEnabled());
    uint16_t kept[2] = {0, 0};
    g->GetSDKLocalCfg(0, kept);
    EXPECT_EQ(low, kept[0]) << "the port ranges survive the stop";
    g->SetLastError(88);
    EXPECT_EQ(88u, LastErrorOnAnotherThread());

    // A third stop is refused.
    g->SetLastError(0);
    EXPECT_EQ(-1, g->FiniSDK());
    EXPECT_EQ(3u, LastError());
    EXPECT_TRUE(xrttest::WaitFor([&] { return ThreadCount() == threadsBefore; }));

    const uint16_t off[2] = {0, 0};
    g->SetSDKLocalCfg(0, off);
}

TEST(SdkStart, AStartThatFailsAtAnyStepLeavesNothingBehind)
{
    struct Case {
        Fault fault;
        const char* step;
    };
    const Case cases[] = {
        {kXrtStart, "xrt"},
        {kMsgCallBackMemory, "message-callback object"},
        {kErrorSlot, "last-error slot"},
        {kTimeThread, "log time thread"},
    };
    GlobalCtrl* g = GetGlobalCtrl();
    LogIntoTempDir log;
    const int threadsBefore = ThreadsAtRest();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ASSERT_EQ(0, g->GetInitCount());
        g_fault.store(c.fault);
        EXPECT_EQ(-1, g->InitSDK());
        g_fault.store(kNoFault);
        EXPECT_EQ(41u, LastError());
        EXPECT_EQ(41u, LastErrorOnAnotherThread()) << "no slot is left: the error is in the shared word";
        EXPECT_EQ(0, g->GetInitCount());
        EXPECT_EQ(-1, g->CheckInit());
        EXPECT_TRUE(xrttest::WaitFor([&] { return ThreadCount() == threadsBefore; }))
            << ThreadCount() << " threads, " << threadsBefore << " before";
        // Nothing of the failed start stands in the way of the next one.
        GetLogModule()->InitLogModule();
        ASSERT_EQ(0, g->InitSDK());
        EXPECT_EQ(1, g->GetInitCount());
        ASSERT_EQ(0, g->FiniSDK());
        log.Open();
    }
}

TEST(SdkStart, StartAndStopFromManyThreads)
{
    GlobalCtrl* g = GetGlobalCtrl();
    ASSERT_EQ(0, g->GetInitCount());
    std::atomic<int> failures{0};
    std::thread threads[6];
    for (std::thread& t : threads) {
        t = std::thread([&] {
            for (int i = 0; i < 20; ++i) {
                if (g->InitSDK() != 0) {
                    ++failures;
                }
                if (g->CheckInit() != 0) {
                    ++failures;
                }
                g->SetLastError(5);
                if (g->FiniSDK() != 0) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, g->GetInitCount());
}
