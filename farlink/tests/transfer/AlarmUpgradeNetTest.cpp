// Alarm-host upgrades (module 20) against the simulated host: the start body,
// the chunks behind their prefixes in lock step with the host's reports, the
// states, a quiet host, and files too short to carry the start.
#include "UpgradeTestSupport.h"
#include "module/transfer/AlarmUpgradeSession.h"

using namespace upgradetest;

namespace {

// Set while the globals are initialised, ahead of the environment registered on the next line and
// before any test runs. SetUp refuses to go on if it failed.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const uint32_t kCmdAlarmUpgrade = 0x11124D;

class AlarmUpgrade : public UpgradeFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        UpgradeFixture::SetUp();
    }
    // Pairs Init with Fini: a failed start is undone here, while a successful one is undone by
    // Close. A test must therefore call Close exactly once for each start that returned 0.
    int Start(const std::string& path, int32_t* h)
    {
        CAlarmUpgradeEngine::Init();
        const int rc = CAlarmUpgradeEngine::Upgrade(m_user, path.c_str(), h);
        if (rc != 0) {
            CAlarmUpgradeEngine::Fini();
        }
        return rc;
    }
    int32_t State(int32_t h)
    {
        int32_t s = 99;
        EXPECT_EQ(CAlarmUpgradeEngine::GetUpgradeState(h, &s), 0);
        return s;
    }
    // Each poll goes through State, so an error from GetUpgradeState fails the test even when the
    // wanted state is reached later.
    bool WaitState(int32_t h, int32_t state, int ms = 30000)
    {
        return usertest::WaitUntil([&] { return State(h) == state; }, ms);
    }
    void Close(int32_t h)
    {
        EXPECT_EQ(CAlarmUpgradeEngine::CloseUpgradeHandle(h), 0);
        CAlarmUpgradeEngine::Fini();
    }
    // Drops the earlier rule first, so a loop can give the host another final status for each
    // case. With quiet set, reports come only when a test sends them.
    void Host(bool quiet, uint32_t finalStatus)
    {
        m_dev->GetScript().Clear();
        simdev::UpgradeSpec spec;
        spec.alarmHost = true;
        spec.quiet = quiet;
        spec.finalStatus = finalStatus;
        m_dev->GetScript().Add(simdev::UpgradeStartRule(kCmdAlarmUpgrade, spec));
    }
};

TEST_F(AlarmUpgrade, TheStartCarriesTheHeadAndChunksFollowBehindTheirPrefixes)
{
    // The first 40 bytes travel in the start body and the rest in chunks of at most 1024, each
    // behind a prefix that counts its own 4 bytes. So 2500 remaining bytes give 1028, 1028 and 452
    // + 4 = 456, and a file of exactly 40 bytes still sends one bare prefix of 4.
    const struct {
        size_t size;
        std::vector<uint32_t> prefixes;
    } cases[] = {{40, {4}}, {1064, {1028}}, {41, {5}}, {40 + 2500, {1028, 1028, 456}}};
    size_t links = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Host(false, 1);
        const simdev::Bytes file = RandomBytes(c.size, uint32_t(c.size));
        int32_t h = -1;
        ASSERT_EQ(Start(Write("host", file), &h), 0) << GetLastErrorNumber();
        ASSERT_TRUE(WaitState(h, UPGRADE_SUCCEEDED)) << State(h);
        // The expected body is the size of the whole file, head included, as a big-endian word,
        // then the 40 head bytes: 2540 bytes start with 00 00 09 EC.
        simdev::Bytes body(4, 0);
        simdev::PutBe32(body.data(), uint32_t(c.size));
        body.insert(body.end(), file.begin(), file.begin() + 40);
        EXPECT_EQ(simdev::ToHex(LastBody(kCmdAlarmUpgrade)), simdev::ToHex(body));
        const simdev::UpgradeReceiver::Result r = Link(links++);
        EXPECT_EQ(r.blockPrefixes, c.prefixes);
        EXPECT_TRUE(r.prefixOk);
        // The hash is that of the whole file, so the host's result has to cover the head as well
        // as the chunks.
        EXPECT_EQ(r.sha256, Sha256(file));
        int32_t progress = 0;
        EXPECT_EQ(CAlarmUpgradeEngine::GetUpgradeProgress(h, &progress), 0);
        EXPECT_EQ(progress, 100);
        Close(h);
    }
}

// The host is quiet, so the test plays its reports by hand. Behind the head, 2500 bytes make three
// chunks, hence three reports.
TEST_F(AlarmUpgrade, OneChunkForEachReport)
{
    Host(true, 0);
    const simdev::Bytes file = RandomBytes(40 + 2500, 8);
    int32_t h = -1;
    ASSERT_EQ(Start(Write("stepped", file), &h), 0);
    const uint64_t conn = Link().conn;
    for (size_t report = 1; report <= 3; ++report) {
        SCOPED_TRACE(report);
        // The last argument is the percentage that GetUpgradeProgress must return afterwards: 30,
        // 60, then 90.
        ASSERT_TRUE(m_dev->Send(conn, simdev::UpgradeReport(24, 0, 0, uint32_t(report * 30))));
        ASSERT_TRUE(usertest::WaitUntil([&] { return Link().blockPrefixes.size() == report; }));
        int32_t progress = 0;
        EXPECT_EQ(CAlarmUpgradeEngine::GetUpgradeProgress(h, &progress), 0);
        EXPECT_EQ(progress, int32_t(report * 30));
        // No further chunk leaves before the next report.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(Link().blockPrefixes.size(), report);
    }
    EXPECT_EQ(Link().sha256, Sha256(file));
    // Having sent every byte is not success: the upgrade stays running until the host reports
    // status 1.
    EXPECT_EQ(State(h), UPGRADE_RUNNING);
    ASSERT_TRUE(m_dev->Send(conn, simdev::UpgradeReport(1)));
    ASSERT_TRUE(WaitState(h, UPGRADE_SUCCEEDED));
    Close(h);
}

TEST_F(AlarmUpgrade, ResultStatusesAndAQuietHost)
{
    // Statuses 22 and 38 have states of their own; the other three end in the general failure.
    const struct {
        uint32_t status;
        int32_t state;
    } cases[] = {{22, UPGRADE_FAILED_STATUS_22}, {23, UPGRADE_FAILED}, {38, UPGRADE_LANGUAGE_MISMATCH},
                 {66, UPGRADE_FAILED}, {57, UPGRADE_FAILED}};
    const simdev::Bytes file = RandomBytes(3000, 9);
    const std::string path = Write("states", file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Host(false, c.status);
        int32_t h = -1;
        ASSERT_EQ(Start(path, &h), 0);
        ASSERT_TRUE(WaitState(h, c.state)) << State(h);
        Close(h);
    }
    // A host that never reports: the first chunk is never sent, and six
    // receive time-outs end the upgrade.
    Host(true, 0);
    int32_t h = -1;
    ASSERT_EQ(Start(path, &h), 0);
    // The limit is twice the usual one because this end comes only after the time-outs have run
    // one after another.
    ASSERT_TRUE(WaitState(h, UPGRADE_NETWORK_FAILURE, 60000)) << State(h);
    EXPECT_TRUE(m_dev->Upgrades().back().blockPrefixes.empty());
    Close(h);
}

TEST_F(AlarmUpgrade, FilesThatCannotStart)
{
    Host(false, 1);
    // Starts at 5 so that the check for -1 at the end shows that a failed start wrote to it.
    int32_t h = 5;
    // One byte short of the 40-byte head. The error number 39 has nothing to do with this length,
    // as the empty file gives it too.
    EXPECT_EQ(Start(Write("short", RandomBytes(39, 1)), &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 39u);
    EXPECT_EQ(Start(Write("empty", {}), &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 39u);
    EXPECT_EQ(Start(m_dir + "/missing", &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 35u);
    EXPECT_EQ(h, -1);
    // All three are turned down before anything reaches the host, neither a start request nor an
    // upgrade link.
    EXPECT_TRUE(m_dev->Upgrades().empty());
    EXPECT_EQ(CountRequests(kCmdAlarmUpgrade), 0u);
}

TEST_F(AlarmUpgrade, AStopWhileTheSenderWaitsForAReport)
{
    Host(true, 0);
    int32_t h = -1;
    ASSERT_EQ(Start(Write("stopped", RandomBytes(5000, 2)), &h), 0);
    // Waits until the host knows of the upgrade, so that Close meets a sender already past the
    // start and not one still connecting.
    ASSERT_TRUE(usertest::WaitUntil([&] { return !m_dev->Upgrades().empty(); }));
    Close(h);
    EXPECT_TRUE(m_dev->Upgrades().back().blockPrefixes.empty());
}

}  // namespace
