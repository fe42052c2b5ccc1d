// The link registry and the kind registry. Each case runs in a process of its own:
// the registry is process-wide and its first index is part of what is tested.
#include "../base/LogCapture.h"
#include "LinkTestSupport.h"
#include "base/protocol/LinkKinds.h"
#include "base/protocol/OrvAsyncIOInstance.h"
#include "base/protocol/ShellExecuteCommand.h"

using namespace linktest;
using simdev::Bytes;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

// Opens a link of kind 0 without a callback, which is enough for the registry. Each caller closes
// the index it gets.
int32_t Open(simdev::Device& d)
{
    LINK_PARAM p = Param(0x20000, d.TcpPort());
    int32_t index = -1;
    EXPECT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &index), 0) << LastError();
    return index;
}

// An index is the bucket times 4096 plus the entry. The first open gives 1 * 4096, the 31st 31 *
// 4096 = 126976, the 32nd falls in bucket 0 and gives 0, and the 33rd is back in bucket 1, where
// entry 0 is taken: 4097. This holds only if no link was opened in the process before.
TEST(LinkRegistry, IndexesRotateOverTheBucketsAndReuseTheLowestEntry)
{
    simdev::Device d(DeviceOptions());
    std::vector<int32_t> got;
    for (int i = 0; i < 33; ++i) {
        got.push_back(Open(d));
    }
    // Bucket 1 first; after bucket 31 the cursor wraps to bucket 0.
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(got[i], (i + 1) * 4096) << i;
    }
    EXPECT_EQ(got[31], 0);
    EXPECT_EQ(got[32], 4096 + 1);
    EXPECT_EQ(RegisteredLinkCount(), 33u);

    // Entry 0 of bucket 2 is free again; the opener that reaches bucket 2 takes it.
    EXPECT_EQ(CloseCommandConnection(8192), 0);
    // Removes the closed index from the list; it comes back as the new link's, and the final loop
    // closes it once.
    got.erase(got.begin() + 1);
    int32_t again = Open(d);
    EXPECT_EQ(again, 8192);
    got.push_back(again);
    for (int32_t i : got) {
        CloseCommandConnection(i);
    }
}

TEST(LinkRegistry, ClosedAndBadIndexesFailWith17AndOnlyMinusOneIsSilent)
{
    simdev::Device d(DeviceOptions());
    int32_t index = Open(d);
    ASSERT_EQ(index, 4096);
    ASSERT_EQ(CloseCommandConnection(index), 0);

    // Capturing starts after the good open and close, so the lines come from the bad indexes
    // below.
    flktest::LogCapture log;
    struct Case {
        int32_t index;
        const char* line;  // null: no line
    };
    // The log shows the index in hex, its low 12 bits as col and the rest as row: 4096 is 0x1000,
    // row 1, col 0. 131072 gives row 32, one past the last bucket, 31. The value -1 means "no
    // link" and must be refused without a line.
    const Case cases[] = {{-1, nullptr}, {4096, "cmd 1000 col 0 row 1"}, {5, "cmd 5 col 5 row 0"},
                          {131072, "cmd 20000 col 0 row 32"}, {-2, "cmd fffffffe"}};
    RECV_BUF recv{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Cleared before each call, so that a 17 left by the one before cannot pass for this one's
        // error.
        SetLastErrorNumber(0);
        EXPECT_EQ(SendCommandWithRecv(c.index, 0x20000, nullptr, &recv), -1);
        EXPECT_EQ(LastError(), 17u);
        SetLastErrorNumber(0);
        EXPECT_EQ(SetRecvTimeoutInConnection(c.index, 10), -1);
        EXPECT_EQ(LastError(), 17u);
        SetLastErrorNumber(0);
        EXPECT_EQ(CloseCommandConnection(c.index), -1);
        EXPECT_EQ(LastError(), 17u);
        EXPECT_EQ(StopLinkInConnection(c.index), -1);
    }
    std::string lines = log.Finish();
    for (const Case& c : cases) {
        if (c.line != nullptr) {
            EXPECT_NE(lines.find(c.line), std::string::npos) << c.line << "\n" << lines;
        }
    }
    EXPECT_EQ(lines.find("cmd ffffffff"), std::string::npos) << lines;
}

TEST(LinkRegistry, OpenRefusesBeforeMakingALink)
{
    LINK_PARAM p = Param(0x20000, 1);
    // The pool count is compared with its value at the start: a refused open must not have kept a
    // block.
    uint32_t before = IOrvProtocolInstance::Pool().BlocksInUse();
    EXPECT_EQ(OpenCommandConnection(&p, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), 17u);
    EXPECT_EQ(OpenCommandConnection(nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), 17u);
    EXPECT_EQ(IOrvProtocolInstance::Pool().BlocksInUse(), before);

    // A refused connect: the link's own error stands, nothing is registered or kept.
    simdev::DeviceOptions o = DeviceOptions();
    o.refuse = true;
    simdev::Device d(o);
    LINK_PARAM r = Param(0x20000, d.TcpPort());
    // A value no open would return here, to show that a failed open leaves the caller's variable
    // untouched.
    int32_t index = 77;
    EXPECT_EQ(OpenCommandConnection(&r, nullptr, nullptr, &index), -1);
    EXPECT_EQ(LastError(), 7u);
    EXPECT_EQ(index, 77);
    EXPECT_EQ(RegisteredLinkCount(), 0u);
    EXPECT_EQ(IOrvProtocolInstance::Pool().BlocksInUse(), before);
}

TEST(LinkKinds, ChoiceByCommandAndMode)
{
    struct Case {
        uint32_t command;
        uint32_t mode;
        uint32_t kind;
    };
    // Three patterns are covered. Some commands move to kind 1 from mode 4 on, coming from kind 3
    // (0x30000) or from kind 0 (0x30002); others keep their kind whatever the mode, such as
    // 0x30100 with 3 and 0x10000 with 0.
    const Case cases[] = {
        {0x30000, 0, 3}, {0x30000, 5, 1}, {0x30001, 3, 3}, {0x111273, 4, 1},
        {0x30002, 0, 0}, {0x30002, 4, 1}, {0x30003, 8, 1}, {0x130000, 0, 0}, {0x130003, 6, 1},
        {0x30101, 0, 0}, {0x30102, 7, 1}, {0x30123, 1, 0}, {0x30124, 4, 1}, {0x11610A, 2, 0},
        {0x30100, 0, 3}, {0x30100, 5, 3}, {0x30400, 0, 3}, {0x30E00, 0, 3}, {0x90413, 4, 3},
        {0x111000, 0, 3}, {0x111020, 0, 3}, {0x111040, 0, 3}, {0x1110C1, 0, 3}, {0x111FFF, 0, 3},
        {0x10000, 0, 0}, {0x10000, 5, 0}, {0x20000, 4, 0}, {0x130004, 5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseLinkKind(c.command, c.mode), c.kind) << std::hex << c.command << " mode " << c.mode;
    }
}

TEST(LinkKinds, KindThreeComesFromItsPoolAndForeignObjectsAreRefused)
{
    uint32_t before = IOrvAsyncIOInstance::Pool().BlocksInUse();
    LINK_PARAM p = Param(0x30000, 1);
    ICommandInterface* link = CreateLinkInstanceByCommand(&p);
    ASSERT_NE(link, nullptr);
    EXPECT_NE(dynamic_cast<IOrvAsyncIOInstance*>(link), nullptr);
    EXPECT_EQ(IOrvAsyncIOInstance::Pool().BlocksInUse(), before + 1);
    EXPECT_EQ(ReleaseLinkInstance(link), 0);
    EXPECT_EQ(IOrvAsyncIOInstance::Pool().BlocksInUse(), before);
    // Nothing listens on port 1: the connect fails and no link is left.
    int32_t index = -1;
    EXPECT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &index), -1);
    EXPECT_EQ(LastError(), 7u);
    EXPECT_EQ(IOrvAsyncIOInstance::Pool().BlocksInUse(), before);

    // An object of no registered kind is refused.
    struct Other : ICommandInterface {
        // The overrides return -2, so the -1 expected below from SetDevVersion and FreeRecvBuffer
        // can come only from the interface's own versions, which this type leaves in place.
        int OpenConnection(LINK_PARAM*) override { return -2; }
        int SendCommandWithRecv(uint32_t, SEND_BUF*, RECV_BUF*) override { return -2; }
        int SetLinkParam(LINK_PARAM*) override { return -2; }
        int SendHeaderWithoutRecv(uint32_t, SEND_BUF*) override { return -2; }
        int SendContentWithRecv(SEND_BUF*, RECV_BUF*) override { return -2; }
        int SendContentWithoutRecv(SEND_BUF*, int32_t) override { return -2; }
        int SetRecvDataCallBack(LINK_RECV_CALLBACK, void*) override { return -2; }
        int StopLinkInConnection() override { return -2; }
        int CloseConnection() override { return -2; }
        int ResizeSocketBuffer(uint32_t, uint32_t) override { return -2; }
        int ShrinkSocketBuffer(uint32_t, uint32_t) override { return -2; }
        int SetRecvTimeout(uint32_t) override { return -2; }
        int SetCommandTimeout(uint32_t) override { return -2; }
        int AbandonDataInSocketBuffer() override { return -2; }
        int SuspendRecv(uint32_t) override { return -2; }
        int EnableCallBack(uint32_t) override { return -2; }
        int AttachSocketAndRecv(LINK_PARAM*, int32_t, LINK_RECV_CALLBACK, void*) override { return -2; }
    } other;
    // The object lives on the stack and came from no pool, so it must be refused instead of being
    // handed to one.
    EXPECT_EQ(ReleaseLinkInstance(&other), -1);
    EXPECT_EQ(LastError(), 17u);
    EXPECT_EQ(other.SetDevVersion(1), -1);
    EXPECT_EQ(other.FreeRecvBuffer(), -1);
}

TEST(ShellExecuteCommand, OneShotOpensExchangesAndCloses)
{
    // The record must have no padding between its parts: the size it states about itself is
    // compared with sizeof, and callers fill it field by field.
    EXPECT_EQ(sizeof(SHORT_CMD_REQ), 4u + 128u + 4u + sizeof(SEND_BUF) + sizeof(RECV_BUF));
    simdev::Device d(DeviceOptions());
    d.GetScript().Add(Answer(0x20000, simdev::ReplySpec::Status(1, Bytes{0xAB, 0xCD})));
    SHORT_CMD_REQ req;
    std::memset(&req, 0, sizeof req);
    req.struLinkParam = Param(0x20000, d.TcpPort());
    uint8_t reply[8] = {};
    req.struRecvBuf.pBuf = reply;
    req.struRecvBuf.len = sizeof reply;

    req.dwSize = 188;  // the size on the 32-bit platform is not this record's
    EXPECT_EQ(ShellExecuteCommand::CreateCommandInstance(&req), -1);
    EXPECT_EQ(LastError(), 17u);
    EXPECT_EQ(ShellExecuteCommand::CreateCommandInstance(nullptr), -1);
    EXPECT_EQ(LastError(), 17u);

    // With the right size, one call opens the link, sends the command, copies the reply and
    // closes. Two of the eight buffer bytes are used, and dwRecvLen says so.
    req.dwSize = sizeof(SHORT_CMD_REQ);
    EXPECT_EQ(ShellExecuteCommand::CreateCommandInstance(&req), 0) << LastError();
    EXPECT_EQ(req.struRecvBuf.dwRecvLen, 2u);
    EXPECT_EQ(reply[0], 0xAB);
    EXPECT_EQ(reply[1], 0xCD);
    // The device noticing the close proves that the connection itself ended; the two counts after
    // it cover the registry entry and the pool block.
    EXPECT_TRUE(d.GetRecorder().WaitEvent("peer closed", 3000));
    EXPECT_EQ(RegisteredLinkCount(), 0u);
    EXPECT_EQ(IOrvProtocolInstance::Pool().BlocksInUse(), 0u);
}

}  // namespace
