// The alarm-host exports against the simulated device: each body as the wire
// layout gives it, the checks before the device is asked, the bounds on the
// list and report-mode replies, and the last error left as it was on success.
// The rows whose records only converters know fail with 23 until those exist.
#include "ExportTestSupport.h"
#include "FlkAlarmHost.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

class AlarmHostExport : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        simdev::DeviceOptions o = Options(std::string("base cipher\n") + kAccount);
        o.tcp6 = false;
        m_dev.reset(new simdev::Device(o));
        m_user = FLK_Login_V30("127.0.0.2", m_dev->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    void TearDown() override
    {
        EXPECT_EQ(TRUE, FLK_Logout(m_user));
        Started::TearDown();
    }
    void Answer(uint32_t command, const Bytes& body = {})
    {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "cmd=0x%X status=1", command);
        m_dev->GetScript().Add(MakeRule(std::string(cmd) + (body.empty() ? "" : " body=" + Hex(body.data(), body.size()))));
    }
    std::string LastBody(uint32_t command)
    {
        std::vector<simdev::Request> r = RequestsFor(*m_dev, command);
        return r.empty() ? "none" : Hex(r.back().body.data(), r.back().body.size());
    }
    // A marker error that a success must leave in place.
    static void Mark() { FLK_GetSDKState(nullptr); }
    std::unique_ptr<simdev::Device> m_dev;
    int32_t m_user = -1;
};

TEST_F(AlarmHostExport, TheRowsWithoutRecordsSendTheirWordsAndKeepTheLastError)
{
    struct Row {
        const char* name;
        uint32_t command;
        std::function<int32_t(int32_t)> call;
        const char* body;
    };
    const Row rows[] = {
        {"SetAlarmHostOut", 0x111234, [](int32_t u) { return FLK_SetAlarmHostOut(u, 3, 1); }, "0000000300000001"},
        {"MatrixAlarmOffMonitor", 0x111239, [](int32_t u) { return FLK_MatrixAlarmOffMonitor(u, 7, 0x10203); },
         "0000000700010203"},
        {"ControlGateway", 0x111244, [](int32_t u) { return FLK_ControlGateway(u, 2, 5); }, "0000000200000005"},
        {"SubSystemSetupAlarmChan", 0x111252, [](int32_t u) { return FLK_AlarmHostSubSystemSetupAlarmChan(u, 4); },
         "00000004"},
        {"SubSystemCloseAlarmChan", 0x111253, [](int32_t u) { return FLK_AlarmHostSubSystemCloseAlarmChan(u, 4); },
         "00000004"},
        {"ArrayBypass", 0x111254, [](int32_t u) { return FLK_AlarmHostArrayBypass(u); }, ""},
        {"ArrayBypassResume", 0x111255, [](int32_t u) { return FLK_AlarmHostArrayBypassResume(u); }, ""},
        {"ClearAlarm", 0x111262, [](int32_t u) { return FLK_AlarmHostClearAlarm(u, 9); }, "00000009"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Answer(r.command);
        Mark();
        const uint32_t marker = FLK_GetLastError();
        ASSERT_NE(0u, marker);
        EXPECT_EQ(TRUE, r.call(m_user));
        EXPECT_EQ(marker, FLK_GetLastError()) << "a success leaves the last error as it was";
        EXPECT_EQ(r.body, LastBody(r.command));
    }
}

TEST_F(AlarmHostExport, TheAssistantControlByTypeAndItsClearedError)
{
    const uint32_t commands[] = {0x1111D9, 0x1111DA, 0x1111DB, 0x1111DC};
    for (uint32_t type = 1; type <= 4; ++type) {
        SCOPED_TRACE(type);
        Answer(commands[type - 1]);
        Mark();
        EXPECT_EQ(TRUE, FLK_AlarmHostAssistantControl(m_user, type, 6, 0x0A0B));
        EXPECT_EQ(0u, FLK_GetLastError());
        EXPECT_EQ("0000000600000a0b", LastBody(commands[type - 1]));
    }
    const size_t before = m_dev->GetRecorder().Requests().size();
    for (uint32_t type : {0u, 5u}) {
        EXPECT_EQ(FALSE, FLK_AlarmHostAssistantControl(m_user, type, 6, 1));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    EXPECT_EQ(FALSE, FLK_AlarmHostAssistantControl(2048, 1, 6, 1));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(before, m_dev->GetRecorder().Requests().size());
}

TEST_F(AlarmHostExport, TheBatteryVoltageIsTheWordInThousandths)
{
    const struct {
        uint32_t word;
        float volts;
    } rows[] = {{12500, 12.5f}, {0, 0.0f}, {1, 0.001f}, {13801, 13.801f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.word);
        m_dev->GetScript().Clear();
        Bytes b(4);
        simdev::PutBe32(b.data(), r.word);
        Answer(0x111230, b);
        float v = -1;
        EXPECT_EQ(TRUE, FLK_GetBatteryVoltage(m_user, &v));
        EXPECT_FLOAT_EQ(r.volts, v);
    }
    EXPECT_EQ(FALSE, FLK_GetBatteryVoltage(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(AlarmHostExport, ListAndReportModeRepliesAreBoundedBeforeAnyEntryIsRead)
{
    // A list reply's count above its 256 entries, or above what came, is error 6.
    const struct {
        uint32_t count;
        size_t entries;  // sent
        uint32_t error;
    } lists[] = {{300, 256, 6}, {257, 256, 6}, {10, 5, 6}, {0xFFFFFFFF, 256, 6}, {3, 3, 23}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.count);
        m_dev->GetScript().Clear();
        Bytes b(4 + 20 * l.entries, 0);
        simdev::PutBe32(b.data(), l.count);
        Answer(0x111231, b);
        Answer(0x11122B, b);
        FLK_ALARMHOST_LIST list;
        std::memset(&list, 0x5A, sizeof list);
        EXPECT_EQ(FALSE, FLK_GetDeviceTypeList(m_user, &list));
        EXPECT_EQ(l.error, FLK_GetLastError());
        EXPECT_EQ(FALSE, FLK_GetDeviceProtoList(m_user, 0x77, &list));
        EXPECT_EQ(l.error, FLK_GetLastError());
        EXPECT_EQ(0x5A5A5A5Au, list.dwSize) << "the caller's record is left as it was";
    }
    EXPECT_EQ("00000077", LastBody(0x11122B));
    // A report-mode count above the 16 entries of the reply, or above what came, is 6.
    const struct {
        uint8_t count;
        size_t entries;
        uint32_t bufferSize;
        uint32_t error;
    } modes[] = {{17, 16, 2000, 6}, {255, 16, 20000, 6}, {4, 2, 176, 6}, {4, 4, 170, 43}, {4, 4, 176, 23}};
    for (const auto& m : modes) {
        SCOPED_TRACE(int(m.count));
        m_dev->GetScript().Clear();
        Bytes b(4 + 44 * m.entries, 0);
        b[0] = m.count;
        Answer(0x111260, b);
        std::vector<uint8_t> buffer(m.bufferSize, 0);
        EXPECT_EQ(FALSE, FLK_AlarmHostGetReportMode(m_user, buffer.data(), m.bufferSize));
        EXPECT_EQ(m.error, FLK_GetLastError());
    }
    uint8_t records[132] = {0};
    EXPECT_EQ(FALSE, FLK_AlarmHostSetReportMode(m_user, 3, records, 131));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(AlarmHostExport, TheRowsOfConvertedRecordsCheckAndThenWaitForTheirConverters)
{
    uint8_t record[512] = {0};
    struct Row {
        const char* name;
        std::function<int32_t(void*)> call;
    };
    const int32_t u = m_user;
    const Row rows[] = {
        {"AlarmHostSetupAlarmChan", [u](void* p) { return FLK_AlarmHostSetupAlarmChan(u, p); }},
        {"AlarmHostCloseAlarmChan", [u](void* p) { return FLK_AlarmHostCloseAlarmChan(u, p); }},
        {"BypassAlarmChan", [u](void* p) { return FLK_BypassAlarmChan(u, p); }},
        {"UnBypassAlarmChan", [u](void* p) { return FLK_UnBypassAlarmChan(u, p); }},
        {"SetAirCondition", [u](void* p) { return FLK_SetAirCondition(u, 1, p); }},
        {"SetAlarmDeviceUser", [u](void* p) { return FLK_SetAlarmDeviceUser(u, 1, p); }},
        {"GetAlarmDeviceUser", [u](void* p) { return FLK_GetAlarmDeviceUser(u, 1, p); }},
        {"SetKeyboardUser", [u](void* p) { return FLK_SetKeyboardUser(u, 1, p); }},
        {"GetKeyboardUser", [u](void* p) { return FLK_GetKeyboardUser(u, 1, p); }},
        {"SetOperateUser", [u](void* p) { return FLK_SetOperateUser(u, 1, p); }},
        {"GetOperateUser", [u](void* p) { return FLK_GetOperateUser(u, 1, p); }},
        {"AlarmHostSetReportMode", [u](void* p) { return FLK_AlarmHostSetReportMode(u, 3, p, 132); }},
    };
    const size_t before = m_dev->GetRecorder().Requests().size();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(FALSE, r.call(nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(FALSE, r.call(record));
        EXPECT_EQ(23u, FLK_GetLastError());
    }
    EXPECT_EQ(before, m_dev->GetRecorder().Requests().size()) << "nothing is sent without its converter";
    // The channel-list rows check the user first.
    EXPECT_EQ(FALSE, FLK_BypassAlarmChan(2048, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_AlarmHostSetupAlarmChan(u == 3 ? 4 : 3, nullptr));
    EXPECT_EQ(102u, FLK_GetLastError());
}

}  // namespace
