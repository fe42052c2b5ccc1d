// The login and logout exports against the simulated device on 127.0.0.2: the
// three login forms, the device information against an outside description of the
// reply, the logout's request, host names, bad arguments and asynchronous logins.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "ExportTestSupport.h"

using namespace exporttest;

namespace {

// Runs logins through the public calls against a simulated device and checks both sides: what the
// caller gets back, and what the device recorded as replies, requests and connections. Synchronous
// tests read the result directly. Asynchronous ones pass an AsynOutcome as the user pointer,
// OnResult fills it, and the test polls its call counter before reading the rest. Every id that
// was given out stays taken until a logout, so the tests log out before they end. The time scale
// is set during static initialisation, ahead of the first test.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

class LoginExport : public Started {};

// The last reply of status 1 that answered a login.
simdev::Bytes LoginReplyBody(simdev::Device& d)
{
    simdev::Bytes body;
    for (const Reply& r : Replies(d)) {
        // Four bytes are the least that can hold the session number compared later. A later match
        // overwrites an earlier one, and with no match the result is empty, which callers use to
        // keep waiting.
        if (r.status == 1 && r.body.size() >= 4) {
            body = r.body;
        }
    }
    return body;
}

TEST_F(LoginExport, EachLoginFormGivesUserZeroAndTheDeviceInformationOfTheReply)
{
    std::string bodies;
    std::vector<std::string> infos;
    for (const char* profile : {"old", "challenge", "cipher"}) {
        SCOPED_TRACE(profile);
        simdev::Device d(ProfileOptions(profile));
        FLK_DEVICE_INFO info;
        // The 0xEE filling makes any byte the login does not write visible in the later comparison
        // of the whole record.
        std::memset(&info, 0xEE, sizeof info);
        // The id is 0 in each round because the previous round logged out and freed it.
        ASSERT_EQ(0, FLK_Login_V30("127.0.0.2", d.TcpPort(), kUser, kPassword, &info));
        EXPECT_EQ(0u, FLK_GetLastError());
        // The device records what it sent just after sending it.
        simdev::Bytes body;
        EXPECT_TRUE(WaitUntil([&] {
            body = LoginReplyBody(d);
            return body.size() >= 4;
        }));
        if (body.size() < 4) {
            // FAIL leaves the function at once, so the user is logged out first.
            FLK_Logout(0);
            FAIL() << "no login reply recorded";
        }
        // One line per profile, in the same order as infos, so line i of the script's output
        // belongs to infos[i].
        bodies += Hex(body.data(), body.size()) + "\n";
        infos.push_back(Hex(&info, sizeof info));
        SDK_STATE state;
        ASSERT_EQ(TRUE, FLK_GetSDKState(&state));
        EXPECT_EQ(1u, state.dwTotalLoginNum);

        // The logout tells the device the session number its reply gave.
        ASSERT_EQ(TRUE, FLK_Logout(0));
        EXPECT_EQ(0u, FLK_GetLastError());
        std::vector<simdev::Request> logouts = WaitRequestsFor(d, 0x10100, 1);
        ASSERT_EQ(1u, logouts.size());
        const simdev::Bytes& raw = logouts[0].raw;
        ASSERT_EQ(32u, raw.size());
        // The request starts with its own length in big-endian order, has the command at byte 12
        // and the session at byte 20. That session must equal the first four bytes of the login
        // reply.
        EXPECT_EQ(32u, simdev::GetBe32(&raw[0]));
        EXPECT_EQ(0x10100u, simdev::GetBe32(&raw[12]));
        EXPECT_EQ(simdev::GetBe32(&body[0]), simdev::GetBe32(&raw[20]));
        // The first logout freed the id, so the second finds no such user and reports 47.
        EXPECT_EQ(FALSE, FLK_Logout(0));
        EXPECT_EQ(47u, FLK_GetLastError());

        // The short form: the first 54 bytes of the same information.
        FLK_DEVICE_INFO_SHORT shortInfo;
        std::memset(&shortInfo, 0xEE, sizeof shortInfo);
        ASSERT_EQ(0, FLK_Login("127.0.0.2", d.TcpPort(), kUser, kPassword, &shortInfo));
        // Equal text also needs equal length, so this checks that the short record is exactly 54
        // bytes.
        EXPECT_EQ(Hex(&info, 54), Hex(&shortInfo, sizeof shortInfo));
        EXPECT_EQ(TRUE, FLK_Logout_V30(0));
    }
    int status = -1;
    // The script runs once, after the loop, with the replies of all three profiles on its input,
    // and prints one expected record per line.
    std::string out = RunCapture((std::string("python3 ") + SUITE_EXPORT_TEST_DIR + "/login_reply.py"), bodies, &status);
    ASSERT_EQ(0, status) << out;
    std::istringstream lines(out);
    for (size_t i = 0; i < infos.size(); ++i) {
        std::string expected;
        // Too few output lines fail here instead of being compared as empty text.
        ASSERT_TRUE(static_cast<bool>(std::getline(lines, expected)));
        EXPECT_EQ(expected, infos[i]) << "profile " << i;
    }
}

TEST_F(LoginExport, AHostNameIsResolvedPastTheLoopbackAnswer)
{
    simdev::DeviceOptions o = ProfileOptions("old");
    o.tcp6 = false;  // a connect to ::1 would be refused
    simdev::Device d(o);
    int before = FakeResolverCalls();
    int32_t id = FLK_Login_V30(kTwoAnswers, d.TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(id, 0) << FLK_GetLastError();
    // A growing call count shows that the name went through the test's resolver and was not
    // answered elsewhere.
    EXPECT_GT(FakeResolverCalls(), before);
    EXPECT_EQ(1u, Connections(d));
    EXPECT_EQ(TRUE, FLK_Logout(id));

    // A name that does not resolve leaves the any-address, whose connect is refused.
    size_t connections = Connections(d);
    EXPECT_EQ(-1, FLK_Login_V30(kNoAnswer, d.TcpPort(), kUser, kPassword, nullptr));
    EXPECT_NE(0u, FLK_GetLastError());
    // The count must stand still, which shows that the failed login did not reach the device.
    EXPECT_EQ(connections, Connections(d));
}

// The port is a parameter because it is known only once the device runs; name labels the case in a
// failure message.
struct BadLogin {
    const char* name;
    std::function<int32_t(uint16_t port)> call;
};

TEST_F(LoginExport, BadArgumentsGive17AndNoTraffic)
{
    simdev::Device d(ProfileOptions("old"));
    // Each text is one character over its limit: 128 for the address, 63 for the user and 16 for
    // the password.
    const std::string address129(129, '1');
    const std::string user64(64, 'u');
    const std::string password17(17, 'p');
    // Fills a zeroed record with valid account data, so a case differs only in the address, the
    // asynchronous flag and the callback.
    auto v40 = [](const char* address, uint16_t port, uint32_t asyn, FLK_LOGIN_RESULT_CALLBACK cb) {
        FLK_LOGIN_PARAM p;
        std::memset(&p, 0, sizeof p);
        std::strncpy(p.sDeviceAddress, address, sizeof p.sDeviceAddress);
        p.wPort = port;
        std::strcpy(p.sUserName, kUser);
        std::strcpy(p.sPassword, kPassword);
        p.bUseAsynLogin = asyn;
        p.cbLoginResult = cb;
        return FLK_Login_V40(&p, nullptr);
    };
    const BadLogin cases[] = {
        {"address of 129", [&](uint16_t port) { return FLK_Login_V30(address129.c_str(), port, kUser, kPassword, nullptr); }},
        {"user of 64", [&](uint16_t port) { return FLK_Login_V30("127.0.0.2", port, user64.c_str(), kPassword, nullptr); }},
        {"password of 17", [&](uint16_t port) { return FLK_Login_V30("127.0.0.2", port, kUser, password17.c_str(), nullptr); }},
        {"null address", [&](uint16_t port) { return FLK_Login_V30(nullptr, port, kUser, kPassword, nullptr); }},
        {"null user", [&](uint16_t port) { return FLK_Login_V30("127.0.0.2", port, nullptr, kPassword, nullptr); }},
        {"null password", [&](uint16_t port) { return FLK_Login("127.0.0.2", port, kUser, nullptr, nullptr); }},
        {"any-address", [&](uint16_t port) { return v40("0.0.0.0", port, 0, nullptr); }},
        {"IPv4 text of 17", [&](uint16_t port) { return v40("127.000.000.00002", port, 0, nullptr); }},
        {"null record", [&](uint16_t) { return FLK_Login_V40(nullptr, nullptr); }},
        {"asynchronous without a callback", [&](uint16_t port) { return v40("127.0.0.2", port, 1, nullptr); }},
    };
    for (const BadLogin& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(-1, c.call(d.TcpPort()));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    // Checked after all cases: every one must be turned down before a connection is opened.
    EXPECT_EQ(0u, Connections(d));
    // The bounds themselves are allowed.
    const std::string user63(63, 'u');
    // 63 and 16 characters pass the length checks. The login still fails, since this is not the
    // device's account, but with an error other than 17.
    EXPECT_EQ(-1, FLK_Login_V30("127.0.0.2", d.TcpPort(), user63.c_str(), "0123456789abcdef", nullptr));
    EXPECT_NE(17u, FLK_GetLastError());
}

TEST_F(LoginExport, TheLoginRecordGetsItsTerminators)
{
    FLK_LOGIN_PARAM p;
    // No text field has an end after this, so any terminator found later was written by the login.
    // The callback, user pointer and asynchronous flag are set afterwards, because the filling
    // would make them garbage pointers and a true flag.
    std::memset(&p, 'x', sizeof p);
    p.wPort = 1;
    p.bUseAsynLogin = 0;
    p.cbLoginResult = nullptr;
    p.pUser = nullptr;
    EXPECT_EQ(-1, FLK_Login_V40(&p, nullptr));
    EXPECT_EQ(0, p.sDeviceAddress[128]);
    EXPECT_EQ(0, p.sUserName[63]);
    // The neighbouring bytes stay as they were, so only the last byte of each field is replaced.
    EXPECT_EQ('x', p.sDeviceAddress[127]);
    EXPECT_EQ('x', p.sUserName[62]);
}

// The shell expands the wildcard, and with errors discarded an empty folder gives an empty string,
// which suits polling. The path is not quoted, so it must not contain spaces.
std::string ReadFolder(const std::string& dir)
{
    int status = -1;
    return RunCapture("cat " + dir + "/* 2>/dev/null", "", &status);
}

TEST_F(LoginExport, TheLogNamesTheLoginButNeverThePassword)
{
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char dir[] = "/tmp/flklogin-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    ASSERT_EQ(TRUE, FLK_SetLogToFile(3, dir, FALSE));
    for (const char* profile : {"old", "challenge", "cipher"}) {
        simdev::Device d(ProfileOptions(profile));
        int32_t id = FLK_Login_V30("127.0.0.2", d.TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(id, 0);
        EXPECT_EQ(TRUE, FLK_Logout_V30(id));
        // A refused login has to be covered as well, since its error path writes log lines of its
        // own.
        EXPECT_EQ(-1, FLK_Login_V30("127.0.0.2", d.TcpPort(), kUser, "wrong-Pw-731", nullptr));
    }
    const std::string success = "Login success. UserID=0, DevIP=127.0.0.2";
    // Polled, because a log line may reach the file after the call that caused it has returned.
    EXPECT_TRUE(WaitUntil([&] { return ReadFolder(dir).find("Logout_v30 in DelUser success") != std::string::npos; }));
    std::string log = ReadFolder(dir);
    EXPECT_NE(std::string::npos, log.find(success));
    EXPECT_NE(std::string::npos, log.find("LogonDev2 127.0.0.2, err="));
    // The absence of the passwords means something only because the lines above proved that the
    // log was written and read.
    EXPECT_EQ(std::string::npos, log.find(kPassword));
    EXPECT_EQ(std::string::npos, log.find("wrong-Pw-731"));
    // Logging to the folder is switched off before the folder is removed.
    EXPECT_EQ(TRUE, FLK_SetLogToFile(0, nullptr, FALSE));
    EXPECT_EQ(0, std::system((std::string("rm -rf ") + dir).c_str()));
}

// The callback may write this from another thread, hence the atomics. The starting values -2 and
// 99 differ from the outcomes the tests expect, so an unset field stands out. caller is taken at
// construction, so the object has to be created on the thread that starts the login.
struct AsynOutcome {
    std::atomic<int> calls{0};
    std::atomic<int32_t> userId{-2};
    std::atomic<uint32_t> result{99};
    std::atomic<bool> infoGiven{false};
    std::atomic<void*> user{nullptr};
    std::atomic<bool> otherThread{false};
    std::atomic<int32_t> logoutInside{-2};
    bool logOutFromCallback = false;
    std::thread::id caller = std::this_thread::get_id();
    // Not atomic: it is read only after calls has been seen to rise, and only when infoGiven is
    // set.
    FLK_DEVICE_INFO info;
};

// Stores everything first and raises calls last, so a test that sees the count also sees the other
// fields. The information is copied, so the test does not depend on the pointer after the
// callback.
void OnResult(int32_t id, uint32_t result, FLK_DEVICE_INFO* info, void* user)
{
    AsynOutcome* o = static_cast<AsynOutcome*>(user);
    o->userId = id;
    o->result = result;
    o->infoGiven = info != nullptr;
    if (info != nullptr) {
        o->info = *info;
    }
    o->user = user;
    o->otherThread = std::this_thread::get_id() != o->caller;
    if (o->logOutFromCallback) {
        o->logoutInside = FLK_Logout(id);
    }
    o->calls.fetch_add(1);
}

// The record ends with this function, while o must stay alive until the callback has run. The
// returned id does not tell whether the login will succeed.
int32_t LoginAsyn(uint16_t port, AsynOutcome* o)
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

TEST_F(LoginExport, AsynchronousLoginToAClosedPortFailsThroughTheCallback)
{
    simdev::DeviceOptions o = ProfileOptions("old");
    o.refuse = true;
    simdev::Device d(o);
    AsynOutcome out;
    int32_t id = LoginAsyn(d.TcpPort(), &out);
    // The id is handed out and the error is 0 although the connection will be refused; the failure
    // arrives later as result 0 without device information.
    ASSERT_GE(id, 0);
    EXPECT_EQ(0u, FLK_GetLastError());
    ASSERT_TRUE(WaitUntil([&] { return out.calls.load() == 1; }));
    EXPECT_EQ(id, out.userId.load());
    EXPECT_EQ(0u, out.result.load());
    EXPECT_FALSE(out.infoGiven.load());
    EXPECT_EQ(&out, out.user.load());
    EXPECT_TRUE(out.otherThread.load());
    // A failed asynchronous login still occupies its id, so it needs a logout like a successful
    // one.
    EXPECT_EQ(TRUE, FLK_Logout(id));
    EXPECT_EQ(FALSE, FLK_Logout(id));
    EXPECT_EQ(47u, FLK_GetLastError());
}

TEST_F(LoginExport, AsynchronousLoginToTheDeviceGivesItsInformation)
{
    simdev::Device d(ProfileOptions("challenge"));
    AsynOutcome out;
    int32_t id = LoginAsyn(d.TcpPort(), &out);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(WaitUntil([&] { return out.calls.load() == 1; }));
    EXPECT_EQ(1u, out.result.load());
    ASSERT_TRUE(out.infoGiven.load());
    // 21 is the length of the text without a terminator.
    EXPECT_EQ(0, std::memcmp("SIMDEV-CHALLENGE-0002", out.info.sSerialNumber, 21));
    EXPECT_EQ(&out, out.user.load());
    EXPECT_EQ(TRUE, FLK_Logout_V30(id));
    EXPECT_EQ(1u, WaitRequestsFor(d, 0x10100, 1).size());
}

TEST_F(LoginExport, ALogoutDuringADelayedLoginWaitsAndThenFreesTheId)
{
    simdev::Device d(ProfileOptions("old"));
    d.GetScript().Add(MakeRule("cmd=0x10000 delay=30000 skip=0"));  // 300 ms at the tests' scale
    AsynOutcome out;
    int32_t id = LoginAsyn(d.TcpPort(), &out);
    ASSERT_GE(id, 0);
    EXPECT_EQ(TRUE, FLK_Logout(id));
    // Read without waiting: the delayed outcome must already be there when the logout returns.
    EXPECT_EQ(1, out.calls.load()) << "the logout returned before the login's outcome";
    EXPECT_EQ(FALSE, FLK_Logout(id));
    EXPECT_EQ(47u, FLK_GetLastError());
}

// A logout waits for a login in progress, so one made from that login's own callback must not end
// up waiting for itself.
TEST_F(LoginExport, ALogoutFromInsideTheCallbackReturns)
{
    simdev::Device d(ProfileOptions("old"));
    simdev::DeviceOptions refusing = ProfileOptions("old");
    refusing.refuse = true;
    simdev::Device r(refusing);
    for (int i = 0; i < 20; ++i) {
        AsynOutcome out;
        out.logOutFromCallback = true;
        // Even rounds reach the accepting device and odd ones the refusing device, so both
        // outcomes are logged out from the callback.
        int32_t id = LoginAsyn(i % 2 == 0 ? d.TcpPort() : r.TcpPort(), &out);
        ASSERT_GE(id, 0);
        ASSERT_TRUE(WaitUntil([&] { return out.calls.load() == 1; })) << i;
        EXPECT_EQ(TRUE, out.logoutInside.load()) << i;
        EXPECT_EQ(FALSE, FLK_Logout(id));
        EXPECT_EQ(47u, FLK_GetLastError());
    }
}

// Uses no fixture, because the test has to control the number of starts itself. The version call
// serves as the probe: it answers 0xFFFFFFFF once no start is left.
TEST(StartCount, EachStartNeedsItsCleanup)
{
    ASSERT_EQ(TRUE, FLK_Init());
    ASSERT_EQ(TRUE, FLK_Init());
    EXPECT_EQ(TRUE, FLK_Cleanup());
    EXPECT_NE(0xFFFFFFFFu, FLK_GetSDKVersion()) << "one start is left";
    EXPECT_EQ(TRUE, FLK_Cleanup());
    EXPECT_EQ(0xFFFFFFFFu, FLK_GetSDKVersion());
    EXPECT_EQ(3u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_Cleanup());
    EXPECT_EQ(3u, FLK_GetLastError());
}

// Logins still queued under one start (more than the pool's 128 threads run at
// once) are not failed by the cleanup of another start: each runs on a pool thread.
TEST(StartCount, ACleanupThatLeavesTheSdkStartedKeepsTheQueuedLogins)
{
    ASSERT_EQ(TRUE, FLK_Init());
    FLK_SetRecvTimeOut(kRecvTimeout);
    ASSERT_EQ(TRUE, FLK_Init());
    simdev::DeviceOptions o = ProfileOptions("old");
    o.threads = 4;
    o.maxConnections = 1000;
    simdev::Device d(o);
    // At the scale of 0.01 the delay is 100 ms, long enough to keep pool threads busy while
    // further logins pile up.
    d.GetScript().Add(MakeRule("cmd=0x10000 delay=10000 skip=0"));
    // 136 is 8 more than the pool's 128 threads, so some logins have to queue.
    const int n = 136;
    // The outcomes are held by pointer because their addresses are passed to the library and must
    // not change as the vector grows; their atomics could not be moved anyway.
    std::vector<std::unique_ptr<AsynOutcome>> outs;
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i) {
        outs.emplace_back(new AsynOutcome);
        ids.push_back(LoginAsyn(d.TcpPort(), outs.back().get()));
        ASSERT_GE(ids.back(), 0);
    }
    // Takes the starts from two to one while logins are still pending.
    EXPECT_EQ(TRUE, FLK_Cleanup());
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(WaitUntil([&] { return outs[i]->calls.load() == 1; })) << i;
        // Ended by the pool's end, it would have been called back on this thread.
        EXPECT_TRUE(outs[i]->otherThread.load()) << i;
        EXPECT_EQ(TRUE, FLK_Logout(ids[i])) << i;
    }
    SDK_STATE s;
    ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
    EXPECT_EQ(0u, s.dwTotalLoginNum);
    EXPECT_EQ(TRUE, FLK_Cleanup());
}

}  // namespace
