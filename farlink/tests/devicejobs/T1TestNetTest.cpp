// The T1 test against the simulated device on the scaled time base: the start
// with its re-login, data and the end through the callback, time-outs and
// keep-alives, bad messages, stops and logout.
#include <atomic>
#include <mutex>
#include <thread>

#include "JobTestSupport.h"
#include "base/globalcontrol/ModuleRegistry.h"
#include "module/T1Test/T1TestEngine.h"

using namespace jobtest;
using simdev::Bytes;
using simdev::Step;
using simdev::T1TestMessage;

namespace {

// The tests start T1 tests on a logged-in user and follow them by polling the status and by the
// callbacks that Calls records. A message of type 0 gives a callback with its payload, type 1
// gives none and only keeps the test alive, and type 2 gives a callback with null data and
// finishes the test. A handle answers status queries until it is stopped or its user logs out. The
// script must be filled before Start, and a Calls object has to outlive the test it was passed to.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const uint32_t kCommand = 0x118000;

struct Calls {
    struct Call {
        int32_t user;
        // Kept apart from payload, because a null pointer and a payload of no bytes would both
        // leave payload empty.
        bool null;
        Bytes payload;
    };
    std::mutex lock;
    std::vector<Call> list;
    static void OnData(int32_t user, int32_t reserved, uint8_t* data, uint32_t length, void* self)
    {
        Calls& me = *static_cast<Calls*>(self);
        std::lock_guard<std::mutex> g(me.lock);
        EXPECT_EQ(reserved, 0);
        // The bytes are copied during the callback, so the later checks do not depend on the
        // engine's buffer.
        me.list.push_back({user, data == nullptr, data != nullptr ? Bytes(data, data + length) : Bytes()});
    }
    std::vector<Call> All()
    {
        std::lock_guard<std::mutex> g(lock);
        return list;
    }
};

class T1Test : public JobTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        JobTest::SetUp();
        GetT1TestEngineInstance()->Init();
    }
    // The user is passed beside the record, not in it. With null calls no callback is set, and the
    // status is then the only sign of progress.
    int Start(Calls* calls, int32_t* handle)
    {
        T1_TEST_REQUEST r{};
        r.fnCallback = calls != nullptr ? &Calls::OnData : nullptr;
        r.pUserData = calls;
        GetT1TestEngineInstance()->Init();
        return GetT1TestEngineInstance()->StartT1Test(m_user, &r, handle);
    }
    int32_t Status(int32_t h)
    {
        // Preset so that a query that returned 0 without writing a status would give 99.
        int32_t s = 99;
        EXPECT_EQ(GetT1TestEngineInstance()->GetT1TestStatus(h, &s), 0);
        return s;
    }
    // Status records a test failure whenever its query fails, so poll only handles that have not
    // been stopped.
    bool WaitStatus(int32_t h, int32_t status, int ms = 20000)
    {
        return usertest::WaitUntil([&] { return Status(h) == status; }, ms);
    }
    int Stop(int32_t h) { return GetT1TestEngineInstance()->StopT1Test(h); }
};

TEST_F(T1Test, DataThenTheEndGiveTheirCallbacksAndStatusOne)
{
    const Bytes a = {1, 2, 3, 4, 5};
    const Bytes b(3000, 0x7E);
    // Four messages give three callbacks: a, b and the null end. The keep-alive between the two
    // payloads must leave no trace in the list.
    Script().Add(simdev::JobRule(kCommand, {}, {Step(0, T1TestMessage(0, a)), Step(0, T1TestMessage(1)),
                                                Step(0, T1TestMessage(0, b)), Step(0, T1TestMessage(2))}));
    Calls calls;
    int32_t h = -1;
    ASSERT_EQ(Start(&calls, &h), 0) << GetLastErrorNumber();
    ASSERT_TRUE(WaitStatus(h, T1_TEST_FINISHED));
    const std::vector<Calls::Call> got = calls.All();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0].payload == a);
    EXPECT_TRUE(got[1].payload == b);
    EXPECT_TRUE(got[2].null);
    for (const Calls::Call& c : got) {
        EXPECT_EQ(c.user, m_user);
    }
    // The end stays readable until the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Status(h), T1_TEST_FINISHED);
    EXPECT_EQ(calls.All().size(), 3u);
    EXPECT_EQ(Stop(h), 0);
    // After the stop the handle is unknown, so the query fails with error 12 instead of still
    // reporting the finished state.
    int32_t s = 0;
    EXPECT_EQ(GetT1TestEngineInstance()->GetT1TestStatus(h, &s), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u);
    EXPECT_TRUE(LinksBack());
}

TEST_F(T1Test, AReplyOfThirtyLogsInAgainAndStartsOnANewLink)
{
    // The first attempt meets the refusal and the repeated one the job rule, which is why two
    // connections are expected below.
    Script().Add(simdev::RefuseRule(kCommand, 30));
    Script().Add(simdev::JobRule(kCommand, {}, {Step(0, T1TestMessage(2))}));
    Calls calls;
    int32_t h = -1;
    ASSERT_EQ(Start(&calls, &h), 0) << GetLastErrorNumber();
    const std::vector<uint64_t> conns = Connections(kCommand);
    ASSERT_EQ(conns.size(), 2u);
    EXPECT_NE(conns[0], conns[1]);
    ASSERT_TRUE(WaitStatus(h, T1_TEST_FINISHED));
    EXPECT_EQ(Stop(h), 0);
    // A device that keeps answering 30 ends the start, re-logins bounded.
    Script().Clear();
    Script().Add(simdev::RefuseRule(kCommand, 30, -1));
    // h still holds the number of the stopped test, so the -1 checked next must have been written
    // by this failed start.
    EXPECT_EQ(Start(&calls, &h), -1);
    EXPECT_EQ(h, -1);
    EXPECT_TRUE(LinksBack());
}

TEST_F(T1Test, TwoTimeOutsFailTheTestAndKeepAlivesResetTheCount)
{
    // Per receive 15 s, the wait time 30 s: the limit is 2.
    Script().Add(simdev::JobRule(kCommand, {}, {}));
    // This test gets no messages at all, so its two time-outs of 15 s run out after 30 s.
    int32_t silent = -1;
    ASSERT_EQ(Start(nullptr, &silent), 0);
    // A keep-alive after every receive time-out: the count never reaches 2 while they come.
    Script().Clear();
    // Each keep-alive comes 1.5 s after a 15 s time-out, so the count goes 1, 0, 1, 0, 1, 0. After
    // the third, at 49.5 s, silence lets it reach 2.
    Script().Add(simdev::JobRule(
        kCommand, {}, {Step(16500, T1TestMessage(1)), Step(16500, T1TestMessage(1)), Step(16500, T1TestMessage(1))}));
    int32_t kept = -1;
    ASSERT_EQ(Start(nullptr, &kept), 0);
    ASSERT_TRUE(WaitStatus(silent, T1_TEST_FAILED, 30000));
    const uint64_t conn = Connections(kCommand).back();
    // Three keep-alives of 24 bytes follow the first 16, 88 in all. By then this test has run past
    // the 30 s that ended the silent one, yet it must still be running.
    ASSERT_TRUE(DeviceSent(conn, 16 + 3 * 24, 30000));
    EXPECT_EQ(Status(kept), T1_TEST_RUNNING);
    ASSERT_TRUE(WaitStatus(kept, T1_TEST_FAILED, 30000));
    EXPECT_EQ(Stop(silent), 0);
    EXPECT_EQ(Stop(kept), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(T1Test, BadMessagesStopTheDeliveriesWithoutReadingPastThem)
{
    // The length word agrees with the 12 bytes present, but even a message without payload takes
    // 24.
    Bytes shortMessage = {0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 2};
    // Ten payload bytes are announced as 5000; the callback is expected to get just the ten that
    // are there.
    Bytes overAnnounced = T1TestMessage(0, Bytes(10, 0x33), 5000);
    // In the first three cases an end message follows the bad one. Where the status stays running
    // with 0 calls, that end was ignored; after the over-announced payload it still counts, which
    // gives 2 calls.
    struct Case {
        const char* what;
        std::vector<simdev::JobStep> steps;
        simdev::JobEnd end;
        int32_t status;
        size_t calls;
    } cases[] = {
        {"a message shorter than its head", {Step(0, shortMessage), Step(0, T1TestMessage(2))}, simdev::JobEnd::Silent,
         T1_TEST_RUNNING, 0},
        {"an unknown type", {Step(0, T1TestMessage(7)), Step(0, T1TestMessage(2))}, simdev::JobEnd::Silent,
         T1_TEST_RUNNING, 0},
        {"a payload length past the message", {Step(0, overAnnounced), Step(0, T1TestMessage(2))},
         simdev::JobEnd::Silent, T1_TEST_FINISHED, 2},
        {"a device that closes", {Step(0, T1TestMessage(0, {9}))}, simdev::JobEnd::Close, T1_TEST_FAILED, 1},
        {"a device that resets", {}, simdev::JobEnd::Reset, T1_TEST_FAILED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script().Clear();
        Script().Add(simdev::JobRule(kCommand, {}, c.steps, c.end));
        Calls calls;
        int32_t h = -1;
        ASSERT_EQ(Start(&calls, &h), 0);
        const uint64_t conn = Connections(kCommand).back();
        // Waits until the device has sent every step. Otherwise an expected running status would
        // be met before the bad message had arrived.
        size_t bytes = 16;
        for (const simdev::JobStep& s : c.steps) {
            bytes += s.bytes.size();
        }
        ASSERT_TRUE(DeviceSent(conn, bytes));
        ASSERT_TRUE(WaitStatus(h, c.status));
        // Leaves time for a wrong change of status or an extra callback to show.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(Status(h), c.status);
        const std::vector<Calls::Call> got = calls.All();
        EXPECT_EQ(got.size(), c.calls);
        // Only the over-announced case expects two calls, so its payload is checked here.
        if (c.calls == 2) {
            EXPECT_TRUE(got[0].payload == Bytes(10, 0x33));
        }
        EXPECT_EQ(Stop(h), 0);
    }
    EXPECT_TRUE(LinksBack());
}

TEST_F(T1Test, LogoutStopsTheUsersTests)
{
    Script().Add(simdev::JobRule(kCommand, {}, {Step(0, T1TestMessage(0, {1}))}));
    int32_t a = -1;
    int32_t b = -1;
    ASSERT_EQ(Start(nullptr, &a), 0);
    ASSERT_EQ(Start(nullptr, &b), 0);
    EXPECT_EQ(CT1TestEngine::LiveCount(), 2);
    // The count must be 0 as soon as this returns, so the user's tests are stopped within the call
    // and not some time later.
    CallRigisteredFuncCloseUIDLink(m_user);
    EXPECT_EQ(CT1TestEngine::LiveCount(), 0);
    int32_t s = 0;
    EXPECT_EQ(GetT1TestEngineInstance()->GetT1TestStatus(a, &s), -1);
    EXPECT_TRUE(LinksBack());
    EXPECT_TRUE(DeviceIdle());
}

TEST_F(T1Test, StartsAndStopsFromSeveralThreadsWhileDevicesReport)
{
    std::vector<simdev::JobStep> steps;
    for (int i = 0; i < 40; ++i) {
        // Every fifth message, i = 4, 9 and so on up to 39, is a keep-alive; the other 32 carry
        // data.
        steps.push_back(Step(10, T1TestMessage(i % 5 == 4 ? 1 : 0, Bytes(100, uint8_t(i)))));
    }
    steps.push_back(Step(10, T1TestMessage(2)));
    Script().Add(simdev::JobRule(kCommand, {}, steps));
    const int threads = linktest::ThreadCount();
    const int fds = linktest::FdCount();
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                // Lives for one pass only, so Stop must not return while a callback can still
                // reach it.
                Calls calls;
                int32_t h = -1;
                if (Start(&calls, &h) != 0) {
                    ++failures;
                    continue;
                }
                // Half of the passes wait for a first callback and the others stop straight after
                // the start; adding t makes neighbouring threads alternate.
                if ((i + t) % 2 == 0) {
                    usertest::WaitUntil([&] { return !calls.All().empty(); }, 10000);
                }
                if (Stop(h) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(CT1TestEngine::LiveCount(), 0);
    EXPECT_TRUE(LinksBack());
    EXPECT_TRUE(linktest::ThreadsBackTo(threads));
    EXPECT_TRUE(DeviceIdle());
    EXPECT_TRUE(linktest::FdsBackTo(fds));
}

} // namespace
