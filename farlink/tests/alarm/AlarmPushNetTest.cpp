// The alarm channel of a push-mode device: the device logs in to the server,
// opens the channel's connection itself and, once the response callback takes
// it, sends its alarm messages on that socket. The session has no time-out
// proxy and never re-arms: silence and the loss of the socket leave it standing
// until the application closes it. Kind 137 is confirmed in the 36-byte form.
#include <mutex>
#include <vector>

#include "../monitor/PushTestSupport.h"
#include "AlarmTestSupport.h"
#include "AlarmVectors.h"
#include "module/monitor/PushAnswer.h"

using alarmtest::Alarm;
using alarmtest::AlarmMessage;
using alarmtest::Collector;
using pushtest::Exceptions;
using simdev::Bytes;

namespace {

const bool kScaled = pushtest::ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const uint32_t kAlarmLost = 0x8002;
const uint32_t kAlarmRearming = 0x8006;
const uint32_t kAlarmRestored = 0x8016;

int32_t AlarmSessions()
{
    int32_t n = -1;
    GetUserCtrl()->GetModuleSessionTotal(ModuleParams::Alarm.id, &n);
    return n;
}

struct Setups {
    std::mutex lock;
    std::vector<int32_t> handles;
    static Setups& Get()
    {
        static Setups s;
        return s;
    }
    static int32_t On(int32_t, int32_t handle, void* self)
    {
        Setups* s = static_cast<Setups*>(self);
        std::lock_guard<std::mutex> g(s->lock);
        s->handles.push_back(handle);
        return 0;
    }
    int32_t Last()
    {
        std::lock_guard<std::mutex> g(lock);
        return handles.empty() ? -1 : handles.back();
    }
};

// A type-7 information alarm (kind 20) whose 216-byte record starts with the type.
Bytes Info(uint32_t type)
{
    Bytes w(24, 0);
    simdev::PutBe32(&w[0], type);
    return w;
}

std::string InfoRecord(uint32_t type)
{
    Bytes r(216, 0);
    std::memcpy(&r[0], &type, 4);
    return simdev::ToHex(r);
}

class PushAlarm : public pushtest::PushServer {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        PushServer::SetUp();
        GetGlobalCtrl()->GetReconnect(&m_reconnect, &m_interval);
        // Reconnection is on: a push channel re-arms all the same never.
        GetGlobalCtrl()->SetReconnect(1, 500);
        Collector::Get().Clear();
        MsgCallBack_SetDVRMessageCallBack_V30(&Collector::OnAlarm, &Collector::Get());
        MsgCallBack_SetAlarmSetupResponseCallBack(&Setups::On, &Setups::Get());
        pushtest::Registers::Get().Reset(0, 0);
        m_user = LogIn(Login(), &m_heart);
        ASSERT_GE(m_user, 0);
        // What the SDK writes after the answer is no push request of the device's
        // own reading; the connection stays.
        simdev::Rule keep;
        keep.malformed = true;
        keep.anySession = true;
        keep.reply.none = true;
        m_dev->GetScript().Add(keep);
        Exceptions::Get().Clear();
    }
    void TearDown() override
    {
        if (m_handle >= 0) {
            EXPECT_EQ(GetAlarmEngineInstance()->CloseAlarmChan(m_handle), 0);
            GetAlarmEngineInstance()->Fini();
        }
        MsgCallBack_SetAlarmSetupResponseCallBack(nullptr, nullptr);
        MsgCallBack_SetDVRMessageCallBack_V30(nullptr, nullptr);
        GetGlobalCtrl()->SetReconnect(m_reconnect, m_interval);
        PushServer::TearDown();
    }
    // The device opens the channel's connection; the server hands it to the alarm module.
    void OpenChannel()
    {
        Bytes content(8, 0);
        simdev::PutBe32(&content[0], uint32_t(m_user));
        m_chan = Open(simdev::MakePushMessage(0x30400, content));
        ASSERT_TRUE(WaitAnswer(m_chan));
        const simdev::Request a = Answers(m_chan)[0];
        ASSERT_EQ(a.push.byte6, kPushDone);
        m_answerBytes = a.raw.size();
        m_handle = Setups::Get().Last();
        ASSERT_GE(m_handle, 0);
        ASSERT_EQ(AlarmSessions(), 1);
    }
    // One alarm sent on the channel's socket reaches the callback.
    void ExpectDelivered(uint32_t type)
    {
        const size_t before = Collector::Get().AlarmCount();
        ASSERT_TRUE(m_dev->Send(m_chan, AlarmMessage(20, Info(type))));
        const std::vector<Alarm> got = Collector::Get().Alarms(before + 1, 20000);
        ASSERT_EQ(got.size(), before + 1);
        EXPECT_EQ(got.back().command, 0x1100);
        EXPECT_EQ(simdev::ToHex(got.back().record), InfoRecord(type));
        EXPECT_EQ(got.back().alarmer.lUserID, m_user);
    }
    size_t AlarmExceptions()
    {
        size_t n = 0;
        for (uint32_t t : {kAlarmLost, kAlarmRearming, kAlarmRestored}) {
            n += Exceptions::Get().Count(t, m_user);
        }
        return n;
    }

    int32_t m_user = -1;
    uint64_t m_heart = 0;
    uint64_t m_chan = 0;
    size_t m_answerBytes = 0;
    int32_t m_handle = -1;
    uint32_t m_reconnect = 0;
    uint32_t m_interval = 0;
};

// Alarms on the device's own socket reach the callback in order, with the
// alarmer naming the user and its address; a keep-alive gives nothing; kind 137 is delivered and confirmed on the same socket.
TEST_F(PushAlarm, AlarmsOnTheDevicesSocketReachTheCallback)
{
    OpenChannel();
    ExpectDelivered(7);
    const std::vector<Alarm> first = Collector::Get().Alarms(1);
    ASSERT_EQ(first.size(), 1u);
    const ALARMER_INFO& who = first[0].alarmer;
    EXPECT_EQ(who.byUserIDValid, 1);
    EXPECT_EQ(who.bySerialValid, 1);
    // A push login marks the device as one in push mode, which gives the
    // alarmer the address the user entry holds.
    XRT_ADDR_T addr{};
    ASSERT_EQ(GetUserCtrl()->GetDevAddrByIndex(m_user, &addr), 0);
    EXPECT_EQ(who.byDeviceIPValid, 1);
    char text[128] = {};
    XRT_GetAddrString(&addr, text, sizeof text);
    EXPECT_STRNE(text, "");
    EXPECT_STREQ(who.sDeviceIP, text);
    EXPECT_EQ(who.byLinkPortValid, 1);
    EXPECT_EQ(who.wLinkPort, XRT_GetAddrPort(&addr));
    EXPECT_EQ(who.byIpProtocol, 0);

    ASSERT_TRUE(m_dev->Send(m_chan, AlarmMessage(2, {})));
    ExpectDelivered(11);
    EXPECT_EQ(Collector::Get().AlarmCount(), 2u);

    Bytes rec(172, 0);
    simdev::PutBe32(&rec[0], 172);
    simdev::PutBe32(&rec[4], 0x8899AABB);
    ASSERT_TRUE(m_dev->Send(m_chan, AlarmMessage(137, rec)));
    const std::vector<Alarm> got = Collector::Get().Alarms(3, 20000);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].command, 0x1127);
    ASSERT_TRUE(usertest::WaitUntil(
        [&] { return m_dev->GetRecorder().ReceivedBytes(m_chan).size() >= m_answerBytes + 36; }));
    const Bytes wire = m_dev->GetRecorder().ReceivedBytes(m_chan);
    ASSERT_EQ(wire.size(), m_answerBytes + 36);
    EXPECT_EQ(simdev::ToHex(Bytes(wire.begin() + long(m_answerBytes), wire.end())),
              "00000000" "03200100" "00001127" "00000000" "00000001" "00000000" "00000000" "00000004" "8899aabb");
    EXPECT_EQ(AlarmExceptions(), 0u);
}

// Every kind-137 record of the description on the device's socket: delivered,
// then confirmed with the 36 bytes of the push form the description expects.
TEST_F(PushAlarm, Kind137RecordsOfTheDescriptionAreConfirmedInThePushForm)
{
    OpenChannel();
    ExpectDelivered(7);
    size_t delivered = Collector::Get().AlarmCount();
    size_t at = m_answerBytes;
    size_t cases = 0;
    for (const cfgtest::VectorCase& c : alarmvec::Cases("channel")) {
        if (c.Text("kind") != "137") {
            continue;
        }
        ++cases;
        ASSERT_TRUE(m_dev->Send(m_chan, AlarmMessage(137, c.Bytes("wire"))));
        const std::vector<Alarm> got = Collector::Get().Alarms(delivered + 1, 20000);
        ASSERT_EQ(got.size(), delivered + 1) << c.name;
        delivered = got.size();
        EXPECT_EQ(c.Text("api"), simdev::ToHex(got.back().record)) << c.name;
        ASSERT_TRUE(usertest::WaitUntil([&] { return m_dev->GetRecorder().ReceivedBytes(m_chan).size() >= at + 36; }))
            << c.name;
        const Bytes wire = m_dev->GetRecorder().ReceivedBytes(m_chan);
        EXPECT_EQ(c.Text("confirm_push"), simdev::ToHex(Bytes(wire.begin() + long(at), wire.begin() + long(at + 36))))
            << c.name;
        at += 36;
    }
    EXPECT_GT(cases, 0u);
    EXPECT_EQ(AlarmExceptions(), 0u);
}

// Silence far past the proxy's limit and then the loss of the socket: no
// re-arming and no loss report; the session stays until it is closed, and the
// close ends it and its connection.
TEST_F(PushAlarm, SilenceAndLossLeaveTheSessionUntilItIsClosed)
{
    OpenChannel();
    ExpectDelivered(7);
    // Eight proxy ticks of the scaled time base, of which six silent ones re-arm
    // a channel the SDK opened.
    EXPECT_FALSE(Closed(m_chan, 4000));
    EXPECT_EQ(AlarmExceptions(), 0u);
    ExpectDelivered(8);
    const size_t requests = m_dev->GetRecorder().RequestCount();

    ASSERT_TRUE(m_dev->Drop(m_chan, true));
    EXPECT_FALSE(usertest::WaitUntil([&] { return AlarmExceptions() != 0; }, 4000));
    EXPECT_EQ(AlarmSessions(), 1);
    // Nothing connects back to the device for the channel.
    EXPECT_EQ(m_dev->GetRecorder().RequestCount(), requests);

    EXPECT_EQ(GetAlarmEngineInstance()->CloseAlarmChan(m_handle), 0);
    GetAlarmEngineInstance()->Fini();
    m_handle = -1;
    EXPECT_EQ(AlarmSessions(), 0);
    EXPECT_EQ(AlarmExceptions(), 0u);
}

TEST_F(PushAlarm, TheCloseEndsTheDevicesConnection)
{
    OpenChannel();
    ExpectDelivered(7);
    EXPECT_EQ(GetAlarmEngineInstance()->CloseAlarmChan(m_handle), 0);
    GetAlarmEngineInstance()->Fini();
    m_handle = -1;
    EXPECT_TRUE(Closed(m_chan));
    EXPECT_EQ(AlarmSessions(), 0);
    EXPECT_EQ(AlarmExceptions(), 0u);
}

}  // namespace
