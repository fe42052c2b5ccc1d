// Asynchronous logins against the simulated device: outcomes through the callback,
// logouts that wait for them or come from inside them, and the pool's end with
// logins still queued.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "UserTableTestSupport.h"
#include "base/usercontrol/AsynLogonDevice.h"

using namespace logintest;
using namespace usertest;

namespace {

// Runs logins on the pool's threads and checks the callback, the state of the user's table entry
// and the cleanup afterwards. StartLogin adds the entry, fills the item that belongs to its ID and
// posts the work; OnResult then copies what it got into the test's Outcome, and Logout frees entry
// and item. The entry's state is 0 while the login runs and changes only after the callback has
// returned, an order that several waits depend on. An Outcome must live until its callback is
// over. The time scale is set here, during static initialisation, so that it holds before the
// tests run.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new LoginEnvironment);

// The callback writes these from another thread while the test polls, hence the atomics. The
// starting values differ from what a finished login leaves: result starts at 99, whereas the tests
// expect 0 or 1.
struct Outcome {
    std::atomic<int> calls{0};
    std::atomic<int32_t> userId{-1};
    std::atomic<uint32_t> result{99};
    std::atomic<bool> infoGiven{false};
    std::atomic<void*> user{nullptr};
    std::atomic<int> checkInCallback{0};
    std::atomic<uint32_t> errorInCallback{0};
    // Needs no atomic because it is set before the login is posted.
    bool logoutInside = false;
    std::thread::id thread;
};

// What the logout export does around the table: wait for a running asynchronous
// login (unless called from its own callback), free the entry, release the item.
int Logout(int32_t id)
{
    // State 0 alone cannot end the wait, since a freed entry reads 0 as well, so the validity
    // check stops the loop for an ID that is gone. The callback check keeps a logout made inside
    // the callback from waiting for itself.
    while (GetUserCtrl()->GetUserState(id) == 0 && GetUserCtrl()->CheckUserIndexValid(id) == 0 &&
           !IsInAsynLogonCallback(id)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (GetUserCtrl()->DelUser(id) != 0) {
        return -1;
    }
    ReleaseAsynLogonItem(id);
    return 0;
}

void OnResult(int32_t id, uint32_t result, FLK_DEVICE_INFO* info, void* user)
{
    Outcome* o = static_cast<Outcome*>(user);
    o->userId = id;
    o->result = result;
    o->infoGiven = info != nullptr;
    o->user = user;
    o->checkInCallback = GetUserCtrl()->CheckUserIndex(id);
    // Read directly after the check, before another call can replace the error number.
    o->errorInCallback = GetLastErrorNumber();
    o->thread = std::this_thread::get_id();
    if (o->logoutInside) {
        EXPECT_EQ(0, Logout(id));
    }
    // Must stay the last access to the Outcome. A test that sees calls become 1 reads the other
    // fields and may then destroy the object.
    o->calls.fetch_add(1);
}

// What the login export does before it returns the user ID.
int32_t StartLogin(const std::string& host, uint16_t port, Outcome* o)
{
    USER_LOGIN_DATA data = MakeLoginData(host, port);
    int32_t id = -1;
    if (GetUserCtrl()->AddUser(&data, &id, 1) != 0) {
        return -1;
    }
    // The item has to be complete before the work is posted, because a pool thread may pick it up
    // at once.
    ASYN_LOGON_ITEM* item = GetAsynLogonItem(GetAsynLogonTable(), id);
    std::memcpy(&item->struLoginData, &data, sizeof data);
    item->cbLoginResult = OnResult;
    item->pUser = o;
    item->lUserID = id;
    if (PostAsynLogonWork(GetAsynLogonTable(), id) != 0) {
        // Without work in the queue no callback will come, so the entry is given back here.
        GetUserCtrl()->DelUser(id);
        return -1;
    }
    return id;
}

class AsynLogon : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Ending the pool first means no login is still running when the users are counted. A test
        // therefore has to log out all its users itself.
        DestroyAsynLogonPool(GetAsynLogonTable());
        EXPECT_EQ(0u, UserCount());
    }
};

TEST_F(AsynLogon, ItemsExistOnlyForUserIds)
{
    SetLastErrorNumber(0);
    // Valid IDs run from 0 to 2047, so 2048 and -1 are the nearest ones outside on either side.
    EXPECT_EQ(nullptr, GetAsynLogonItem(GetAsynLogonTable(), 2048));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(nullptr, GetAsynLogonItem(GetAsynLogonTable(), -1));
    EXPECT_NE(nullptr, GetAsynLogonItem(GetAsynLogonTable(), 2047));
}

TEST_F(AsynLogon, SuccessCallsBackWithTheDeviceAndThenTheUserIsIn)
{
    simdev::Device d(Options("base old\n" + std::string(kAccount)));
    Outcome o;
    int32_t id = StartLogin("127.0.0.2", d.TcpPort(), &o);
    ASSERT_GE(id, 0);
    // Waiting for the callback alone would be too early: the entry is marked as logged in only
    // after it, and the checks below need that state.
    ASSERT_TRUE(WaitUntil([&] { return o.calls.load() == 1 && GetUserCtrl()->GetUserState(id) != 0; }));
    EXPECT_EQ(id, o.userId.load());
    EXPECT_EQ(1u, o.result.load());
    EXPECT_TRUE(o.infoGiven.load());
    EXPECT_EQ(&o, o.user.load());
    // During the callback the entry was not yet logged in.
    EXPECT_EQ(-1, o.checkInCallback.load());
    EXPECT_EQ(102u, o.errorInCallback.load());
    EXPECT_EQ(0, GetUserCtrl()->CheckUserIndex(id));
    EXPECT_EQ(0x10005u, GetUserCtrl()->GetDevUserIDByIndex(id));
    EXPECT_EQ(0, std::memcmp("SIMDEV-OLD-0001", GetUserCtrl()->GetDevSummaryByIndex(id)->sSerialNumber, 15));
    EXPECT_EQ(0, Logout(id));
}

TEST_F(AsynLogon, AnUnreachableDeviceCallsBackWithNothingAndStaysFailed)
{
    simdev::DeviceOptions opt = Options("base old\n" + std::string(kAccount));
    opt.refuse = true;
    simdev::Device d(opt);
    Outcome o;
    int32_t id = StartLogin("127.0.0.2", d.TcpPort(), &o);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(WaitUntil([&] { return GetUserCtrl()->GetUserState(id) == 2; }));
    // No wait is needed, as state 2 is recorded after the callback has returned.
    EXPECT_EQ(1, o.calls.load());
    EXPECT_EQ(id, o.userId.load());
    EXPECT_EQ(0u, o.result.load());
    EXPECT_FALSE(o.infoGiven.load());
    EXPECT_EQ(&o, o.user.load());
    // Leaves time for a late second change of the state to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(2u, GetUserCtrl()->GetUserState(id));
    EXPECT_EQ(-1, GetUserCtrl()->CheckUserIndex(id));
    EXPECT_EQ(102u, GetLastErrorNumber());
    EXPECT_EQ(0, Logout(id));
    EXPECT_EQ(-1, GetUserCtrl()->CheckUserIndexValid(id));
}

TEST_F(AsynLogon, ALogoutDuringTheLoginWaitsForItsOutcome)
{
    simdev::Device d(Options("base old\n" + std::string(kAccount)));
    // The device takes its time over the login (200 ms at this scale).
    d.GetScript().Add(MakeRule("cmd=0x10000 delay=20000 skip=0"));
    Outcome o;
    int32_t id = StartLogin("127.0.0.2", d.TcpPort(), &o);
    ASSERT_GE(id, 0);
    EXPECT_EQ(0u, GetUserCtrl()->GetUserState(id));
    EXPECT_EQ(0, Logout(id));
    // The logout could return only once the state had left 0, which comes after the callback, so
    // the count is already 1.
    EXPECT_EQ(1, o.calls.load());
}

TEST_F(AsynLogon, ALogoutFromInsideTheCallbackDoesNotWait)
{
    simdev::Device d(Options("base old\n" + std::string(kAccount)));
    simdev::DeviceOptions refusing = Options("base old\n" + std::string(kAccount));
    refusing.refuse = true;
    simdev::Device r(refusing);
    for (int i = 0; i < 500; ++i) {
        Outcome o;
        o.logoutInside = true;
        // Even rounds succeed and odd rounds are refused, so both outcomes meet a logout from
        // inside the callback.
        int32_t id = StartLogin("127.0.0.2", i % 2 == 0 ? d.TcpPort() : r.TcpPort(), &o);
        ASSERT_GE(id, 0);
        ASSERT_TRUE(WaitUntil([&] { return o.calls.load() == 1; })) << i;
        // Nothing recorded into the freed entry after the callback.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(-1, GetUserCtrl()->CheckUserIndexValid(id)) << i;
        ASSERT_EQ(0u, GetUserCtrl()->GetUserState(id)) << i;
    }
}

TEST_F(AsynLogon, ThePoolsEndFailsWhatIsStillQueued)
{
    simdev::DeviceOptions opt = Options("base old\n" + std::string(kAccount));
    opt.silent = true;  // every login waits for its receive time-out
    opt.maxConnections = 1000;
    simdev::Device d(opt);
    // Repeating the round also shows that logins can be posted again after the pool was destroyed.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int n = 160;  // more than the pool's 128 threads
        std::vector<std::unique_ptr<Outcome>> outcomes;
        std::vector<int32_t> ids;
        for (int i = 0; i < n; ++i) {
            outcomes.emplace_back(new Outcome);
            int32_t id = StartLogin("127.0.0.2", d.TcpPort(), outcomes.back().get());
            ASSERT_GE(id, 0);
            ids.push_back(id);
        }
        // When this returns, all callbacks have run, so the checks below read the outcomes without
        // waiting.
        DestroyAsynLogonPool(GetAsynLogonTable());
        int failedHere = 0;
        for (int i = 0; i < n; ++i) {
            // Logins that no pool thread had taken are failed on the thread that destroys the
            // pool, which is this one. Comparing thread IDs tells them from those that were
            // running.
            failedHere += outcomes[i]->thread == std::this_thread::get_id() ? 1 : 0;
            EXPECT_EQ(1, outcomes[i]->calls.load()) << i;
            EXPECT_EQ(0u, outcomes[i]->result.load()) << i;
            EXPECT_EQ(2u, GetUserCtrl()->GetUserState(ids[i])) << i;
            EXPECT_EQ(0, Logout(ids[i]));
        }
        // Some were still queued when the pool ended (the others ran on its threads).
        EXPECT_GT(failedHere, 0);
        EXPECT_LT(failedHere, n);
    }
}

}  // namespace
