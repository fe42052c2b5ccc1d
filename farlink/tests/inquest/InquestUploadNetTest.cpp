// Inquest upload against the simulated device's upload sink on the scaled time
// base: the name rules, the five start bodies, the blocks behind their length
// words, the progress rule, the device's statuses and their states, the reply
// body in the caller's buffer, and starts and closes from several threads.
#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "JobTestSupport.h"
#include "module/config/ConvertCfg0x116146.h"
#include "module/config/ConvertCfg6139.h"
#include "module/inquest/InquestUploadSession.h"

using namespace jobtest;
using simdev::Bytes;

namespace {

// ScaleTime runs before the environment below is registered, because variables of one source file
// are initialised in the order of their definition. SetUp asserts the stored result.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

// Byte i is seed + 11 * i + i / 1024, modulo 256. The 11 * i part alone repeats every 256 bytes;
// the added block number makes a shift by one kilobyte visible. With seed 7, byte 0 is 7, byte 1
// is 18 and byte 1024 is 8.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 11 + (i >> 10));
    return b;
}

// totalAt is the offset of the big-endian file length in the start body: 36 for a bare head, 60
// with 24 bytes before the head, 80 behind a 44-byte condition, 220 behind the long record. The
// length words count only the data behind them; maxChunk is 36864, a block of 36860 bytes plus its
// four-byte word.
simdev::UploadSinkSpec InquestSink(size_t totalAt)
{
    simdev::UploadSinkSpec s;
    s.totalAt = totalAt;
    s.askType = 24;
    s.endType = 1;
    s.askFirst = false;
    s.prefixCountsItself = false;
    s.maxChunk = 0x9000;
    return s;
}

// The device answers the start with status 1 and replyBody, then the sink serves the connection.
// The rule holds its own reference to the log, and the test reads the requests and data through
// the other one.
simdev::Rule UploadRule(uint32_t command, std::shared_ptr<simdev::UploadLog> log, simdev::UploadSinkSpec spec,
                        const Bytes& replyBody = {})
{
    simdev::Rule r = simdev::AnyBodyJobRule(command, {});
    r.reply = simdev::ReplySpec::Status(1, replyBody);
    r.content = simdev::ContentKind::Channel;
    r.channel = simdev::UploadSink(std::move(log), spec);
    return r;
}

// The expected 40-byte head: the name from offset 0, padded with zeros, and the big-endian length
// at 36. The name must have at most 36 characters, since a longer one would run into the length.
Bytes Head(const std::string& name, uint32_t length)
{
    Bytes h(40, 0);
    std::copy(name.begin(), name.end(), h.begin());
    simdev::PutBe32(&h[36], length);
    return h;
}

class InquestUpload : public JobTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        JobTest::SetUp();
        char dir[] = "/tmp/inquest_upload_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override
    {
        std::system(("rm -rf " + m_dir).c_str());
        JobTest::TearDown();
    }
    CInquestUploadEngine* E() { return GetInquestUploadEngineInstance(); }
    // Each start goes through Init first, also when several threads start at once, so Init has to
    // bear repeated calls. The handle is preset to -1 so that no number of an earlier upload
    // remains in it.
    int Start(const std::string& path, int32_t* h, uint32_t command = kInquestUploadCommand, uint8_t room = 1,
              const void* input = nullptr, uint32_t inputSize = 0, void* output = nullptr, uint32_t outputSize = 0)
    {
        E()->Init();
        *h = -1;
        return E()->UploadFile(m_user, path.c_str(), h, room, command, input, inputSize, output, outputSize);
    }
    std::string File(const std::string& name, const Bytes& content)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        return path;
    }
    // The preset -9 matches no state the tests expect, so a failed query can't pass for a real
    // state.
    int32_t State(int32_t h)
    {
        int32_t s = -9;
        EXPECT_EQ(E()->GetUploadState(h, &s), 0);
        return s;
    }
    int32_t Progress(int32_t h)
    {
        int32_t p = -9;
        EXPECT_EQ(E()->GetUploadProgress(h, &p), 0);
        return p;
    }
    int32_t ModuleLinks()
    {
        int32_t n = -1;
        GetUserCtrl()->GetModuleSessionTotal(ModuleParams::InquestUpload.id, &n);
        return n;
    }
    std::string m_dir;
};

// A path may have up to 128 characters in all, and its last slash or backslash starts the name.
// Behind a separator the name is cut to 36 characters, while a path without one is refused above
// 32. So 33 plain characters fail, but a 39-character name behind a directory gives its first 36.
TEST(InquestUploadName, NameRules)
{
    const std::string long36(36, 'a');
    const struct {
        std::string path;
        int rc;
        std::string name;
    } cases[] = {
        {"C:\\rec\\case12.mp4", 0, "case12.mp4"},
        {"/srv/rec/case12.mp4", 0, "case12.mp4"},
        {"clip.avi", 0, "clip.avi"},
        {std::string(32, 'n'), 0, std::string(32, 'n')},
        {std::string(33, 'n'), -1, ""},
        {"d\\" + long36 + "xyz", 0, long36},
        {"d/" + long36, 0, long36},
        {"mixed/dir\\last.bin", 0, "last.bin"},
        {"/" + std::string(127, 'p'), 0, std::string(36, 'p')},
        {"/" + std::string(128, 'p'), -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char name[37];
        SetLastErrorNumber(0);
        EXPECT_EQ(MakeUploadName(c.path.c_str(), name), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(std::string(name), c.name);
        } else {
            EXPECT_EQ(GetLastErrorNumber(), 17u);
        }
    }
    // A 36-character name fills its field with no terminator.
    uint8_t head[40];
    BuildUploadHead(long36.c_str(), 0x01020304, head);
    EXPECT_EQ(Bytes(head, head + 40), Head(long36, 0x01020304));
}

// The first argument is what remained to be sent before the block, so the progress is (length -
// before) * 100 / length, rounded. After one block of 36860 out of 100000 bytes, 63140 remain and
// 36.86 gives 37, where truncation would give 36. A block that is the whole file reports 0.
TEST(InquestUploadName, ProgressOfEachBlock)
{
    const struct {
        uint32_t before, length;
        int32_t progress;
    } cases[] = {{100000, 100000, 0}, {63140, 100000, 37}, {26280, 100000, 74}, {1, 3, 67}, {5, 5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(UploadBlockProgress(c.before, c.length), c.progress) << c.before << "/" << c.length;
}

// The device holds back the end status, so the test can see that sending the last byte takes the
// progress only to 99 and leaves the state running. Status 1 then gives the finished state and
// 100, and the close gives back the module's link.
TEST_F(InquestUpload, FileGoesInBlocksBehindTheirLengthAndProgressWaitsForTheEnd)
{
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::UploadSinkSpec spec = InquestSink(36);
    spec.endType = 0;  // the test sends the end itself
    Script().Add(UploadRule(kInquestUploadCommand, log, spec));
    const Bytes content = Pattern(100000, 7);
    int32_t h = -1;
    ASSERT_EQ(Start(File("case12.mp4", content), &h), 0) << GetLastErrorNumber();
    EXPECT_EQ(ModuleLinks(), 1);
    ASSERT_TRUE(usertest::WaitUntil([&] { return log->Count() == 1 && log->Uploads()[0].data.size() == 100000; },
                                    20000));
    const simdev::UploadRecord u = log->Uploads()[0];
    EXPECT_EQ(u.request, Head("case12.mp4", 100000));
    // 100000 bytes split as 36860 + 36860 + 26280; each word counts its data and not its own four
    // bytes.
    EXPECT_EQ(u.prefixes, (std::vector<uint32_t>{36860, 36860, 26280}));
    EXPECT_EQ(u.data, content);
    ASSERT_TRUE(usertest::WaitUntil([&] { return Progress(h) == 99; }, 10000));
    EXPECT_EQ(State(h), INQUEST_UPLOAD_RUNNING);
    ASSERT_TRUE(m_dev->Send(u.conn, simdev::JobStatusMessage(1)));
    ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == INQUEST_UPLOAD_FINISHED; }, 10000));
    EXPECT_EQ(Progress(h), 100);
    EXPECT_EQ(E()->UploadClose(h), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

// Sends the same file with five commands and compares each start body byte for byte. Every case
// gets room 5 and an input record, which also proves that a command leaves out what it does not
// carry: the first two send only the head, though a condition is passed.
TEST_F(InquestUpload, StartBodiesOfEachCommand)
{
    const Bytes content = Pattern(5000, 3);
    const std::string path = File("clip.avi", content);
    FLK_CFG_6139 cond = {};
    cond.dwSize = 44;
    cond.wValue1 = 0x1234;
    cond.wValue2 = 0x5678;
    cond.byValue3 = 9;
    Bytes condWire(44, 0);
    simdev::PutBe32(&condWire[0], 44);
    simdev::PutBe16(&condWire[4], 0x1234);
    simdev::PutBe16(&condWire[6], 0x5678);
    condWire[8] = 9;
    // The room number is byte 0 and the head starts at 24, which puts the file length at 24 + 36 =
    // 60 and the end at 64.
    Bytes roomBody(64, 0);
    roomBody[0] = 5;
    const Bytes head = Head("clip.avi", 5000);
    std::copy(head.begin(), head.end(), roomBody.begin() + 24);
    Bytes condBody = condWire;
    simdev::Append(condBody, head);
    // The 220-byte record (its converter is proved against the vectors), then the file length.
    Bytes longRecord = Pattern(220, 0x21);
    longRecord[0] = 220, longRecord[1] = longRecord[2] = longRecord[3] = 0;
    Bytes longBody(220);
    ASSERT_EQ(ConvertCfg0x116146(longBody.data(), longRecord.data(), 0, 1), 0);
    simdev::Append(longBody, Bytes{0, 0, 0x13, 0x88});
    const struct {
        uint32_t command;
        Bytes body;
        size_t totalAt;
        const void* input;
        uint32_t inputSize;
    } cases[] = {
        {kInquestUploadCommand, head, 36, &cond, sizeof cond},
        {kUploadPlainCommand, head, 36, &cond, sizeof cond},
        {kInquestUploadRoomCommand, roomBody, 60, &cond, sizeof cond},
        {kUploadCondCommand, condBody, 80, &cond, sizeof cond},
        {kUploadLongCfgCommand, longBody, 220, longRecord.data(), 220},
    };
    const Bytes reply = Pattern(24, 0x40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Script().Clear();
        auto log = std::make_shared<simdev::UploadLog>();
        Script().Add(UploadRule(c.command, log, InquestSink(c.totalAt), reply));
        // Only 24 of the 64 bytes are announced to the upload; the 40 behind them keep 0xEE unless
        // the reply is written too far.
        Bytes output(64, 0xEE);
        int32_t h = -1;
        ASSERT_EQ(Start(path, &h, c.command, 5, c.input, c.inputSize, output.data(), 24), 0) << GetLastErrorNumber();
        ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == INQUEST_UPLOAD_FINISHED; }, 20000));
        EXPECT_EQ(log->Uploads()[0].request, c.body);
        EXPECT_EQ(log->Uploads()[0].data, content);
        // The reply's body lands in the caller's buffer, and no further.
        EXPECT_EQ(Bytes(output.begin(), output.begin() + 24), reply);
        EXPECT_EQ(Bytes(output.begin() + 24, output.end()), Bytes(40, 0xEE));
        EXPECT_EQ(Progress(h), 100);
        EXPECT_EQ(E()->UploadClose(h), 0);
    }
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

// Compares the record's wire form with bytes laid out here by hand. An error in ConvertCfg0x116146
// would show here, while the test above uses that converter for its own expectation and would have
// it on both sides.
TEST_F(InquestUpload, TheLongConfigurationUploadSendsItsRecordAndTheFileLength)
{
    const Bytes content = Pattern(3000, 7);
    const std::string path = File("rec.bin", content);
    // The caller's 220-byte record: words at 4 and 88, text at 8, two times, three bytes.
    Bytes rec = Pattern(220, 0x21);
    simdev::PutLe32(&rec[0], 220);
    Bytes want(224, 0);
    // The size goes from a 32-bit little-endian word to 16 bits in network order: bytes 00 DC,
    // with 2 and 3 left zero.
    simdev::PutBe16(&want[0], 220);
    for (size_t at : {4u, 88u}) {
        want[at] = rec[at + 3];
        want[at + 1] = rec[at + 2];
        want[at + 2] = rec[at + 1];
        want[at + 3] = rec[at];
    }
    std::copy(rec.begin() + 8, rec.begin() + 72, want.begin() + 8);
    // Of each 8-byte time only the 16-bit year is swapped; the six bytes after it are copied as
    // they are.
    for (size_t at : {72u, 80u}) {
        want[at] = rec[at + 1];   // the year in network order
        want[at + 1] = rec[at];
        std::copy(rec.begin() + long(at) + 2, rec.begin() + long(at) + 8, want.begin() + long(at) + 2);
    }
    // Bytes 92 to 94 are carried unchanged. Those from 95 to 219 stay zero in want although the
    // pattern fills them in rec, so the wire must not show them.
    std::copy(rec.begin() + 92, rec.begin() + 95, want.begin() + 92);
    simdev::PutBe32(&want[220], 3000);
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(UploadRule(kUploadLongCfgCommand, log, InquestSink(220), Pattern(24, 0x40)));
    Bytes output(24, 0xEE);
    int32_t h = -1;
    ASSERT_EQ(Start(path, &h, kUploadLongCfgCommand, 1, rec.data(), uint32_t(rec.size()), output.data(), 24), 0)
        << GetLastErrorNumber();
    ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == INQUEST_UPLOAD_FINISHED; }, 20000));
    EXPECT_EQ(want, log->Uploads()[0].request);
    EXPECT_EQ(content, log->Uploads()[0].data);
    EXPECT_EQ(E()->UploadClose(h), 0);
    // A record whose size word is not 220 is refused before anything is sent.
    simdev::PutLe32(&rec[0], 221);
    EXPECT_EQ(Start(path, &h, kUploadLongCfgCommand, 1, rec.data(), uint32_t(rec.size()), output.data(), 24), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(1u, log->Count());
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

// All three commands have a rule, so that a start which got through would find a sink and appear
// in the log, whose count must stay 0.
TEST_F(InquestUpload, BadStartsAreRefused)
{
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(UploadRule(kInquestUploadCommand, log, InquestSink(36)));
    Script().Add(UploadRule(kUploadCondCommand, log, InquestSink(80)));
    Script().Add(UploadRule(kUploadLongCfgCommand, log, InquestSink(220)));
    const std::string good = File("a.bin", Pattern(10, 1));
    const std::string empty = File("empty.bin", {});
    FLK_CFG_6139 cond = {};
    cond.dwSize = 44;
    // Only the first byte is set, so the little-endian size words read 221 and 220. The first
    // record is passed with 224 bytes, which leaves its size word as the reason for the refusal;
    // the second has the right size word but is announced as 219 bytes.
    uint8_t longRecord[224] = {221};
    uint8_t fitRecord[220] = {220};
    const struct {
        const char* what;
        std::string path;
        uint32_t command;
        uint32_t inputSize;
        uint32_t error;
        const void* input;
    } cases[] = {
        {"33 characters without a separator", std::string(33, 'x'), kInquestUploadCommand, 0, 17, nullptr},
        {"a path above 128 characters", "/" + std::string(130, 'y'), kInquestUploadCommand, 0, 17, nullptr},
        {"a missing file", m_dir + "/none.bin", kInquestUploadCommand, 0, 35, nullptr},
        {"an empty file", empty, kInquestUploadCommand, 0, 39, nullptr},
        {"a condition record of 40 bytes", good, kUploadCondCommand, 40, 17, nullptr},
        {"a 0x116146 record of 219 bytes", good, kUploadLongCfgCommand, 219, 17, fitRecord},
        {"a 0x116146 record whose size word is 221", good, kUploadLongCfgCommand, 224, 17, longRecord},
        {"no 0x116146 record", good, kUploadLongCfgCommand, 220, 17, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t h = 5;
        EXPECT_EQ(Start(c.path, &h, c.command, 1, c.command == kUploadLongCfgCommand ? c.input : &cond, c.inputSize),
                  -1);
        EXPECT_EQ(GetLastErrorNumber(), c.error);
        EXPECT_EQ(h, -1);
    }
    EXPECT_EQ(log->Count(), 0u);
    int32_t v = 0;
    EXPECT_EQ(E()->GetUploadState(3, nullptr), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(E()->GetUploadProgress(900, &v), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

// The sink sends no statuses of its own, so each state follows from what the test sends. 301, 24
// and 1 lead through states 5, 2 and 1; 503, 501 and 505 have states of their own, while 23 and
// the unknown 77 both give 3. 301 is not an end, so the last case closes an upload that still
// waits.
TEST_F(InquestUpload, DeviceStatusesGiveTheirStates)
{
    const struct {
        const char* what;
        std::vector<uint32_t> statuses;
        std::vector<int32_t> states;
        bool ends;
    } cases[] = {
        {"waiting, uploading, finished", {301, 24, 1}, {5, 2, 1}, true},
        {"503", {503}, {8}, true},
        {"501 and 505", {501}, {6}, true},
        {"505", {505}, {10}, true},
        {"23", {23}, {3}, true},
        {"an unknown status", {77}, {3}, true},
        {"301 alone", {301}, {5}, false},
    };
    const std::string path = File("big.bin", Pattern(300000, 2));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script().Clear();
        auto log = std::make_shared<simdev::UploadLog>();
        simdev::UploadSinkSpec spec = InquestSink(36);
        spec.silentAfter = 0;
        Script().Add(UploadRule(kInquestUploadCommand, log, spec));
        int32_t h = -1;
        ASSERT_EQ(Start(path, &h), 0) << GetLastErrorNumber();
        const uint64_t conn = Connections(kInquestUploadCommand).back();
        for (size_t i = 0; i < c.statuses.size(); ++i) {
            ASSERT_TRUE(m_dev->Send(conn, simdev::JobStatusMessage(c.statuses[i])));
            EXPECT_TRUE(usertest::WaitUntil([&] { return State(h) == c.states[i]; }, 10000))
                << i << ": " << State(h);
        }
        if (c.ends) {
            // The link delivers nothing after an end.
            ASSERT_TRUE(m_dev->Send(conn, simdev::JobStatusMessage(24)));
            // Status 24 would turn the state to 2 if it were still delivered; the pause gives it
            // time to do so before the state is read.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(State(h), c.states.back());
        }
        EXPECT_EQ(E()->UploadClose(h), 0);
    }
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

// Two ways to lose the device lead to the same state: one that stays silent past the time limit,
// and a connection that is dropped.
TEST_F(InquestUpload, LostLinkGivesStateFour)
{
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::UploadSinkSpec spec = InquestSink(36);
    spec.silentAfter = 0;
    Script().Add(UploadRule(kInquestUploadCommand, log, spec));
    int32_t h = -1;
    ASSERT_EQ(Start(File("x.bin", Pattern(1000, 1)), &h), 0);
    // Silence for the time-out limit, then a drop on a second upload.
    ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == INQUEST_UPLOAD_NETWORK; }, 20000));
    EXPECT_EQ(E()->UploadClose(h), 0);
    ASSERT_EQ(Start(File("y.bin", Pattern(1000, 2)), &h), 0);
    ASSERT_TRUE(m_dev->Drop(Connections(kInquestUploadCommand).back(), true));
    ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == INQUEST_UPLOAD_NETWORK; }, 20000));
    EXPECT_EQ(E()->UploadClose(h), 0);
    EXPECT_TRUE(LinksBack());
}

// Four threads make three uploads each. In six of the twelve rounds the thread waits for the end;
// in the others it closes right after the start, when the transfer may still be running. Either
// way the links must be back afterwards.
TEST_F(InquestUpload, StartsAndClosesFromSeveralThreads)
{
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(UploadRule(kInquestUploadCommand, log, InquestSink(36)));
    const std::string path = File("t.bin", Pattern(80000, 4));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                int32_t h = -1;
                if (Start(path, &h) != 0) {
                    ++failures;
                    continue;
                }
                if ((t + round) % 2 == 0 &&
                    !usertest::WaitUntil([&] { return State(h) == INQUEST_UPLOAD_FINISHED; }, 20000))
                    ++failures;
                E()->UploadClose(h);
            }
        });
    }
    // The threads use path and failures by reference, so they have to end before the count is read
    // and the test returns.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

} // namespace
