// The configuration exports' own rules with chains of the test's making, against
// the simulated device: all items with the device's count, the status list, the
// bounds on what the device's reply may claim, the self-pointing record, the
// out part of the Ex form, and an exception escaping a converter.
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "ConfigExportChain.h"
#include "RemoteControlChain.h"
#include "ExportTestSupport.h"
#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigChainHeads.h"

using namespace exporttest;

namespace {

// Set during static initialization, so the variable is in place before main runs the first test.
// The last argument makes setenv replace a value inherited from the environment. The constant
// exists only to carry the call.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// This number must stay outside the library's own tables. Select knows it, but the last test sends
// it through the library's chain and relies on getting -2 there and error 17 from the public
// function.
const uint32_t kApiCommand = 0x7E0001;
const uint32_t kDevCommand = 0x1F0001;
const uint32_t kCountOnlyId = 1622;  // a config id whose condition is the count word alone
const uint32_t kItem = 8;            // bytes of one record, wire and API alike

// What the test's selector puts into the context.
struct Plan {
    // Select copies these values into the context. The defaults describe a get whose request is
    // the 4-byte count word and whose API side is one 8-byte record. A test sets only what differs
    // from that.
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
// Global because a chain is a pair of plain function pointers that receive nothing but the
// context, so the test has no other way to hand them its values. It outlives a test and must be
// reset for each one.
Plan g_plan;

// Returns 0 when the command is known and -2 when it is not; -2 means "not mine", which is
// different from a failure. 1736 is accepted besides the test's own command because the out part
// of the Ex form is tied to that number.
int Select(CONFIG_PARAM* c)
{
    if (c->dwCommand != kApiCommand && c->dwCommand != 1736) {
        return -2;
    }
    c->dwInterCommand = g_plan.configId;
    c->dwCommToDVR = g_plan.devCommand;
    c->dwTempBufSize = g_plan.wireSize;
    c->dwSdkBufSize = g_plan.apiSize;
    // Zero leaves the status list size that the context already holds. The other sizes are written
    // unconditionally, so a zero in the plan does reach the context for them.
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
    // Stands ahead of the direction test, so one flag makes both the get and the set conversions
    // throw, before either buffer is touched.
    if (g_plan.throwInConverter) {
        throw std::runtime_error("converter under test");
    }
    // A converter that fails names its own reason before it returns 0. The tests then expect
    // exactly this 6 from the exported function.
    if (g_plan.convertFails) {
        SetLastErrorNumber(6);
        return 0;
    }
    // Direction 0 is the set path, from the caller's record to the wire. The smaller of the two
    // sizes is copied, so neither buffer is overrun when a plan gives them different lengths.
    if (c->dwDirection == 0) {
        uint32_t n = c->dwTempBufSize < c->dwSdkBufSize ? c->dwTempBufSize : c->dwSdkBufSize;
        std::memcpy(c->lpWireBuffer, c->lpSdkBuffer, n);
        return 1;
    }
    const uint8_t* wire = static_cast<const uint8_t*>(c->lpWireBuffer);
    // Widened before the multiplication. A count of 0x20000001 times 8 is 0x100000008; in 32 bits
    // that would be 8, and 4 + 8 = 12 would fit a 28-byte reply although the count is absurd.
    uint64_t want = uint64_t(c->dwCount) * kItem;
    // 0xFFFFFFFF is the caller's "all items" mark, so finding it here means no real count has
    // replaced it. Otherwise the records must fit both the reply and the staging buffer: three
    // items need 4 + 24 = 28 reply bytes and 24 staging bytes, while four would need 36 reply
    // bytes.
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
// Serves as both the wire size and the API size of the remote command. Zero describes a command
// without a body.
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
    // Counted so that a test can tell a converter that was skipped from one that ran and copied
    // nothing.
    ++g_remoteConversions;
    std::memcpy(c->lpWireBuffer, c->lpSdkBuffer, c->dwTempBufSize);
    return 1;
}

const RemoteControlChain kTestRemoteChain = {&RemoteTable, &RemoteConvert};

// Script bodies are written as hex text, so this yields eight digits, most significant byte first,
// whatever the host's byte order: Be32(3) is "00000003".
std::string Be32(uint32_t v)
{
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return Hex(b, 4);
}

// Gives each test its own simulated device and one login to it. Tests script a reply with Answer,
// call an exported function with a test chain, then look at the caller's buffers, the last error
// and what the device received.
class ConfigRules : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        // Undoes what the previous test put into the global plan; without it a flag such as
        // throwInConverter would leak into the next test.
        g_plan = Plan();
        m_device.reset(new simdev::Device(ProfileOptions("challenge")));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0);
    }
    void TearDown() override
    {
        // Logout comes before the device is destroyed because it is expected to succeed and needs
        // its peer. The guard matters because TearDown also runs when the login assertion in SetUp
        // has failed, and m_user is then negative.
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_device.reset();
        Started::TearDown();
    }
    // Replaces the whole script, so a second call in one test changes the reply instead of queuing
    // another. The body is hex text, two digits a byte, and an empty one leaves the body out of
    // the rule. Only kDevCommand is answered; a plan with another device command needs its own
    // rule.
    void Answer(const std::string& bodyHex, uint32_t status = 1)
    {
        m_device->GetScript().Clear();
        char rule[64];
        std::snprintf(rule, sizeof rule, "cmd=0x%x status=%u", kDevCommand, status);
        m_device->GetScript().Add(MakeRule(std::string(rule) + (bodyHex.empty() ? "" : " body=" + bodyHex)));
    }
    // Collects the requests again at each call, and they add up over the whole test: after two
    // exchanges the first is still at index 0 and the second is at index 1.
    std::vector<simdev::Request> Sent() { return RequestsFor(*m_device, kDevCommand); }
    // Asks for all items: the count is 0xFFFFFFFF, and there is neither a condition nor a status
    // list. The caller's buffer then receives a count word followed by the records.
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
    // Laid out as 4 bytes for the count, 32 for four staged records and 4 guard bytes. The device
    // sends only three records, so the count must come from the reply and not from the room
    // available.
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
        // Against the 24 bytes of records sent, 4 asks for 32, 257 asks for 2056, and 0x20000001
        // asks for a length whose low 32 bits are just 8. The last one catches a bound computed in
        // 32 bits.
        uint32_t count;
        std::string records;
    } cases[] = {{4, items}, {257, items}, {0x20000001, items}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Answer(Be32(c.count) + c.records);
        std::fill(out.begin(), out.end(), 0xEE);
        EXPECT_EQ(FALSE, GetAll(out));
        EXPECT_EQ(6u, FLK_GetLastError());
        // The comparison starts behind the first four bytes, so the test makes no claim about the
        // caller's count word after a failure, only about the records.
        EXPECT_EQ(std::vector<uint8_t>(out.size() - 4, 0xEE), std::vector<uint8_t>(out.begin() + 4, out.end()));
    }
    // A reply too short for the count word.
    Answer("0000");
    // The four hex digits are two bytes, half a count word, so there is no count to check against
    // anything.
    EXPECT_EQ(FALSE, GetAll(out));
    EXPECT_EQ(6u, FLK_GetLastError());
}

TEST_F(ConfigRules, TheStatusListIsConvertedFromWhatArrivedAndLeavesTheLastErrorAlone)
{
    g_plan.apiSize = 2 * kItem;
    // Count word and two records take 4 + 16 = 20 bytes, and the two status words occupy bytes 20
    // to 27 of the reply. The shorter reply further down ends at byte 24, in the middle of the
    // list.
    g_plan.wireSize = 4 + 2 * kItem;
    g_plan.statusSize = 8;
    g_plan.bodyLen = 4;
    const std::string items = "a1a2a3a4a5a6a7a8" "b1b2b3b4b5b6b7b8";
    // Statuses 1 (success) and 13 (not supported) after the records.
    Answer(Be32(2) + items + Be32(1) + Be32(13));
    uint8_t cond[4] = {1, 2, 3, 4};
    // 99 is neither of the converted values, so a 0 in the list proves that it was written and not
    // merely left alone.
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
    // Only the count of 2 goes out, most significant byte first. The caller's condition bytes 1 to
    // 4 do not appear, because this config id's condition is the count word alone.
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
    // 192 hex digits are 96 bytes of 0x55. With the converter's 8-byte items, a count of 12 makes
    // exactly this one 96-byte record, which is why the call below asks for 12.
    std::string records(2 * 96, '5');
    Answer(Be32(12) + records);
    // Answer scripts kDevCommand, but this plan sends 0x115112, so the reply has to be added under
    // that number. It must follow Answer, which clears the script.
    m_device->GetScript().Add(MakeRule("cmd=0x115112 status=1 body=" + Be32(12) + records));
    std::vector<uint8_t> out(96, 0xEE);
    uint8_t cond[4] = {0};
    ASSERT_EQ(TRUE, ConfigGetDeviceConfig(kTestChain, m_user, kApiCommand, 12, cond, 4, nullptr, out.data(), 96))
        << FLK_GetLastError();
    uint8_t* pointer = nullptr;
    // The pointer must refer to the caller's buffer, not to the staging copy it was converted in,
    // or it would dangle after the call. The bytes at 71 and 80 show that only the pointer's own
    // place was overwritten.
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
    // The single-record get is now described with a fixed reply: 4 bytes of count and 8 of record
    // make the 12 given as the wire size. The failure therefore comes from the converter and not
    // from a length mismatch.
    g_plan.varLen = 0;
    g_plan.wireSize = 12;
    Answer(Be32(1) + "0102030405060708");
    EXPECT_EQ(FALSE, ConfigGetDVRConfig(kTestChain, m_user, kApiCommand, 1, out.data(), kItem, &returned));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(99u, returned);
    EXPECT_EQ(std::vector<uint8_t>(kItem, 0xEE), out);
    // The failure path must also close its connection. The device notices that on its own time,
    // hence the wait; zero is reached while the user is still logged in.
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
    // The plan raises the out part flag, but the command is not 1736, so the flag alone must not
    // be enough. The call fails only after the exchange, as the recorded request shows.
    EXPECT_EQ(FALSE, ConfigSetDeviceConfigEx(kTestChain, m_user, kApiCommand, 1, &in, &o));
    EXPECT_NE(0u, FLK_GetLastError());
    // The request all the same: the count word, then the record after the condition.
    ASSERT_EQ(1u, Sent().size());
    EXPECT_EQ("00000001" "0102030405060708", Hex(Sent()[0].body.data(), Sent()[0].body.size()));
    // 1736: the values behind the status words reach the caller in host order.
    g_plan.statusSize = 4;
    // The body is now the count word, one status word and the 8-byte record, 16 bytes in all. The
    // reply is one status word followed by one 4-byte value.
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
    // Four bytes hold the status word but not the value behind it, so the call must fail even
    // though the status itself reports success.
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
    // The five exported forms are called in turn, because each must stop the exception itself and
    // turn it into 76; an exception crossing the library's boundary would end the test program.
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
    // The same buffer served as destination, source and out part in these calls, so one comparison
    // shows that none of them wrote to it.
    EXPECT_EQ(std::vector<uint8_t>(kItem, 0xEE), out);
    EXPECT_TRUE(WaitUntil([&] { return m_device->OpenConnections() == 0; }));
}

TEST_F(ConfigRules, SetDeviceConfigPutsTheRecordAfterTheCountAndConvertsTheRepliedList)
{
    g_plan.wireSize = kItem;
    g_plan.bodyLen = 4 + 4 + kItem;
    g_plan.varLen = 0;
    // The reply is two status words with no count ahead of them. They are the device's numbers and
    // are translated: 1 becomes 0 and 23 becomes 49, so the device's 23 is not the API's 23.
    Answer(Be32(1) + Be32(23));
    uint8_t cond[4] = {9, 9, 9, 9};
    uint8_t record[kItem] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t list[2] = {99, 99};
    // Two items are named but a single 8-byte record is passed, and the expected request carries
    // it once, not once for each item.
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
    // 6210's item converter is not there (23); a config id no condition form
    // knows names no reason of its own (17).
    struct Case {
        uint32_t configId, error;
    } cases[] = {{6210, 23}, {0x7E0003, 17}};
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
        // Clears what the previous case left, so an error that was never set in this case cannot
        // pass for the expected one.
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
    // Covers the six calls of both cases at once, since the device belongs to this test alone and
    // keeps its requests until the end.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ConfigRules, RemoteControlSendsWhatTheTableSaysAndKeepsTheLastError)
{
    Answer("");
    uint8_t in[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // A command without a body: no converter runs.
    g_remoteWire = 0;
    g_remoteConversions = 0;
    // Plants an arbitrary error beforehand. Remote control must leave it standing on success,
    // unlike the configuration calls above, after which 0 is expected.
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


// The API commands of the command tables: each is claimed by a selector of the
// library's chain; none falls through to "no selector knows it" (17 before any
// exchange).
const uint32_t kTableCommands[] = {
    100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122,
    123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 140, 141, 142, 143, 147, 148, 152, 153, 160, 161,
    162, 163, 164, 165, 166, 167, 168, 169, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186,
    187, 194, 195, 196, 197, 199, 200, 201, 202, 203, 204, 205, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 238,
    239, 244, 245, 250, 251, 274, 275, 292, 293, 294, 305, 306, 307, 308, 309, 310, 400, 401, 402, 403, 404, 405, 406,
    407, 408, 409, 420, 421, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1018,
    1020, 1021, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040,
    1041, 1042, 1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050, 1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058, 1059,
    1060, 1061, 1062, 1063, 1067, 1068, 1070, 1071, 1072, 1073, 1074, 1075, 1076, 1077, 1078, 1079, 1080, 1081, 1082,
    1083, 1084, 1085, 1086, 1087, 1088, 1089, 1090, 1091, 1092, 1093, 1094, 1095, 1096, 1097, 1098, 1100, 1101, 1102,
    1103, 1104, 1105, 1106, 1107, 1110, 1111, 1112, 1113, 1114, 1115, 1130, 1131, 1134, 1135, 1140, 1141, 1145, 1146,
    1147, 1151, 1152, 1161, 1162, 1170, 1171, 1172, 1173, 1174, 1175, 1176, 1180, 1181, 1182, 1183, 1184, 1185, 1186,
    1187, 1188, 1189, 1190, 1191, 1192, 1193, 1194, 1195, 1196, 1197, 1198, 1199, 1202, 1204, 1205, 1240, 1241, 1242,
    1243, 1244, 1245, 1246, 1247, 1248, 1249, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1278, 1279, 1280, 1281, 1282,
    1283, 1284, 1285, 1286, 1287, 1300, 1301, 1302, 1303, 1304, 1305, 1306, 1307, 1321, 1322, 1332, 1333, 1335, 1501,
    1502, 1503, 1511, 1512, 1601, 1602, 1603, 1605, 1606, 1607, 1608, 1609, 1610, 1611, 1612, 1613, 1614, 1616, 1617,
    1618, 1619, 1620, 1621, 1622, 1623, 1624, 1650, 1651, 1652, 1653, 1654, 1655, 1656, 1657, 1658, 1659, 1710, 1711,
    1713, 1714, 1715, 1716, 1720, 1721, 1722, 1723, 1724, 1730, 1731, 1732, 1733, 1734, 1735, 1736, 1738, 1739, 1740,
    1741, 1742, 1743, 1745, 1746, 1747, 1749, 1780, 1781, 2001, 2002, 2005, 2006, 2007, 2008, 2009, 2010, 2011, 2012,
    2015, 2016, 2018, 2019, 2020, 2021, 2022, 2023, 2030, 2031, 2032, 2033, 2037, 2038, 2039, 2040, 2044, 2045, 2046,
    2047, 2048, 2050, 2051, 2052, 2053, 2054, 2055, 2056, 2058, 2059, 2061, 2062, 2063, 2064, 2065, 2068, 2069, 2070,
    2071, 2072, 3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008, 3013, 3015, 3016, 3017, 3018, 3019, 3020, 3100, 3101,
    3102, 3103, 3104, 3105, 3107, 3108, 3109, 3110, 3111, 3112, 3113, 3114, 3115, 3116, 3117, 3118, 3119, 3120, 3121,
    3122, 3126, 3127, 3130, 3131, 3132, 3201, 3202, 3203, 3204, 3209, 3210, 3211, 3212, 3216, 3217, 3218, 3219, 3221,
    3224, 3225, 3226, 3227, 3228, 3229, 3232, 3233, 3234, 3235, 3237, 3238, 3239, 3245, 3246, 3248, 3249, 3250, 3251,
    3252, 3253, 3254, 3255, 3256, 3257, 3258, 3259, 3260, 3261, 3262, 3263, 3264, 3270, 3271, 3272, 3273, 3274, 3275,
    3276, 3277, 3281, 3282, 3285, 3286, 3287, 3288, 3291, 3292, 3293, 3294, 3303, 3304, 3305, 3306, 3307, 3308, 3309,
    3310, 3314, 3315, 3349, 3350, 3351, 3352, 3353, 3354, 3355, 3356, 3357, 3360, 3361, 3362, 3363, 3364, 3365, 3366,
    3367, 3368, 3369, 3380, 3381, 3382, 3383, 3384, 3385, 3392, 3393, 3394, 3395, 3396, 3397, 3398, 3399, 3400, 3401,
    3403, 3404, 3405, 3406, 3407, 3408, 5001, 5002, 5005, 5006, 5007, 5008, 5011, 5012, 5013, 5014, 5015, 5016, 5017,
    5018, 5019, 5020, 5021, 5022, 5023, 5025, 5026, 5027, 5028, 5029, 5030, 5031, 5032, 5033, 5034, 5035, 5036, 5037,
    5038, 5040, 5041, 5042, 5043, 5057, 5058, 5059, 5060, 5063, 5064, 5065, 5066, 5069, 5070, 5071, 5072, 5073, 5074,
    5075, 5076, 5077, 5078, 5079, 5081, 5084, 5085, 5090, 5091, 5092, 5093, 5094, 5095, 5096, 5097, 5098, 5099, 5102,
    5103, 5104, 5105, 5106, 5107, 5108, 5201, 5202, 5203, 5204, 5205, 5206, 5207, 5208, 5209, 5210, 5211, 5212, 5213,
    5214, 5215, 5216, 5217, 5218, 6001, 6002, 6005, 6006, 6008, 6009, 6012, 6013, 6014, 6017, 6018, 6019, 6020, 6021,
    6022, 6024, 6025, 6035, 6036, 6100, 6101, 6102, 6103, 6104, 6105, 6109, 6110, 6111, 6112, 6113, 6114, 6115, 6116,
    6117, 6118, 6119, 6120, 6121, 6122, 6123, 6124, 6125, 6126, 6127, 6128, 6130, 6131, 6132, 6133, 6134, 6135, 6136,
    6137, 6140, 6141, 6147, 6148, 6149, 6150, 6151, 6152, 6153, 6162, 6163, 6164, 6165, 6166, 6167, 6168, 6169, 6170,
    6171, 6175, 6176, 6177, 6178, 6179, 6180, 6181, 6182, 6183, 6185, 6187, 6188, 6189, 6190, 6191, 6192, 6193, 6201,
    6210, 6211, 6214, 6215, 6218, 6219, 6301, 6302, 6303, 6304, 6401, 6402, 6405, 6406, 6407, 6501, 8000, 8001, 8002,
    8003, 8004, 8005, 8006, 8007, 8008, 8009, 8010, 8011, 8012, 8013, 8014, 8015, 8017, 8018, 9001, 9002, 9003, 9004,
    9005, 9006, 9007, 9008, 9009, 9010, 9011, 9012, 9013, 9014, 9015, 9020, 9021, 9022, 9023, 9024, 9025, 9026, 9027,
    9028, 9030, 9031, 9033, 9036, 9037, 9038, 9039, 9040, 9041, 9045, 9046, 9048, 9049, 9050, 9051, 9060, 9061, 9073,
    9074, 9077, 9078, 9101, 9102, 9103, 9104, 9105, 9106, 9107, 9108, 9109, 9110, 9111, 9112, 9113, 9114, 9115, 9116,
    9117, 9118, 9119, 9120, 9121, 9122, 9123, 9124, 9125, 9127, 10001, 10002, 10003, 10004, 11001, 11002, 11003,
    11004, 11005, 11006, 11007, 11008, 11009, 11010, 11011, 11012, 11070, 11071, 12005, 12006, 12007, 20000, 20200,
    0x20001, 0x26001, 0x26002, 0xFFFFFF1, 0xFFFFFF2, 0xFFFFFF3, 0xFFFFFF4, 0xFFFFFF5, 0xFFFFFF6, 0xFFFFFF7, 0xFFFFFF8,
    0xFFFFFFB, 0xFFFFFFC, 0xFFFFFFD, 0xFFFFFFE, 0xFFFFFFF, 0x10000000, 0x10000001, 0x10000002, 0x10000003, 0x10000004,
};

// Carries the answer of the library's selector chain out of RecordingSelect. Tests set it to 99
// before a call, so a value still at 99 means that the selector was never reached.
int g_lastAnswer = 0;
int RecordingSelect(CONFIG_PARAM* c)
{
    // Asks the library's own chain about the context exactly as the exported function prepared it,
    // so the answer can differ between the get and set forms and between the single and counted
    // ones.
    g_lastAnswer = GetCfgCmdInfo(c);
    SetLastErrorNumber(41);
    return -1;  // the answer is what counts here, not the exchange
}
// Only fills the converter's place in the chain; the recording selector always refuses, so there
// is nothing to convert.
int NeverConvert(CONFIG_PARAM*) { return 0; }
const ConfigChain kRecordingChain = {&RecordingSelect, &NeverConvert};

TEST_F(ConfigRules, EveryTableCommandIsKnownToTheChain)
{
    std::vector<uint8_t> buf(1 << 20, 0), cond(1 << 12, 0), status(1024, 0);
    std::vector<uint32_t> unknown;
    uint32_t returned = 0;
    for (uint32_t command : kTableCommands) {
        // Reset before each of the four calls; otherwise a call that returned early would seem to
        // repeat the answer of the one before it.
        g_lastAnswer = 99;
        ConfigGetDVRConfig(kRecordingChain, m_user, command, 1, buf.data(), uint32_t(buf.size()), &returned);
        const int single = g_lastAnswer;
        g_lastAnswer = 99;
        ConfigGetDeviceConfig(kRecordingChain, m_user, command, 1, cond.data(), 4, status.data(), buf.data(),
                              uint32_t(buf.size()));
        const int counted = g_lastAnswer;
        g_lastAnswer = 99;
        ConfigSetDVRConfig(kRecordingChain, m_user, command, 1, buf.data(), uint32_t(buf.size()));
        const int singleSet = g_lastAnswer;
        g_lastAnswer = 99;
        ConfigSetDeviceConfig(kRecordingChain, m_user, command, 1, cond.data(), 4, status.data(), buf.data(),
                              uint32_t(buf.size()));
        // The three saved answers and the last one, still in the global, are checked together. A
        // 99 would mean that the function gave up before asking the selector, and the command
        // would then wrongly count as known.
        for (int answer : {single, counted, singleSet, g_lastAnswer}) {
            ASSERT_NE(99, answer) << command << ": the chain was not asked";
        }
        // A command counts as unknown only when all four forms answer -2, since it is enough for
        // one form to know it. Unknown commands are collected instead of failing at once, so one
        // run names them all.
        if (single == -2 && counted == -2 && singleSet == -2 && g_lastAnswer == -2) {
            unknown.push_back(command);
        }
    }
    EXPECT_EQ(std::vector<uint32_t>{}, unknown) << testing::PrintToString(unknown);
    // A number no table holds does fall through.
    g_lastAnswer = 99;
    ConfigGetDVRConfig(kRecordingChain, m_user, kApiCommand, 1, buf.data(), uint32_t(buf.size()), &returned);
    EXPECT_EQ(-2, g_lastAnswer);
    // The same number through the public function, which takes no chain from the test: the
    // selector's -2 must reach the caller as FALSE and error 17.
    EXPECT_EQ(FALSE, FLK_GetDVRConfig(m_user, kApiCommand, 1, buf.data(), uint32_t(buf.size()), &returned));
    EXPECT_EQ(17u, FLK_GetLastError());
}

}  // namespace
