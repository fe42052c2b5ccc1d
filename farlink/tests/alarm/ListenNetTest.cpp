// Alarm listening against the simulated device, which connects to the
// listeners as an alarm sender does: the engine's slots and address check, the
// delivery by listener kind, the raw-data listener, the prefix forms with the
// user found by the peer's address, repeated records, both length byte orders
// with keep-alives, kind 137's confirmation on the connection, and a burst of
// connections whose every alarm is counted.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "../base/LogCapture.h"
#include "AlarmTestSupport.h"
#include "AlarmVectors.h"
#include "Push.h"
#include "module/monitor/ListenEngine.h"

using namespace alarmtest;
using simdev::Bytes;

namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new AlarmEnvironment);

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back. The socket
// is closed again so that the listener under test can bind the port; nothing reserves it in
// between.
uint16_t FreePort()
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), len);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Records of the older alarm in little-endian host order (types 2 and 3).
Bytes HostAlarmInfo(uint32_t type, uint32_t input)
{
    Bytes r(24, 0);
    simdev::PutLe32(&r[0], type);
    simdev::PutLe32(&r[4], input);
    return r;
}

// Collects what the raw-data callback is given. The lock is needed because a test polls Count
// while the callback may be adding an entry.
struct Raw {
    std::mutex lock;
    std::vector<std::pair<std::string, Bytes>> got;
    static int32_t OnData(int32_t kind, NAKED_DATA_INFO* info, char* data, uint32_t length, void* user)
    {
        Raw* r = static_cast<Raw*>(user);
        std::lock_guard<std::mutex> g(r->lock);
        r->got.emplace_back(std::string(info->sSocketIP) + ":" + std::to_string(info->wSocketPort) + " kind " +
                                std::to_string(kind),
                            Bytes(data, data + length));
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return got.size();
    }
};

// Each test gets a fresh device and the shared listen engine. Listeners started through StartV30
// are noted in m_started and stopped in TearDown; a test that starts one by another call must add
// the index itself.
class Listening : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global collector lives for the whole process, so alarms left by an earlier test
        // would spoil the counts of this one.
        Collector::Get().Clear();
        m_engine->Init();
        m_dev = MakeDevice();
    }
    void TearDown() override
    {
        // Listeners are stopped before Fini so that the live count below can reach zero. Results
        // are ignored, as a test may have stopped some already.
        for (int32_t i : m_started) {
            m_engine->StopListen_V30(i);
        }
        // Stops an old-style listener, which has no index in m_started. Without one the call just
        // fails, and that is expected here.
        m_engine->StopListen();
        m_engine->Fini();
        EXPECT_EQ(0, CListenEngine::LiveCount());
        LogoutAll();
    }
    // Returns the slot index, or -1 with the reason left in GetLastErrorNumber. A null collector
    // starts the listener without an alarm callback, as the raw-data test needs.
    int32_t StartV30(uint16_t port, Collector* c, const char* address = "127.0.0.1", int32_t raw = 0)
    {
        int32_t index = -1;
        if (m_engine->StartListen_V30(address, port, c != nullptr ? &Collector::OnAlarm : nullptr, c, &index, 0, raw) !=
            0) {
            return -1;
        }
        m_started.push_back(index);
        return index;
    }
    // Sends one message on a fresh connection and waits until the listener closed it.
    uint64_t Send(uint16_t port, const Bytes& message)
    {
        // The mark is taken before connecting, so a quick close cannot be missed and events of
        // earlier connections are not searched.
        size_t mark = m_dev->GetRecorder().EventCount();
        uint64_t conn = m_dev->Connect("127.0.0.1", port, message, false, false);
        EXPECT_NE(0u, conn);
        EXPECT_TRUE(usertest::WaitUntil([&] {
            for (const simdev::ConnEvent& e : m_dev->GetRecorder().EventsFrom(mark)) {
                if (e.conn == conn && (e.what == "peer closed" || e.what == "closed")) {
                    return true;
                }
            }
            return false;
        }));
        // By now the listener has closed, and TCP delivers its data ahead of the close, so a
        // caller can look up by this number everything that was written back.
        return conn;
    }
    CListenEngine* m_engine = GetListenEngineInstance();
    std::unique_ptr<simdev::Device> m_dev;
    std::vector<int32_t> m_started;
};

// Covers the limit of ten slots, the reuse of a freed slot, the refusal of an address and port
// already in use, and the two errors for bad indexes: 17 when the index is out of range, 12 when
// it is in range but holds no listener.
TEST_F(Listening, TenListenersThenFortySixAndOneAddressOnce)
{
    Collector c;
    uint16_t base = FreePort();
    std::vector<uint16_t> ports;
    for (int i = 0; i < 10; ++i) {
        uint16_t p = FreePort();
        ports.push_back(p);
        ASSERT_EQ(i, StartV30(p, &c)) << GetLastErrorNumber();
    }
    int32_t index = -1;
    // Slots 0 to 9 are all taken, so this eleventh start must fail with 46 although its port is
    // free.
    EXPECT_EQ(-1, m_engine->StartListen_V30("127.0.0.1", base, &Collector::OnAlarm, &c, &index, 0, 0));
    EXPECT_EQ(46u, GetLastErrorNumber());
    // A stop frees its slot; the next start takes the slot after the last position.
    ASSERT_EQ(0, m_engine->StopListen_V30(3));
    // StartV30 will note index 3 again, so the old entry goes first to keep each index in the list
    // once.
    m_started.erase(std::find(m_started.begin(), m_started.end(), 3));
    // The other nine slots are still held, so wherever the search begins it can only end at 3.
    EXPECT_EQ(3, StartV30(base, &c));
    for (int32_t i : m_started) {
        m_engine->StopListen_V30(i);
    }
    // The stopped indexes are forgotten, since the starts below may be given the same slots again.
    m_started.clear();
    // The same address and port twice; a missing address is "0.0.0.0".
    uint16_t p = FreePort();
    ASSERT_GE(StartV30(p, &c), 0);
    EXPECT_EQ(-1, StartV30(p, &c));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // The wildcard address also collides with ports other tests hold on other
    // loopback addresses: take the first of a few free ones that binds.
    uint16_t q = 0;
    for (int tries = 0; tries < 5 && q == 0; ++tries) {
        const uint16_t x = FreePort();
        // A failed start leaves q at 0, which keeps the loop going and lets the assertion below
        // notice that no port could be bound.
        q = StartV30(x, &c, nullptr) >= 0 ? x : 0;
    }
    ASSERT_NE(0, q) << GetLastErrorNumber();
    EXPECT_EQ(-1, StartV30(q, &c, "0.0.0.0"));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // Indexes that name no listener.
    EXPECT_EQ(-1, m_engine->StopListen_V30(10));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // Index 9 was stopped above and holds no listener now, hence 12 and not the 17 of index 10.
    EXPECT_EQ(-1, m_engine->StopListen_V30(9));
    EXPECT_EQ(12u, GetLastErrorNumber());
    EXPECT_EQ(-1, m_engine->SetNakedDataRecvCallBack(-1, &Raw::OnData, nullptr));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(-1, m_engine->SetNakedDataRecvCallBack(9, &Raw::OnData, nullptr));
    EXPECT_EQ(12u, GetLastErrorNumber());
}

// Runs both listener kinds side by side with the same message and checks after each send that the
// other kind's collector did not get it.
TEST_F(Listening, V30ListenerUsesItsCallbackAndTheOldStyleOneTheGlobal)
{
    Collector own;
    uint16_t p = FreePort();
    ASSERT_GE(StartV30(p, &own), 0);
    Bytes area = simdev::MakeListenerPrefix0("10.20.30.40");
    simdev::Append(area, HostAlarmInfo(4, 0x10));
    Send(p, simdev::MakeListenerMessage(2, area, true));
    std::vector<Alarm> got = own.Alarms(1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0x1100, got[0].command);
    EXPECT_EQ(&own, got[0].user);
    EXPECT_EQ(4u, simdev::GetLe32(&got[0].record[0]));
    EXPECT_EQ(4u, simdev::GetLe32(&got[0].record[4]));  // first set bit of 0x10
    EXPECT_STREQ("10.20.30.40", got[0].alarmer.sDeviceIP);
    // The listener's own callback replaces the global one; the alarm must not arrive at both.
    EXPECT_EQ(0u, Collector::Get().AlarmCount());

    uint16_t o = FreePort();
    ASSERT_EQ(0, m_engine->StartListen("127.0.0.1", o));
    int32_t index = -1;
    // The address check spans both kinds: a V30 start is refused on the port held by the old-style
    // listener.
    EXPECT_EQ(-1, m_engine->StartListen_V30("127.0.0.1", o, nullptr, nullptr, &index, 0, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // Only one old-style listener can run at a time, so even a free port is refused, with 12
    // instead of the address error 17.
    EXPECT_EQ(-1, m_engine->StartListen("127.0.0.1", FreePort()));
    EXPECT_EQ(12u, GetLastErrorNumber());
    Send(o, simdev::MakeListenerMessage(2, area, true));
    std::vector<Alarm> global = Collector::Get().Alarms(1);
    ASSERT_EQ(1u, global.size());
    EXPECT_EQ(0x1100, global[0].command);
    EXPECT_EQ(1u, own.AlarmCount());
    EXPECT_EQ(0, m_engine->StopListen());
    // Nothing is left to stop, so the second call fails. TearDown makes the same call and ignores
    // this result.
    EXPECT_EQ(-1, m_engine->StopListen());
    EXPECT_EQ(12u, GetLastErrorNumber());
}

// Sends the same message before and after the raw callback is set. Only the second may reach it,
// and it must arrive whole, as it was sent.
TEST_F(Listening, RawListenerHandsOverPeerAndBytes)
{
    flktest::LogCapture log;
    uint16_t p = FreePort();
    int32_t index = StartV30(p, nullptr, "127.0.0.1", 1);
    ASSERT_GE(index, 0);
    Bytes m = simdev::MakeListenerMessage(9, Bytes{1, 2, 3}, true);
    Send(p, m);  // no callback yet: logged and dropped
    Raw raw;
    ASSERT_EQ(0, m_engine->SetNakedDataRecvCallBack(index, &Raw::OnData, &raw));
    uint64_t conn = Send(p, m);
    ASSERT_TRUE(usertest::WaitUntil([&] { return raw.Count() >= 1; }));
    std::lock_guard<std::mutex> g(raw.lock);
    // One entry, not two: the earlier message was not kept back for the callback that came later.
    ASSERT_EQ(1u, raw.got.size());
    EXPECT_EQ(simdev::ToHex(m), simdev::ToHex(raw.got[0].second));
    // The sender's port changes with every connection, so the text is checked only up to the
    // colon.
    EXPECT_EQ(0u, raw.got[0].first.find("127.0.0.1:"));
    EXPECT_NE(std::string::npos, raw.got[0].first.find(" kind 1"));
    (void)conn;
    EXPECT_NE(std::string::npos, log.Finish().find("ProcessNakedData m_fNakedDatacallBack[0]"));
}

// The counts passed to Alarms are running totals over the whole test: 2 after the type 2 message,
// 4 after type 66, and 6 after the closing type 2 message.
TEST_F(Listening, RepeatedRecordsAndTypesThatProduceNothing)
{
    Collector own;
    uint16_t p = FreePort();
    ASSERT_GE(StartV30(p, &own), 0);
    // Type 2: 4-byte prefix, 50 bytes of 24-byte records: two alarms, 2 bytes left over.
    Bytes area = simdev::MakeListenerPrefix0("10.0.0.9");
    simdev::Append(area, HostAlarmInfo(1, 1));
    simdev::Append(area, HostAlarmInfo(2, 4));
    simdev::Append(area, Bytes{0xEE, 0xEE});
    Send(p, simdev::MakeListenerMessage(2, area, true));
    std::vector<Alarm> got = own.Alarms(2);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(1u, simdev::GetLe32(&got[0].record[0]));
    EXPECT_EQ(2u, simdev::GetLe32(&got[1].record[0]));
    // The input 4 is binary 100, whose first set bit is number 2, and that number is what the
    // record carries.
    EXPECT_EQ(2u, simdev::GetLe32(&got[1].record[4]));
    // Type 66: 192 bytes, the second record 96 bytes after the first.
    simdev::ListenerDevice d;
    Bytes a66 = simdev::MakeListenerPrefix1(d);
    for (int i = 0; i < 2; ++i) {
        Bytes r(96, 0);
        simdev::PutBe32(&r[0], 96);
        // The differing values 7000 and 7001 tell the two records apart. They go out big-endian at
        // byte 28 and come back little-endian at byte 148 of the delivered record.
        simdev::PutBe16(&r[28], uint16_t(7000 + i));
        simdev::Append(a66, r);
    }
    Send(p, simdev::MakeListenerMessage(66, a66, true));
    got = own.Alarms(4);
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(0x1151, got[2].command);
    EXPECT_EQ(7000, simdev::GetLe16(&got[2].record[148]));
    EXPECT_EQ(7001, simdev::GetLe16(&got[3].record[148]));
    // Types 28 and 100 produce nothing.
    Send(p, simdev::MakeListenerMessage(28, simdev::MakeListenerPrefix0("10.0.0.9"), true));
    Send(p, simdev::MakeListenerMessage(100, simdev::MakeListenerPrefix0("10.0.0.9"), true));
    Send(p, simdev::MakeListenerMessage(2, area, true));
    // Repeating the first message adds two alarms to the four before it. Anything produced by
    // types 28 or 100 would push the total past 6.
    EXPECT_EQ(6u, own.Alarms(6).size());
}

// One message of every listener type the description holds, each on a connection
// of its own as a device sends it; the records arrive under their commands.
TEST_F(Listening, EveryBuiltTypeOfTheDescriptionArrivesOverAConnection)
{
    Collector own;
    uint16_t p = FreePort();
    ASSERT_GE(StartV30(p, &own), 0);
    std::set<std::string> seen;
    size_t expectedCount = 0;
    for (const char* road : {"listen", "own"}) {
        std::vector<cfgtest::VectorCase> cases = alarmvec::Cases(road);
        ASSERT_FALSE(cases.empty()) << road;
        for (const cfgtest::VectorCase& c : cases) {
            // Only the first case of each kind is sent, even when both roads hold that kind.
            if (!seen.insert(c.Text("kind")).second) {
                continue;
            }
            const alarmvec::Expected e = alarmvec::Expect(c);
            const uint8_t type = uint8_t(std::stoul(c.Text("kind")));
            // These types carry the short prefix with just an address; the others get the form
            // with the full device description. With the wrong form the record would start at the
            // wrong byte.
            const bool form0 = type == 30 || type == 31 || (type >= 140 && type <= 143);
            Bytes area = form0 ? simdev::MakeListenerPrefix0("10.0.0.9") : simdev::MakeListenerPrefix1(simdev::ListenerDevice());
            simdev::Append(area, c.Bytes("wire"));
            Send(p, simdev::MakeListenerMessage(type, area, true));
            expectedCount += e.apis.size();
            std::vector<Alarm> got = own.Alarms(expectedCount);
            ASSERT_EQ(expectedCount, got.size()) << c.name;
            for (size_t i = 0; i < e.apis.size(); ++i) {
                // Picks this message's records from the end of the running total: with 7 expected
                // and 2 from this case, they are entries 5 and 6.
                const Alarm& a = got[expectedCount - e.apis.size() + i];
                EXPECT_EQ(std::stoi(c.Text("command")), a.command) << c.name;
                Bytes expected = e.apis[i];
                // The parts follow the first record only, so repeated records are compared without
                // them.
                if (i == 0) {
                    simdev::Append(expected, e.parts);
                }
                EXPECT_EQ(simdev::ToHex(expected), simdev::ToHex(alarmvec::Cleared(a.record, e))) << c.name;
            }
        }
    }
}

// Sends one message before and one after a user with the peer's address is added. The first checks
// the fields taken from the prefix, the second the user lookup and the IPv6 form.
TEST_F(Listening, PrefixFormOneAndTheUserFoundByThePeer)
{
    Collector own;
    uint16_t p = FreePort();
    ASSERT_GE(StartV30(p, &own), 0);
    simdev::ListenerDevice d;
    d.family = 0;
    d.version = 0x0300209C;
    d.name = "gate camera";
    d.serial = "SER-1-PREFIX";
    d.address = "192.168.7.8";
    d.linkPort = 8000;
    for (int i = 0; i < 6; ++i) {
        d.mac[i] = uint8_t(0xA0 + i);
    }
    Bytes area = simdev::MakeListenerPrefix1(d);
    Bytes rec(80, 0);
    // The record opens with its own length, big-endian, 80 for its 80 bytes.
    simdev::PutBe32(&rec[0], 80);
    simdev::Append(area, rec);
    Send(p, simdev::MakeListenerMessage(32, area, true));
    // The peer (127.0.0.1) as a logged-in device.
    USER_LOGIN_DATA login = usertest::MakeLoginData("127.0.0.1", 9100);
    int32_t user = -1;
    // The user must be added between the two sends; any earlier, and the first alarm would not
    // show the case without a user.
    ASSERT_EQ(0, GetUserCtrl()->AddUser(&login, &user, 0));
    d.family = 1;
    d.address = "fe80::1:2";
    Bytes area6 = simdev::MakeListenerPrefix1(d);
    simdev::Append(area6, rec);
    Send(p, simdev::MakeListenerMessage(32, area6, true));
    std::vector<Alarm> got = own.Alarms(2);
    ASSERT_EQ(2u, got.size());
    const ALARMER_INFO& a = got[0].alarmer;
    EXPECT_EQ(0, a.byUserIDValid);
    EXPECT_EQ(-1, a.lUserID);
    EXPECT_EQ(1, a.byVersionValid);
    EXPECT_EQ(0x0300209Cu, a.dwDeviceVersion);
    EXPECT_EQ(1, a.byDeviceNameValid);
    EXPECT_STREQ("gate camera", a.sDeviceName);
    EXPECT_EQ(1, a.bySerialValid);
    EXPECT_STREQ("SER-1-PREFIX", reinterpret_cast<const char*>(a.sSerialNumber));
    EXPECT_EQ(1, a.byDeviceIPValid);
    EXPECT_STREQ("192.168.7.8", a.sDeviceIP);
    EXPECT_EQ(1, a.byLinkPortValid);
    EXPECT_EQ(8000, a.wLinkPort);
    EXPECT_EQ(1, a.byMacAddrValid);
    EXPECT_EQ(0xA5, a.byMacAddr[5]);
    EXPECT_EQ(1, a.bySocketIPValid);
    // The socket address is that of the connection, while sDeviceIP above repeats what the prefix
    // claims; the two differ here on purpose.
    EXPECT_STREQ("127.0.0.1", a.sSocketIP);
    EXPECT_NE(0, a.wSocketPort);
    EXPECT_EQ(0, a.byIpProtocol);
    const ALARMER_INFO& b = got[1].alarmer;
    EXPECT_EQ(1, b.byUserIDValid);
    // The prefix names fe80::1:2, which no user has, so the match can only come from the
    // connection's address 127.0.0.1.
    EXPECT_EQ(user, b.lUserID);
    EXPECT_EQ(1, b.byIpProtocol);
    EXPECT_STREQ("fe80::1:2", b.sDeviceIP);
}

// StartServer takes no callback here, so its alarms are awaited in the global collector, unlike
// those of the V30 listener at the end.
TEST_F(Listening, ServerListenerReadsBigEndianLengthsAndDropsKeepAlives)
{
    int32_t index = -1;
    uint16_t p = FreePort();
    ASSERT_EQ(0, m_engine->StartServer("127.0.0.1", p, 0, &index, 1)) << GetLastErrorNumber();
    m_started.push_back(index);
    int32_t other = -1;
    // The port is free, so the refusal with 17 comes from the value 2, where the start above
    // passed 0.
    EXPECT_EQ(-1, m_engine->StartServer("127.0.0.1", FreePort(), 2, &other, 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
    Bytes area = simdev::MakeListenerPrefix0("10.1.1.1");
    simdev::Append(area, HostAlarmInfo(6, 0));
    // A keep-alive first, then the alarm, on one connection: only the alarm arrives.
    Bytes both = simdev::MakeListenerMessage(2, simdev::MakeListenerPrefix0("10.1.1.1"), false, 0xFF);
    // Both messages leave in one send, so the listener must find the alarm by the length of the
    // keep-alive before it.
    simdev::Append(both, simdev::MakeListenerMessage(2, area, false));
    Send(p, both);
    std::vector<Alarm> got = Collector::Get().Alarms(1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(6u, simdev::GetLe32(&got[0].record[0]));
    // A V30 listener takes little-endian lengths.
    Collector own;
    uint16_t q = FreePort();
    ASSERT_GE(StartV30(q, &own), 0);
    Send(q, simdev::MakeListenerMessage(2, area, true));
    EXPECT_EQ(1u, own.Alarms(1).size());
}

// Sends the same 172-byte record with byte 112 set to 0 and then to 1, which selects the short or
// the long confirmation. Both end with the record's bytes 4 to 7, here 01020304.
TEST_F(Listening, Kind137ConfirmationIsWrittenOnTheConnection)
{
    Collector own;
    uint16_t p = FreePort();
    ASSERT_GE(StartV30(p, &own), 0);
    for (uint8_t push : {uint8_t(0), uint8_t(1)}) {
        Bytes area = simdev::MakeListenerPrefix1(simdev::ListenerDevice());
        Bytes rec(172, 0);
        simdev::PutBe32(&rec[0], 172);
        simdev::PutBe32(&rec[4], 0x01020304);
        rec[112] = push;
        simdev::Append(area, rec);
        uint64_t conn = Send(p, simdev::MakeListenerMessage(137, area, true));
        Bytes in = m_dev->GetRecorder().ReceivedBytes(conn);
        if (push == 0) {
            // Twenty bytes, and the first word says so: 0x14 is 20.
            EXPECT_EQ("00000014" "00000000" "01000000" "00000000" "01020304", simdev::ToHex(in));
        } else {
            // The long form is nine words, 36 bytes, and does not open with its length.
            EXPECT_EQ("d7c9cec4" "03200102" "00000000" "00000000" "00000001" "00000000" "00000000" "00000004" "01020304",
                      simdev::ToHex(in));
        }
    }
    // The confirmation comes on top of the delivery: both records also reach the callback.
    EXPECT_EQ(2u, own.Alarms(2).size());
}

// Every type-137 record of the description on a connection of its own: the
// connection carries back the 20-byte form, or the 36-byte one when the record's
// byte 112 is 1, as the description writes them.
TEST_F(Listening, Kind137RecordsOfTheDescriptionAreConfirmedInTheirForm)
{
    Collector own;
    uint16_t p = FreePort();
    ASSERT_GE(StartV30(p, &own), 0);
    size_t cases = 0;
    for (const cfgtest::VectorCase& c : alarmvec::Cases("listen")) {
        if (c.Text("kind") != "137") {
            continue;
        }
        // Each message yields one alarm, so this count is also the number of alarms to wait for.
        ++cases;
        Bytes area = simdev::MakeListenerPrefix1(simdev::ListenerDevice());
        simdev::Append(area, c.Bytes("wire"));
        uint64_t conn = Send(p, simdev::MakeListenerMessage(137, area, true));
        EXPECT_EQ(c.Text("confirm"), simdev::ToHex(m_dev->GetRecorder().ReceivedBytes(conn))) << c.name;
        std::vector<Alarm> got = own.Alarms(cases);
        ASSERT_EQ(cases, got.size()) << c.name;
        // The newest alarm belongs to the message just sent. It is compared without clearing any
        // slots, so these cases must hold no pointers.
        EXPECT_EQ(c.Text("api"), simdev::ToHex(got.back().record)) << c.name;
    }
    // Without this the test would pass with nothing checked if the vectors could not be read or
    // held no kind 137.
    EXPECT_GT(cases, 0u);
}

TEST_F(Listening, BadListenerMessagesAreDroppedAndTheListenerStays)
{
    Collector own;
    uint16_t p = FreePort();
    ASSERT_GE(StartV30(p, &own), 0);
    // The type 137 entry has 171 record bytes, one short of the 172 used above. The last entry
    // states a length of 6, which matches its size but is too small for a message head.
    const Bytes bad[] = {
        simdev::MakeListenerMessage(2, Bytes{1, 2}, true),                           // prefix cut short
        simdev::MakeListenerMessage(3, Bytes(124, 0), true),                         // form-1 prefix cut short
        simdev::MakeListenerMessage(36, simdev::MakeListenerPrefix1({}), true),      // no record at all
        simdev::MakeListenerMessage(137, [] { Bytes b = simdev::MakeListenerPrefix1({}); b.resize(b.size() + 171); return b; }(), true),
        Bytes{6, 0, 0, 0, 0, 0},                                                      // shorter than its head
    };
    for (const Bytes& b : bad) {
        // Send also checks that the listener closes the connection after each bad message.
        Send(p, b);
    }
    Bytes area = simdev::MakeListenerPrefix0("10.0.0.1");
    simdev::Append(area, HostAlarmInfo(1, 0));
    Send(p, simdev::MakeListenerMessage(2, area, true));
    std::vector<Alarm> got = own.Alarms(1);
    // Exactly one alarm, the good one of type 1: the same listener still works, and none of the
    // bad messages was delivered.
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(1u, simdev::GetLe32(&got[0].record[0]));
}

}  // namespace
