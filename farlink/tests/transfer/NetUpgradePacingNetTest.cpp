// The pace of a plain firmware upgrade on a slow time base (every wait 100
// times as long), so that the pacing wait between blocks stands out from the
// time a block takes on loopback: block sizes, the wait when the device is
// quiet, the next block at once after a report, and the step rule as blocks go.
#include "UpgradeTestSupport.h"
#include "module/transfer/NetUpgradeSession.h"

using namespace upgradetest;

namespace {

const double kScale = 100;
const bool kScaled = setenv("FARLINK_TIME_SCALE", "100", 1) == 0;
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const uint32_t kCmdUpgrade = 0x30B00;

class NetUpgradePacing : public UpgradeFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        UpgradeFixture::SetUp();
    }
    int Start(const std::string& path, int32_t* h)
    {
        CNetUpgradeEngine::Init();
        return CNetUpgradeEngine::Upgrade(m_user, 0, path.c_str(), h, nullptr, 0);
    }
    int32_t State(int32_t h)
    {
        int32_t s = 99;
        EXPECT_EQ(CNetUpgradeEngine::GetUpgradeState(h, &s), 0);
        return s;
    }
    void Step(int32_t h, int32_t* step, int32_t* sub)
    {
        EXPECT_EQ(CNetUpgradeEngine::GetUpgradeStep(h, step, sub), 0);
    }
    bool WaitProgress(int32_t h, int32_t p)
    {
        return usertest::WaitUntil([&] {
            int32_t v = -1;
            CNetUpgradeEngine::GetUpgradeProgress(h, &v);
            return v == p;
        }, 30000);
    }
    void Close(int32_t h)
    {
        EXPECT_EQ(CNetUpgradeEngine::CloseUpgradeHandle(h), 0);
        CNetUpgradeEngine::Fini();
    }
};

// Runs of reads with no gap of half a pacing wait inside: (bytes at the end of
// the run, time of its first read).
std::vector<std::pair<uint64_t, int64_t>> Runs(const simdev::UpgradeReceiver::Result& r, double gapMs)
{
    std::vector<std::pair<uint64_t, int64_t>> runs;
    int64_t last = 0;
    for (const auto& a : r.arrivals) {
        if (runs.empty() || double(a.second - last) / 1e6 > gapMs) {
            runs.emplace_back(a.first, a.second);
        } else {
            runs.back().first = a.first;
        }
        last = a.second;
    }
    return runs;
}

TEST_F(NetUpgradePacing, WithoutReportsBlocksOfTheirSizeLeaveAtThePacingWait)
{
    const struct {
        uint32_t mode;
        uint32_t block;
        double waitMs;
    } cases[] = {{0, 36864, 50}, {1, 1452, 35}};
    size_t links = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        GetGlobalCtrl()->SetNetworkEnvironment(c.mode);
        m_dev->GetScript().Clear();
        simdev::UpgradeSpec spec;
        spec.finalStatus = 1;
        m_dev->GetScript().Add(simdev::UpgradeStartRule(kCmdUpgrade, spec));
        // Two whole blocks (the first carries the prefix) and a short one.
        const simdev::Bytes file = RandomBytes(2 * c.block - 4 + 700, 21 + c.mode);
        int32_t h = -1;
        ASSERT_EQ(Start(Write("paced", file), &h), 0);
        ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == UPGRADE_SUCCEEDED; }, 60000));
        const simdev::UpgradeReceiver::Result r = Link(links++);
        EXPECT_EQ(r.sha256, Sha256(file));
        const double waitMs = c.waitMs * kScale;
        const auto runs = Runs(r, waitMs / 2);
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[0].first, c.block);
        EXPECT_EQ(runs[1].first, 2u * c.block);
        EXPECT_EQ(runs[2].first, 2u * c.block + 700);
        for (size_t i = 1; i < runs.size(); ++i) {
            EXPECT_GE(double(runs[i].second - runs[i - 1].second) / 1e6, waitMs * 0.9) << i;
        }
        Close(h);
    }
}

TEST_F(NetUpgradePacing, AContinueReportSendsTheNextBlockAtOnce)
{
    simdev::UpgradeSpec spec;
    spec.reportStatus = 66;
    spec.reportEvery = 36864;
    spec.finalStatus = 1;
    m_dev->GetScript().Add(simdev::UpgradeStartRule(kCmdUpgrade, spec));
    const simdev::Bytes file = RandomBytes(5 * 36864 - 4, 31);
    int32_t h = -1;
    ASSERT_EQ(Start(Write("continued", file), &h), 0);
    ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == UPGRADE_SUCCEEDED; }, 60000));
    const simdev::UpgradeReceiver::Result r = Link();
    EXPECT_EQ(r.sha256, Sha256(file));
    // Five blocks, none of them held for the 5 s pacing wait: four waits would take
    // 20 s, and the bound leaves a loaded machine room below that.
    ASSERT_FALSE(r.arrivals.empty());
    const double tookMs = double(r.arrivals.back().second - r.arrivals.front().second) / 1e6;
    EXPECT_LT(tookMs, 3 * 50 * kScale);
    Close(h);
}

TEST_F(NetUpgradePacing, TheStepFollowsTheBytesSent)
{
    simdev::UpgradeSpec spec;
    m_dev->GetScript().Add(simdev::UpgradeStartRule(kCmdUpgrade, spec));
    // Two blocks: 36860 file bytes behind the prefix, then 36864.
    const simdev::Bytes file = RandomBytes(36860 + 36864, 41);
    int32_t h = -1;
    ASSERT_EQ(Start(Write("steps", file), &h), 0);
    ASSERT_TRUE(WaitBytes(36864));
    const uint64_t conn = Link().conn;
    int32_t step = -1, sub = -1;
    // Any other step byte: the share of bytes sent, while the sender waits; the
    // report lets the next block go.
    ASSERT_TRUE(m_dev->Send(conn, simdev::UpgradeReport(24, 3, 0, 40)));
    ASSERT_TRUE(WaitProgress(h, 40));
    Step(h, &step, &sub);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(sub, int32_t(36860ull * 100 / file.size()));
    // The device's own step byte 1 step 1 with its sub-progress.
    ASSERT_TRUE(m_dev->Send(conn, simdev::UpgradeReport(24, 1, 77, 10)));
    ASSERT_TRUE(WaitProgress(h, 10));
    Step(h, &step, &sub);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(sub, 77);
    // Once every byte went: step 2 at 100.
    ASSERT_TRUE(WaitBytes(file.size() + 4));
    ASSERT_TRUE(m_dev->Send(conn, simdev::UpgradeReport(24, 3, 0, 90)));
    ASSERT_TRUE(WaitProgress(h, 90));
    Step(h, &step, &sub);
    EXPECT_EQ(step, 2);
    EXPECT_EQ(sub, 100);
    EXPECT_EQ(State(h), UPGRADE_RUNNING);
    ASSERT_TRUE(m_dev->Send(conn, simdev::UpgradeReport(1)));
    ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == UPGRADE_SUCCEEDED; }, 30000));
    Close(h);
}

}  // namespace
