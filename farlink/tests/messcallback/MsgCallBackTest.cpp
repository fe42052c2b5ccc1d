// The message-callback object through its free functions: alarm forms,
// registration and responses, exceptions on the pool, and the calls made
// before the object exists and after it is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/messcallback/MsgCallBack.h"
#include "xrt/XrtBase.h"

namespace {

// Drives the message-callback object with callbacks that record how they were called. Alarm,
// register and response callbacks run inside the reporting call, so their effect is checked
// straight after it. Exception callbacks run on pool threads, so their records sit behind a mutex
// or in atomics, and a test waits on the condition variable or destroys the object, which waits
// for the pool, before it trusts the counts. The fixture creates the object for each test, and a
// test that destroys it creates it again for TearDown.
struct Seen {
    std::mutex lock;
    std::vector<std::string> calls;
    void Add(const std::string& s)
    {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back(s);
    }
} g_seen;

// The leading digit of the recorded line names the form that ran. The 5 returned here does not
// reach the reporter: MsgCallBack_AlarmMessage is still expected to give 0.
int32_t Form0(int32_t cmd, char* addr, char*, uint32_t len)
{
    g_seen.Add("0 " + std::to_string(cmd) + " " + addr + " " + std::to_string(len));
    return 5;
}
// This form gets the user index (lUserID, 3 in the test) where the others get an address or the
// alarmer record.
int32_t Form1(int32_t cmd, int32_t user, char*, uint32_t len)
{
    g_seen.Add("1 " + std::to_string(cmd) + " " + std::to_string(user) + " " + std::to_string(len));
    return 5;
}
int32_t Form2(int32_t cmd, char* addr, char*, uint32_t, uint16_t port)
{
    g_seen.Add("2 " + std::to_string(cmd) + " " + addr + " " + std::to_string(port));
    return 5;
}
int32_t Form3(int32_t cmd, char* addr, char*, uint32_t, void* user)
{
    g_seen.Add("3 " + std::to_string(cmd) + " " + addr + " " + std::to_string(reinterpret_cast<uintptr_t>(user)));
    return 5;
}
// The buffer is recorded as a C string, so it must end in a zero byte; the length of 4 passed for
// "info" does not count that byte.
int32_t Form4(int32_t cmd, ALARMER_INFO* alarmer, char* buffer, uint32_t, void* user)
{
    g_seen.Add("4 " + std::to_string(cmd) + " " + alarmer->sDeviceName + " " + buffer + " " +
               std::to_string(reinterpret_cast<uintptr_t>(user)));
    return 5;
}

class MsgCallBackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static local makes the initialisation run once per process, however many tests use
        // the fixture.
        static int xrt = XRT_Init();  // the pools' table
        (void)xrt;
        LastErrorSlotCreate();
        ASSERT_EQ(0, CreateMsgCallBackInstance());
        std::lock_guard<std::mutex> g(g_seen.lock);
        g_seen.calls.clear();
    }
    void TearDown() override { DestroyMsgCallBackInstance(); }

    // Clearing the head first leaves unset fields zero. The command 0x4000 shows up as 16384 in
    // the recorded lines.
    static ALARM_MSG_HEAD Head()
    {
        ALARM_MSG_HEAD h;
        std::memset(&h, 0, sizeof(h));
        h.lCommand = 0x4000;
        h.lUserID = 3;
        std::strcpy(h.sDeviceIP, "127.0.0.2");
        h.wDevicePort = 8000;
        std::strcpy(h.struAlarmer.sDeviceName, "rec");
        return h;
    }
};

// What the pointer-sized user values look like above 4 GiB.
void* const kBigUser = reinterpret_cast<void*>(uintptr_t(0x123456789abcULL));

// One form is in force at a time. Each step sets a form, sends the same alarm and expects a single
// call, made by the form set last; the long number in the V30 step is kBigUser in decimal, so a
// user value cut to 32 bits would fail.
TEST_F(MsgCallBackTest, LastAlarmFormWins)
{
    ALARM_MSG_HEAD h = Head();
    char info[] = "info";
    EXPECT_EQ(0, MsgCallBack_AlarmMessage(&h, info, 4)) << "no form: nothing is called";
    EXPECT_TRUE(g_seen.calls.empty());

    struct Step {
        void (*set)();
        const char* expect;
    };
    // The lambdas capture nothing, so they convert to plain function pointers. A null expectation
    // means no call at all: setting the EX form to null while Form3 is in force clears the form
    // and does not bring an earlier one back.
    const Step steps[] = {
        {[] { MsgCallBack_SetDVRMessCallBack_EX(&Form1); }, "1 16384 3 4"},
        {[] { MsgCallBack_SetDVRMessageCallBack_V30(&Form4, kBigUser); }, "4 16384 rec info 20015998343868"},
        {[] { MsgCallBack_SetDVRMessCallBack(&Form0); }, "0 16384 127.0.0.2 4"},
        {[] { MsgCallBack_SetDVRMessCallBack_NEW(&Form2); }, "2 16384 127.0.0.2 8000"},
        {[] { MsgCallBack_SetDVRMessageCallBack(&Form3, reinterpret_cast<void*>(7)); }, "3 16384 127.0.0.2 7"},
        // A setter of the other kinds leaves the form alone.
        {[] { MsgCallBack_SetRegisterCallBack(nullptr, nullptr); }, "3 16384 127.0.0.2 7"},
        {[] { MsgCallBack_SetDVRMessCallBack_EX(nullptr); }, nullptr},
    };
    for (const Step& s : steps) {
        {
            std::lock_guard<std::mutex> g(g_seen.lock);
            g_seen.calls.clear();
        }
        s.set();
        EXPECT_EQ(0, MsgCallBack_AlarmMessage(&h, info, 4));
        if (s.expect == nullptr) {
            EXPECT_TRUE(g_seen.calls.empty());
        } else {
            ASSERT_EQ(1u, g_seen.calls.size());
            EXPECT_EQ(s.expect, g_seen.calls[0]);
        }
    }
    // The error is reset before each call, so the 17 read afterwards must come from that call and
    // not from the one before.
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, MsgCallBack_AlarmMessage(nullptr, info, 4));
    EXPECT_EQ(17u, GetLastErrorNumber());
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, MsgCallBack_AlarmMessage(&h, nullptr, 4));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

// Its address stands in for a device record. It is at namespace scope so that a lambda without
// captures can compare against it.
int record = 0;

// Each entry point gives -1 until its callback is set, and then hands back the callback's own
// result. The callbacks fold their arguments into that result, so one number checks them all.
TEST_F(MsgCallBackTest, RegisterAndResponses)
{
    EXPECT_EQ(-1, MsgCallBack_RegisterMessage(1, &record, nullptr)) << "no callback";
    SetLastErrorNumber(0);
    // A null record sets error 17 even though no callback is registered yet.
    EXPECT_EQ(-1, MsgCallBack_RegisterMessage(1, nullptr, nullptr));
    EXPECT_EQ(17u, GetLastErrorNumber());
    MsgCallBack_SetRegisterCallBack(
        [](int32_t user, void* dev, void* out, void* u) -> int32_t {
            return user * 100 + (dev != nullptr) * 10 + (out == nullptr) + (u == kBigUser ? 1000 : 0);
        },
        kBigUser);
    // 2 * 100 for the user, 10 for a record that is present, 1 for the null output and 1000 for
    // the matching user value give 1211.
    EXPECT_EQ(1211, MsgCallBack_RegisterMessage(2, &record, nullptr));

    EXPECT_EQ(-1, MsgCallBack_PreviewResponse(1, 2, nullptr));
    EXPECT_EQ(-1, MsgCallBack_PlaybackResponse(1, 2, nullptr));
    EXPECT_EQ(-1, MsgCallBack_VoiceResponse(1, 2, 3, 4));
    EXPECT_EQ(-1, MsgCallBack_AlarmSetupResponse(1, 2));
    EXPECT_EQ(-1, MsgCallBack_PicViewResponse(nullptr));
    MsgCallBack_SetPreviewResponseCallBack(
        [](int32_t a, int32_t b, void* d, void* u) -> int32_t { return a + b + (d == &record) + (u == kBigUser) * 100; },
        kBigUser);
    MsgCallBack_SetPlaybackResponseCallBack(
        [](int32_t a, int32_t b, void*, void* u) -> int32_t { return a * b + (u == kBigUser) * 100; }, kBigUser);
    MsgCallBack_SetVoiceResponseCallBack(
        [](int32_t a, int32_t b, int32_t c, int32_t d, void* u) -> int32_t { return a + b + c + d + (u == kBigUser) * 100; },
        kBigUser);
    MsgCallBack_SetAlarmSetupResponseCallBack(
        [](int32_t a, int32_t b, void* u) -> int32_t { return a - b + (u == kBigUser) * 100; }, kBigUser);
    MsgCallBack_SetPicViewResponseCallBack(
        [](void* d, void* u) -> int32_t { return (d == nullptr) + (u == kBigUser) * 100; }, kBigUser);
    // 2 + 3, 1 for the matching record and 100 for the user value give 106. The alarm set-up below
    // subtracts, 5 - 2 + 100 = 103, so swapped arguments would show.
    EXPECT_EQ(106, MsgCallBack_PreviewResponse(2, 3, &record));
    EXPECT_EQ(106, MsgCallBack_PlaybackResponse(2, 3, nullptr));
    EXPECT_EQ(110, MsgCallBack_VoiceResponse(1, 2, 3, 4));
    EXPECT_EQ(103, MsgCallBack_AlarmSetupResponse(5, 2));
    // The null record is passed on to the callback: 1 for the null and 100 for the user value.
    EXPECT_EQ(101, MsgCallBack_PicViewResponse(nullptr));
}

// Destroying the fixture's object gives the same state as before its creation. Setters and reports
// alike must then return -1 and call nothing.
TEST_F(MsgCallBackTest, NothingBeforeCreateOrAfterDestroy)
{
    DestroyMsgCallBackInstance();
    ALARM_MSG_HEAD h = Head();
    char info[] = "x";
    int record = 0;
    EXPECT_EQ(-1, MsgCallBack_SetDVRMessCallBack(&Form0));
    EXPECT_EQ(-1, MsgCallBack_AlarmMessage(&h, info, 1));
    EXPECT_EQ(-1, MsgCallBack_RegisterMessage(1, &record, nullptr));
    EXPECT_EQ(-1, MsgCallBack_ExceptionMessage(0x8000, 1, 1, 0));
    EXPECT_EQ(-1, MsgCallBack_SetExceptionCallBack_V30(0, 0, nullptr, nullptr));
    EXPECT_EQ(nullptr, GetMsgCallBackInstance());
    EXPECT_TRUE(g_seen.calls.empty());
    ASSERT_EQ(0, CreateMsgCallBackInstance());
}

// Sixteen reports at once: at most ten pool threads, each call reads the error
// that came with its own exception.
struct ExceptionLog {
    std::mutex lock;
    std::condition_variable cv;
    std::set<std::thread::id> threads;
    std::vector<uint32_t> types;
    int wrongError = 0;
    int wrongUser = 0;
    // Callbacks running at this moment; mostInside keeps the highest value this reached.
    int inside = 0;
    int mostInside = 0;
} g_exceptions;

int32_t OnException(uint32_t type, int32_t user, int32_t handle, void* u)
{
    // Read on the delivering thread, where the exception's own error is expected.
    uint32_t error = GetLastErrorNumber();
    {
        std::lock_guard<std::mutex> g(g_exceptions.lock);
        g_exceptions.mostInside = std::max(g_exceptions.mostInside, ++g_exceptions.inside);
        g_exceptions.threads.insert(std::this_thread::get_id());
        // Type and error are built from the same index, so one gives the other: type 0x8003 must
        // come with error 503. When both the error and the user are wrong, only wrongError counts
        // it.
        if (error != type - 0x8000 + 500 || user != handle || u != kBigUser) {
            ++(error != type - 0x8000 + 500 ? g_exceptions.wrongError : g_exceptions.wrongUser);
        }
    }
    // The sleep is outside the lock so that callbacks can overlap; with the lock held, mostInside
    // could not pass 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::lock_guard<std::mutex> g(g_exceptions.lock);
    --g_exceptions.inside;
    // The type is added last, under the same lock as the decrement, so sixteen entries mean that
    // all sixteen callbacks have finished their counting.
    g_exceptions.types.push_back(type);
    g_exceptions.cv.notify_all();
    return 0;
}

TEST_F(MsgCallBackTest, SixteenExceptionsOnAtMostTenThreads)
{
    // A message number with window 0 still leaves the exceptions to the callback.
    ASSERT_EQ(0, MsgCallBack_SetExceptionCallBack_V30(0x400, 0, &OnException, kBigUser));
    std::vector<std::thread> reporters;
    std::atomic<int> results{0};
    for (int i = 0; i < 16; ++i) {
        reporters.emplace_back([i, &results] {
            SetLastErrorNumber(9999);
            results.fetch_add(MsgCallBack_ExceptionMessage(0x8000 + i, i, i, 500 + i));
            EXPECT_EQ(9999u, GetLastErrorNumber()) << "the reporting thread's error stays its own";
        });
    }
    for (auto& t : reporters) {
        t.join();
    }
    EXPECT_EQ(0, results.load());
    std::unique_lock<std::mutex> g(g_exceptions.lock);
    // The predicate is checked before waiting, so deliveries that finished earlier are not missed.
    // With ten threads and 30 ms each, sixteen deliveries take at least two rounds.
    ASSERT_TRUE(g_exceptions.cv.wait_for(g, std::chrono::seconds(30), [] { return g_exceptions.types.size() == 16; }));
    EXPECT_LE(g_exceptions.threads.size(), 10u);
    EXPECT_LE(g_exceptions.mostInside, 10);
    EXPECT_GT(g_exceptions.mostInside, 1) << "deliveries run side by side";
    EXPECT_EQ(0, g_exceptions.wrongError);
    EXPECT_EQ(0, g_exceptions.wrongUser);
    std::set<uint32_t> types(g_exceptions.types.begin(), g_exceptions.types.end());
    // Sixteen distinct types among sixteen entries: none was lost and none came twice.
    EXPECT_EQ(16u, types.size());
}

// A setter racing with deliveries: every delivery sees a callback with its own user value.
std::atomic<int> g_pairMismatch{0};
// Shows that deliveries took place at all, since no mismatches among no calls would prove nothing.
std::atomic<int> g_pairCalls{0};
int32_t PairA(uint32_t, int32_t, int32_t, void* u)
{
    g_pairCalls.fetch_add(1);
    if (u != reinterpret_cast<void*>(0xA)) {
        g_pairMismatch.fetch_add(1);
    }
    return 0;
}
int32_t PairB(uint32_t, int32_t, int32_t, void* u)
{
    g_pairCalls.fetch_add(1);
    if (u != reinterpret_cast<void*>(0xB)) {
        g_pairMismatch.fetch_add(1);
    }
    return 0;
}

// A setter thread switches between two pairs of callback and user value while this thread reports.
// A callback that sees the other pair's value means the two were not replaced as one.
TEST_F(MsgCallBackTest, CallbackAndUserValueChangeTogether)
{
    MsgCallBack_SetExceptionCallBack_V30(0, 0, &PairA, reinterpret_cast<void*>(0xA));
    std::atomic<bool> stop{false};
    std::atomic<int> sets{0};
    std::thread setter([&] {
        for (int i = 0; !stop.load(); ++i, sets.fetch_add(1)) {
            if (i % 2 == 0) {
                MsgCallBack_SetExceptionCallBack_V30(0, 0, &PairA, reinterpret_cast<void*>(0xA));
                MsgCallBack_SetPreviewResponseCallBack(
                    [](int32_t, int32_t, void*, void* u) -> int32_t { return u == reinterpret_cast<void*>(0xA) ? 0 : 1; },
                    reinterpret_cast<void*>(0xA));
            } else {
                MsgCallBack_SetExceptionCallBack_V30(0, 0, &PairB, reinterpret_cast<void*>(0xB));
                MsgCallBack_SetPreviewResponseCallBack(
                    [](int32_t, int32_t, void*, void* u) -> int32_t { return u == reinterpret_cast<void*>(0xB) ? 0 : 1; },
                    reinterpret_cast<void*>(0xB));
            }
        }
    });
    int responseMismatch = 0;
    // Runs at least 2000 rounds and goes on until the setter has finished 100 changes, so the two
    // threads really overlap.
    for (int i = 0; i < 2000 || sets.load() < 100; ++i) {
        MsgCallBack_ExceptionMessage(0x8003, 1, 1, 0);
        int r = MsgCallBack_PreviewResponse(0, 0, nullptr);
        // Only 1 is a mismatch; -1 just means that the setter has not registered a response
        // callback yet.
        responseMismatch += r == 1;
    }
    stop.store(true);
    setter.join();
    // Destroying waits for the pool's deliveries.
    DestroyMsgCallBackInstance();
    EXPECT_EQ(0, g_pairMismatch.load());
    EXPECT_EQ(0, responseMismatch);
    EXPECT_GT(g_pairCalls.load(), 0);
    ASSERT_EQ(0, CreateMsgCallBackInstance());
}

// A module thread still reporting while the last clean-up destroys the object.
TEST_F(MsgCallBackTest, ReportsDuringDestroyTouchNothingFreed)
{
    MsgCallBack_SetExceptionCallBack_V30(0, 0, &PairA, reinterpret_cast<void*>(0xA));
    std::atomic<bool> stop{false};
    std::thread reporter([&] {
        while (!stop.load()) {
            MsgCallBack_ExceptionMessage(0x8001, 2, 2, 0);
        }
    });
    // Gives the reporter time to have calls under way when the object is destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DestroyMsgCallBackInstance();
    EXPECT_EQ(-1, MsgCallBack_ExceptionMessage(0x8001, 2, 2, 0));
    stop.store(true);
    // The reporter is joined before the object is created again, so its late calls meet only the
    // destroyed state.
    reporter.join();
    ASSERT_EQ(0, CreateMsgCallBackInstance());
}

TEST_F(MsgCallBackTest, WindowWithoutDisplayIsDroppedAndStillZero)
{
    std::atomic<int> called{0};
    // A lambda used as a plain function pointer cannot capture, so it reaches the local counter
    // through a static pointer.
    static std::atomic<int>* s_called = &called;
    ASSERT_EQ(0, MsgCallBack_SetExceptionCallBack_V30(
                     0x401, 0x1234,
                     [](uint32_t, int32_t, int32_t, void*) -> int32_t {
                         s_called->fetch_add(1);
                         return 0;
                     },
                     nullptr));
    const char* display = getenv("DISPLAY");
    // Copied because the pointer from getenv may not outlive a change to the environment.
    std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    SetLastErrorNumber(0);
    EXPECT_EQ(0, MsgCallBack_ExceptionMessage(0x8003, 4, 6, 47));
    EXPECT_EQ(47u, GetLastErrorNumber()) << "the error goes to the reporting thread";
    if (!saved.empty()) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
    // Clearing the window hands exceptions back to the callback.
    MsgCallBack_SetDVRMessage(0x401, 0);
    EXPECT_EQ(0, MsgCallBack_ExceptionMessage(0x8003, 4, 6, 47));
    DestroyMsgCallBackInstance();
    // Only the second exception reached the callback; the first was dropped with its window and
    // not handed over instead.
    EXPECT_EQ(1, called.load());
    ASSERT_EQ(0, CreateMsgCallBackInstance());
}

}  // namespace
