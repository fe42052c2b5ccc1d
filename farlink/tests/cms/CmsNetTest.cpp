// The heartbeat link of a push-mode user against the simulated device in its
// push mode: the device connects out, the accepted socket becomes the user's
// heart link, and the device's packets and the SDK's commands cross it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "JobTestSupport.h"
#include "Push.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/StatusToError.h"
#include "base/usercontrol/CommandWithUser.h"
#include "export/include/FlkAlarmRecords.h"
#include "module/cms/CmsEngine.h"
#include "module/messcallback/AlarmMsgHead.h"
#include "module/monitor/PushRegisterInfo.h"

namespace {

const bool kScaled = jobtest::ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const uint32_t kKeepAlive = 0x10200;
const uint32_t kLogout = 0x10100;
const uint32_t kCommand = 0x20000;

// What the register callback was handed.
class Registers {
public:
    static Registers& Get()
    {
        static Registers* r = [] {
            Registers* x = new Registers;
            MsgCallBack_SetRegisterCallBack(&Registers::OnRegister, x);
            return x;
        }();
        return *r;
    }
    static int32_t OnRegister(int32_t user, void* record, void*, void* self)
    {
        Registers& r = *static_cast<Registers*>(self);
        std::lock_guard<std::mutex> g(r.m_lock);
        if (user == r.m_user && record != nullptr) {
            PUSH_REGISTER_INFO info;
            std::memcpy(&info, record, sizeof info);
            r.m_list.push_back(info);
            r.m_cv.notify_all();
        }
        return 0;
    }
    void Watch(int32_t user)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_user = user;
        m_list.clear();
    }
    std::vector<PUSH_REGISTER_INFO> Wait(size_t n, int ms = 20000)
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_list.size() >= n; });
        return m_list;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<PUSH_REGISTER_INFO> m_list;
    int32_t m_user = -1;
};

// The alarms the application was handed.
struct Alarm {
    int32_t command;
    ALARMER_INFO alarmer;
    simdev::Bytes record;
};
class Alarms {
public:
    static Alarms& Get()
    {
        static Alarms* a = [] {
            Alarms* x = new Alarms;
            MsgCallBack_SetDVRMessageCallBack_V30(&Alarms::OnAlarm, x);
            return x;
        }();
        return *a;
    }
    static int32_t OnAlarm(int32_t command, ALARMER_INFO* alarmer, char* buffer, uint32_t length, void* self)
    {
        Alarms& a = *static_cast<Alarms*>(self);
        std::lock_guard<std::mutex> g(a.m_lock);
        if (alarmer != nullptr && alarmer->lUserID == a.m_user) {
            a.m_list.push_back({command, *alarmer, simdev::Bytes(buffer, buffer + length)});
            a.m_cv.notify_all();
        }
        return 0;
    }
    void Watch(int32_t user)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_user = user;
        m_list.clear();
    }
    std::vector<Alarm> Wait(size_t n, int ms = 20000)
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_list.size() >= n; });
        return m_list;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Alarm> m_list;
    int32_t m_user = -1;
};

simdev::Rule HeartAnswer(uint32_t command, uint32_t status, const simdev::Bytes& body)
{
    simdev::Rule r;
    r.command = command;
    r.anySession = true;
    r.heartAnswer = true;
    r.reply = simdev::ReplySpec::Status(status, body);
    return r;
}

class CmsLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_started = false;
        m_handle = -1;
        m_dev = std::make_unique<simdev::Device>(linktest::DeviceOptions());
        m_links = RegisteredLinkCount();
        // A listener of the test's own stands for the device server: its accepted
        // socket is what the login would hand over.
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(m_listen, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(m_listen, 4), 0);
        socklen_t len = sizeof a;
        ASSERT_EQ(getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len), 0);
        m_conn = m_dev->Connect("127.0.0.1", ntohs(a.sin_port), {}, false, true);
        ASSERT_NE(m_conn, 0u);
        pollfd p{m_listen, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        m_socket = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(m_socket, 0);

        USER_LOGIN_DATA d = usertest::MakeLoginData("127.0.0.2", m_dev->TcpPort(), 1);
        ASSERT_EQ(GetUserCtrl()->AddUser(&d, &m_user, 0), 0);
        m_exceptions = &jobtest::Exceptions::Get();
        m_exceptions->Watch(m_user);
        Registers::Get().Watch(m_user);
        Alarms::Get().Watch(m_user);
    }
    void TearDown() override
    {
        if (m_handle >= 0) {
            GetCmsEngineInstance()->StopCmsWork(m_handle);
        }
        if (m_socket >= 0 && !m_started) {
            close(m_socket);
        }
        m_exceptions->Watch(-1);
        Registers::Get().Watch(-1);
        Alarms::Get().Watch(-1);
        if (m_user >= 0) {
            GetUserCtrl()->DelUser(m_user);
        }
        if (m_listen >= 0) {
            close(m_listen);
        }
    }
    void Start(uint16_t heartbeat = 15, uint8_t overtimes = 3, int periodByte = -1)
    {
        if (periodByte >= 0) {
            DEVICE_SUMMARY summary = *GetUserCtrl()->GetDevSummaryByIndex(m_user);
            summary.byPushOption = uint8_t(periodByte);
            ASSERT_EQ(GetUserCtrl()->SetDevSummaryByIndex(m_user, &summary), 0);
        }
        CCmsEngine* e = GetCmsEngineInstance();
        ASSERT_EQ(e->Init(), 0);
        ASSERT_EQ(e->StartCmsWork(m_user, &m_handle, m_socket, heartbeat, overtimes), 0) << GetLastErrorNumber();
        m_started = true;
        ASSERT_EQ(GetUserCtrl()->SetCmsHandleByIndex(m_user, m_handle), 0);
    }
    // What the SDK sent on the heart link with this command, whole packets in order.
    std::vector<simdev::Bytes> Sent(uint32_t command)
    {
        std::vector<simdev::Bytes> out;
        for (const simdev::Request& r : m_dev->GetRecorder().Requests()) {
            if (r.conn == m_conn && r.kind == simdev::HeadKind::Push && r.push.command == command) {
                out.push_back(r.raw);
            }
        }
        return out;
    }
    bool WaitSent(uint32_t command, size_t n, int ms = 20000)
    {
        return usertest::WaitUntil([&] { return Sent(command).size() >= n; }, ms);
    }
    // The answer the SDK owes a keep-alive, alarm 151 or logout.
    static simdev::Bytes ExpectedAnswer(uint32_t command, uint32_t sequence, const uint8_t word16[4])
    {
        simdev::Bytes a(32, 0);
        const uint8_t head[8] = {0xD7, 0xC9, 0xCE, 0xC4, 3, 32, 1, 1};
        std::memcpy(a.data(), head, 8);
        simdev::PutBe32(&a[8], command);
        simdev::PutBe32(&a[12], sequence);
        std::memcpy(&a[16], word16, 4);
        return a;
    }

    std::unique_ptr<simdev::Device> m_dev;
    uint64_t m_conn = 0;
    int m_listen = -1;
    int m_socket = -1;
    bool m_started = false;
    int32_t m_user = -1;
    int32_t m_handle = -1;
    uint32_t m_links = 0;
    jobtest::Exceptions* m_exceptions = nullptr;
};

TEST_F(CmsLink, DevicePacketsAreAnsweredByteExact)
{
    Start();
    const uint8_t one[4] = {1, 0, 0, 0};
    const uint8_t beOne[4] = {0, 0, 0, 1};
    const uint8_t zero[4] = {0, 0, 0, 0};
    struct Case {
        const char* what;
        simdev::Bytes packet;
        uint32_t command;
        uint32_t sequence;
        const uint8_t* word16;
    };
    const Case cases[] = {
        {"keep-alive, 32-byte head", simdev::MakeHeartPacket(kKeepAlive, 7, {}), kKeepAlive, 7, one},
        // The old head's bytes past 20 are not taken from whatever followed it.
        {"keep-alive, 20-byte head with content", simdev::MakeHeartPacket(kKeepAlive, 9, simdev::Bytes(12, 0xEE), 1),
         kKeepAlive, 9, one},
        {"keep-alive with content", simdev::MakeHeartPacket(kKeepAlive, 11, simdev::Bytes(5, 0xAB)), kKeepAlive, 11, one},
        // The logout answer keeps the device's word at 16.
        {"logout", simdev::MakeHeartPacket(kLogout, 13, {}), kLogout, 13, beOne},
        {"logout, 20-byte head", simdev::MakeHeartPacket(kLogout, 15, {}, 1), kLogout, 15, zero},
    };
    size_t keepAlives = 0;
    size_t logouts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_dev->Send(m_conn, c.packet));
        size_t& n = c.command == kKeepAlive ? keepAlives : logouts;
        ++n;
        ASSERT_TRUE(WaitSent(c.command, n));
        EXPECT_EQ(Sent(c.command)[n - 1], ExpectedAnswer(c.command, c.sequence, c.word16));
    }
    // Each logout is reported to the register callback as one, with the login's identity.
    std::vector<PUSH_REGISTER_INFO> regs = Registers::Get().Wait(2);
    ASSERT_EQ(regs.size(), 2u);
    for (const PUSH_REGISTER_INFO& r : regs) {
        EXPECT_EQ(r.byLogin, 0);
        EXPECT_STREQ(std::string(r.sDeviceID, strnlen(r.sDeviceID, 32)).c_str(), usertest::kUser);
    }
}

TEST_F(CmsLink, DeviceAlarmsReachTheApplication)
{
    Start();
    // Alarm 151: the record from byte 20, converted; a record without its size word is dropped.
    simdev::Bytes wrong(104, 0);
    simdev::PutBe32(&wrong[0], 100);
    ASSERT_TRUE(m_dev->Send(m_conn, simdev::MakeHeartPacket(151, 3, wrong, 1)));
    simdev::Bytes rec(104, 0);
    simdev::PutBe32(&rec[0], 104);
    rec[4] = 0xA1;
    rec[5] = 0xA2;
    simdev::PutBe32(&rec[8], 0x11223344);
    rec[12] = 0x01;
    rec[13] = 0x02;
    ASSERT_TRUE(m_dev->Send(m_conn, simdev::MakeHeartPacket(151, 4, rec, 1)));
    // Alarm 0x116144: words and bytes picked from the packet into a 116-byte record.
    simdev::Bytes ex(84, 0);
    simdev::PutBe32(&ex[0], 0x0A0B0C0D);  // packet byte 20
    simdev::PutBe32(&ex[4], 7);           // 24
    for (int i = 0; i < 32; ++i) {
        ex[8 + i] = uint8_t('a' + i % 26);  // 28..59
    }
    simdev::PutBe32(&ex[40], 9);   // 60
    simdev::PutBe32(&ex[76], 11);  // 96
    simdev::PutBe32(&ex[80], 13);  // 100
    ASSERT_TRUE(m_dev->Send(m_conn, simdev::MakeHeartPacket(0x116144, 5, ex, 1)));

    std::vector<Alarm> got = Alarms::Get().Wait(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].command, 0x5001);
    ASSERT_EQ(got[0].record.size(), sizeof(ALARM_KIND151));
    ALARM_KIND151 k;
    std::memcpy(&k, got[0].record.data(), sizeof k);
    EXPECT_EQ(k.dwSize, 104u);
    EXPECT_EQ(k.byBytes4[0], 0xA1);
    EXPECT_EQ(k.dwValue8, 0x11223344u);
    EXPECT_EQ(k.wValue12, 0x0102);
    EXPECT_EQ(got[0].alarmer.byUserIDValid, 1);
    EXPECT_EQ(got[0].alarmer.lUserID, m_user);
    EXPECT_EQ(got[0].alarmer.byDeviceIPValid, 1);
    EXPECT_STREQ(got[0].alarmer.sDeviceIP, "127.0.0.2");

    EXPECT_EQ(got[1].command, 0x6001);
    ASSERT_EQ(got[1].record.size(), 116u);
    simdev::Bytes want(116, 0);
    const uint32_t words[5][2] = {{0, 0x0A0B0C0D}, {4, 7}, {40, 9}, {76, 11}, {80, 13}};
    for (const auto& w : words) {
        std::memcpy(&want[w[0]], &w[1], 4);
    }
    std::memcpy(&want[8], &ex[8], 32);
    EXPECT_EQ(got[1].record, want);
    // Both 151 packets are answered; 0x116144 is not.
    ASSERT_TRUE(WaitSent(151, 2));
    const uint8_t one[4] = {1, 0, 0, 0};
    EXPECT_EQ(Sent(151)[1], ExpectedAnswer(151, 4, one));
    ASSERT_TRUE(m_dev->Send(m_conn, simdev::MakeHeartPacket(kKeepAlive, 6, {})));
    ASSERT_TRUE(WaitSent(kKeepAlive, 1));
    EXPECT_TRUE(Sent(0x116144).empty());
}

TEST_F(CmsLink, MergedAndSplitPacketsAreEachHandledOnce)
{
    Start();
    simdev::Bytes two = simdev::MakeHeartPacket(kKeepAlive, 21, {});
    simdev::Bytes second = simdev::MakeHeartPacket(kKeepAlive, 22, simdev::Bytes(3, 1));
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(m_dev->Send(m_conn, two));
    ASSERT_TRUE(WaitSent(kKeepAlive, 2));

    const simdev::Bytes split = simdev::MakeHeartPacket(kKeepAlive, 23, simdev::Bytes(40, 2));
    ASSERT_TRUE(m_dev->Send(m_conn, simdev::Bytes(split.begin(), split.begin() + 17)));
    ASSERT_TRUE(m_dev->Send(m_conn, simdev::Bytes(split.begin() + 17, split.begin() + 50)));
    ASSERT_TRUE(m_dev->Send(m_conn, simdev::Bytes(split.begin() + 50, split.end())));
    ASSERT_TRUE(WaitSent(kKeepAlive, 3));
    const uint8_t one[4] = {1, 0, 0, 0};
    const std::vector<simdev::Bytes> sent = Sent(kKeepAlive);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], ExpectedAnswer(kKeepAlive, 21, one));
    EXPECT_EQ(sent[1], ExpectedAnswer(kKeepAlive, 22, one));
    EXPECT_EQ(sent[2], ExpectedAnswer(kKeepAlive, 23, one));
}

TEST_F(CmsLink, BadInputIsDroppedAndTheLinkStays)
{
    Start();
    const simdev::Bytes junk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    simdev::Bytes badVersion = simdev::MakeHeartPacket(kKeepAlive, 30, {});
    badVersion[4] = 2;  // a version-2 head of 32 bytes has no accepted form
    // Six bytes put every later packet off the link's 4-byte reads: the packet is
    // found again in the bytes that follow.
    const simdev::Bytes odd = {0xD7, 0xC9, 0x00, 0x01, 0x02, 0x03};
    // More than the 2 MiB receive buffer in one packet.
    const simdev::Bytes huge = simdev::MakeHeartPacket(0x20001, 1, simdev::Bytes(0x280000, 0));
    const std::vector<simdev::Bytes> bad = {junk, badVersion, huge, odd};
    size_t answered = 0;
    for (const simdev::Bytes& b : bad) {
        SCOPED_TRACE(answered);
        ASSERT_TRUE(m_dev->Send(m_conn, b));
        ASSERT_TRUE(m_dev->Send(m_conn, simdev::MakeHeartPacket(kKeepAlive, 31 + uint32_t(answered), {})));
        ++answered;
        ASSERT_TRUE(WaitSent(kKeepAlive, answered));
    }
    // Off by two, the last two bytes of a packet wait for the next data.
    ASSERT_TRUE(m_dev->Send(m_conn, simdev::MakeHeartPacket(kKeepAlive, 40, {})));
    ++answered;
    ASSERT_TRUE(WaitSent(kKeepAlive, answered));
    // None of the bad bytes got an answer of its own.
    const std::vector<simdev::Bytes> sent = Sent(kKeepAlive);
    ASSERT_GE(sent.size(), answered);
    const uint8_t one[4] = {1, 0, 0, 0};
    for (size_t i = 0; i < answered; ++i) {
        EXPECT_EQ(sent[i], ExpectedAnswer(kKeepAlive, 31 + uint32_t(i) + (i == 4 ? 5 : 0), one)) << i;
    }
}

TEST_F(CmsLink, OneShotCommandTravelsOverTheHeartLink)
{
    Start();
    const simdev::Bytes answer = {'a', 'n', 's', 'w', 'e', 'r'};
    m_dev->GetScript().Add(HeartAnswer(kCommand, 1, answer));
    const uint8_t body[5] = {9, 8, 7, 6, 5};
    uint8_t buf[64] = {};
    uint32_t got = 0;
    ASSERT_EQ(SimpleCommandToDvr(m_user, kCommand, body, sizeof body, 0, buf, sizeof buf, &got, 0, 0), 0)
        << GetLastErrorNumber();
    ASSERT_EQ(got, answer.size());
    EXPECT_EQ(simdev::Bytes(buf, buf + got), answer);

    // The request: a 32-byte version-3 head with sequence 1, status word 1 and the body behind it.
    ASSERT_TRUE(WaitSent(kCommand, 1));
    simdev::Bytes expected = simdev::MakeHeartPacket(kCommand, 1, simdev::Bytes(body, body + sizeof body));
    EXPECT_EQ(Sent(kCommand)[0], expected);

    // Too small a buffer: 43. No buffer: one is made for the answer.
    uint8_t small[3] = {};
    EXPECT_EQ(SimpleCommandToDvr(m_user, kCommand, body, sizeof body, 0, small, sizeof small, &got, 0, 0), -1);
    EXPECT_EQ(GetLastErrorNumber(), 43u);
    void* made = nullptr;
    uint32_t madeLen = 0;
    ASSERT_EQ(SendCommandWithUser(m_user, kCommand, body, sizeof body, 0, &made, &madeLen, 0, 0), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(simdev::Bytes(static_cast<uint8_t*>(made), static_cast<uint8_t*>(made) + madeLen), answer);
    std::free(made);

    // Sequences count up per command; a large body leaves in one packet too.
    const simdev::Bytes large(3000, 0x5A);
    ASSERT_EQ(SimpleCommandToDvr(m_user, kCommand, large.data(), uint32_t(large.size()), 0, buf, sizeof buf, &got, 0, 0),
              0);
    ASSERT_TRUE(WaitSent(kCommand, 4));
    EXPECT_EQ(Sent(kCommand)[3], simdev::MakeHeartPacket(kCommand, 4, large));
}

TEST_F(CmsLink, AnswersCountOnlyForTheWaitingCommand)
{
    Start();
    uint8_t buf[64] = {};
    uint32_t got = 0;
    // An error status fails the command with its error.
    m_dev->GetScript().Clear();
    simdev::Rule refused = HeartAnswer(kCommand, 23, {});
    refused.uses = 1;
    m_dev->GetScript().Add(refused);
    EXPECT_EQ(SimpleCommandToDvr(m_user, kCommand, nullptr, 0, 0, buf, sizeof buf, &got, 0, 0), -1);
    const uint32_t refusedError = GetLastErrorNumber();
    ConvertCommandStatusToErrorCode(23);
    EXPECT_EQ(refusedError, GetLastErrorNumber());

    // Another sequence is dropped: the sender waits out its period.
    simdev::Rule wrong = HeartAnswer(kCommand, 1, {'x'});
    wrong.heartSequenceDelta = 5;
    wrong.uses = 1;
    m_dev->GetScript().Add(wrong);
    EXPECT_EQ(SimpleCommandToDvr(m_user, kCommand, nullptr, 0, 0, buf, sizeof buf, &got, 0, 0), -1);
    EXPECT_EQ(GetLastErrorNumber(), 10u);

    // A late answer (after its sender gave up) neither completes the next command
    // nor stalls the link.
    simdev::Rule late = HeartAnswer(kCommand, 1, {'l', 'a', 't', 'e'});
    late.faults.delayMs = 60000;  // three periods of device time
    late.uses = 1;
    m_dev->GetScript().Add(late);
    m_dev->GetScript().Add(HeartAnswer(kCommand, 1, {'n', 'e', 'x', 't'}));
    EXPECT_EQ(SimpleCommandToDvr(m_user, kCommand, nullptr, 0, 0, buf, sizeof buf, &got, 0, 0), -1);
    EXPECT_EQ(GetLastErrorNumber(), 10u);
    const std::string lateText = "late";
    ASSERT_TRUE(usertest::WaitUntil(
        [&] {
            const simdev::Bytes out = m_dev->GetRecorder().SentBytes(m_conn);
            return std::search(out.begin(), out.end(), lateText.begin(), lateText.end()) != out.end();
        },
        30000));
    // The late answer reaches the link while nothing waits; a keep-alive behind it
    // shows that it was read.
    ASSERT_TRUE(m_dev->Send(m_conn, simdev::MakeHeartPacket(kKeepAlive, 40, {})));
    ASSERT_TRUE(WaitSent(kKeepAlive, 1));
    ASSERT_EQ(SimpleCommandToDvr(m_user, kCommand, nullptr, 0, 0, buf, sizeof buf, &got, 0, 0), 0)
        << GetLastErrorNumber();
    EXPECT_EQ(simdev::Bytes(buf, buf + got), (simdev::Bytes{'n', 'e', 'x', 't'}));
    ASSERT_TRUE(m_dev->Send(m_conn, simdev::MakeHeartPacket(kKeepAlive, 41, {})));
    EXPECT_TRUE(WaitSent(kKeepAlive, 2));
}

TEST_F(CmsLink, SilenceIsReportedLostThenLoggedOutThenBack)
{
    Start(15, 3);
    // 15 s heartbeat, 20 s period: every silent period counts as lost.
    ASSERT_EQ(m_exceptions->Of(0x8000).size(), 1u);
    std::vector<PUSH_REGISTER_INFO> regs = Registers::Get().Wait(1, 60000);
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].byLogin, 0);
    // Further silence says nothing more: three more sweeps of the period class.
    XRT_Sleep(3 * 20000);
    EXPECT_EQ(m_exceptions->Count(0x8000), 1u);
    EXPECT_EQ(Registers::Get().Wait(2, 0).size(), 1u);
    EXPECT_EQ(m_exceptions->Count(0x8017), 0u);
    // Data again: the device is back.
    ASSERT_TRUE(m_dev->Send(m_conn, simdev::MakeHeartPacket(kKeepAlive, 50, {})));
    EXPECT_EQ(m_exceptions->Of(0x8017).size(), 1u);
    EXPECT_TRUE(WaitSent(kKeepAlive, 1));
}

TEST_F(CmsLink, TheLoginByteChoosesThePeriod)
{
    // One session per run of the fixture: the byte is read at the start.
    const struct {
        int byte;
        uint32_t periodMs;
    } rows[] = {{0, 20000}, {1, 25000}, {2, 30000}, {7, 20000}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.byte);
        if (m_handle >= 0) {
            ASSERT_EQ(GetCmsEngineInstance()->StopCmsWork(m_handle), 0);
            m_handle = -1;
            // A new device connection for the next session.
            TearDown();
            SetUp();
        }
        Start(15, 3, r.byte);
        CCmsSession* s = CCmsEngine::GetSession(m_handle);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->PeriodMs(), r.periodMs);
    }
}

TEST_F(CmsLink, StopEndsTheSessionOnce)
{
    Start();
    uint16_t heartbeat = 0;
    uint8_t overtimes = 0;
    ASSERT_EQ(GetCmsEngineInstance()->GetCmsHeartParam(m_handle, &heartbeat, &overtimes), 0);
    EXPECT_EQ(heartbeat, 15);
    EXPECT_EQ(overtimes, 3);
    ASSERT_EQ(GetCmsEngineInstance()->StopCmsWork(m_handle), 0);
    EXPECT_EQ(GetCmsEngineInstance()->StopCmsWork(m_handle), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u);
    const int32_t stopped = m_handle;
    m_handle = -1;
    // The link and its socket are gone; a command for the user finds no heart link.
    EXPECT_TRUE(usertest::WaitUntil([&] { return RegisteredLinkCount() <= m_links; }));
    EXPECT_TRUE(usertest::WaitUntil([&] { return m_dev->OpenConnections() == 0; }));
    int32_t sessions = -1;
    ASSERT_EQ(GetUserCtrl()->GetModuleSessionTotal(18, &sessions), 0);
    EXPECT_EQ(sessions, 0);
    uint8_t buf[8];
    uint32_t got = 0;
    EXPECT_EQ(SimpleCommandToDvr(m_user, kCommand, nullptr, 0, 0, buf, sizeof buf, &got, 0, 0), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u);
    EXPECT_EQ(GetCmsEngineInstance()->GetCmsHeartParam(stopped, &heartbeat, &overtimes), -1);
}

}  // namespace
