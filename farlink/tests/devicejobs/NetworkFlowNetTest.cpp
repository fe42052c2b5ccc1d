// The network flow test against the simulated device on the scaled time base:
// the request body, reports of every length, the end by silence or by a
// receive error (0x8018 once, nothing after), stops, failed starts.
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "JobTestSupport.h"
#include "module/NetworkFlow/NetworkFlowEngine.h"

using namespace jobtest;
using simdev::Bytes;
using simdev::JobStatusMessage;
using simdev::Step;

namespace {

// Each test scripts the simulated device for one command, starts the flow through the engine, and
// then compares the device's recorded requests with the callback rows and the exceptions raised.
// Reports gathers the rows under a mutex, because the test thread polls them while callbacks
// append. The NetworkFlow fixture wraps the engine's start and stop. The script has to be filled
// before Start, and a Reports object must outlive the test that was given its address. Time
// scaling is set here, during static initialisation, ahead of the SDK environment defined next.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const uint32_t kCommand = 0x111145;
const uint32_t kEnded = 0x8018;

struct Reports {
    std::mutex lock;
    std::vector<std::vector<uint32_t>> list;
    static void OnReport(int32_t handle, uint32_t* r, void* self)
    {
        Reports& me = *static_cast<Reports*>(self);
        std::lock_guard<std::mutex> g(me.lock);
        // Only r[0] to r[2] are read, and the handle goes in front: words 8, 0x11, 0 on handle 5
        // are kept as {5, 8, 0x11, 0}.
        me.list.push_back({uint32_t(handle), r[0], r[1], r[2]});
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return list.size();
    }
    // Returns a copy made under the lock, so a caller can compare it while further callbacks
    // append to the list.
    std::vector<std::vector<uint32_t>> All()
    {
        std::lock_guard<std::mutex> g(lock);
        return list;
    }
};

// Puts a at offset 4 and b at offset 8 in host byte order; bytes 0 to 3 and 12 to 19 keep the
// filler.
Bytes Param(uint32_t a, uint32_t b, uint8_t filler)
{
    Bytes p(20, filler);
    std::memcpy(&p[4], &a, 4);
    std::memcpy(&p[8], &b, 4);
    return p;
}

// The request expected on the wire: big-endian 20, a and b, then eight zero bytes. For a = 1 and b
// = 2 it begins 00000014 00000001 00000002.
Bytes Body(uint32_t a, uint32_t b)
{
    Bytes body(20, 0);
    simdev::PutBe32(&body[0], 20);
    simdev::PutBe32(&body[4], a);
    simdev::PutBe32(&body[8], b);
    return body;
}

class NetworkFlow : public JobTest {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs its
        // long waits on unscaled time.
        ASSERT_TRUE(kScaled);
        JobTest::SetUp();
        GetNetworkFlowEngineInstance()->Init();
    }
    // Null reports start the test without a callback. Init runs again before every start, so it
    // has to tolerate repeated calls, also from several threads at once.
    int Start(const Bytes& param, Reports* reports, int32_t* handle)
    {
        NETWORK_FLOW_START r{};
        std::memcpy(r.byParam, param.data(), 20);
        r.fnCallback = reports != nullptr ? &Reports::OnReport : nullptr;
        r.lUserID = m_user;
        r.pUserData = reports;
        GetNetworkFlowEngineInstance()->Init();
        return GetNetworkFlowEngineInstance()->StartNetworkFlowTest(&r, handle);
    }
    int Stop(int32_t h) { return GetNetworkFlowEngineInstance()->StopNetworkFlowTest(h); }
};

TEST_F(NetworkFlow, TheBodyCarriesTheParametersWordsWhateverTheOtherBytesHold)
{
    // The non-zero fillers would show up in bytes 0 to 3 or 12 to 19 of the request if the
    // parameter block were sent as it stands.
    const struct {
        uint32_t a, b;
        uint8_t filler;
    } cases[] = {{1, 2, 0}, {0xDEADBEEF, 0x01020304, 0xFF}, {0, 0, 0x5A}, {0x80000000, 0x7FFFFFFF, 0xA5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        Script().Clear();
        // The rule takes only this exact body, so a wrong one already fails the start; the hex
        // comparison below then covers what the device recorded.
        Script().Add(simdev::JobRule(kCommand, Body(c.a, c.b), {}));
        int32_t h = -1;
        ASSERT_EQ(Start(Param(c.a, c.b, c.filler), nullptr, &h), 0) << GetLastErrorNumber();
        EXPECT_EQ(Stop(h), 0);
        ASSERT_FALSE(Bodies(kCommand).empty());
        EXPECT_EQ(simdev::ToHex(Bodies(kCommand).back()), simdev::ToHex(Body(c.a, c.b)));
    }
    EXPECT_TRUE(LinksBack());
}

TEST_F(NetworkFlow, ReportsOfEveryLengthGiveTheirFirstThreeWords)
{
    // The first word is the message length; words a short message lacks read as 0.
    Bytes eight = JobStatusMessage(0x11);
    Bytes twelve = JobStatusMessage(0x1234, {0x5678});
    Bytes twenty = JobStatusMessage(7, {8, 9, 10});
    // A 12-byte message is cut to 10 and its length word rewritten to match, which leaves two of
    // the third word's four bytes. The row expected for it is 10, 0xAB, 0.
    Bytes odd = JobStatusMessage(0xAB, {0});
    odd.resize(10);
    simdev::PutBe32(&odd[0], 10);
    Script().Add(simdev::AnyBodyJobRule(kCommand, {Step(0, eight), Step(0, twelve), Step(0, twenty), Step(0, odd)}));
    Reports reports;
    int32_t h = -1;
    ASSERT_EQ(Start(Param(3, 4, 0), &reports, &h), 0);
    ASSERT_TRUE(usertest::WaitUntil([&] { return reports.Count() >= 4; }, 20000));
    // The rows must come in sending order. The 20-byte message gives 20, 7, 8, and its 9 and 10 do
    // not appear.
    const std::vector<std::vector<uint32_t>> expected = {
        {uint32_t(h), 8, 0x11, 0}, {uint32_t(h), 12, 0x1234, 0x5678}, {uint32_t(h), 20, 7, 8}, {uint32_t(h), 10, 0xAB, 0}};
    EXPECT_EQ(reports.All(), expected);
    EXPECT_EQ(Stop(h), 0);
    // A stop asked for by the client must not raise the exception that marks an end from the
    // device's side.
    EXPECT_EQ(m_exceptions->Count(kEnded), 0u);
}

TEST_F(NetworkFlow, SixTimeOutsEndTheTestOnceAndNothingComesAfter)
{
    // One report, then silence for longer than six receive time-outs of 5 s, then a report too late.
    const Bytes late = JobStatusMessage(99, {98});
    // Six time-outs of 5 s make 30 s, half of the 60000 ms before the late report, so the test has
    // ended well before that report is sent.
    Script().Add(simdev::AnyBodyJobRule(kCommand, {Step(0, JobStatusMessage(1, {2})), Step(60000, late)}));
    Reports reports;
    int32_t h = -1;
    ASSERT_EQ(Start(Param(0, 0, 0), &reports, &h), 0);
    const std::vector<Exception> ended = m_exceptions->Of(kEnded, 1, 30000);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].user, m_user);
    EXPECT_EQ(ended[0].handle, h);
    const uint64_t conn = Connections(kCommand).back();
    // Both reports are 12 bytes long, so with the 16 bytes ahead of them the device must have sent
    // 40. Waiting for that shows the late report really went out.
    ASSERT_TRUE(DeviceSent(conn, 16 + 12 + late.size()));
    // The late report reached the client's socket; give a delivery that would be wrong its time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(m_exceptions->Count(kEnded), 1u);
    // A stop of an ended test succeeds and closes the link.
    EXPECT_EQ(Stop(h), 0);
    EXPECT_TRUE(ClientClosed(conn));
    EXPECT_TRUE(LinksBack());
}

TEST_F(NetworkFlow, AReceiveErrorEndsTheTestAtOnce)
{
    // With a wait time of an hour the time-outs could not end it within the test's wait.
    GetGlobalCtrl()->SetRecvTimeOut(600000);
    const struct {
        const char* what;
        simdev::JobEnd end;
    } cases[] = {{"close", simdev::JobEnd::Close}, {"reset", simdev::JobEnd::Reset}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script().Clear();
        Script().Add(simdev::AnyBodyJobRule(kCommand, {Step(0, JobStatusMessage(5, {6}))}, c.end));
        Reports reports;
        // Exceptions add up over the cases, so each one is measured against the count before it: 0
        // to 1 for the close, 1 to 2 for the reset.
        const size_t before = m_exceptions->Count(kEnded);
        int32_t h = -1;
        ASSERT_EQ(Start(Param(0, 0, 0), &reports, &h), 0);
        ASSERT_EQ(m_exceptions->Of(kEnded, before + 1, 20000).size(), before + 1);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(Stop(h), 0);
        EXPECT_EQ(m_exceptions->Count(kEnded), before + 1);
    }
    // The setting is global to the process, and the silence test counts on receive time-outs of 5
    // s.
    GetGlobalCtrl()->SetRecvTimeOut(5000);
    EXPECT_TRUE(LinksBack());
}

TEST_F(NetworkFlow, AFailedStartLeavesNoThreadNoLinkAndNoSession)
{
    // Baselines are taken before the first start, so anything a failed start left behind would
    // keep the later counts above them.
    const int threads = linktest::ThreadCount();
    const int fds = linktest::FdCount();
    const struct {
        const char* what;
        simdev::Rule rule;
    } cases[] = {
        {"refused with 13", simdev::RefuseRule(kCommand, 13, -1)},
        {"closed before the reply", [] {
             // Turns an ordinary job rule into one that sends no reply and closes the connection,
             // so the start fails while waiting for its answer.
             simdev::Rule r = simdev::AnyBodyJobRule(kCommand, {});
             r.reply.none = true;
             r.faults.close = true;
             return r;
         }()},
        {"a body the device does not take", simdev::JobRule(kCommand, Body(1, 1), {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script().Clear();
        Script().Add(c.rule);
        // Preset to a value other than -1, so the check below proves that the failed start wrote
        // the handle.
        int32_t h = 7;
        EXPECT_EQ(Start(Param(2, 2, 0), nullptr, &h), -1);
        EXPECT_EQ(h, -1);
        EXPECT_NE(GetLastErrorNumber(), 0u);
    }
    EXPECT_EQ(CNetworkFlowEngine::LiveCount(), 0);
    EXPECT_TRUE(LinksBack());
    EXPECT_TRUE(linktest::ThreadsBackTo(threads));
    EXPECT_TRUE(DeviceIdle());
    EXPECT_TRUE(linktest::FdsBackTo(fds));
}

TEST_F(NetworkFlow, StartsAndStopsFromSeveralThreadsWhileDevicesReport)
{
    std::vector<simdev::JobStep> steps;
    for (int i = 0; i < 50; ++i) {
        steps.push_back(Step(20, JobStatusMessage(uint32_t(i), {uint32_t(i)})));
    }
    Script().Add(simdev::AnyBodyJobRule(kCommand, steps));
    const int threads = linktest::ThreadCount();
    const int fds = linktest::FdCount();
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                // This object dies at the end of each pass, so after Stop returns no callback may
                // still be running or arrive later.
                Reports reports;
                int32_t h = -1;
                if (Start(Param(uint32_t(t), uint32_t(i), 0), &reports, &h) != 0) {
                    ++failures;
                    continue;
                }
                // Waits for 0, 1 or 2 reports in turn, so stops fall right after the start as well
                // as in the middle of the device's 50 reports.
                usertest::WaitUntil([&] { return reports.Count() >= size_t(i % 3); }, 10000);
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
    EXPECT_EQ(CNetworkFlowEngine::LiveCount(), 0);
    EXPECT_TRUE(LinksBack());
    EXPECT_TRUE(linktest::ThreadsBackTo(threads));
    EXPECT_TRUE(DeviceIdle());
    EXPECT_TRUE(linktest::FdsBackTo(fds));
}

} // namespace
