// The configuration exports' own rules with chains of the test's making, against
// the simulated device: all items with the device's count, the status list, the
// bounds on what the device's reply may claim, the self-pointing record, the
// out part of the Ex form, and an exception escaping a converter.
#include <cstdlib>
#include <stdexcept>

#include "ConfigExportChain.h"
#include "RemoteControlChain.h"
#include "ExportTestSupport.h"
#include "base/globalcontrol/LastError.h"

using namespace exporttest;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

const uint32_t kApiCommand = 0x7E0001;
const uint32_t kDevCommand = 0x1F0001;
const uint32_t kCountOnlyId = 1622;  // a config id whose condition is the count word alone
const uint32_t kItem = 8;            // bytes of one record, wire and API alike

// What the test's selector puts into the context.
struct Plan {
    uint32_t devCommand = kDevCommand;
    uint32_t wireSize = 0;
    uint32_t apiSize = kItem;
    uint32_t statusSize = 0;
    uint32_t statusOffset = 0;
    uint32_t bodyLen = 4;
    uint32_t outPartFlag = 0;
    uint8_t varLen = 1;
    uint32_t expect = 0;
    uint32_t configId = kCountOnlyId;
    bool throwInConverter = false;
    bool convertFails = false;
};
Plan g_plan;

int Select(CONFIG_PARAM* c)
{
    if (c->dwCommand != kApiCommand && c->dwCommand != 1736) {
        return -2;
    }
    c->dwInterCommand = g_plan.configId;
    c->dwCommToDVR = g_plan.devCommand;
    c->dwTempBufSize = g_plan.wireSize;
    c->dwSdkBufSize = g_plan.apiSize;
    if (g_plan.statusSize != 0) {
        c->dwStatusListSize = g_plan.statusSize;
    }
    c->dwStatusOffset = g_plan.statusOffset;
    c->struSendProBuf.dwLen = g_plan.bodyLen;
    c->dwOutPartFlag = g_plan.outPartFlag;
    c->byVarLenReply = g_plan.varLen;
    c->dwExpectRecvLen = g_plan.expect;
    c->bNeedCond = 0;
    return 0;
}

// Copies the items after the count word, as many as the reply and the staging
// buffer hold; the reverse direction copies the caller's record.
int Convert(CONFIG_PARAM* c)
{
    if (g_plan.throwInConverter) {
        throw std::runtime_error("converter under test");
    }
    if (g_plan.convertFails) {
        SetLastErrorNumber(6);
        return 0;
    }
    if (c->dwDirection == 0) {
        uint32_t n = c->dwTempBufSize < c->dwSdkBufSize ? c->dwTempBufSize : c->dwSdkBufSize;
        std::memcpy(c->lpWireBuffer, c->lpSdkBuffer, n);
        return 1;
    }
    const uint8_t* wire = static_cast<const uint8_t*>(c->lpWireBuffer);
    uint64_t want = uint64_t(c->dwCount) * kItem;
    if (c->dwCount == 0xFFFFFFFF || 4 + want > c->dwDVRReturn || want > c->dwSdkBufSize) {
        SetLastErrorNumber(6);
        return 0;
    }
    std::memcpy(c->lpSdkBuffer, wire + 4, want);
    return 1;
}

const ConfigChain kTestChain = {&Select, &Convert};

// A remote-control table and converter of the test's making.
const uint32_t kRemoteCommand = 0x7E0002;
uint32_t g_remoteWire = 0;
int g_remoteConversions = 0;

int RemoteTable(REMOTE_CTRL_PARAM* c)
{
    if (c->dwCommand != kRemoteCommand) {
        return -2;
    }
    c->dwCommToDVR = kDevCommand;
    c->dwTempBufSize = g_remoteWire;
    c->dwSdkBufSize = g_remoteWire;
    return 0;
}

int RemoteConvert(REMOTE_CTRL_PARAM* c)
{
    ++g_remoteConversions;
    std::memcpy(c->lpWireBuffer, c->lpSdkBuffer, c->dwTempBufSize);
    return 1;
}

const RemoteControlChain kTestRemoteChain = {&RemoteTable, &RemoteConvert};

std::string Be32(uint32_t v)
{
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return Hex(b, 4);
}

class ConfigRules : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        g_plan = Plan();
        m_device.reset(new simdev::Device(ProfileOptions("challenge")));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0);
    }
    void TearDown() override
    {
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_device.reset();
        Started::TearDown();
    }
    void Answer(const std::string& bodyHex, uint32_t status = 1)
    {
        m_device->GetScript().Clear();
        char rule[64];
        std::snprintf(rule, sizeof rule, "cmd=0x%x status=%u", kDevCommand, status);
        m_device->GetScript().Add(MakeRule(std::string(rule) + (bodyHex.empty() ? "" : " body=" + bodyHex)));
    }
    std::vector<simdev::Request> Sent() { return RequestsFor(*m_device, kDevCommand); }
    int32_t GetAll(std::vector<uint8_t>& out)
    {
        return ConfigGetDeviceConfig(kTestChain, m_user, kApiCommand, 0xFFFFFFFF, nullptr, 0, nullptr, out.data(),
                                     uint32_t(out.size()));
    }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_user = -1;
};

TEST_F(ConfigRules, AllItemsTakeTheDevicesCountAndNothingPastWhatArrived)
{
    g_plan.apiSize = 4 * kItem;
    const std::string items = "1111111111111111" "2222222222222222" "3333333333333333";
    Answer(Be32(3) + items);
    std::vector<uint8_t> out(4 + 4 * kItem + 4, 0xEE);
    ASSERT_EQ(TRUE, GetAll(out)) << FLK_GetLastError();
    EXPECT_EQ(0u, FLK_GetLastError());
    uint32_t count = 0;
    std::memcpy(&count, out.data(), 4);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(items, Hex(out.data() + 4, 3 * kItem));
    EXPECT_EQ(0xEE, out[4 + 4 * kItem]) << "written past the staging record";
    // The request: the count word of all items.
    ASSERT_EQ(1u, Sent().size());
    EXPECT_EQ("ffffffff", Hex(Sent()[0].body.data(), Sent()[0].body.size()));

    // A count the reply does not hold, and one above what a call may name: 6,
    // and nothing of the records reaches the caller.
    struct Case {
        uint32_t count;
        std::string records;
    } cases[] = {{4, items}, {257, items}, {0x20000001, items}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Answer(Be32(c.count) + c.records);
        std::fill(out.begin(), out.end(), 0xEE);
        EXPECT_EQ(FALSE, GetAll(out));
        EXPECT_EQ(6u, FLK_GetLastError());
        EXPECT_EQ(std::vector<uint8_t>(out.size() - 4, 0xEE), std::vector<uint8_t>(out.begin() + 4, out.end()));
    }
    // A reply too short for the count word.
    Answer("0000");
    EXPECT_EQ(FALSE, GetAll(out));
    EXPECT_EQ(6u, FLK_GetLastError());
}

TEST_F(ConfigRules, TheStatusListIsConvertedFromWhatArrivedAndLeavesTheLastErrorAlone)
{
    g_plan.apiSize = 2 * kItem;
    g_plan.wireSize = 4 + 2 * kItem;
    g_plan.statusSize = 8;
    g_plan.bodyLen = 4;
    const std::string items = "a1a2a3a4a5a6a7a8" "b1b2b3b4b5b6b7b8";
    // Statuses 1 (success) and 13 (not supported) after the records.
    Answer(Be32(2) + items + Be32(1) + Be32(13));
    uint8_t cond[4] = {1, 2, 3, 4};
    uint32_t list[2] = {99, 99};
    std::vector<uint8_t> out(2 * kItem, 0xEE);
    ASSERT_EQ(TRUE, ConfigGetDeviceConfig(kTestChain, m_user, kApiCommand, 2, cond, 4, list, out.data(),
                                          uint32_t(out.size())))
        << FLK_GetLastError();
    EXPECT_EQ(0u, FLK_GetLastError());
    EXPECT_EQ(0u, list[0]);
    EXPECT_EQ(23u, list[1]);
    EXPECT_EQ(items, Hex(out.data(), out.size()));
    ASSERT_EQ(1u, Sent().size());
    EXPECT_EQ("00000002", Hex(Sent()[0].body.data(), Sent()[0].body.size()));

    // A status list beyond the reply: 6, and the list is not read from past it.
    Answer(Be32(2) + items + Be32(1));
    list[0] = list[1] = 99;
    EXPECT_EQ(FALSE, ConfigGetDeviceConfig(kTestChain, m_user, kApiCommand, 2, cond, 4, list, out.data(),
                                           uint32_t(out.size())));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(0u, list[0]) << "the caller's list was zeroed for the call";
    EXPECT_EQ(0u, list[1]);
}

TEST_F(ConfigRules, TheSelfPointingRecordPointsAtItsOwnDataArea)
{
    g_plan.devCommand = 0x115112;
    g_plan.apiSize = 96;
    std::string records(2 * 96, '5');
    Answer(Be32(12) + records);
    m_device->GetScript().Add(MakeRule("cmd=0x115112 status=1 body=" + Be32(12) + records));
    std::vector<uint8_t> out(96, 0xEE);
    uint8_t cond[4] = {0};
    ASSERT_EQ(TRUE, ConfigGetDeviceConfig(kTestChain, m_user, kApiCommand, 12, cond, 4, nullptr, out.data(), 96))
        << FLK_GetLastError();
    uint8_t* pointer = nullptr;
    std::memcpy(&pointer, out.data() + 72, sizeof pointer);
    EXPECT_EQ(out.data() + 80, pointer);
    EXPECT_EQ(0x55, out[71]);
    EXPECT_EQ(0x55, out[80]);
}

TEST_F(ConfigRules, AConversionThatFailsLeavesTheCallersRecordAsItWas)
{
    g_plan.convertFails = true;
    Answer(Be32(1) + "0102030405060708");
    std::vector<uint8_t> out(kItem, 0xEE);
    uint8_t cond[4] = {0};
    EXPECT_EQ(FALSE, ConfigGetDeviceConfig(kTestChain, m_user, kApiCommand, 1, cond, 4, nullptr, out.data(), kItem));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(std::vector<uint8_t>(kItem, 0xEE), out);
    uint32_t returned = 99;
    g_plan.varLen = 0;
    g_plan.wireSize = 12;
    Answer(Be32(1) + "0102030405060708");
    EXPECT_EQ(FALSE, ConfigGetDVRConfig(kTestChain, m_user, kApiCommand, 1, out.data(), kItem, &returned));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(99u, returned);
    EXPECT_EQ(std::vector<uint8_t>(kItem, 0xEE), out);
    EXPECT_TRUE(WaitUntil([&] { return m_device->OpenConnections() == 0; }));
}

TEST_F(ConfigRules, OnlyOneCommandHasAnOutPart)
{
    g_plan.outPartFlag = 1;
    g_plan.varLen = 0;
    g_plan.wireSize = kItem;
    g_plan.bodyLen = 4 + kItem;
    Answer("0000000100000001");
    uint8_t cond[4] = {0};
    uint8_t record[kItem] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[16];
    uint32_t list[1];
    FLK_IN_PARAM in = {cond, 4, record, kItem, 0};
    FLK_OUT_PARAM o = {out, sizeof out, list};
    EXPECT_EQ(FALSE, ConfigSetDeviceConfigEx(kTestChain, m_user, kApiCommand, 1, &in, &o));
    EXPECT_NE(0u, FLK_GetLastError());
    // The request all the same: the count word, then the record after the condition.
    ASSERT_EQ(1u, Sent().size());
    EXPECT_EQ("00000001" "0102030405060708", Hex(Sent()[0].body.data(), Sent()[0].body.size()));
    // 1736: the values behind the status words reach the caller in host order.
    g_plan.statusSize = 4;
    g_plan.bodyLen = 4 + 4 + kItem;
    Answer("00000001" "0a0b0c0d");
    std::memset(out, 0xEE, sizeof out);
    list[0] = 99;
    ASSERT_EQ(TRUE, ConfigSetDeviceConfigEx(kTestChain, m_user, 1736, 1, &in, &o)) << FLK_GetLastError();
    uint32_t value = 0;
    std::memcpy(&value, out, 4);
    EXPECT_EQ(0x0a0b0c0du, value);
    EXPECT_EQ(0u, list[0]);
    // A reply without the value after its status word: 6.
    m_device->GetScript().Clear();
    Answer("00000001");
    EXPECT_EQ(FALSE, ConfigSetDeviceConfigEx(kTestChain, m_user, 1736, 1, &in, &o));
    EXPECT_EQ(6u, FLK_GetLastError());
}

TEST_F(ConfigRules, AnExceptionFromAConverterIs76)
{
    g_plan.throwInConverter = true;
    Answer(Be32(1) + "0102030405060708");
    uint8_t cond[4] = {0};
    std::vector<uint8_t> out(kItem, 0xEE);
    uint32_t returned = 0;
    uint32_t list[1];
    EXPECT_EQ(FALSE, ConfigGetDVRConfig(kTestChain, m_user, kApiCommand, 1, out.data(), kItem, &returned));
    EXPECT_EQ(76u, FLK_GetLastError());
    EXPECT_EQ(FALSE, ConfigSetDVRConfig(kTestChain, m_user, kApiCommand, 1, out.data(), kItem));
    EXPECT_EQ(76u, FLK_GetLastError());
    EXPECT_EQ(FALSE, ConfigGetDeviceConfig(kTestChain, m_user, kApiCommand, 1, cond, 4, list, out.data(), kItem));
    EXPECT_EQ(76u, FLK_GetLastError());
    EXPECT_EQ(FALSE, ConfigSetDeviceConfig(kTestChain, m_user, kApiCommand, 1, cond, 4, list, out.data(), kItem));
    EXPECT_EQ(76u, FLK_GetLastError());
    FLK_IN_PARAM in = {cond, 4, out.data(), kItem, 0};
    FLK_OUT_PARAM o = {out.data(), kItem, list};
    EXPECT_EQ(FALSE, ConfigSetDeviceConfigEx(kTestChain, m_user, kApiCommand, 1, &in, &o));
    EXPECT_EQ(76u, FLK_GetLastError());
    EXPECT_EQ(std::vector<uint8_t>(kItem, 0xEE), out);
    EXPECT_TRUE(WaitUntil([&] { return m_device->OpenConnections() == 0; }));
}

TEST_F(ConfigRules, SetDeviceConfigPutsTheRecordAfterTheCountAndConvertsTheRepliedList)
{
    g_plan.wireSize = kItem;
    g_plan.bodyLen = 4 + 4 + kItem;
    g_plan.varLen = 0;
    Answer(Be32(1) + Be32(23));
    uint8_t cond[4] = {9, 9, 9, 9};
    uint8_t record[kItem] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t list[2] = {99, 99};
    ASSERT_EQ(TRUE, ConfigSetDeviceConfig(kTestChain, m_user, kApiCommand, 2, cond, 4, list, record, kItem))
        << FLK_GetLastError();
    EXPECT_EQ(0u, list[0]);
    EXPECT_EQ(49u, list[1]);
    EXPECT_EQ(0u, FLK_GetLastError());
    ASSERT_EQ(1u, Sent().size());
    // The count word at 0; the record at the condition size plus the status word.
    EXPECT_EQ("00000002" "00000000" "0102030405060708", Hex(Sent()[0].body.data(), Sent()[0].body.size()));
}

TEST_F(ConfigRules, AConditionTheWriterRefusesKeepsItsReasonAndSendsNothing)
{
    // 5203's item converter is not there (23); a config id no condition form
    // knows names no reason of its own (17).
    struct Case {
        uint32_t configId, error;
    } cases[] = {{5203, 23}, {0x7E0003, 17}};
    uint8_t cond[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    uint8_t record[kItem] = {};
    std::vector<uint8_t> out(4 * kItem, 0xEE);
    uint32_t list[2] = {99, 99};
    FLK_IN_PARAM in = {cond, sizeof cond, record, kItem, 0};
    FLK_OUT_PARAM outPart = {out.data(), uint32_t(out.size()), list};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configId);
        g_plan.configId = c.configId;
        g_plan.bodyLen = 4 + sizeof cond + kItem;
        g_plan.wireSize = kItem;
        SetLastErrorNumber(0);
        EXPECT_EQ(FALSE, ConfigGetDeviceConfig(kTestChain, m_user, kApiCommand, 2, cond, sizeof cond, list,
                                               out.data(), uint32_t(out.size())));
        EXPECT_EQ(c.error, FLK_GetLastError());
        EXPECT_EQ(FALSE, ConfigSetDeviceConfig(kTestChain, m_user, kApiCommand, 2, cond, sizeof cond, list, record,
                                               kItem));
        EXPECT_EQ(c.error, FLK_GetLastError());
        EXPECT_EQ(FALSE, ConfigSetDeviceConfigEx(kTestChain, m_user, kApiCommand, 2, &in, &outPart));
        EXPECT_EQ(c.error, FLK_GetLastError());
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ConfigRules, RemoteControlSendsWhatTheTableSaysAndKeepsTheLastError)
{
    Answer("");
    uint8_t in[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // A command without a body: no converter runs.
    g_remoteWire = 0;
    g_remoteConversions = 0;
    SetLastErrorNumber(29);
    ASSERT_EQ(TRUE, RemoteControlWith(kTestRemoteChain, m_user, kRemoteCommand, in, 4)) << FLK_GetLastError();
    EXPECT_EQ(29u, FLK_GetLastError()) << "the success path changed the last error";
    EXPECT_EQ(0, g_remoteConversions);
    ASSERT_EQ(1u, Sent().size());
    EXPECT_TRUE(Sent()[0].body.empty());
    // With a body: the converter's wire record.
    g_remoteWire = 4;
    ASSERT_EQ(TRUE, RemoteControlWith(kTestRemoteChain, m_user, kRemoteCommand, in, 4));
    EXPECT_EQ(1, g_remoteConversions);
    ASSERT_EQ(2u, Sent().size());
    EXPECT_EQ("deadbeef", Hex(Sent()[1].body.data(), Sent()[1].body.size()));
    // A command no table knows: 17 and nothing sent.
    EXPECT_EQ(FALSE, RemoteControlWith(kTestRemoteChain, m_user, kRemoteCommand + 1, in, 4));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(2u, Sent().size());
}

}  // namespace
