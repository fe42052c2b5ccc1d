// Every alarm kind and listener type whose converter is built, against the
// vectors an independent Python description of the records makes: the record
// delivered under its command equals the expected application record, the parts
// follow it in order with the record's pointers naming their copies, repeated
// listener records come one by one and a stub that does not fit is left.
#include "AlarmTestSupport.h"
#include "AlarmVectors.h"
#include "module/alarm/AlarmSession.h"
#include "module/monitor/ListenSession.h"

using namespace alarmtest;
using simdev::Bytes;
using namespace alarmvec;

namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new AlarmEnvironment);

// Checks, while the block is valid, that each pointer names its part's copy;
// keeps the block with every pointer slot cleared.
class BlockCheck {
public:
    explicit BlockCheck(const Expected& e) : m_e(e)
    {
        Collector::Get().SetHook([this](const Alarm& a, uint8_t* buffer) {
            const size_t record = m_e.apis.front().size();
            size_t at = record;
            bool ok = a.record.size() == record + m_e.parts.size();
            for (const auto& p : m_e.pointers) {
                uint8_t* got = nullptr;
                if (p.first + sizeof got <= a.record.size()) {
                    std::memcpy(&got, buffer + p.first, sizeof got);
                }
                ok = ok && got == buffer + at;
                at += p.second;
            }
            m_pointersRight.push_back(ok);
        });
    }
    ~BlockCheck() { Collector::Get().SetHook(nullptr); }
    std::vector<bool> m_pointersRight;

private:
    const Expected& m_e;
};

class AlarmRecordVectors : public ::testing::Test {
protected:
    void SetUp() override
    {
        Collector::Get().Clear();
        USER_LOGIN_DATA d = usertest::MakeLoginData("127.0.0.2", 8123);
        ASSERT_EQ(0, GetUserCtrl()->AddUser(&d, &m_user, 0));
        ASSERT_EQ(0, m_session.InitSession(4, m_user, 0x111020, -1));
        m_listener.SetParam("127.0.0.1", 7300, 0, &Collector::OnAlarm, &Collector::Get(), 0, 1, 0);
    }
    void TearDown() override
    {
        m_session.Fini();
        LogoutAll();
    }
    // A listener message: 7 head bytes with the type at 6, the prefix, the records.
    uint32_t Listen(uint8_t type, int prefixForm, const Bytes& records)
    {
        Bytes m(7, 0);
        m[6] = type;
        Bytes prefix(prefixForm == 0 ? 4 : 125, 0);
        simdev::Append(m, prefix);
        simdev::Append(m, records);
        XRT_ADDR_T peer;
        XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.3", 40000, &peer);
        SetLastErrorNumber(0);
        m_listener.ProcessListenAlarm(m.data(), uint32_t(m.size()), &peer, -1);
        return GetLastErrorNumber();
    }

    int32_t m_user = -1;
    CAlarmSession m_session;
    CListenSession m_listener;
};

void CheckDelivered(const cfgtest::VectorCase& c, const Expected& e, const BlockCheck& check)
{
    std::vector<Alarm> got = Collector::Get().Alarms(0, 0);
    ASSERT_EQ(e.apis.size(), got.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(std::stoi(c.Text("command")), got[i].command) << c.name;
        Bytes expected = e.apis[i];
        if (i == 0) {
            simdev::Append(expected, e.parts);
        }
        EXPECT_EQ(simdev::ToHex(expected), simdev::ToHex(Cleared(got[i].record, e))) << c.name << " record " << i;
        EXPECT_TRUE(check.m_pointersRight[i]) << c.name << " record " << i;
    }
}

TEST_F(AlarmRecordVectors, ChannelKindsDeliverTheDescribedRecords)
{
    std::vector<cfgtest::VectorCase> cases = Cases("channel");
    ASSERT_FALSE(cases.empty()) << "no vectors";
    for (const cfgtest::VectorCase& c : cases) {
        Collector::Get().Clear();
        const Expected e = Expect(c);
        BlockCheck check(e);
        SetLastErrorNumber(0);
        const Bytes m = AlarmMessage(uint32_t(std::stoul(c.Text("kind"))), c.Bytes("wire"));
        m_session.ProcessAlarm(m.data(), uint32_t(m.size()));
        EXPECT_EQ(0u, GetLastErrorNumber()) << c.name;
        CheckDelivered(c, e, check);
    }
}

TEST_F(AlarmRecordVectors, ListenerTypesDeliverTheDescribedRecords)
{
    for (const char* road : {"listen", "own"}) {
        std::vector<cfgtest::VectorCase> cases = Cases(road);
        ASSERT_FALSE(cases.empty()) << road;
        for (const cfgtest::VectorCase& c : cases) {
            Collector::Get().Clear();
            const Expected e = Expect(c);
            BlockCheck check(e);
            const uint8_t type = uint8_t(std::stoul(c.Text("kind")));
            const int form = type == 140 || type == 141 || type == 142 || type == 143 ? 0 : 1;
            EXPECT_EQ(0u, Listen(type, form, c.Bytes("wire"))) << c.name;
            CheckDelivered(c, e, check);
        }
    }
}

}  // namespace
