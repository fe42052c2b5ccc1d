// Alarm messages over an armed link of the simulated device: the five callback
// forms, the confirmations the SDK writes back (kind 170's command, kind 137's
// 20 raw bytes), the V40 defend-device form chosen by the arming parameter, and
// a run of bad records after which the link still delivers.
#include "AlarmTestSupport.h"
#include "AlarmVectors.h"

#include <set>

using namespace alarmtest;
using simdev::Bytes;

namespace {

// Open starts a device, logs in and arms, and leaves the connection number in m_conn, through
// which a test pushes alarms from the device's side. TearDown closes the channel before the logout
// and then expects no registered link. The device is a member, so it outlives both steps.
class AlarmOverLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        Collector::Get().Clear();
        GetGlobalCtrl()->SetReconnect(1, 5000);
    }
    void TearDown() override
    {
        if (m_handle >= 0) {
            EXPECT_EQ(0, Disarm(m_handle));
        }
        LogoutAll();
        // Some tests replace the message callback with one of the FormCalls functions; installing
        // the collector again keeps that from reaching the next test.
        Collector::Get().Install();
        EXPECT_EQ(0u, RegisteredLinkCount());
    }
    // A device whose arming rule is given, a login, and the channel armed with param.
    void Open(const simdev::Rule& arm, const ALARM_ARM_PARAM* param = nullptr)
    {
        m_dev = MakeDevice(DeviceTraits(), 1, 256, false);
        // The device is made without an arming rule of its own, so the rule given here decides
        // both the reply and how later raw content on the link is read.
        m_dev->GetScript().Add(arm);
        m_user = usertest::LoginUser(m_dev->Address(), m_dev->TcpPort());
        ASSERT_GE(m_user, 0);
        ASSERT_EQ(0, Arm(m_user, 0, &m_handle, param)) << GetLastErrorNumber();
        std::vector<simdev::Request> arms = ArmRequests(*m_dev);
        ASSERT_EQ(1u, arms.size());
        m_conn = arms[0].conn;
    }
    std::unique_ptr<simdev::Device> m_dev;
    int32_t m_user = -1;
    // A value of -1 means that nothing is armed, and TearDown then skips the disarm, for instance
    // after a failed login in Open.
    int32_t m_handle = -1;
    uint64_t m_conn = 0;
};

simdev::Rule ArmRule() { return logintest::MakeRule("cmd=0x111020 status=1"); }

// A kind 20 record as it goes over the wire: 24 bytes with the type as a big-endian word in front.
// It is delivered as command 0x1100 with a 216-byte record whose type is in host order.
Bytes Info(uint32_t type)
{
    Bytes w(24, 0);
    simdev::PutBe32(&w[0], type);
    return w;
}

// The callbacks are plain functions, and of the four only F3 is handed a user pointer, so they
// reach their shared list through a singleton. Each call becomes one text line, form number first,
// then the command and the address fields, then the record in hex. The lock covers the list
// because callbacks add to it while the test is polling.
struct FormCalls {
    static FormCalls& Get()
    {
        static FormCalls f;
        return f;
    }
    std::mutex lock;
    std::vector<std::string> calls;
    void Add(std::string s)
    {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back(std::move(s));
    }
    static std::string Rec(char* b, uint32_t n) { return simdev::ToHex(reinterpret_cast<uint8_t*>(b), n); }
    static int32_t F0(int32_t c, char* ip, char* b, uint32_t n)
    {
        Get().Add("0 " + std::to_string(c) + " " + ip + " " + Rec(b, n));
        return 0;
    }
    static int32_t F1(int32_t c, int32_t user, char* b, uint32_t n)
    {
        Get().Add("1 " + std::to_string(c) + " " + std::to_string(user) + " " + Rec(b, n));
        return 0;
    }
    static int32_t F2(int32_t c, char* ip, char* b, uint32_t n, uint16_t port)
    {
        Get().Add("2 " + std::to_string(c) + " " + ip + ":" + std::to_string(port) + " " + Rec(b, n));
        return 0;
    }
    static int32_t F3(int32_t c, char* ip, char* b, uint32_t n, void* user)
    {
        // The last word tells whether the pointer given at registration came back: " user" if it
        // did, " ?" if not.
        Get().Add("3 " + std::to_string(c) + " " + ip + " " + Rec(b, n) + (user == &Get() ? " user" : " ?"));
        return 0;
    }
};

TEST_F(AlarmOverLink, EveryCallbackFormGetsTheRecord)
{
    Open(ArmRule());
    // Eight hex digits are the first four bytes. The 7 sent as 00 00 00 07 is expected as 07 00 00
    // 00, and the other 212 bytes stay zero.
    const std::string rec = simdev::ToHex(Bytes(216, 0)).replace(0, 8, "07000000");
    const std::string ip = m_dev->Address();
    const std::string port = std::to_string(m_dev->TcpPort());
    std::vector<std::string> expected = {
        "0 4352 " + ip + " " + rec,
        "1 4352 " + std::to_string(m_user) + " " + rec,
        "2 4352 " + ip + ":" + port + " " + rec,
        "3 4352 " + ip + " " + rec + " user",
    };
    MsgCallBack_SetDVRMessCallBack(&FormCalls::F0);
    ASSERT_TRUE(m_dev->Send(m_conn, AlarmMessage(20, Info(7))));
    // The call has to arrive before the next form is installed; otherwise this alarm could be
    // delivered through the following callback and the lines would no longer match.
    ASSERT_TRUE(usertest::WaitUntil([] { std::lock_guard<std::mutex> g(FormCalls::Get().lock); return FormCalls::Get().calls.size() >= 1; }));
    MsgCallBack_SetDVRMessCallBack_EX(&FormCalls::F1);
    ASSERT_TRUE(m_dev->Send(m_conn, AlarmMessage(20, Info(7))));
    ASSERT_TRUE(usertest::WaitUntil([] { std::lock_guard<std::mutex> g(FormCalls::Get().lock); return FormCalls::Get().calls.size() >= 2; }));
    MsgCallBack_SetDVRMessCallBack_NEW(&FormCalls::F2);
    ASSERT_TRUE(m_dev->Send(m_conn, AlarmMessage(20, Info(7))));
    ASSERT_TRUE(usertest::WaitUntil([] { std::lock_guard<std::mutex> g(FormCalls::Get().lock); return FormCalls::Get().calls.size() >= 3; }));
    MsgCallBack_SetDVRMessageCallBack(&FormCalls::F3, &FormCalls::Get());
    ASSERT_TRUE(m_dev->Send(m_conn, AlarmMessage(20, Info(7))));
    ASSERT_TRUE(usertest::WaitUntil([] { std::lock_guard<std::mutex> g(FormCalls::Get().lock); return FormCalls::Get().calls.size() >= 4; }));
    {
        std::lock_guard<std::mutex> g(FormCalls::Get().lock);
        // Comparing the whole list also proves that each message reached a single form: a callback
        // left active beside its successor would add a fifth line.
        EXPECT_EQ(expected, FormCalls::Get().calls);
    }
    // Form 4 with the alarmer.
    Collector::Get().Install();
    ASSERT_TRUE(m_dev->Send(m_conn, AlarmMessage(20, Info(7))));
    std::vector<Alarm> got = Collector::Get().Alarms(1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0x1100, got[0].command);
    EXPECT_EQ(rec, simdev::ToHex(got[0].record));
    EXPECT_EQ(m_user, got[0].alarmer.lUserID);
    EXPECT_STREQ(ip.c_str(), got[0].alarmer.sDeviceIP);
    EXPECT_EQ(m_dev->TcpPort(), got[0].alarmer.wLinkPort);
    EXPECT_STREQ("SIMDEV-ALARM-0042", reinterpret_cast<const char*>(got[0].alarmer.sSerialNumber));
}

// The record field of a form's call line: the hex after the last address field.
Bytes RecordOf(const std::string& line, int form)
{
    std::vector<std::string> words = alarmvec::Split(line, ' ');
    // Form 3 has one more word after the record, so its record is the last but one. In "3 4352 ip
    // hex user" and in "1 4352 id hex" alike the index comes out as 3.
    const size_t at = form == 3 ? words.size() - 2 : words.size() - 1;
    return alarmvec::FromHex(words.size() >= 4 ? words[at] : std::string());
}

TEST_F(AlarmOverLink, EveryBuiltKindOfTheDescriptionArrivesInEveryForm)
{
    // Kind 137's confirmations come back as raw 20-byte content, which the device takes and leaves.
    simdev::Rule arm = ArmRule();
    arm.content = simdev::ContentKind::Raw;
    arm.contentLength = 20;
    // Several kind 137 cases may run over this one link, so the rule has to accept its 20 raw
    // bytes more than once.
    arm.contentRepeats = true;
    arm.contentReply.raw = true;
    Open(arm);
    std::vector<cfgtest::VectorCase> cases = alarmvec::Cases("channel");
    ASSERT_FALSE(cases.empty()) << "no vectors";
    typedef void (*Install)();
    // The four setters take different callback types. Lambdas without captures convert to one
    // plain function pointer type, so the loop can go through them by form number.
    const Install forms[] = {
        [] { MsgCallBack_SetDVRMessCallBack(&FormCalls::F0); },
        [] { MsgCallBack_SetDVRMessCallBack_EX(&FormCalls::F1); },
        [] { MsgCallBack_SetDVRMessCallBack_NEW(&FormCalls::F2); },
        [] { MsgCallBack_SetDVRMessageCallBack(&FormCalls::F3, &FormCalls::Get()); },
    };
    std::set<std::string> kindsSeen;
    for (const cfgtest::VectorCase& c : cases) {
        const alarmvec::Expected e = alarmvec::Expect(c);
        // The expected bytes are the fixed structure followed by its variable parts, since the
        // callback gets both in one buffer.
        Bytes expected = e.apis.front();
        simdev::Append(expected, e.parts);
        const Bytes message = AlarmMessage(uint32_t(std::stoul(c.Text("kind"))), c.Bytes("wire"));
        // The first case of each kind in forms 0 to 3, every case in form 4.
        if (kindsSeen.insert(c.Text("kind")).second) {
            for (int f = 0; f < 4; ++f) {
                size_t before;
                {
                    std::lock_guard<std::mutex> g(FormCalls::Get().lock);
                    // The count taken before sending is also the index of the line this message
                    // will add, because lines are only ever appended.
                    before = FormCalls::Get().calls.size();
                }
                forms[f]();
                ASSERT_TRUE(m_dev->Send(m_conn, message));
                ASSERT_TRUE(usertest::WaitUntil([&] {
                    std::lock_guard<std::mutex> g(FormCalls::Get().lock);
                    return FormCalls::Get().calls.size() > before;
                })) << c.name << " form " << f;
                // The lock is held for as long as the reference into the list is used, since
                // another callback adding a line could move the elements.
                std::lock_guard<std::mutex> g(FormCalls::Get().lock);
                const std::string& line = FormCalls::Get().calls[before];
                // The search starts at position 2, past the form digit and its space, and finds
                // the space after the command. From "0 4352 ip ..." that leaves "0 4352".
                EXPECT_EQ(std::to_string(f) + " " + c.Text("command"), line.substr(0, line.find(' ', 2)))
                    << c.name;
                EXPECT_EQ(simdev::ToHex(expected), simdev::ToHex(alarmvec::Cleared(RecordOf(line, f), e)))
                    << c.name << " form " << f;
            }
        }
        Collector::Get().Install();
        // Earlier alarms are dropped before the send, so got[0] can only belong to this case.
        Collector::Get().Clear();
        ASSERT_TRUE(m_dev->Send(m_conn, message)) << c.name;
        std::vector<Alarm> got = Collector::Get().Alarms(1);
        ASSERT_EQ(1u, got.size()) << c.name;
        EXPECT_EQ(std::stoi(c.Text("command")), got[0].command) << c.name;
        EXPECT_EQ(m_user, got[0].alarmer.lUserID) << c.name;
        EXPECT_EQ(simdev::ToHex(expected), simdev::ToHex(alarmvec::Cleared(got[0].record, e))) << c.name;
    }
}

TEST_F(AlarmOverLink, Kind170IsConfirmedAndDeliveredOnlyAboveItsLength)
{
    ALARM_ARM_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.dwSize = sizeof p;
    p.byOptionB = 1;  // with option A 0: confirmation asked
    Open(ArmRule(), &p);
    // The device records the confirmation but does not answer it, so the checks below see the
    // SDK's message alone.
    m_dev->GetScript().Add(logintest::MakeRule("cmd=170 no-reply"));
    size_t mark = m_dev->GetRecorder().RequestCount();
    Bytes body(756, 0);
    simdev::PutBe32(&body[0], 756);
    ASSERT_TRUE(m_dev->Send(m_conn, AlarmMessage(170, body)));
    ASSERT_TRUE(m_dev->GetRecorder().WaitRequests(mark + 1, 5000));
    std::vector<simdev::Request> r = m_dev->GetRecorder().RequestsFrom(mark);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(170u, r[0].head.command);
    // The confirmed length counts the 8 bytes in front of the body as well: 756 + 8 = 764, which
    // is 0x2fc.
    EXPECT_EQ("000002fc", simdev::ToHex(r[0].body));  // the alarm length, 764
    // A good alarm after it shows that nothing of 170 was delivered.
    ASSERT_TRUE(m_dev->Send(m_conn, AlarmMessage(20, Info(1))));
    std::vector<Alarm> got = Collector::Get().Alarms(1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0x1100, got[0].command);
    // One byte more, the first picture's: confirmed and delivered with it.
    simdev::PutBe32(&body[300], 1);
    body.push_back(0x5A);
    mark = m_dev->GetRecorder().RequestCount();
    ASSERT_TRUE(m_dev->Send(m_conn, AlarmMessage(170, body)));
    // The collector was not cleared, so the kind 20 alarm is still the first of the two and the
    // picture alarm is got[1].
    got = Collector::Get().Alarms(2);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(0x3050, got[1].command);
    // The delivered record is the structure with the picture directly behind it, hence one byte
    // more than its size.
    ASSERT_EQ(sizeof(ALARM_SNAP) + 1, got[1].record.size());
    EXPECT_EQ(0x5A, got[1].record.back());
    ASSERT_TRUE(m_dev->GetRecorder().WaitRequests(mark + 1, 5000));
    r = m_dev->GetRecorder().RequestsFrom(mark);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(170u, r[0].head.command);
    EXPECT_EQ("000002fd", simdev::ToHex(r[0].body));  // 765
}

TEST_F(AlarmOverLink, Kind137IsConfirmedWithTwentyRawBytes)
{
    simdev::Rule arm = ArmRule();
    arm.content = simdev::ContentKind::Raw;
    arm.contentLength = 20;
    arm.contentReply.raw = true;  // nothing answers the confirmation
    Open(arm);
    size_t mark = m_dev->GetRecorder().RequestCount();
    Bytes rec(172, 0);
    simdev::PutBe32(&rec[0], 172);
    // Four different bytes make the echo recognisable: a confirmation that swapped or dropped part
    // of this word would not end in 8899aabb.
    simdev::PutBe32(&rec[4], 0x8899AABB);
    ASSERT_TRUE(m_dev->Send(m_conn, AlarmMessage(137, rec)));
    std::vector<Alarm> got = Collector::Get().Alarms(1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0x1127, got[0].command);
    ASSERT_TRUE(m_dev->GetRecorder().WaitRequests(mark + 1, 5000));
    std::vector<simdev::Request> r = m_dev->GetRecorder().RequestsFrom(mark);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ("content", r[0].note);
    // Five words make up the 20 bytes: the length 0x14, a zero, 01 00 00 00, another zero, and the
    // second word of the record unchanged. They are compared as raw content because the
    // confirmation is not an ordinary command with a header.
    EXPECT_EQ("00000014" "00000000" "01000000" "00000000" "8899aabb", simdev::ToHex(r[0].raw));
}

// Every kind-137 record of the description: delivered, then confirmed with the
// 20 bytes the description expects, the device's second word as it was sent.
TEST_F(AlarmOverLink, Kind137RecordsOfTheDescriptionAreConfirmedByteForByte)
{
    simdev::Rule arm = ArmRule();
    arm.content = simdev::ContentKind::Raw;
    arm.contentLength = 20;
    arm.contentRepeats = true;
    arm.contentReply.raw = true;
    Open(arm);
    size_t cases = 0;
    for (const cfgtest::VectorCase& c : alarmvec::Cases("channel")) {
        if (c.Text("kind") != "137") {
            continue;
        }
        ++cases;
        Collector::Get().Clear();
        const size_t mark = m_dev->GetRecorder().RequestCount();
        ASSERT_TRUE(m_dev->Send(m_conn, AlarmMessage(137, c.Bytes("wire"))));
        std::vector<Alarm> got = Collector::Get().Alarms(1);
        ASSERT_EQ(1u, got.size()) << c.name;
        EXPECT_EQ(c.Text("api"), simdev::ToHex(got[0].record)) << c.name;
        ASSERT_TRUE(m_dev->GetRecorder().WaitRequests(mark + 1, 5000)) << c.name;
        std::vector<simdev::Request> r = m_dev->GetRecorder().RequestsFrom(mark);
        ASSERT_EQ(1u, r.size()) << c.name;
        EXPECT_EQ(c.Text("confirm"), simdev::ToHex(r[0].raw)) << c.name;
    }
    // Without this check the test would pass without having tried anything if the description held
    // no kind 137 record.
    EXPECT_GT(cases, 0u);
}

// A channel armed for the V40 defend-device form takes the records the listener
// description writes for type 144: the 792-byte record, the list beside it.
TEST_F(AlarmOverLink, DefendDeviceRecordsOfTheDescriptionInTheV40Form)
{
    ALARM_ARM_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.dwSize = sizeof p;
    p.byDefendV40 = 1;
    Open(ArmRule(), &p);
    std::vector<std::string> lists;
    // The record holds only a pointer to the list, so the items are read inside the hook, during
    // the delivery. The collected record keeps the bytes of the structure but not the items.
    Collector::Get().SetHook([&](const Alarm& a, uint8_t* buffer) {
        DEFEND_DEV_ALARM_V40 r;
        std::memcpy(&r, buffer, sizeof r);
        const uint8_t* items = reinterpret_cast<const uint8_t*>(r.pItems);
        // Each item takes two bytes, so dwItemCount is doubled. A null pointer becomes an empty
        // string, which is what a case without a list has to match.
        lists.push_back(items == nullptr ? std::string() : simdev::ToHex(Bytes(items, items + 2 * r.dwItemCount)));
        (void)a;
    });
    size_t cases = 0;
    for (const cfgtest::VectorCase& c : alarmvec::Cases("listen")) {
        if (c.Text("kind") != "144") {
            continue;
        }
        ++cases;
        const alarmvec::Expected e = alarmvec::Expect(c);
        Collector::Get().Clear();
        lists.clear();
        ASSERT_TRUE(m_dev->Send(m_conn, AlarmMessage(144, c.Bytes("wire")))) << c.name;
        std::vector<Alarm> got = Collector::Get().Alarms(1);
        ASSERT_EQ(1u, got.size()) << c.name;
        EXPECT_EQ(0x4009, got[0].command) << c.name;
        EXPECT_EQ(simdev::ToHex(e.apis.front()), simdev::ToHex(alarmvec::Cleared(got[0].record, e))) << c.name;
        ASSERT_EQ(1u, lists.size()) << c.name;
        EXPECT_EQ(simdev::ToHex(e.list), lists[0]) << c.name;
    }
    Collector::Get().SetHook(nullptr);
    EXPECT_GT(cases, 0u);
}

TEST_F(AlarmOverLink, DefendDeviceV40FormChosenByTheArmingParameter)
{
    ALARM_ARM_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.dwSize = sizeof p;
    p.byDefendV40 = 1;
    Open(ArmRule(), &p);
    Bytes w(32, 0);
    simdev::PutBe32(&w[0], 10);
    // On the wire this word gives the length of the list in bytes, while the delivered record
    // gives a count of 16-bit values: 4 here becomes 2 at offset 776.
    simdev::PutBe32(&w[28], 4);  // two values
    simdev::Append(w, Bytes{0x01, 0x02, 0x03, 0x04});
    Bytes u(376, 0);
    // The 376 bytes after the list are marked in their first byte, which must turn up at offset 28
    // of the record although the list stood before it on the wire.
    u[0] = 0x6B;
    simdev::Append(w, u);
    std::vector<std::vector<uint16_t>> lists;
    Collector::Get().SetHook([&](const Alarm&, uint8_t* buffer) {
        DEFEND_DEV_ALARM_V40 r;
        std::memcpy(&r, buffer, sizeof r);
        lists.push_back(std::vector<uint16_t>(r.pItems, r.pItems + r.dwItemCount));
    });
    ASSERT_TRUE(m_dev->Send(m_conn, AlarmMessage(144, w)));
    std::vector<Alarm> got = Collector::Get().Alarms(1);
    // The hook refers to the local list, so it is removed before the first ASSERT that could leave
    // the test.
    Collector::Get().SetHook(nullptr);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0x4009, got[0].command);
    // The size equals the bare structure: the items lie outside the record and are reached through
    // pItems.
    ASSERT_EQ(sizeof(DEFEND_DEV_ALARM_V40), got[0].record.size());
    EXPECT_EQ(10u, simdev::GetLe32(&got[0].record[0]));
    EXPECT_EQ(0x6B, got[0].record[28]);
    EXPECT_EQ(2u, simdev::GetLe32(&got[0].record[776]));
    ASSERT_EQ(1u, lists.size());
    // The bytes 01 02 03 04 are two big-endian values, which arrive in host order as 0x0102 and
    // 0x0304.
    EXPECT_EQ((std::vector<uint16_t>{0x0102, 0x0304}), lists[0]);
}

TEST_F(AlarmOverLink, BadRecordsLeaveTheLinkUp)
{
    Open(ArmRule());
    Bytes pics(220, 0);
    simdev::PutBe32(&pics[0], 220);
    simdev::PutBe32(&pics[48], 5000);  // a picture that never came
    pics.push_back(0);
    // The records fail in different ways. The first announces a 5000-byte picture but carries one
    // byte, the second a list of 200 bytes with nothing behind its 32-byte head, and the rest are
    // short bodies under several kinds.
    const Bytes bad[] = {
        AlarmMessage(23, pics),
        AlarmMessage(144, [] { Bytes b(32, 0); simdev::PutBe32(&b[28], 200); return b; }()),
        AlarmMessage(147, Bytes(100, 0)),
        AlarmMessage(131, Bytes(80, 0)),
        AlarmMessage(0x20001, Bytes(4, 0)),
        AlarmMessage(999, Bytes(3, 0)),
    };
    for (const Bytes& b : bad) {
        ASSERT_TRUE(m_dev->Send(m_conn, b));
    }
    // One connection keeps its order, so once this good alarm has arrived the bad records before
    // it have been read too.
    ASSERT_TRUE(m_dev->Send(m_conn, AlarmMessage(20, Info(2))));
    std::vector<Alarm> got = Collector::Get().Alarms(1);
    // Exactly one alarm means that none of the bad records was passed on to the callback.
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0x1100, got[0].command);
    EXPECT_EQ(1u, ArmRequests(*m_dev).size());  // no re-arming
    // Together with the single arming request this shows that the link was kept, and not lost and
    // quietly restored.
    EXPECT_TRUE(Collector::Get().Exceptions(0, 0).empty());
}

}  // namespace
