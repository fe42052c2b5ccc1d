// What the login exports leave behind, seen from inside the library: the user
// table's entry of a login by host name, the states of asynchronous logins, the
// device told to drop a session the full table could not take, and settings
// handed on in the core's own order.
#include <atomic>
#include <cstdlib>

#include "ExportTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/ModuleRegistry.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "xrt/XrtSocket.h"

using namespace exporttest;

namespace {

// Performs logins and logouts through the public calls and then looks at the core's own objects:
// the user table, the module counts and the global settings. Tests with asynchronous logins poll
// both the callback's counter and the user's state, as the two need not change at the same moment.
// Some tests touch state shared by the whole process, such as table entries and module references,
// and give it back before they end.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

class InsideExports : public Started {};

TEST_F(InsideExports, ALoginByHostNameKeepsTheNameForReLogins)
{
    simdev::Device d(ProfileOptions("old"));
    int32_t id = FLK_Login_V30(kTwoAnswers, d.TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(id, 0);
    USER_LOGIN_DATA data;
    ASSERT_EQ(0, GetUserCtrl()->GetUserDataByIndex(id, &data));
    // The entry keeps the name that was passed in, while the resolved address sits beside it; a
    // later login can therefore resolve the name again.
    EXPECT_STREQ(kTwoAnswers, data.sDevAddress);
    char text[64] = {0};
    XRT_GetAddrString(&data.struDevAddr, text, sizeof text);
    EXPECT_STREQ("127.0.0.2", text);
    EXPECT_EQ(d.TcpPort(), XRT_GetAddrPort(&data.struDevAddr));
    // Compared as 16 raw bytes, so no terminator is assumed behind them.
    EXPECT_EQ(0, std::memcmp("ObwozwSyjJklezny", data.sStreamKey, 16));
    EXPECT_STREQ(kUser, data.sUserName);
    EXPECT_STREQ(kPassword, data.sPassword);
    // The copy holds the password. A plain memset on a variable that is not used again may be
    // optimised away; explicit_bzero is not.
    explicit_bzero(&data, sizeof data);
    EXPECT_EQ(TRUE, FLK_Logout(id));
}

// Written by the callback and polled by the test, hence atomic; 99 is neither of the results 0 and
// 1 that the tests expect.
struct Outcome {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> result{99};
};

void OnResult(int32_t, uint32_t result, FLK_DEVICE_INFO*, void* user)
{
    Outcome* o = static_cast<Outcome*>(user);
    o->result = result;
    // Raised last, so the result is already stored when a test sees the count.
    o->calls.fetch_add(1);
}

int32_t LoginAsyn(uint16_t port, Outcome* o)
{
    FLK_LOGIN_PARAM p;
    std::memset(&p, 0, sizeof p);
    std::strcpy(p.sDeviceAddress, "127.0.0.2");
    p.wPort = port;
    std::strcpy(p.sUserName, kUser);
    std::strcpy(p.sPassword, kPassword);
    p.bUseAsynLogin = 1;
    p.cbLoginResult = OnResult;
    p.pUser = o;
    return FLK_Login_V40(&p, nullptr);
}

TEST_F(InsideExports, AFailedAsynchronousLoginAnswers102UntilItsLogout)
{
    simdev::DeviceOptions o = ProfileOptions("old");
    o.refuse = true;
    simdev::Device d(o);
    Outcome out;
    int32_t id = LoginAsyn(d.TcpPort(), &out);
    ASSERT_GE(id, 0);
    // State 2 is the failed login. Waiting for the callback alone could check the user too early.
    ASSERT_TRUE(WaitUntil([&] { return out.calls.load() == 1 && GetUserCtrl()->GetUserState(id) == 2; }));
    EXPECT_EQ(0u, out.result.load());
    // Repeated to show that the answer is lasting and is not used up by the first query.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(-1, GetUserCtrl()->CheckUserIndex(id));
        EXPECT_EQ(102u, GetLastErrorNumber());
    }
    EXPECT_EQ(TRUE, FLK_Logout(id));
    // After the logout the index is no longer valid at all, so the error changes from 102 to 47.
    EXPECT_EQ(-1, GetUserCtrl()->CheckUserIndexValid(id));
    EXPECT_EQ(47u, GetLastErrorNumber());
}

TEST_F(InsideExports, AfterAnAsynchronousLoginCommandsWork)
{
    simdev::Device d(ProfileOptions("old"));
    // The device answers this command with four bytes; the 16-byte buffer below leaves room, so
    // got has to report 4 and not the buffer's size.
    d.GetScript().Add(MakeRule("cmd=0x20000 status=1 body=0a0b0c0d"));
    Outcome out;
    int32_t id = LoginAsyn(d.TcpPort(), &out);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(WaitUntil([&] { return out.calls.load() == 1 && GetUserCtrl()->GetUserState(id) == 1; }));
    EXPECT_EQ(1u, out.result.load());
    uint8_t reply[16] = {0};
    uint32_t got = 0;
    ASSERT_EQ(0, SimpleCommandToDvr(id, 0x20000, nullptr, 0, 0, reply, sizeof reply, &got, 0, 0))
        << GetLastErrorNumber();
    EXPECT_EQ(4u, got);
    EXPECT_EQ("0a0b0c0d", Hex(reply, 4));
    EXPECT_EQ(TRUE, FLK_Logout(id));
}

TEST_F(InsideExports, AFullTableSendsTheLogoutAndKeepsItsError)
{
    simdev::Device d(ProfileOptions("challenge"));
    USER_LOGIN_DATA blank;
    std::memset(&blank, 0, sizeof blank);
    std::vector<int32_t> held;
    // Blank entries occupy every place in the table without any network traffic.
    for (int i = 0; i < kMaxUsers; ++i) {
        int32_t id = -1;
        ASSERT_EQ(0, GetUserCtrl()->AddUser(&blank, &id, 1));
        held.push_back(id);
    }
    EXPECT_EQ(-1, FLK_Login_V30("127.0.0.2", d.TcpPort(), kUser, kPassword, nullptr));
    // The logout to the device comes after the failure, and 46 must survive it as the caller's
    // error.
    EXPECT_EQ(46u, FLK_GetLastError());
    std::vector<simdev::Request> logouts = WaitRequestsFor(d, 0x10100, 1);
    ASSERT_EQ(1u, logouts.size());
    EXPECT_EQ(0x5A000001u, logouts[0].head.userId) << "the session the login was given";
    // The entries are removed so that later tests find an empty table.
    for (int32_t id : held) {
        ASSERT_EQ(0, GetUserCtrl()->DelUser(id));
    }
}

// A module of this test: it counts the users whose sessions it was told to close.
const uint32_t kTestModule = 28;
// -2 is no user id, so it shows that the callback has not run.
std::atomic<int32_t> g_closedFor{-2};
std::atomic<int> g_closeCalls{0};

int CloseForUser(int32_t userId)
{
    g_closedFor = userId;
    g_closeCalls.fetch_add(1);
    return 0;
}

TEST_F(InsideExports, OnlyTheLaterLogoutClosesTheUsersSessionsInEveryModule)
{
    RegisterFuncCloseUIDLink(kTestModule, CloseForUser);
    // The reference marks the test module as in use and is returned at the end of the test.
    IncModuleRef(kTestModule);
    simdev::Device d(ProfileOptions("old"));
    int32_t id = FLK_Login_V30("127.0.0.2", d.TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(id, 0);
    EXPECT_EQ(TRUE, FLK_Logout(id));
    // The older logout leaves the module's callback uncalled; the V30 form below calls it once,
    // with the id of the user.
    EXPECT_EQ(0, g_closeCalls.load());
    id = FLK_Login_V30("127.0.0.2", d.TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(id, 0);
    EXPECT_EQ(TRUE, FLK_Logout_V30(id));
    EXPECT_EQ(1, g_closeCalls.load());
    EXPECT_EQ(id, g_closedFor.load());
    EXPECT_EQ(2u, WaitRequestsFor(d, 0x10100, 2).size());
    DecModuleRef(kTestModule);
}

// The logout reads no reply body: one the device adds anyway must not be left
// behind (the leak checker at exit says so).
TEST_F(InsideExports, ALogoutReplyBodyIsNotLeftBehind)
{
    simdev::Device d(ProfileOptions("old"));
    d.GetScript().Add(MakeRule("cmd=0x10100 status=1 body=0102030405060708"));
    int32_t id = FLK_Login_V30("127.0.0.2", d.TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(id, 0);
    EXPECT_EQ(TRUE, FLK_Logout(id));
    EXPECT_EQ(1u, WaitRequestsFor(d, 0x10100, 1).size());
}

TEST_F(InsideExports, TheStateCountsEachModuleInItsWord)
{
    // Word 1 on: the modules 0, 1, 7, 6, 2, 3, 4, 5, 8, 10, the listen module, 12, 13, 14.
    const int32_t modules[] = {0, 1, 7, 6, 2, 3, 4, 5, 8, 10, -1, 12, 13, 14};
    for (size_t i = 0; i < sizeof modules / sizeof modules[0]; ++i) {
        SCOPED_TRACE(i);
        int32_t m = modules[i];
        m < 0 ? IncExtraModuleRef() : IncModuleRef(static_cast<uint32_t>(m));
        SDK_STATE s;
        ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
        const uint32_t* w = &s.dwTotalLoginNum;
        for (size_t k = 0; k < 21; ++k) {
            // Exactly one word may be 1. Word 0, the login count, stays 0 throughout because
            // nobody is logged in.
            EXPECT_EQ(k == i + 1 ? 1u : 0u, w[k]) << k;
        }
        // The reference is dropped in the same round, so the next round again expects a single 1.
        m < 0 ? DecExtraModuleRef() : DecModuleRef(static_cast<uint32_t>(m));
    }
}

TEST_F(InsideExports, SettingsReachTheCoreInItsOrder)
{
    // The export takes the interval first and the switch second, while the core's getter returns
    // the switch first. Unequal values such as 12345 and 0 would expose a mix-up.
    ASSERT_EQ(TRUE, FLK_SetReconnect(12345, 0));
    uint32_t on = 9, interval = 0;
    GetGlobalCtrl()->GetReconnect(&on, &interval);
    EXPECT_EQ(0u, on);
    EXPECT_EQ(12345u, interval);
    ASSERT_EQ(TRUE, FLK_SetReconnect(30000, 1));
    GetGlobalCtrl()->GetReconnect(&on, &interval);
    EXPECT_EQ(1u, on);
    EXPECT_EQ(30000u, interval);
    ASSERT_EQ(TRUE, FLK_EnableRelogon(FALSE, 0));
    // This query answers 0 for enabled and -1 for disabled, so it must not be used as a truth
    // value.
    EXPECT_EQ(-1, GetGlobalCtrl()->IsRelogonEnabled());
    ASSERT_EQ(TRUE, FLK_EnableRelogon(TRUE, 0));
    EXPECT_EQ(0, GetGlobalCtrl()->IsRelogonEnabled());
    ASSERT_EQ(TRUE, FLK_SetLogPrintAction(2, 2, TRUE, 0, 0));
    ASSERT_EQ(TRUE, FLK_SetLogToFile(0, nullptr, FALSE));
}

}  // namespace
