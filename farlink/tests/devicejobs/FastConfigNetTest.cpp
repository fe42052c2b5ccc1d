// Fast configuration against the simulated device on the scaled time base:
// the name as the device reads it, the states, time-outs and the packets that
// reset their count, the re-login on 30, bad messages.
#include <atomic>
#include <cstring>
#include <thread>

#include "JobTestSupport.h"
#include "module/FastConfig/FastConfigEngine.h"

using namespace jobtest;
using simdev::Bytes;
using simdev::JobStatusMessage;
using simdev::Step;

namespace {

// Starts fast configurations over the network and follows their state by handle, and in one test
// feeds messages straight into a session's callback. The device's state numbers pass through to
// the caller, and a lost or silent connection is reported as 400. Each networked test sets the
// script, starts a job, waits for a state and closes the handle, after which the link count must
// be back where it was. The time scale is set during static initialization, ahead of the SDK
// environment registered below.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const uint32_t kCommand = 0x111106;

// Builds the body the device should read: up to 16 characters, the rest zero. "R5" gives two
// letters and 14 zeros, while 26 letters are cut after the P, with no zero at the end.
Bytes Name16(const std::string& s)
{
    Bytes b(16, 0);
    std::memcpy(b.data(), s.data(), std::min<size_t>(16, s.size()));
    return b;
}

class FastConfig : public JobTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        JobTest::SetUp();
        // Start calls Init again; this call serves the test that builds a session by hand and
        // starts nothing.
        GetFastConfigEngineInstance()->Init();
    }
    int Start(const char* name, int32_t* handle)
    {
        const FAST_CONFIG_START r = MakeFastConfigStart(m_user, name);
        GetFastConfigEngineInstance()->Init();
        return GetFastConfigEngineInstance()->RaidFastConfig(&r, sizeof r, handle);
    }
    uint32_t State(int32_t h)
    {
        uint32_t s = 9999;
        EXPECT_EQ(GetFastConfigEngineInstance()->FastConfigProcess(h, &s), 0);
        return s;
    }
    // Compares for equality at each poll, so a state that is soon replaced can be missed. Wait for
    // one that lasts, such as the last one in the script.
    bool WaitState(int32_t h, uint32_t s, int ms = 20000)
    {
        return usertest::WaitUntil([&] { return State(h) == s; }, ms);
    }
    int Stop(int32_t h) { return GetFastConfigEngineInstance()->CloseFastConfig(h); }
};

TEST_F(FastConfig, TheNameGoesOutAsSixteenBytesWithoutTerminator)
{
    const struct {
        const char* name;
        const char* sent;
    } cases[] = {{"R5", "R5"}, {"ARRAY-0123456789", "ARRAY-0123456789"}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOP"},
                 {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script().Clear();
        // The rule holds the expected body, unlike AnyBodyJobRule, so the sixteen bytes are
        // compared on the device's side.
        Script().Add(simdev::JobRule(kCommand, Name16(c.sent), {}));
        int32_t h = -1;
        ASSERT_EQ(Start(c.name, &h), 0) << GetLastErrorNumber();
        // The script has no steps, so no state has come and the job still reads 0.
        EXPECT_EQ(State(h), 0u);
        EXPECT_EQ(Stop(h), 0);
    }
    EXPECT_TRUE(LinksBack());
}

TEST_F(FastConfig, StatesFromTheDeviceAndThoseThatSetThirtyThree)
{
    // Fed as the link's receive thread feeds them: the last error is that thread's.
    const struct {
        uint32_t state;
        // The cases sit on both sides of the limits: 399 and 601 leave the error at 0, while 400,
        // 450 and 600 set 33. The state itself is stored unchanged in each case.
        uint32_t error;
    } cases[] = {{0, 0}, {100, 0}, {399, 0}, {400, 33}, {450, 33}, {600, 33}, {601, 0}};
    // No engine holds this session, so the test has to call Fini and delete it itself.
    CFastConfigSession* s = new CFastConfigSession;
    ASSERT_EQ(s->InitSession(3), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Bytes m = JobStatusMessage(c.state);
        // Cleared for each case, or the 33 left by 600 would still be there when 601 is checked.
        SetLastErrorNumber(0);
        EXPECT_EQ(CFastConfigSession::StatusCallBack(s, m.data(), uint32_t(m.size()), 0), 0);
        EXPECT_EQ(GetLastErrorNumber(), c.error);
        EXPECT_EQ(s->State(), c.state);
    }
    // A message too short for the state reads 0; a failure gives 400.
    Bytes six = {0, 0, 0, 6, 1, 2};
    EXPECT_EQ(CFastConfigSession::StatusCallBack(s, six.data(), 6, 0), 0);
    EXPECT_EQ(s->State(), 0u);
    // A nonzero last argument reports a failed receive, here without data. Unlike the short
    // message above, it makes the callback return -1.
    EXPECT_EQ(CFastConfigSession::StatusCallBack(s, nullptr, 0, 9), -1);
    EXPECT_EQ(s->State(), 400u);
    s->Fini();
    delete s;
}

TEST_F(FastConfig, AStateOfFourHundredFiftyDoesNotEndTheJob)
{
    // The 12 follows on the same link after the 450, so it can only be read if the client went on
    // receiving.
    Script().Add(simdev::AnyBodyJobRule(kCommand, {Step(0, JobStatusMessage(450)), Step(500, JobStatusMessage(12))}));
    int32_t h = -1;
    ASSERT_EQ(Start("R", &h), 0);
    const uint64_t conn = Connections(kCommand).back();
    ASSERT_TRUE(WaitState(h, 12));
    // The 200 ms pass in full when the link stays open; only the Stop below closes it.
    EXPECT_FALSE(ClientClosed(conn, 200));
    EXPECT_EQ(Stop(h), 0);
    EXPECT_TRUE(ClientClosed(conn));
    EXPECT_TRUE(LinksBack());
}

TEST_F(FastConfig, SixTimeOutsGiveFourHundredAndPacketsInBetweenResetTheCount)
{
    // Per receive 5 s, the wait time 30 s: the limit is 6.
    Script().Add(simdev::AnyBodyJobRule(kCommand, {Step(0, JobStatusMessage(5))}));
    int32_t silent = -1;
    ASSERT_EQ(Start("S", &silent), 0);
    // Three time-outs between packets, nine in all, never six in a row.
    Script().Clear();
    // A gap of 16 s holds three time-outs of 5 s, and the packet then sets the count back to 0.
    // Three such gaps make nine time-outs with no more than three in a row.
    Script().Add(simdev::AnyBodyJobRule(
        kCommand, {Step(16000, JobStatusMessage(6)), Step(16000, JobStatusMessage(7)), Step(16000, JobStatusMessage(8))}));
    int32_t kept = -1;
    ASSERT_EQ(Start("K", &kept), 0);
    // On the scaled clock six time-outs take about 3 s, while the other job gets its last packet
    // at about 4.8 s, so this job fails while that one is still receiving.
    ASSERT_TRUE(WaitState(silent, 400, 30000));
    ASSERT_TRUE(WaitState(kept, 8, 30000));
    // The recorder keeps the order of the requests, so entry 0 belongs to the silent job, which
    // was started first.
    EXPECT_TRUE(ClientClosed(Connections(kCommand)[0]));
    // Once its packets stop, the second job also runs into six time-outs in a row, about 3 s after
    // the 8.
    EXPECT_TRUE(WaitState(kept, 400, 30000));
    EXPECT_EQ(Stop(silent), 0);
    EXPECT_EQ(Stop(kept), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(FastConfig, AReplyOfThirtyLogsInAgainOnceAndTriesAgain)
{
    Script().Add(simdev::RefuseRule(kCommand, 30));
    // Answers the second try. Its expected body shows that the name is sent again unchanged after
    // the login.
    Script().Add(simdev::JobRule(kCommand, Name16("AGAIN"), {Step(0, JobStatusMessage(3))}));
    // Leaves out the requests of the login in SetUp, so the list below holds just those of this
    // start.
    const size_t from = m_dev->GetRecorder().RequestCount();
    int32_t h = -1;
    ASSERT_EQ(Start("AGAIN", &h), 0) << GetLastErrorNumber();
    std::vector<uint32_t> commands = usertest::Commands(*m_dev, from);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0], kCommand);
    EXPECT_NE(commands[1], kCommand) << "the login in between";
    EXPECT_EQ(commands[2], kCommand);
    ASSERT_TRUE(WaitState(h, 3));
    EXPECT_EQ(Stop(h), 0);
    // A refusal other than 30 ends the start without a re-login.
    Script().Clear();
    Script().Add(simdev::RefuseRule(kCommand, 13, -1));
    const size_t before = m_dev->GetRecorder().RequestCount();
    EXPECT_EQ(Start("NO", &h), -1);
    // Exactly one request: neither a login nor a second try follows a refusal with 13.
    EXPECT_EQ(usertest::Commands(*m_dev, before), std::vector<uint32_t>{kCommand});
    EXPECT_EQ(CFastConfigEngine::LiveCount(), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(FastConfig, ADeviceThatClosesAtEveryStep)
{
    const struct {
        const char* what;
        std::vector<simdev::JobStep> steps;
        bool replies;
        bool starts;
    } cases[] = {
        {"before the reply", {}, false, false},
        {"after the reply", {}, true, true},
        {"after one state", {Step(0, JobStatusMessage(20))}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script().Clear();
        simdev::Rule r = simdev::AnyBodyJobRule(kCommand, c.steps, simdev::JobEnd::Close);
        // Decides where the close is noticed: with no reply Start returns -1, after a reply Start
        // succeeds and the state turns to 400.
        r.reply.none = !c.replies;
        Script().Add(r);
        int32_t h = -1;
        ASSERT_EQ(Start("C", &h), c.starts ? 0 : -1);
        if (c.starts) {
            EXPECT_TRUE(WaitState(h, 400));
            // The link is released on the failure itself, before Stop; the handle stays valid so
            // that the 400 can be read.
            EXPECT_TRUE(LinksBack());
            EXPECT_EQ(Stop(h), 0);
        }
    }
    EXPECT_EQ(CFastConfigEngine::LiveCount(), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(FastConfig, StartsAndStopsFromSeveralThreadsWhileDevicesReport)
{
    std::vector<simdev::JobStep> steps;
    // States 0 to 29 contain none that ends a job, so each job here lasts until its Stop.
    for (uint32_t i = 0; i < 30; ++i) {
        steps.push_back(Step(10, JobStatusMessage(i)));
    }
    Script().Add(simdev::AnyBodyJobRule(kCommand, steps));
    const int threads = linktest::ThreadCount();
    const int fds = linktest::FdCount();
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                int32_t h = -1;
                if (Start("T", &h) != 0) {
                    ++failures;
                    continue;
                }
                // Five of a thread's 15 rounds wait for reports before stopping. Adding t shifts
                // the rounds, so some threads stop jobs at once while others wait.
                if ((i + t) % 3 == 0) {
                    usertest::WaitUntil([&] { return State(h) >= 5; }, 10000);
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
    // Failures in the workers are only counted there and are checked here, after the join.
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(CFastConfigEngine::LiveCount(), 0);
    EXPECT_TRUE(LinksBack());
    EXPECT_TRUE(linktest::ThreadsBackTo(threads));
    // Comes before the descriptor check because the simulated device holds its ends of the
    // connections in this same process.
    EXPECT_TRUE(DeviceIdle());
    EXPECT_TRUE(linktest::FdsBackTo(fds));
}

} // namespace
