// The serial channel against the simulated device on the scaled time base:
// packet cutting, both callback forms, short and unknown messages, the loss
// with and without reconnection, and sends that meet a stop or outlive their
// wait.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "SerialTestSupport.h"

using namespace jobtest;
using simdev::Bytes;

namespace {

// Runs while the globals are initialised, before the environment below is registered.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

using serialtest::EchoRule;
using serialtest::Pattern;
using serialtest::Received;

// Stops a test before the base class sets anything up if the time scale could not be set, as the
// waits here count on scaled time.
class NetSerial : public serialtest::SerialTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        SerialTest::SetUp();
    }
};

TEST_F(NetSerial, SendsAreCutIntoPacketsOfAtMost1016BytesAndEchoesComeBack)
{
    // Each packet is an 8-byte head and at most 1016 bytes of data, and its length counts both. So
    // 2040 bytes are cut into 1016, 1016 and 8, giving 1024, 1024 and 16, while 1017 leaves one
    // byte over for a packet of 9.
    const struct {
        size_t length;
        std::vector<uint32_t> packets;
    } cases[] = {
        {2040, {1024, 1024, 16}}, {1015, {1023}}, {1016, {1024}}, {1017, {1024, 9}}, {1, {9}},
    };
    for (uint32_t command : {kSerialStartCommand, kAlgoDebugStartCommand}) {
        SCOPED_TRACE(command);
        auto log = std::make_shared<simdev::SerialLog>();
        Script().Clear();
        Bytes type(4);
        simdev::PutBe32(type.data(), 2);
        simdev::Rule rule = EchoRule(command, log);
        // The rule asks for a start body of just these four bytes, the big-endian 2 that is passed
        // to Start below. A start with another body would not match it.
        rule.bodyMatch.push_back({0, type});
        rule.bodySize = 4;
        Script().Add(rule);
        Received got;
        int32_t h = -1;
        ASSERT_EQ(Start(command, 2, &got, &h), 0) << GetLastErrorNumber();
        EXPECT_EQ(ModuleLinks(), 1);
        Bytes all;
        // Goes up by one with each case, from 5 to 9, so a packet left over from an earlier case
        // would show a wrong channel.
        int32_t channel = 5;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.length);
            const size_t before = log->Packets().size();
            const Bytes data = Pattern(c.length, uint8_t(c.length));
            ASSERT_EQ(Send(h, channel, data), 0) << GetLastErrorNumber();
            // The wait accepts more packets than expected; the exact comparison after it then
            // catches a surplus one.
            ASSERT_TRUE(usertest::WaitUntil([&] { return log->Packets().size() >= before + c.packets.size(); }, 10000));
            const std::vector<simdev::SerialPacket> packets = log->Packets();
            ASSERT_EQ(packets.size(), before + c.packets.size());
            Bytes sent;
            for (size_t i = 0; i < c.packets.size(); ++i) {
                const simdev::SerialPacket& p = packets[before + i];
                EXPECT_FALSE(p.malformed);
                EXPECT_EQ(p.length, c.packets[i]);
                EXPECT_EQ(p.channel, uint32_t(channel));
                simdev::Append(sent, p.payload);
            }
            // The payloads put together in order of arrival must be the data again, with nothing
            // lost, repeated or swapped.
            EXPECT_EQ(sent, data);
            simdev::Append(all, data);
            ++channel;
        }
        // Echoes are compared as one stream over all the cases, because the number of callbacks
        // they arrive in is not part of what is tested.
        ASSERT_TRUE(usertest::WaitUntil([&] { return got.JoinedSize() >= all.size(); }, 10000));
        EXPECT_EQ(got.joined, all);
        for (const Received::Call& c : got.Calls())
            EXPECT_EQ(c.handle, h);
        EXPECT_EQ(E()->SerialStop(h), 0);
        EXPECT_EQ(ModuleLinks(), 0);
        EXPECT_TRUE(LinksBack());
    }
}

TEST_F(NetSerial, DeviceMessagesReachTheCallbackOfTheirForm)
{
    auto log = std::make_shared<simdev::SerialLog>();
    Script().Add(EchoRule(kSerialStartCommand, log));
    Script().Add(EchoRule(kAlarmHostSerialStartCommand, log, simdev::SerialForm::AlarmHost, 57));
    Received plain, alarm;
    int32_t hp = -1, ha = -1;
    ASSERT_EQ(Start(kSerialStartCommand, 1, &plain, &hp), 0) << GetLastErrorNumber();
    ASSERT_EQ(Start(kAlarmHostSerialStartCommand, 2, &alarm, &ha), 0) << GetLastErrorNumber();

    // Builds the alarm-host form: three big-endian words, the total length, the status and the
    // port, then the payload. The length counts the 12-byte head, so 18 bytes of payload give 30.
    auto withPort = [](uint32_t status, uint32_t port, const Bytes& payload) {
        Bytes m;
        simdev::AppendBe32(m, uint32_t(12 + payload.size()));
        simdev::AppendBe32(m, status);
        simdev::AppendBe32(m, port);
        simdev::Append(m, payload);
        return m;
    };
    const Bytes p22 = Pattern(22, 3);
    const Bytes p18 = Pattern(18, 9);
    // Fed as the link's receive thread feeds them; a message shorter than its
    // head is dropped, never handed on with a negative length.
    const struct {
        const char* what;
        bool alarmHost;
        Bytes message;
        bool delivered;
        // Both are -1 for a call in the plain form. In the alarm form the port is the message's
        // third word, and the flag is 1 for status 57 and 0 for status 20.
        int32_t port, flag;
        Bytes payload;
    } cases[] = {
        {"status 20, 30 bytes", false, simdev::SerialMessage(20, p22), true, -1, -1, p22},
        {"status 20, head only", false, simdev::SerialMessage(20, {}), true, -1, -1, {}},
        {"status 57 on the plain channel", false, simdev::SerialMessage(57, p22), false, 0, 0, {}},
        {"status 2", false, simdev::SerialMessage(2, {}), false, 0, 0, {}},
        {"status 7", false, simdev::SerialMessage(7, p22), false, 0, 0, {}},
        {"7 bytes", false, Bytes{0, 0, 0, 7, 0, 0, 0}, false, 0, 0, {}},
        {"4 bytes", false, Bytes{0, 0, 0, 4}, false, 0, 0, {}},
        {"alarm status 57", true, withPort(57, 3, p18), true, 3, 1, p18},
        {"alarm status 20", true, withPort(20, 0x01020304, p22), true, 0x01020304, 0, p22},
        {"alarm status 20, 11 bytes", true, Bytes{0, 0, 0, 11, 0, 0, 0, 20, 0, 0, 1}, false, 0, 0, {}},
        {"alarm status 57, 8 bytes", true, simdev::SerialMessage(57, {}), false, 0, 0, {}},
        {"alarm status 2", true, simdev::SerialMessage(2, {}), false, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Received& r = c.alarmHost ? alarm : plain;
        const int32_t h = c.alarmHost ? ha : hp;
        const size_t before = r.Calls().size();
        Bytes m = c.message;
        // The result is 0 for dropped messages as well, so only the count of calls tells the two
        // outcomes apart. The callback runs on this thread, which is why the count can be compared
        // at once, without a wait.
        EXPECT_EQ(CNetSerialSession::SerialRecvCallBack(CNetSerialModule::GetSession(h), m.data(), uint32_t(m.size()), 0),
                  0);
        const std::vector<Received::Call> calls = r.Calls();
        // An exact count: a dropped message must add no call and a delivered one must not be split
        // into several.
        ASSERT_EQ(calls.size(), before + (c.delivered ? 1 : 0));
        if (c.delivered) {
            EXPECT_EQ(calls.back().handle, h);
            EXPECT_EQ(calls.back().port, c.port);
            EXPECT_EQ(calls.back().flag, c.flag);
            EXPECT_EQ(calls.back().data, c.payload);
        }
    }

    // The same from the device, on the links.
    const uint64_t plainConn = Connections(kSerialStartCommand).back();
    const uint64_t alarmConn = Connections(kAlarmHostSerialStartCommand).back();
    const size_t plainBefore = plain.Calls().size();
    const size_t alarmBefore = alarm.Calls().size();
    // Status 2 brings no callback, so the wait below ends with the status 20 message behind it.
    ASSERT_TRUE(m_dev->Send(plainConn, simdev::SerialMessage(2, {})));
    ASSERT_TRUE(m_dev->Send(plainConn, simdev::SerialMessage(20, p22)));
    ASSERT_TRUE(m_dev->Send(alarmConn, withPort(57, 3, p18)));
    ASSERT_TRUE(usertest::WaitUntil([&] { return plain.Calls().size() > plainBefore; }, 10000));
    ASSERT_TRUE(usertest::WaitUntil([&] { return alarm.Calls().size() > alarmBefore; }, 10000));
    EXPECT_EQ(plain.Calls().back().data, p22);
    EXPECT_EQ(alarm.Calls().back().data, p18);
    EXPECT_EQ(alarm.Calls().back().port, 3);
    EXPECT_EQ(alarm.Calls().back().flag, 1);

    // The alarm host's echo of a send comes with the channel as its port word.
    ASSERT_EQ(Send(ha, 7, p22), 0) << GetLastErrorNumber();
    // One call past alarmBefore is the status 57 message above; the echo is the second.
    ASSERT_TRUE(usertest::WaitUntil([&] { return alarm.Calls().size() > alarmBefore + 1; }, 10000));
    EXPECT_EQ(alarm.Calls().back().port, 7);
    EXPECT_EQ(alarm.Calls().back().data, p22);

    EXPECT_EQ(E()->SerialStop(hp), 0);
    EXPECT_EQ(E()->SerialStop(ha), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(NetSerial, StartChecks)
{
    Received got;
    // Starts at 99 so that the later check for -1 shows that the refused start wrote to it.
    int32_t h = 99;
    E()->Init();
    // Called directly and not through the fixture's Start, in order to pass no parameters at all.
    EXPECT_EQ(E()->SerialStart(nullptr, &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    // A device that refuses the start.
    Script().Add(simdev::RefuseRule(kSerialStartCommand, 23, -1));
    EXPECT_EQ(Start(kSerialStartCommand, 1, &got, &h), -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(ModuleLinks(), 0);
    const Bytes b = Pattern(8, 1);
    EXPECT_EQ(E()->SerialSend(-1, 0, b.data(), 8), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    // A send without data.
    Script().Clear();
    auto log = std::make_shared<simdev::SerialLog>();
    Script().Add(EchoRule(kSerialStartCommand, log));
    ASSERT_EQ(Start(kSerialStartCommand, 1, &got, &h), 0) << GetLastErrorNumber();
    // Tried on a running channel, so that the error comes from the missing data and not from the
    // handle.
    EXPECT_EQ(E()->SerialSend(h, 0, nullptr, 8), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(E()->SerialStop(h), 0);
    // A handle that was once good and has been stopped gives 12, unlike the handle -1 above, which
    // gives 17.
    EXPECT_EQ(E()->SerialSend(h, 0, b.data(), 8), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u);
    EXPECT_TRUE(LinksBack());
}

TEST_F(NetSerial, LossWithoutReconnectionEndsTheChannel)
{
    // Set before the start, so the channel runs with reconnection off from the beginning.
    GetGlobalCtrl()->SetReconnect(0, 5000);
    auto log = std::make_shared<simdev::SerialLog>();
    Script().Add(EchoRule(kSerialStartCommand, log));
    Received got;
    int32_t h = -1;
    ASSERT_EQ(Start(kSerialStartCommand, 1, &got, &h), 0) << GetLastErrorNumber();
    const uint64_t conn = Connections(kSerialStartCommand).back();
    ASSERT_TRUE(m_dev->Drop(conn, true));
    const std::vector<Exception> lost = m_exceptions->Of(kSerialLost);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].handle, h);
    EXPECT_EQ(m_exceptions->Count(kSerialReconnecting), 0u);
    const Bytes b = Pattern(100, 2);
    // The lost channel keeps its handle until SerialStop. A send on it fails with 8 for the broken
    // link, not with the 12 of a stopped handle.
    EXPECT_EQ(Send(h, 0, b), -1);
    EXPECT_EQ(GetLastErrorNumber(), 8u);
    // Still only the first connection: no attempt was made to link again.
    EXPECT_EQ(Connections(kSerialStartCommand).size(), 1u);
    EXPECT_EQ(E()->SerialStop(h), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(NetSerial, LossWithReconnectionRelinksAndDataFlowsAgain)
{
    GetGlobalCtrl()->SetReconnect(1, 5000);
    auto log = std::make_shared<simdev::SerialLog>();
    Script().Add(EchoRule(kSerialStartCommand, log));
    Received got;
    int32_t h = -1;
    ASSERT_EQ(Start(kSerialStartCommand, 1, &got, &h), 0) << GetLastErrorNumber();
    // The second round drops a link that was itself the result of a reconnection, so the channel
    // must be able to recover more than once under the same handle.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const uint64_t conn = Connections(kSerialStartCommand).back();
        // The two rounds pass different values here, so both ways of dropping the link are
        // covered.
        ASSERT_TRUE(m_dev->Drop(conn, round == 1));
        // Checked ahead of the send: once the reconnection has been reported, the last entry of
        // Connections is the new link.
        ASSERT_EQ(m_exceptions->Of(kSerialReconnected, size_t(round)).size(), size_t(round));
        // The first link and one more for each round, so 2 and then 3: a loss must not lead to
        // several new links.
        ASSERT_EQ(Connections(kSerialStartCommand).size(), size_t(round + 1));
        const std::vector<Exception> reconnecting = m_exceptions->Of(kSerialReconnecting, size_t(round));
        EXPECT_EQ(reconnecting.size(), size_t(round));
        EXPECT_EQ(reconnecting.back().handle, h);
        const Bytes b = Pattern(1500, uint8_t(round));
        const size_t before = got.JoinedSize();
        ASSERT_EQ(Send(h, 1, b), 0) << GetLastErrorNumber();
        ASSERT_TRUE(usertest::WaitUntil([&] { return got.JoinedSize() >= before + b.size(); }, 10000));
        // Looks at the newest connection alone, so all 1500 bytes, two packets' worth, must have
        // gone over the new link.
        EXPECT_EQ(log->Joined(Connections(kSerialStartCommand).back()), b);
    }
    EXPECT_EQ(m_exceptions->Count(kSerialLost), 0u);
    EXPECT_EQ(ModuleLinks(), 1);
    EXPECT_EQ(E()->SerialStop(h), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(NetSerial, KeepAlivesHoldTheChannelPastTheTimeOutLimit)
{
    // Reconnection is on, so a channel taken for silent would show up as a reconnecting exception
    // and a second connection.
    GetGlobalCtrl()->SetReconnect(1, 5000);
    // Status 2 every 6 s of device time: each gap brings one receive time-out
    // (5 s), which the keep-alive clears; twelve gaps are twice the six
    // time-outs after which a silent channel relinks.
    std::vector<simdev::JobStep> steps;
    // The delay counts from one step to the next, which spreads the twelve messages over 72 s of
    // device time.
    for (int i = 0; i < 12; ++i)
        steps.push_back(simdev::Step(6000, simdev::SerialMessage(2, {})));
    auto log = std::make_shared<simdev::SerialLog>();
    simdev::Rule rule = EchoRule(kSerialStartCommand, log);
    rule.steps = steps;
    Script().Add(rule);
    Received got;
    int32_t h = -1;
    ASSERT_EQ(Start(kSerialStartCommand, 1, &got, &h), 0) << GetLastErrorNumber();
    const uint64_t conn = Connections(kSerialStartCommand).back();
    // A message of status 2 is just its 8-byte head, so twelve make 96 bytes, on top of 16 bytes
    // sent before them: 112 in all.
    ASSERT_TRUE(DeviceSent(conn, 16 + 12 * 8, 60000));
    // The last one has been read once the echo of a later send comes back.
    const Bytes b = Pattern(10, 1);
    ASSERT_EQ(Send(h, 0, b), 0) << GetLastErrorNumber();
    ASSERT_TRUE(usertest::WaitUntil([&] { return got.JoinedSize() == b.size(); }, 10000));
    EXPECT_EQ(m_exceptions->Count(kSerialReconnecting), 0u);
    EXPECT_EQ(Connections(kSerialStartCommand).size(), 1u);
    // The single call is the echo of the 10 bytes; none of the keep-alives was handed to the
    // callback.
    EXPECT_EQ(got.Calls().size(), 1u);
    EXPECT_EQ(E()->SerialStop(h), 0);
    EXPECT_TRUE(LinksBack());
}

// Four threads each open, use and stop a channel of their own three times, and in each round two
// sends compete for the same handle.
TEST_F(NetSerial, StartSendAndStopFromSeveralThreads)
{
    auto log = std::make_shared<simdev::SerialLog>();
    Script().Add(EchoRule(kSerialStartCommand, log));
    std::vector<std::thread> threads;
    // The threads count their failures here, and the main thread checks the sum after joining
    // them. A fatal assertion would only leave the lambda, possibly past the SerialStop.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // Local to the round, while the channel's callback writes to it, so SerialStop has
                // to come before the end of this block.
                Received got;
                int32_t h = -1;
                if (Start(kSerialStartCommand, 1, &got, &h) != 0) {
                    ++failures;
                    continue;
                }
                const Bytes b = Pattern(3000, uint8_t(t * 16 + round));
                // The result of this send is not looked at, but if it fails its 3000 bytes are
                // missing from the total checked below.
                std::thread other([&] { Send(h, 2, b); });
                if (Send(h, 1, b) != 0)
                    ++failures;
                // Joined before the stop, so neither send is cut off by it.
                other.join();
                usertest::WaitUntil([&] { return got.JoinedSize() >= 2 * b.size(); }, 10000);
                // Both sends together must echo exactly 6000 bytes. Only the size is compared,
                // since the packets of the two sends may arrive interleaved. A wait that runs out
                // is counted here as well, and the round still goes on to its stop.
                if (got.JoinedSize() != 2 * b.size())
                    ++failures;
                E()->SerialStop(h);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // Checked only after all threads have ended, when the twelve channels must have given back
    // their links.
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

} // namespace
