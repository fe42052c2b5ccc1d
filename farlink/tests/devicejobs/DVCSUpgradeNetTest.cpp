// The video-control-system upgrade against the simulated device on the scaled
// time base: the body as sent, the reports through the callback, the ends,
// reconnection on and off, a stop during the reconnect wait, the one-shot stop
// command, bad messages.
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "JobTestSupport.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/transfer/DVCSUpgradeEngine.h"

using namespace jobtest;
using simdev::Bytes;
using simdev::JobStatusMessage;
using simdev::Step;

namespace {

const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

// The start and the one-shot stop both go out under this command.
const uint32_t kCommand = 0x1119CB;

// Collects what the engine passes to the callback. Reports arrive on another thread while the test
// reads them, hence the lock. The engine holds a bare pointer to the object, so it has to outlive
// the session: the tests declare it before the start and stop the handle before it leaves scope.
struct Reports {
    struct Report {
        int32_t handle;
        uint32_t length;
        uint32_t progress;
        uint32_t state;
        bool tailZero;
    };
    std::mutex lock;
    std::vector<Report> list;
    static void OnReport(int32_t handle, void* report, uint32_t length, void* self)
    {
        Reports& me = *static_cast<Reports*>(self);
        const auto* r = static_cast<const DVCS_UPGRADE_REPORT*>(report);
        // The reserved tail is checked inside the callback and kept as one flag, so the report's
        // memory is not needed afterwards.
        bool zero = true;
        for (uint8_t b : r->byRes) {
            zero = zero && b == 0;
        }
        std::lock_guard<std::mutex> g(me.lock);
        me.list.push_back({handle, length, r->dwProgress, r->dwState, zero});
    }
    // Returns a copy, so that a test can go through the list while further reports are being
    // added.
    std::vector<Report> All()
    {
        std::lock_guard<std::mutex> g(lock);
        return list;
    }
};

// The body FLK_StartUpgrade builds: 56, the record's words at 4 and 8, zeros.
Bytes StartBody(uint32_t a, uint32_t b)
{
    Bytes body(56, 0);
    // The length word counts itself, so it equals the size of the whole body.
    simdev::PutBe32(&body[0], 56);
    simdev::PutBe32(&body[4], a);
    simdev::PutBe32(&body[8], b);
    return body;
}

class DVCSUpgrade : public JobTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        JobTest::SetUp();
        // The setting is global and in milliseconds. Tests below change it, so it is put to a
        // known value before each test and again afterwards.
        GetGlobalCtrl()->SetReconnect(1, 5000);
    }
    void TearDown() override
    {
        GetGlobalCtrl()->SetReconnect(1, 5000);
        JobTest::TearDown();
    }
    int Start(const Bytes& body, Reports* reports, int32_t* h)
    {
        GetDVCSUpgradeEngineInstance()->Init();
        // Without a collector the callback is null as well, since OnReport would otherwise write
        // through a null pointer.
        return GetDVCSUpgradeEngineInstance()->StartUpgrade(m_user, kCommand, body.data(), uint32_t(body.size()), h,
                                                            reports != nullptr ? &Reports::OnReport : nullptr, reports);
    }
    int Stop(int32_t h) { return GetDVCSUpgradeEngineInstance()->StopUpgrade(h); }
};

TEST_F(DVCSUpgrade, ReportsReachTheCallbackAndOneEndsTheExchange)
{
    const Bytes body = StartBody(0x11223344, 7);
    // Status 24 carries a progress and status 1 ends the exchange. The 60 sent after the end must
    // not be reported.
    Script().Add(simdev::JobRule(kCommand, body,
                                 {Step(0, JobStatusMessage(24, {10})), Step(0, JobStatusMessage(24, {50})),
                                  Step(0, JobStatusMessage(1, {77})), Step(0, JobStatusMessage(24, {60}))}));
    Reports reports;
    int32_t h = -1;
    ASSERT_EQ(Start(body, &reports, &h), 0) << GetLastErrorNumber();
    ASSERT_TRUE(usertest::WaitUntil([&] { return reports.All().size() >= 3; }));
    // 16 bytes come first, then four messages of 12 bytes, 64 in all. Once they are sent, the
    // pause gives a wrong fourth report time to arrive before the count is checked.
    ASSERT_TRUE(DeviceSent(Connections(kCommand).back(), 16 + 4 * 12));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<Reports::Report> got = reports.All();
    ASSERT_EQ(got.size(), 3u);
    // Progress and state as reported: 24 gives its own progress with state 2, while 1 gives 100
    // with state 1, whatever number came with it, here 77.
    const uint32_t expected[3][2] = {{10, 2}, {50, 2}, {100, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].handle, h);
        EXPECT_EQ(got[i].length, 36u);
        EXPECT_EQ(got[i].progress, expected[i][0]);
        EXPECT_EQ(got[i].state, expected[i][1]);
        EXPECT_TRUE(got[i].tailZero);
    }
    // The query yields 0 even though the callback was told 100; starting from 99 proves that the
    // call wrote the value.
    uint32_t progress = 99;
    EXPECT_EQ(GetDVCSUpgradeEngineInstance()->GetUpgradeProgress(h, &progress), 0);
    EXPECT_EQ(progress, 0u);
    EXPECT_EQ(Stop(h), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(DVCSUpgrade, TheEndsAndBadMessages)
{
    // Two of the status word's bytes are missing, so it reads as 0 and not as 24. A 0 ends the
    // exchange like any other unknown status, which is why the 1 after it goes unreported.
    const Bytes shortMessage = {0, 0, 0, 6, 0, 24};
    // Status 23 reports progress 0 with state 3 and drops the 40 it came with. Status 5 ends
    // silently, so the 1 behind it is never reported. A 24 without a progress word counts as
    // progress 0 and the exchange goes on to its normal end.
    const struct {
        const char* what;
        std::vector<simdev::JobStep> steps;
        std::vector<std::pair<uint32_t, uint32_t>> reports;
    } cases[] = {
        {"23 fails", {Step(0, JobStatusMessage(24, {40})), Step(0, JobStatusMessage(23, {40}))}, {{40, 2}, {0, 3}}},
        {"another status ends without a report", {Step(0, JobStatusMessage(5, {40})), Step(0, JobStatusMessage(1))}, {}},
        {"a progress word missing", {Step(0, JobStatusMessage(24)), Step(0, JobStatusMessage(1))}, {{0, 2}, {100, 1}}},
        {"a status word missing", {Step(0, shortMessage), Step(0, JobStatusMessage(1))}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script().Clear();
        Script().Add(simdev::AnyBodyJobRule(kCommand, c.steps));
        Reports reports;
        int32_t h = -1;
        ASSERT_EQ(Start(StartBody(1, 2), &reports, &h), 0);
        // For the first case this comes to 16 + 12 + 12 = 40 bytes.
        size_t bytes = 16;
        for (const simdev::JobStep& s : c.steps) {
            bytes += s.bytes.size();
        }
        ASSERT_TRUE(DeviceSent(Connections(kCommand).back(), bytes));
        // Where no report is expected this is true at once, and it is the pause after it that
        // would let an unwanted one show.
        ASSERT_TRUE(usertest::WaitUntil([&] { return reports.All().size() >= c.reports.size(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<Reports::Report> got = reports.All();
        ASSERT_EQ(got.size(), c.reports.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].progress, c.reports[i].first);
            EXPECT_EQ(got[i].state, c.reports[i].second);
        }
        EXPECT_EQ(Stop(h), 0);
    }
    EXPECT_TRUE(LinksBack());
}

TEST_F(DVCSUpgrade, ABrokenLinkIsReconnectedAndTheCommandSentAgain)
{
    const Bytes body = StartBody(9, 8);
    simdev::Rule first = simdev::JobRule(kCommand, body, {Step(0, JobStatusMessage(24, {30}))}, simdev::JobEnd::Close);
    // Used up by the first connection, so the second one falls to the next rule. That rule asks
    // for the same body, so the command has to be sent again in full.
    first.uses = 1;
    Script().Add(first);
    Script().Add(simdev::JobRule(kCommand, body, {Step(0, JobStatusMessage(24, {70})), Step(0, JobStatusMessage(1))}));
    Reports reports;
    int32_t h = -1;
    ASSERT_EQ(Start(body, &reports, &h), 0);
    // 30 comes over the first link, 70 and the end over the second, all to the same callback under
    // the same handle.
    ASSERT_TRUE(usertest::WaitUntil([&] { return reports.All().size() >= 3; }, 20000));
    const std::vector<uint64_t> conns = Connections(kCommand);
    ASSERT_EQ(conns.size(), 2u);
    EXPECT_NE(conns[0], conns[1]);
    const std::vector<Reports::Report> got = reports.All();
    EXPECT_EQ(got[0].progress, 30u);
    EXPECT_EQ(got[1].progress, 70u);
    EXPECT_EQ(got[2].state, 1u);
    EXPECT_EQ(Stop(h), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(DVCSUpgrade, WithReconnectionOffABrokenLinkLeavesTheSessionWithoutALink)
{
    GetGlobalCtrl()->SetReconnect(0, 5000);
    const struct {
        const char* what;
        simdev::JobEnd end;
    } cases[] = {{"closed", simdev::JobEnd::Close}, {"silent", simdev::JobEnd::Silent}};
    const int threads = linktest::ThreadCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script().Clear();
        Script().Add(simdev::AnyBodyJobRule(kCommand, {Step(0, JobStatusMessage(24, {30}))}, c.end));
        Reports reports;
        // Connections of earlier passes are still counted, so each pass compares with its own
        // starting number.
        const size_t before = Connections(kCommand).size();
        int32_t h = -1;
        ASSERT_EQ(Start(StartBody(1, 1), &reports, &h), 0);
        // The reconnect thread closes the link and ends; no second command comes.
        ASSERT_TRUE(LinksBack(30000));
        EXPECT_TRUE(linktest::ThreadsBackTo(threads));
        EXPECT_EQ(Connections(kCommand).size(), before + 1);
        // Only the link and its threads are gone. The session lives on and its handle answers
        // queries until it is stopped.
        EXPECT_EQ(CDVCSUpgradeEngine::LiveCount(), 1);
        uint32_t progress = 9;
        EXPECT_EQ(GetDVCSUpgradeEngineInstance()->GetUpgradeProgress(h, &progress), 0);
        EXPECT_EQ(reports.All().size(), 1u);
        EXPECT_EQ(Stop(h), 0);
        Script().Clear();
    }
    EXPECT_EQ(CDVCSUpgradeEngine::LiveCount(), 0);
}

TEST_F(DVCSUpgrade, AStopDuringTheReconnectWaitEndsItAtOnce)
{
    // An hour between attempts, scaled to six minutes: only the stop can end the wait.
    GetGlobalCtrl()->SetReconnect(1, 3600000);
    // The first connection is accepted and closed without a message, which sends the session into
    // reconnecting. Every later attempt is refused.
    simdev::Rule first = simdev::AnyBodyJobRule(kCommand, {}, simdev::JobEnd::Close);
    first.uses = 1;
    Script().Add(first);
    Script().Add(simdev::RefuseRule(kCommand, 13, -1));
    int32_t h = -1;
    ASSERT_EQ(Start(StartBody(1, 1), nullptr, &h), 0);
    // The second attempt was refused: the reconnect thread now waits.
    ASSERT_TRUE(usertest::WaitUntil([&] { return Connections(kCommand).size() >= 2; }, 20000));
    ASSERT_TRUE(LinksBack());
    std::future<int> stopped = std::async(std::launch::async, [&] { return Stop(h); });
    // A stop that sat out the wait would need six minutes, far beyond these 20 seconds.
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(stopped.get(), 0);
    // Still two connections: the stop must not set off another attempt.
    EXPECT_EQ(Connections(kCommand).size(), 2u);
    EXPECT_EQ(CDVCSUpgradeEngine::LiveCount(), 0);
}

TEST_F(DVCSUpgrade, TheDeviceTakesTheOneShotStopCommand)
{
    // What FLK_StopUpgrade sends before it closes the handle: the record with its first three words big-endian.
    Bytes record = StartBody(5, 6);
    // Past the three words each byte holds its own index, so a shifted, cut or cleared record
    // would not compare equal.
    for (size_t i = 12; i < 56; ++i) {
        record[i] = uint8_t(i);
    }
    Script().Add(simdev::OneShotRule(kCommand, record));
    uint32_t got = 0;
    EXPECT_EQ(SimpleCommandToDvr(m_user, kCommand, record.data(), uint32_t(record.size()), 0, nullptr, 0, &got, 0, 0), 0)
        << GetLastErrorNumber();
    // Exactly one body means that the command was not sent twice.
    ASSERT_EQ(Bodies(kCommand).size(), 1u);
    EXPECT_TRUE(Bodies(kCommand)[0] == record);
    EXPECT_TRUE(LinksBack());
}

TEST_F(DVCSUpgrade, StartsAndStopsFromSeveralThreadsWhileDevicesReportAndBreak)
{
    std::vector<simdev::JobStep> steps;
    for (uint32_t i = 0; i < 20; ++i) {
        steps.push_back(Step(10, JobStatusMessage(24, {i})));
    }
    simdev::Rule breaking = simdev::AnyBodyJobRule(kCommand, steps, simdev::JobEnd::Close);
    // This rule has no limit on its uses, so each reconnection gets the same twenty reports and is
    // broken again.
    Script().Add(breaking);
    // A short interval, so that sessions reconnect while the workers are starting and stopping
    // others.
    GetGlobalCtrl()->SetReconnect(1, 100);
    const int threads = linktest::ThreadCount();
    const int fds = linktest::FdCount();
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                Reports reports;
                int32_t h = -1;
                if (Start(StartBody(uint32_t(t), uint32_t(i)), &reports, &h) != 0) {
                    ++failures;
                    continue;
                }
                // Half of the starts wait for 5 to 16 reports, which one connection's twenty can
                // supply. The other half stop right after the start, so stops meet sessions at
                // different stages.
                if ((i + t) % 2 == 0) {
                    usertest::WaitUntil([&] { return reports.All().size() >= size_t(5 + i); }, 10000);
                }
                if (Stop(h) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& w : workers) {
        // All sessions must have been stopped before the counts below mean anything.
        w.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(CDVCSUpgradeEngine::LiveCount(), 0);
    EXPECT_TRUE(LinksBack());
    EXPECT_TRUE(linktest::ThreadsBackTo(threads));
    EXPECT_TRUE(DeviceIdle());
    EXPECT_TRUE(linktest::FdsBackTo(fds));
}

} // namespace
