// The email test and the disk expansion against the simulated device on the
// scaled time base: the ends of the email test, an expansion that no status
// ends, silent devices, bad messages, starts and stops from several threads.
#include <atomic>
#include <thread>

#include "JobTestSupport.h"
#include "module/emailtest/EmailTestEngine.h"
#include "module/expand/ExpandEngine.h"

using namespace jobtest;
using simdev::Bytes;
using simdev::JobStatusMessage;
using simdev::Step;

namespace {

// Runs email tests and disk expansions against a device that answers each command with a scripted
// list of status messages. A test writes the script first, starts a job, then polls its progress
// by handle and checks in the device's records when the client closed the link. The email test
// gives up its link on a final status, while the expansion keeps its link until the handle is
// closed. The time scale is set while this constant is initialized, before main and before the SDK
// environment below is registered.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const uint32_t kEmailCommand = 0x111081;
const uint32_t kExpandCommand = 0x111115;
// The exception type counted here: an email test that ends with 100 or 500 raises none, one whose
// device falls silent raises exactly one.
const uint32_t kEmailLost = 0x8013;

class EmailExpand : public JobTest {
protected:
    void SetUp() override
    {
        // Checked before the base SetUp, as a fatal failure here makes gtest skip the test body.
        ASSERT_TRUE(kScaled);
        JobTest::SetUp();
    }
    int StartEmail(int32_t* h)
    {
        // Init runs before each start, so it has to bear repeated calls, also from several threads
        // at once as in the last test.
        GetEmailTestEngineInstance()->Init();
        return GetEmailTestEngineInstance()->StartEmailTest(m_user, h);
    }
    uint32_t EmailProgress(int32_t h)
    {
        // No test expects 9999, so a call that returns 0 without writing the progress fails the
        // equality checks.
        uint32_t p = 9999;
        EXPECT_EQ(GetEmailTestEngineInstance()->GetEmailTestProgress(h, &p), 0);
        return p;
    }
    int StopEmail(int32_t h) { return GetEmailTestEngineInstance()->StopEmailTest(h); }
    int StartExpand(uint32_t value, int32_t* h)
    {
        const EXPAND_START r{m_user, value};
        GetExpandEngineInstance()->Init();
        return GetExpandEngineInstance()->ExpandDisk(&r, sizeof r, h);
    }
    uint32_t ExpandProgress(int32_t h)
    {
        uint32_t p = 9999;
        // Polling lambdas call this too, and a poll whose call does not return 0 adds a test
        // failure, so the handle must stay open while it is polled.
        EXPECT_EQ(GetExpandEngineInstance()->GetExpandProgress(h, &p), 0);
        return p;
    }
    int StopExpand(int32_t h) { return GetExpandEngineInstance()->CloseExpandHandle(h); }
};

TEST_F(EmailExpand, OneHundredOrFiveHundredEndTheEmailTestAndCloseItsLink)
{
    for (uint32_t end : {100u, 500u}) {
        SCOPED_TRACE(end);
        // Drops the rule of the pass before, so that the device has only this pass's final status
        // to send.
        Script().Clear();
        Script().Add(simdev::JobRule(kEmailCommand, {}, {Step(0, JobStatusMessage(20)), Step(0, JobStatusMessage(end))}));
        int32_t h = -1;
        ASSERT_EQ(StartEmail(&h), 0) << GetLastErrorNumber();
        // The recorder keeps the requests of earlier passes, so the last connection is the one of
        // this start.
        const uint64_t conn = Connections(kEmailCommand).back();
        EXPECT_TRUE(ClientClosed(conn));
        EXPECT_TRUE(LinksBack());
        // The link is gone but the handle is not: the final status stays readable until StopEmail.
        // Reading it without a wait relies on the status being stored before the link closes.
        EXPECT_EQ(EmailProgress(h), end);
        EXPECT_EQ(StopEmail(h), 0);
    }
    EXPECT_EQ(m_exceptions->Count(kEmailLost), 0u);
}

TEST_F(EmailExpand, AnExpansionThatReportsOneHundredKeepsItsLinkUntilClosed)
{
    const uint32_t value = 0x0A0B0C0D;
    // Four different bytes show the byte order: 0x0A0B0C0D has to leave as 0A 0B 0C 0D, highest
    // byte first.
    Script().Add(simdev::JobRule(kExpandCommand, {0x0A, 0x0B, 0x0C, 0x0D},
                                 {Step(0, JobStatusMessage(100)), Step(0, JobStatusMessage(500))}));
    int32_t h = -1;
    ASSERT_EQ(StartExpand(value, &h), 0) << GetLastErrorNumber();
    const uint64_t conn = Connections(kExpandCommand).back();
    // 16 bytes of reply and two status messages of 8 bytes each, so both the 100 and the 500 have
    // been sent.
    ASSERT_TRUE(DeviceSent(conn, 16 + 16));
    ASSERT_TRUE(usertest::WaitUntil([&] { return ExpandProgress(h) == 500; }));
    // Waits the full 300 ms when all is well. Progress already reads 500, so neither status made
    // the client close.
    EXPECT_FALSE(ClientClosed(conn, 300));
    EXPECT_GT(RegisteredLinkCount(), m_links);
    EXPECT_EQ(StopExpand(h), 0);
    EXPECT_TRUE(ClientClosed(conn));
    EXPECT_TRUE(LinksBack());
}

TEST_F(EmailExpand, ASilentDeviceGivesFourHundredAndTheEmailTestsException)
{
    Script().Add(simdev::JobRule(kEmailCommand, {}, {Step(0, JobStatusMessage(20))}));
    Script().Add(simdev::AnyBodyJobRule(kExpandCommand, {Step(0, JobStatusMessage(20))}));
    int32_t email = -1;
    int32_t expand = -1;
    ASSERT_EQ(StartEmail(&email), 0);
    ASSERT_EQ(StartExpand(1, &expand), 0);
    // The email test has no final status to end it here, so the exception comes only after the
    // receive time-outs, hence the longer bound.
    const std::vector<Exception> lost = m_exceptions->Of(kEmailLost, 1, 30000);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].user, m_user);
    EXPECT_EQ(lost[0].handle, email);
    EXPECT_EQ(EmailProgress(email), 400u);
    EXPECT_TRUE(usertest::WaitUntil([&] { return ExpandProgress(expand) == 400; }, 30000));
    // Checked before either stop call: a failure with 400 releases the expansion's link too,
    // unlike a reported 500.
    EXPECT_TRUE(LinksBack());
    // Counted again after both jobs have ended, so a second report for the email test or one from
    // the expansion would show.
    EXPECT_EQ(m_exceptions->Count(kEmailLost), 1u);
    EXPECT_EQ(StopEmail(email), 0);
    EXPECT_EQ(StopExpand(expand), 0);
}

TEST_F(EmailExpand, BadMessagesAndADeviceThatClosesAtEveryStep)
{
    // The length of 6 includes its own four bytes, which leaves two bytes where a status needs
    // four. The 100 in them must not be taken as a status.
    const Bytes six = {0, 0, 0, 6, 0, 100};
    const struct {
        const char* what;
        std::vector<simdev::JobStep> steps;
        simdev::JobEnd end;
        bool replies;
        bool starts;
        // What both engines must come to, not looked at when the start fails. An unknown status is
        // passed on unchanged, while a lost connection turns into 400.
        uint32_t progress;
    } cases[] = {
        {"a message too short for its status", {Step(0, six)}, simdev::JobEnd::Silent, true, true, 0},
        {"an unknown status", {Step(0, JobStatusMessage(0xFFFFFFF0))}, simdev::JobEnd::Silent, true, true, 0xFFFFFFF0},
        {"closed before the reply", {}, simdev::JobEnd::Close, false, false, 0},
        {"closed after the reply", {}, simdev::JobEnd::Close, true, true, 400},
        {"reset after a status", {Step(0, JobStatusMessage(30))}, simdev::JobEnd::Reset, true, true, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script().Clear();
        for (uint32_t command : {kEmailCommand, kExpandCommand}) {
            simdev::Rule r = simdev::AnyBodyJobRule(command, c.steps, c.end);
            // Without a reply the start itself fails with -1; with one, a later close shows up
            // only in the progress.
            r.reply.none = !c.replies;
            Script().Add(r);
        }
        int32_t email = -1;
        int32_t expand = -1;
        ASSERT_EQ(StartEmail(&email), c.starts ? 0 : -1);
        ASSERT_EQ(StartExpand(7, &expand), c.starts ? 0 : -1);
        if (c.starts) {
            EXPECT_TRUE(usertest::WaitUntil([&] { return EmailProgress(email) == c.progress; }));
            EXPECT_TRUE(usertest::WaitUntil([&] { return ExpandProgress(expand) == c.progress; }));
            EXPECT_EQ(StopEmail(email), 0);
            EXPECT_EQ(StopExpand(expand), 0);
        }
    }
    // Covers the failed starts as well, which have no handle to stop and must leave no session
    // behind.
    EXPECT_EQ(CEmailTestEngine::LiveCount(), 0);
    EXPECT_EQ(CExpandEngine::LiveCount(), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(EmailExpand, StartsAndStopsFromSeveralThreadsWhileDevicesReport)
{
    std::vector<simdev::JobStep> steps;
    for (uint32_t i = 0; i < 30; ++i) {
        steps.push_back(Step(10, JobStatusMessage(i)));
    }
    Script().Add(simdev::AnyBodyJobRule(kExpandCommand, steps));
    // Added after the expansion's rule is built, so the 100 that ends a job is meant for the email
    // test alone.
    steps.push_back(Step(10, JobStatusMessage(100)));
    Script().Add(simdev::AnyBodyJobRule(kEmailCommand, steps));
    const int threads = linktest::ThreadCount();
    const int fds = linktest::FdCount();
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                int32_t h = -1;
                // Each thread alternates between the engines, and odd threads begin with the
                // expansion: 6 threads of 12 rounds give 36 jobs of each kind.
                const bool email = (i + t) % 2 == 0;
                if ((email ? StartEmail(&h) : StartExpand(uint32_t(i), &h)) != 0) {
                    ++failures;
                    continue;
                }
                // Rounds 0, 3, 6 and 9 stop a job in the middle of its reports; the others stop it
                // right after the start, when the first messages may still be arriving.
                if (i % 3 == 0) {
                    usertest::WaitUntil([&] { return (email ? EmailProgress(h) : ExpandProgress(h)) >= 3; }, 10000);
                }
                if ((email ? StopEmail(h) : StopExpand(h)) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(CEmailTestEngine::LiveCount(), 0);
    EXPECT_EQ(CExpandEngine::LiveCount(), 0);
    EXPECT_TRUE(LinksBack());
    EXPECT_TRUE(linktest::ThreadsBackTo(threads));
    // The device runs in this process, so its ends of the connections are descriptors too and must
    // be closed before the count is compared.
    EXPECT_TRUE(DeviceIdle());
    EXPECT_TRUE(linktest::FdsBackTo(fds));
}

} // namespace
