// Disk format against the simulated device on the scaled time base: the
// progress words, the end, the failures with their one exception, time-outs,
// bad messages, the push-mode request and the connect-back check.
#include <atomic>
#include <thread>

#include "JobTestSupport.h"
#include "module/transfer/NetFormatEngine.h"

using namespace jobtest;
using simdev::Bytes;
using simdev::JobStatusMessage;
using simdev::Step;

namespace {

// Formats disks on the simulated device and reads disk, percent and state back through the handle.
// Status 28 moves the progress and 29 finishes the job, while other statuses, short messages,
// time-outs and lost connections turn the state to failed with a single exception. Some tests feed
// a session or the request builder directly, the others go through the engine, and the module's
// session total shows whether a link of the format's own is still held. The time scale is set in
// static initialization, before the SDK environment is registered.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const uint32_t kCommand = 0x30C00;
// The exception type raised once for each failed format; the test that finishes with 29 expects
// none.
const uint32_t kFailed = 0x8011;

struct Progress {
    int32_t disk, percent, state;
    bool operator==(const Progress& o) const { return disk == o.disk && percent == o.percent && state == o.state; }
};
// Lets gtest print the three numbers when a comparison fails. It stands in the same namespace as
// Progress so that gtest's templates find it.
std::ostream& operator<<(std::ostream& os, const Progress& p)
{
    return os << "(" << p.disk << ", " << p.percent << ", " << p.state << ")";
}

// The request body is the disk number in four bytes, highest first: 0xFF becomes 00 00 00 FF.
Bytes DiskBody(int32_t disk)
{
    Bytes b(4);
    simdev::PutBe32(b.data(), uint32_t(disk));
    return b;
}

class NetFormat : public JobTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        JobTest::SetUp();
        GetNetFormatEngineInstance()->Init();
    }
    // A default argument cannot name m_user, so -2 stands for it, a value no test passes as a
    // user.
    int Start(int32_t disk, int32_t* h, int32_t user = -2)
    {
        GetNetFormatEngineInstance()->Init();
        return GetNetFormatEngineInstance()->FormatDisk(user == -2 ? m_user : user, disk, h);
    }
    Progress Read(int32_t h)
    {
        // Values no test expects, so a call that succeeds without filling them in shows up in the
        // comparison.
        Progress p{-9, -9, -9};
        EXPECT_EQ(GetNetFormatEngineInstance()->GetFormatProgress(h, &p.disk, &p.percent, &p.state), 0);
        return p;
    }
    // Finished and failed are final states, so a poll cannot miss them.
    bool WaitState(int32_t h, int32_t state, int ms = 20000)
    {
        return usertest::WaitUntil([&] { return Read(h).state == state; }, ms);
    }
    int Stop(int32_t h) { return GetNetFormatEngineInstance()->CloseFormatHandle(h); }
    // The number of sessions the user control counts for the format module. It starts at -1, so a
    // call that leaves it unset does not pass for 0.
    int32_t ModuleLinks()
    {
        int32_t n = -1;
        GetUserCtrl()->GetModuleSessionTotal(ModuleParams::Format.id, &n);
        return n;
    }
};

TEST_F(NetFormat, ReportsMoveDiskAndProgressAndTwentyNineEndsIt)
{
    // Fed as the link's receive thread feeds them, read after each.
    CNetFormatSession* s = new CNetFormatSession;
    s->InitSession(2);
    const struct {
        Bytes message;
        // Status 29 carries neither disk nor percent: the disk stays at the 2 of the last report,
        // the percent is set to 100 and the state to 1.
        Progress after;
    } steps[] = {
        {JobStatusMessage(28, {1, 30}), {1, 30, 0}},
        {JobStatusMessage(28, {2, 10}), {2, 10, 0}},
        {JobStatusMessage(29), {2, 100, 1}},
    };
    for (const auto& st : steps) {
        Bytes m = st.message;
        EXPECT_EQ(CNetFormatSession::FormatRecvCallBack(s, m.data(), uint32_t(m.size()), 0), 0);
        Progress p;
        s->GetProgress(&p.disk, &p.percent, &p.state);
        EXPECT_EQ(p, st.after);
    }
    delete s;

    // The same from the device; what follows 29 is not delivered.
    Script().Add(simdev::JobRule(kCommand, DiskBody(2),
                                 {Step(0, JobStatusMessage(28, {1, 30})), Step(0, JobStatusMessage(28, {2, 10})),
                                  Step(0, JobStatusMessage(29)), Step(0, JobStatusMessage(28, {3, 5}))}));
    int32_t h = -1;
    ASSERT_EQ(Start(2, &h), 0) << GetLastErrorNumber();
    // 16 bytes of reply, three reports of 16 and the 8 bytes of status 29 make 72. This proves
    // that the report (3, 5) after the end was really sent.
    ASSERT_TRUE(DeviceSent(Connections(kCommand).back(), 16 + 3 * 16 + 8));
    ASSERT_TRUE(WaitState(h, FORMAT_FINISHED));
    // Gives that late report time to arrive, so the values below would change if it were
    // delivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Read(h), (Progress{2, 100, 1}));
    // A finished format still counts as a session of the module until its handle is closed.
    EXPECT_EQ(ModuleLinks(), 1);
    EXPECT_EQ(Stop(h), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_EQ(m_exceptions->Count(kFailed), 0u);
    EXPECT_TRUE(LinksBack());
}

TEST_F(NetFormat, FailuresGiveStateTwoAndOneException)
{
    // The length is 6 with its own four bytes, so two bytes are left for a four-byte status. The
    // 28 in them must count as a failure and not as progress.
    const Bytes shortMessage = {0, 0, 0, 6, 0, 28};
    const struct {
        const char* what;
        std::vector<simdev::JobStep> steps;
        simdev::JobEnd end;
    } cases[] = {
        {"status 16", {Step(0, JobStatusMessage(28, {1, 40})), Step(0, JobStatusMessage(16)), Step(0, JobStatusMessage(12))},
         simdev::JobEnd::Silent},
        {"status 12", {Step(0, JobStatusMessage(12))}, simdev::JobEnd::Silent},
        {"an unknown status", {Step(0, JobStatusMessage(77, {1, 2})), Step(0, JobStatusMessage(29))}, simdev::JobEnd::Silent},
        {"a message too short for its status", {Step(0, shortMessage)}, simdev::JobEnd::Silent},
        {"six time-outs", {Step(0, JobStatusMessage(28, {1, 1}))}, simdev::JobEnd::Silent},
        {"a device that closes", {Step(0, JobStatusMessage(28, {1, 1}))}, simdev::JobEnd::Close},
        {"a device that resets", {}, simdev::JobEnd::Reset},
    };
    // Exceptions are collected over the whole test and cleared only in SetUp, so each case waits
    // for one more than the case before.
    size_t reports = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script().Clear();
        Script().Add(simdev::JobRule(kCommand, DiskBody(0xFF), c.steps, c.end));
        int32_t h = -1;
        ASSERT_EQ(Start(0xFF, &h), 0);
        ASSERT_TRUE(WaitState(h, FORMAT_FAILED, 30000));
        const std::vector<Exception> failed = m_exceptions->Of(kFailed, ++reports);
        ASSERT_EQ(failed.size(), reports);
        EXPECT_EQ(failed.back().user, m_user);
        EXPECT_EQ(failed.back().handle, h);
        // The reply of 16 bytes and the steps: the first case gives 16 + 16 + 8 + 8 = 48.
        size_t bytes = 16;
        for (const simdev::JobStep& s : c.steps) {
            bytes += s.bytes.size();
        }
        // A silent device must have sent its whole script, including what follows the failing
        // status, as that is what could raise a second exception.
        if (c.end == simdev::JobEnd::Silent) {
            ASSERT_TRUE(DeviceSent(Connections(kCommand).back(), bytes));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(Read(h).state, FORMAT_FAILED);
        // Still one exception per case after the pause, although the first case sends a second
        // failing status, 12, after the 16.
        EXPECT_EQ(m_exceptions->Count(kFailed), reports);
        EXPECT_EQ(Stop(h), 0);
    }
    EXPECT_TRUE(LinksBack());
}

TEST_F(NetFormat, BadArgumentsAndRefusals)
{
    int32_t d = 0, p = 0, s = 0;
    Script().Add(simdev::AnyBodyJobRule(kCommand, {}));
    int32_t h = -1;
    ASSERT_EQ(Start(1, &h), 0);
    EXPECT_EQ(GetNetFormatEngineInstance()->GetFormatProgress(h, nullptr, &p, &s), -1);
    // 17 stands for a bad argument, a null pointer or the handle 512. A handle that is in range
    // but already closed gives 12, as checked further down.
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(GetNetFormatEngineInstance()->GetFormatProgress(h, &d, &p, nullptr), -1);
    EXPECT_EQ(GetNetFormatEngineInstance()->GetFormatProgress(512, &d, &p, &s), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(Stop(h), 0);
    EXPECT_EQ(GetNetFormatEngineInstance()->GetFormatProgress(h, &d, &p, &s), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u);
    Script().Clear();
    Script().Add(simdev::RefuseRule(kCommand, 13, -1));
    EXPECT_EQ(Start(1, &h), -1);
    // The variable still held the handle of the job above, so this shows that a failed start
    // overwrites it with -1.
    EXPECT_EQ(h, -1);
    EXPECT_EQ(CNetFormatEngine::LiveCount(), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(NetFormat, ThePushModeRequestCarriesTheDiskAndTheSession)
{
    const struct {
        int32_t disk, index;
        // Four bytes of disk, the low 16 bits of the index and two zero bytes, highest byte first:
        // 511 gives 01 FF, and 0x12345 is cut to 23 45.
        Bytes body;
    } cases[] = {
        {1, 0, {0, 0, 0, 1, 0, 0, 0, 0}},
        {0xFF, 511, {0, 0, 0, 0xFF, 0x01, 0xFF, 0, 0}},
        {-1, 0x12345, {0xFF, 0xFF, 0xFF, 0xFF, 0x23, 0x45, 0, 0}},
    };
    for (const auto& c : cases) {
        uint8_t out[kFormatPushRequestSize];
        // Filled with 0xEE so that a byte the builder leaves out shows, above all the two zeros at
        // the end.
        std::memset(out, 0xEE, sizeof out);
        BuildFormatPushRequest(c.disk, c.index, out);
        EXPECT_EQ(simdev::ToHex(Bytes(out, out + sizeof out)), simdev::ToHex(c.body)) << c.disk;
    }
    // A push-mode device is asked over the user's heart link, never on a link of the format's own.
    const int32_t push = usertest::LoginUser("127.0.0.2", m_dev->TcpPort(), 1);
    ASSERT_GE(push, 0);
    Script().Add(simdev::OneShotRule(kCommand, {0, 0, 0, 1, 0, 0, 0, 0}));
    int32_t h = -1;
    // Until the heart link exists the request fails, and the start with it.
    if (Start(1, &h, push) == 0) {
        // The start has only sent the request; with no connection from the device yet, the format
        // has not begun.
        EXPECT_EQ(Read(h).state, FORMAT_NOT_BEGUN);
        EXPECT_EQ(Stop(h), 0);
    } else {
        EXPECT_EQ(h, -1);
        EXPECT_EQ(CNetFormatEngine::LiveCount(), 0);
    }
    // Holds for both outcomes above: the device recorded no request headed by the format command.
    EXPECT_TRUE(Connections(kCommand).empty());
    EXPECT_EQ(ModuleLinks(), 0);
    // TearDown removes only m_user. This second user logged in after m_links was taken, so it has
    // to go before the links are compared.
    GetUserCtrl()->DelUser(push);
    EXPECT_TRUE(LinksBack());
}

TEST_F(NetFormat, AConnectBackOfAnotherUserEndsTheSession)
{
    Script().Add(simdev::AnyBodyJobRule(kCommand, {Step(0, JobStatusMessage(28, {1, 5}))}));
    int32_t h = -1;
    ASSERT_EQ(Start(1, &h), 0);
    const uint64_t conn = Connections(kCommand).back();
    // The handle is valid but belongs to m_user. The mismatch makes the call fail and also ends
    // the running session, closing its link without a Stop.
    EXPECT_EQ(GetNetFormatEngineInstance()->FormatDiskForPush(m_user + 1, h, -1), -1);
    EXPECT_EQ(CNetFormatEngine::LiveCount(), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(ClientClosed(conn));
    EXPECT_TRUE(LinksBack());
    int32_t d, p, s;
    EXPECT_EQ(GetNetFormatEngineInstance()->GetFormatProgress(h, &d, &p, &s), -1);
}

TEST_F(NetFormat, StartsAndStopsFromSeveralThreadsWhileDevicesReport)
{
    std::vector<simdev::JobStep> steps;
    for (uint32_t i = 0; i < 30; ++i) {
        steps.push_back(Step(10, JobStatusMessage(28, {1, i})));
    }
    // A job that is not stopped in time finishes by itself, so Stop is also tried on formats that
    // may already have ended.
    steps.push_back(Step(10, JobStatusMessage(29)));
    Script().Add(simdev::AnyBodyJobRule(kCommand, steps));
    const int threads = linktest::ThreadCount();
    const int fds = linktest::FdCount();
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                int32_t h = -1;
                // Each thread formats its own disk number, so the bodies differ and the rule has
                // to accept any of them.
                if (Start(t, &h) != 0) {
                    ++failures;
                    continue;
                }
                if ((i + t) % 3 == 0) {
                    // The percent climbs from 0 to 29 and becomes 100 on status 29, so the
                    // condition still holds if the polls skip 5 or the job ends.
                    usertest::WaitUntil([&] { return Read(h).percent >= 5; }, 10000);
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
    EXPECT_EQ(CNetFormatEngine::LiveCount(), 0);
    // Each stop must have taken its session out of the module total, also where it ran against an
    // arriving report.
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
    EXPECT_TRUE(linktest::ThreadsBackTo(threads));
    // The device's own sockets belong to this process, so they must be closed before the
    // descriptors are counted.
    EXPECT_TRUE(DeviceIdle());
    EXPECT_TRUE(linktest::FdsBackTo(fds));
}

} // namespace
