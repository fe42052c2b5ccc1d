// Backups: the five condition bodies against the vectors of an independent
// description under two time zones, and the device's status words against
// the simulated device on the scaled time base: the ends, the statuses that do
// not end it, a lost or silent link, refused conditions, bad messages.
#include <atomic>
#include <cstring>
#include <thread>

#include "JobTestSupport.h"
#include "JobVectors.h"
#include "module/backup/BackupCondition.h"
#include "module/backup/BackupEngine.h"

using namespace jobtest;
using simdev::Bytes;
using simdev::JobStatusMessage;
using simdev::Step;

namespace {

// ScaleTime runs while this constant is initialised, ahead of the tests, and its result is kept so
// that SetUp can refuse to go on if it failed.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

// The exception code the tests look for when the link breaks or falls silent, and whose absence
// they check after an ordinary end.
const uint32_t kLost = 0x8014;

std::vector<VectorCase> Vectors()
{
    return LoadVectors("backup_vectors/backup.vec");
}

// The engine takes one flat record: the user id in the host's byte order in the first four bytes,
// then the condition, so the length passed on is 4 more than the condition's.
std::vector<uint8_t> Record(int32_t user, const std::vector<uint8_t>& cond)
{
    std::vector<uint8_t> r(4);
    std::memcpy(r.data(), &user, 4);
    r.insert(r.end(), cond.begin(), cond.end());
    return r;
}

TEST(BackupCondition, EveryBodyMatchesTheDescriptionInBothZones)
{
    const std::vector<VectorCase> cases = Vectors();
    // A vector file that is missing or cut short fails here, instead of letting the loop below
    // pass over too few cases.
    ASSERT_EQ(cases.size(), 60u);
    for (const VectorCase& c : cases) {
        ZoneScope zone(c.Text("tz"));
        const uint32_t type = c.Number("type");
        const BACKUP_TYPE_INFO* info = GetBackupTypeInfo(type);
        ASSERT_NE(info, nullptr);
        const std::vector<uint8_t> cond = c.Bytes("cond");
        const std::vector<uint8_t> body = c.Bytes("body");
        // The conversion gets bare pointers and no lengths, so both sizes must agree with the
        // type's entry before it runs.
        ASSERT_EQ(cond.size(), info->apiSize) << c.name;
        ASSERT_EQ(body.size(), info->wireSize) << c.name;
        // Sixteen spare bytes follow the body, all 0xEE. The first of them, at index wireSize,
        // must still hold 0xEE after the conversion.
        std::vector<uint8_t> wire(info->wireSize + 16, 0xEE);
        ASSERT_EQ(ConvertBackupCondition(type, cond.data(), wire.data()), 0) << c.name;
        EXPECT_EQ(simdev::ToHex(Bytes(wire.begin(), wire.begin() + info->wireSize)), simdev::ToHex(body)) << c.name;
        EXPECT_EQ(wire[info->wireSize], 0xEE) << c.name << ": written past the body";
    }
    // Types 1 to 5 exist, so the numbers just outside that range, 0 and 6, must have no entry.
    EXPECT_EQ(GetBackupTypeInfo(0), nullptr);
    EXPECT_EQ(GetBackupTypeInfo(6), nullptr);
}

// Each test starts backups through the engine's single instance, follows them by handle and gives
// each handle back with Stop. A handle stays usable after the link has ended, until that stop.
class Backup : public JobTest {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, because its waits are written
        // for the scaled time base.
        ASSERT_TRUE(kScaled);
        JobTest::SetUp();
        GetBackupEngineInstance()->Init();
    }
    int Start(uint32_t type, const std::vector<uint8_t>& cond, int32_t* handle)
    {
        const std::vector<uint8_t> record = Record(m_user, cond);
        // Init is repeated before each start, and in the last test by several threads at once, so
        // it has to bear being called again while backups run.
        GetBackupEngineInstance()->Init();
        return GetBackupEngineInstance()->Backup(record.data(), uint32_t(record.size()), type, handle);
    }
    uint32_t Progress(int32_t h)
    {
        // No script sends 9999, so a call that leaves the output untouched cannot pass for a real
        // progress.
        uint32_t p = 9999;
        EXPECT_EQ(GetBackupEngineInstance()->GetBackupProgress(h, &p), 0);
        return p;
    }
    bool WaitProgress(int32_t h, uint32_t p, int ms = 20000)
    {
        // Each poll also expects the query itself to succeed, so the handle must not have been
        // stopped while this waits.
        return usertest::WaitUntil([&] { return Progress(h) == p; }, ms);
    }
    int Stop(int32_t h) { return GetBackupEngineInstance()->StopBackup(h); }
    // A backup by time whose condition the device takes whatever it holds.
    int StartByTime(int32_t* handle)
    {
        FLK_BACKUP_BYTIME_COND c{};
        c.dwChannel = 3;
        c.struStartTime = {2024, 5, 6, 7, 8, 9};
        // Two hours after the start. The order matters, because a stop before the start is refused
        // without a link being opened.
        c.struStopTime = {2024, 5, 6, 9, 8, 9};
        std::vector<uint8_t> cond(sizeof c);
        std::memcpy(cond.data(), &c, sizeof c);
        return Start(2, cond, handle);
    }
};

TEST_F(Backup, TheDeviceReceivesEachTypesBodyOnItsCommand)
{
    for (const VectorCase& c : Vectors()) {
        // Only cases whose names end in 0 or 1 go over a link; the conversion test above already
        // runs the whole set.
        if (c.name.back() != '0' && c.name.back() != '1') {
            continue;
        }
        SCOPED_TRACE(c.name);
        ZoneScope zone(c.Text("tz"));
        const uint32_t type = c.Number("type");
        Script().Clear();
        // The rule holds the body from the vector, not one converted here, so the bytes sent are
        // compared with the independent description. With no steps the device reports nothing, and
        // the progress stays 0.
        Script().Add(simdev::JobRule(GetBackupTypeInfo(type)->command, c.Bytes("body"), {}));
        int32_t h = -1;
        ASSERT_EQ(Start(type, c.Bytes("cond"), &h), 0) << GetLastErrorNumber();
        EXPECT_EQ(Progress(h), 0u);
        EXPECT_EQ(Stop(h), 0);
    }
    EXPECT_TRUE(LinksBack());
}

TEST_F(Backup, TheEndingStatusesEndTheBackupAndTheOthersDoNot)
{
    // The values sit on the edges of the ending ranges: 99 goes on while 100 and 101 end, 399 goes
    // on while 400, 450 and 600 end, and 601 goes on again. 0 and 0xFFFFFFFF are the extremes of
    // the unsigned word.
    const struct {
        uint32_t status;
        bool ends;
    } cases[] = {{99, false}, {100, true}, {101, true}, {399, false}, {400, true}, {450, true},
                 {600, true}, {601, false}, {0, false}, {0xFFFFFFFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Script().Clear();
        Script().Add(simdev::AnyBodyJobRule(0x1110E1, {Step(0, JobStatusMessage(7)), Step(0, JobStatusMessage(c.status))}));
        int32_t h = -1;
        ASSERT_EQ(StartByTime(&h), 0) << GetLastErrorNumber();
        // The newest connection belongs to the start just made, as no other start runs beside it
        // in this test.
        const uint64_t conn = Connections(0x1110E1).back();
        ASSERT_TRUE(WaitProgress(h, c.status));
        if (c.ends) {
            // An ending status closes the link before any stop, yet the handle still answers with
            // that status.
            EXPECT_TRUE(ClientClosed(conn));
            EXPECT_EQ(Progress(h), c.status);
        } else {
            // A wrong close gets 200 ms to happen; the check after it then looks without waiting
            // any longer.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_FALSE(ClientClosed(conn, 0));
        }
        EXPECT_EQ(Stop(h), 0);
        EXPECT_TRUE(ClientClosed(conn));
    }
    // Neither an ending status nor a stop counts as a lost link, so no case may have raised the
    // exception.
    EXPECT_EQ(m_exceptions->Count(kLost), 0u);
    EXPECT_TRUE(LinksBack());
}

TEST_F(Backup, ALostOrSilentLinkGivesFourHundredAndTheException)
{
    const struct {
        const char* what;
        simdev::JobEnd end;
    } cases[] = {{"closed", simdev::JobEnd::Close}, {"reset", simdev::JobEnd::Reset}, {"silent", simdev::JobEnd::Silent}};
    // The collected exceptions are not cleared between passes, so the first pass expects one in
    // all, the second two and the third three. Comparing the exact size also catches a link
    // reported twice.
    size_t reports = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script().Clear();
        Script().Add(simdev::AnyBodyJobRule(0x1110E1, {Step(0, JobStatusMessage(50))}, c.end));
        int32_t h = -1;
        ASSERT_EQ(StartByTime(&h), 0);
        const std::vector<Exception> lost = m_exceptions->Of(kLost, ++reports, 30000);
        ASSERT_EQ(lost.size(), reports);
        EXPECT_EQ(lost.back().user, m_user);
        EXPECT_EQ(lost.back().handle, h);
        // The device's last word was 50. The loss replaces it with 400, which is itself an ending
        // status, so a caller that only polls the progress sees the end too.
        EXPECT_EQ(Progress(h), 400u);
        // The close thread closes the link before any stop.
        EXPECT_TRUE(LinksBack());
        // A silent device does not close its side, so here the close has to be seen coming from
        // the client.
        if (c.end == simdev::JobEnd::Silent) {
            EXPECT_TRUE(ClientClosed(Connections(0x1110E1).back()));
        }
        EXPECT_EQ(Stop(h), 0);
    }
    EXPECT_TRUE(LinksBack());
}

TEST_F(Backup, RefusedConditionsOpenNoLink)
{
    FLK_BACKUP_BYTIME_COND back{};
    back.struStartTime = {2024, 5, 6, 9, 0, 0};
    // One second before the start, the smallest step backwards.
    back.struStopTime = {2024, 5, 6, 8, 59, 59};
    FLK_BACKUP_BYTIME_COND impossible{};
    // 30 February does not exist, while the stop is valid and later, so only the date itself can
    // be the reason for the refusal.
    impossible.struStartTime = {2024, 2, 30, 9, 0, 0};
    impossible.struStopTime = {2024, 3, 1, 9, 0, 0};
    auto bytes = [](const FLK_BACKUP_BYTIME_COND& c) {
        std::vector<uint8_t> v(sizeof c);
        std::memcpy(v.data(), &c, sizeof c);
        return v;
    };
    // The sizes must match exactly: 3831 is one byte under type 1's size and 8277 one over type
    // 3's. 196 is right for type 5, which shows that the size is checked against the type given.
    const struct {
        const char* what;
        uint32_t type;
        std::vector<uint8_t> cond;
    } cases[] = {
        {"a stop before the start", 2, bytes(back)},
        {"an impossible date", 2, bytes(impossible)},
        {"type 1 one byte short", 1, std::vector<uint8_t>(3831)},
        {"type 3 one byte long", 3, std::vector<uint8_t>(8277)},
        {"type 4 of type 5's size", 4, std::vector<uint8_t>(196)},
        {"type 0", 0, std::vector<uint8_t>(120)},
        {"type 6", 6, std::vector<uint8_t>(196)},
    };
    // The device would accept a backup by time, so a bad condition that slipped through would show
    // up as a further request.
    Script().Add(simdev::AnyBodyJobRule(0x1110E1, {}));
    const size_t requests = m_dev->GetRecorder().RequestCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both outputs start with values the call must change: the handle from 5 to -1, and the
        // last error from 0 to 17.
        int32_t h = 5;
        SetLastErrorNumber(0);
        EXPECT_EQ(Start(c.type, c.cond, &h), -1);
        EXPECT_EQ(GetLastErrorNumber(), 17u);
        EXPECT_EQ(h, -1);
    }
    EXPECT_EQ(m_dev->GetRecorder().RequestCount(), requests);
    EXPECT_EQ(CBackupEngine::LiveCount(), 0);
    EXPECT_EQ(RegisteredLinkCount(), m_links);
}

TEST_F(Backup, ShortMessagesReportZeroAndNeverEndIt)
{
    // The length word says 6, so only two of the status word's four bytes are there. Read as a
    // short number they would give 0x65, that is 101, which ends a backup; the missing word must
    // count as 0 instead.
    const Bytes six = {0, 0, 0, 6, 0, 0x65};
    Script().Add(simdev::AnyBodyJobRule(0x1110E1, {Step(0, JobStatusMessage(12)), Step(0, six)}));
    int32_t h = -1;
    ASSERT_EQ(StartByTime(&h), 0);
    const uint64_t conn = Connections(0x1110E1).back();
    // 16 bytes come ahead of the messages, then 8 for the status 12 and 6 for the short one, 30 in
    // all. Progress starts at 0, so without this wait the next check could pass before either
    // message was sent.
    ASSERT_TRUE(DeviceSent(conn, 16 + 8 + six.size()));
    ASSERT_TRUE(WaitProgress(h, 0));
    EXPECT_FALSE(ClientClosed(conn, 200));
    EXPECT_EQ(Stop(h), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(Backup, StartsAndStopsFromSeveralThreadsWhileDevicesReport)
{
    std::vector<simdev::JobStep> steps;
    // Thirty statuses from 0 to 29 keep a backup going, and the 100 added after them ends it.
    for (uint32_t i = 0; i < 30; ++i) {
        steps.push_back(Step(10, JobStatusMessage(i)));
    }
    steps.push_back(Step(10, JobStatusMessage(100)));
    Script().Add(simdev::AnyBodyJobRule(0x1110E1, steps));
    const int threads = linktest::ThreadCount();
    const int fds = linktest::FdCount();
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t) {
        // t is copied because the loop goes on changing it while the workers run; the rest is
        // shared and outlives them, since they are joined below.
        workers.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                int32_t h = -1;
                if (StartByTime(&h) != 0) {
                    ++failures;
                    continue;
                }
                // A third of the starts wait for the end, for thread 0 those with i at 0, 3, 6, 9
                // and 12. The others stop at once, while the device may still be reporting.
                if ((i + t) % 3 == 0) {
                    usertest::WaitUntil([&] { return Progress(h) == 100; }, 10000);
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
    EXPECT_EQ(CBackupEngine::LiveCount(), 0);
    EXPECT_TRUE(LinksBack());
    EXPECT_TRUE(linktest::ThreadsBackTo(threads));
    EXPECT_TRUE(DeviceIdle());
    EXPECT_TRUE(linktest::FdsBackTo(fds));
}

} // namespace
