// Downloads from the simulated device on loopback, on the scaled time base:
// each kind's request body as the device read it, the file byte for byte,
// progress and state through the ends a device can bring about, and stops
// from another thread while the data flows.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "LinkTestSupport.h"
#include "Objects.h"
#include "UserTableTestSupport.h"
#include "module/config/ConvertCfg6139.h"
#include "module/download/DownloadSession.h"

using namespace linktest;

namespace {

// Each download begins with a simulated object that holds the type, command, request body and
// content; Condition turns the body back into the API's record, and Start hands that to the
// download engine. The tests then poll state and percentage by handle, and compare the written
// file and the recorded request with the object. Every fixture test gets its own device, login and
// temporary directory, and the device needs its rule before a start can succeed. The last test
// checks the percentage arithmetic alone. The time scale is set during static initialisation, and
// SetUp fails if setenv did not return 0.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

// A file that cannot be opened reads as empty, so use Exists where a missing file has to be told
// from an empty one.
simdev::Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return simdev::Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Opening the stream cuts an existing file, and its destructor flushes and closes it, so the
// content is complete on return.
void WriteFile(const std::string& path, const simdev::Bytes& b)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The API condition record whose wire form is the object's body.
std::vector<uint8_t> Condition(const simdev::DownloadObject& o)
{
    switch (o.type) {
    case 0: {
        FLK_CFG_6139 r{};
        r.dwSize = 44;
        // Joins two big-endian wire bytes into a host value: 0x12 and 0x34 become 0x1234. The body
        // must hold at least nine bytes for the reads of this case.
        r.wValue1 = uint16_t((o.body[4] << 8) | o.body[5]);
        r.wValue2 = uint16_t((o.body[6] << 8) | o.body[7]);
        r.byValue3 = o.body[8];
        std::memset(r.byRes, 0xAB, sizeof r.byRes);  // not sent
        std::vector<uint8_t> v(44);
        std::memcpy(v.data(), &r, 44);
        return v;
    }
    case 2: {
        // The API takes this word in host order while the body holds it big-endian, so copying the
        // body directly would swap it on a little-endian machine.
        uint32_t w = simdev::GetBe32(o.body.data());
        std::vector<uint8_t> v(4);
        std::memcpy(v.data(), &w, 4);
        return v;
    }
    case 3: {
        std::vector<uint8_t> v(72, 0xCD);  // words after the first two are not sent
        uint32_t a = simdev::GetBe32(o.body.data()), b = simdev::GetBe32(o.body.data() + 4);
        std::memcpy(v.data(), &a, 4);
        std::memcpy(v.data() + 4, &b, 4);
        return v;
    }
    // Types 1 and 4 have no condition; Start then passes a null pointer with length 0.
    default:
        return {};
    }
}

class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        // The device has to exist before the login, which needs its port.
        m_dev = std::make_unique<simdev::Device>(Options());
        m_user = usertest::LoginUser("127.0.0.2", m_dev->TcpPort());
        ASSERT_GE(m_user, 0);
        // mkdtemp writes the chosen name into its argument, so this must be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/flk-download-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        ASSERT_EQ(DownloadEngineInit(), 0);
    }
    void TearDown() override
    {
        // The user goes first, while the device, a member destroyed only after TearDown, is still
        // there to be talked to.
        GetUserCtrl()->DelUser(m_user);
        std::string cmd = "rm -rf '" + m_dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static simdev::DeviceOptions Options()
    {
        simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
        o.maxConnections = 4096;
        return o;
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    // The condition lives in a local vector, so the engine may read it only during the call.
    int Start(const simdev::DownloadObject& o, const std::string& path, int32_t* handle)
    {
        std::vector<uint8_t> c = Condition(o);
        DownloadEngineInit();
        return StartDownload(m_user, o.type, c.empty() ? nullptr : c.data(), uint32_t(c.size()), path.c_str(), handle);
    }
    uint32_t State(int32_t h)
    {
        // Preset so that a query returning 0 without writing gives 99, which would not be taken
        // for a real state.
        uint32_t s = 99;
        EXPECT_EQ(GetDownloadState(h, &s), 0);
        return s;
    }
    uint32_t Percent(int32_t h)
    {
        uint32_t p = 999;
        EXPECT_EQ(GetDownloadProgress(h, &p), 0);
        return p;
    }
    bool WaitState(int32_t h, uint32_t state, int ms = 20000)
    {
        return usertest::WaitUntil([&] { return State(h) == state; }, ms);
    }
    // The body of the last request with this command.
    simdev::Bytes LastBody(uint32_t command)
    {
        simdev::Bytes body;
        // Tells a request that was recorded with an empty body from no request at all. The loop
        // runs to the end, so the latest match wins over those of earlier downloads.
        bool found = false;
        for (const simdev::Request& r : m_dev->GetRecorder().Requests()) {
            if (r.head.command == command) {
                body = r.body;
                found = true;
            }
        }
        EXPECT_TRUE(found) << std::hex << command;
        return body;
    }

    std::unique_ptr<simdev::Device> m_dev;
    int32_t m_user = -1;
    std::string m_dir;
};

TEST_F(Download, EveryKindSendsItsBodyAndWritesTheObject)
{
    for (uint32_t type = 0; type < 5; ++type) {
        SCOPED_TRACE(type);
        // The size differs for each kind, from 20000 bytes for type 0 to 23108 for type 4, so one
        // kind's file cannot pass for another's.
        simdev::DownloadObject o = simdev::MakeDownloadObject(type, 20000 + type * 777, 0x1234 + type);
        m_dev->GetScript().Add(simdev::DownloadRule(o));
        const std::string path = Path(("kind" + std::to_string(type)).c_str());
        int32_t h = -1;
        ASSERT_EQ(Start(o, path, &h), 0) << GetLastErrorNumber();
        ASSERT_TRUE(WaitState(h, DOWNLOAD_FINISHED));
        EXPECT_EQ(Percent(h), 100u);
        EXPECT_EQ(simdev::ToHex(LastBody(o.command)), simdev::ToHex(o.body));
        EXPECT_EQ(StopDownload(h), 0);
        EXPECT_TRUE(ReadFile(path) == o.content);
    }
}

TEST_F(Download, ConditionsAreCheckedBeforeAnyFileOrLink)
{
    // Type 0 takes exactly 44 bytes, type 2 takes 4 and type 3 takes 72; other lengths give error
    // 17. A type 0 record of the right length whose size word is not 44 gives error 6.
    struct {
        uint32_t type;
        uint32_t length;
        uint32_t sizeWord;
        uint32_t error;
    } cases[] = {
        {0, 40, 44, 17}, {0, 48, 44, 17}, {0, 44, 43, 6}, {0, 44, 0, 6},
        {2, 0, 0, 17},   {2, 8, 0, 17},   {3, 44, 0, 17}, {3, 71, 0, 17},
    };
    // Taken after the login, so its link and requests are already in both counts and any increase
    // comes from the refused starts.
    const size_t links = RegisteredLinkCount();
    const size_t requests = m_dev->GetRecorder().RequestCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.length << "/" << c.sizeWord);
        std::vector<uint8_t> cond(c.length, 0);
        // The size word is written only where four bytes exist; the case of length 0 passes a null
        // pointer instead.
        if (c.length >= 4) {
            std::memcpy(cond.data(), &c.sizeWord, 4);
        }
        const std::string path = Path("refused");
        int32_t h = 5;
        // Cleared first, so the code read below comes from this call and not from an earlier case.
        SetLastErrorNumber(0);
        EXPECT_EQ(StartDownload(m_user, c.type, c.length ? cond.data() : nullptr, c.length, path.c_str(), &h), -1);
        EXPECT_EQ(GetLastErrorNumber(), c.error);
        EXPECT_EQ(h, -1);
        EXPECT_FALSE(Exists(path));
    }
    EXPECT_EQ(RegisteredLinkCount(), links);
    EXPECT_EQ(m_dev->GetRecorder().RequestCount(), requests);
}

TEST_F(Download, AnExistingFileStaysWhenTheStartFailsAndIsCutWhenItSucceeds)
{
    // The new object has 3000 bytes and the older file 10000, so a start that did not cut the file
    // would leave 7000 old bytes behind.
    simdev::DownloadObject o = simdev::MakeDownloadObject(1, 3000, 77);
    const std::string path = Path("old");
    const simdev::Bytes old(10000, 0x5A);
    WriteFile(path, old);
    // No rule yet: the device refuses the request.
    int32_t h = -1;
    // Cutting the file before the device has accepted the request would lose the old content here.
    EXPECT_EQ(Start(o, path, &h), -1);
    EXPECT_TRUE(ReadFile(path) == old) << "the older file is left as it was";
    // A start that created the file and failed leaves nothing.
    const std::string fresh = Path("fresh");
    EXPECT_EQ(Start(o, fresh, &h), -1);
    EXPECT_FALSE(Exists(fresh));

    m_dev->GetScript().Add(simdev::DownloadRule(o));
    ASSERT_EQ(Start(o, path, &h), 0);
    ASSERT_TRUE(WaitState(h, DOWNLOAD_FINISHED));
    EXPECT_EQ(StopDownload(h), 0);
    EXPECT_TRUE(ReadFile(path) == o.content) << "a shorter download leaves no tail of the older file";
}

TEST_F(Download, EndsTheDeviceBringsAbout)
{
    using simdev::Append;
    using simdev::DataMessages;
    using simdev::StreamMessage;
    simdev::DownloadObject o = simdev::MakeDownloadObject(4, 10000, 5);
    // 2500 of 10000 bytes, which gives the 25 percent expected in several cases.
    const simdev::Bytes quarter(o.content.begin(), o.content.begin() + 2500);
    struct Case {
        const char* what;
        simdev::Bytes messages;
        uint32_t announced;
        bool close;
        uint32_t state;
        uint32_t percent;
    };
    // The last argument false leaves out the closing message, so the unknown one is what ends this
    // download.
    simdev::Bytes unknownAfterAll = DataMessages(o.content, 4096, false);
    Append(unknownAfterAll, StreamMessage(57));
    simdev::Bytes failed = DataMessages(quarter, 1000, false);
    Append(failed, StreamMessage(22));
    simdev::Bytes shortMessage = DataMessages(quarter, 1000, false);
    // The length word says 6 and six bytes are present, so the message is whole but has no room
    // for a complete second word.
    Append(shortMessage, simdev::Bytes{0, 0, 0, 6, 0, 0});
    // 12500 bytes arrive for 10000 announced, which would be 125 percent; the progress must stop
    // at 100.
    simdev::Bytes more = DataMessages(o.content, 4096, false);
    Append(more, DataMessages(quarter, 2500, true));
    // With 0x7FFFFFFF announced, 2500 bytes round down to 0 percent. With 0 announced there is
    // nothing to divide by, and 0 is expected too.
    const Case cases[] = {
        {"21 before all bytes", DataMessages(quarter, 1000, true), 10000, false, DOWNLOAD_FINISHED, 25},
        {"an unknown message after all bytes", unknownAfterAll, 10000, false, DOWNLOAD_UNKNOWN_MESSAGE, 100},
        {"message 22", failed, 10000, false, DOWNLOAD_FAILED, 25},
        {"a message of 6 bytes", shortMessage, 10000, false, DOWNLOAD_UNKNOWN_MESSAGE, 25},
        {"more than announced", more, 10000, false, DOWNLOAD_FINISHED, 100},
        {"a device that closes mid-download", DataMessages(quarter, 1000, false), 10000, true, DOWNLOAD_FAILED, 25},
        {"an announced size of 0x7FFFFFFF", DataMessages(quarter, 1000, true), 0x7FFFFFFF, false, DOWNLOAD_FINISHED, 0},
        {"nothing announced", DataMessages(quarter, 1000, true), 0, false, DOWNLOAD_FINISHED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dev->GetScript().Clear();
        simdev::Rule r = simdev::DownloadRule(o, 0, c.messages, c.announced);
        r.faults.close = c.close;
        m_dev->GetScript().Add(r);
        int32_t h = -1;
        ASSERT_EQ(Start(o, Path("ends"), &h), 0);
        ASSERT_TRUE(WaitState(h, c.state)) << State(h);
        // Read once the final state is reached, so the percentage can no longer move.
        EXPECT_EQ(Percent(h), c.percent);
        EXPECT_EQ(StopDownload(h), 0);
    }
}

TEST_F(Download, ASilentDeviceFailsAfterSixTimeOuts)
{
    simdev::DownloadObject o = simdev::MakeDownloadObject(1, 100, 9);
    // Half of the 100 bytes are sent and then nothing more, so the progress must stay at 50 after
    // the failure.
    m_dev->GetScript().Add(simdev::DownloadRule(o, 0, simdev::StreamMessage(20, o.content.data(), 50)));
    int32_t h = -1;
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(Start(o, Path("silent"), &h), 0);
    ASSERT_TRUE(WaitState(h, DOWNLOAD_FAILED, 60000));
    // Six receive time-outs of 5 s on the scaled time base, at the least.
    const double scaledMs = 6 * 5000 * 0.1;
    const double tookMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
    // The bound is 2700 ms, 90 percent of the scaled 3000, which leaves room for timer inaccuracy.
    // A download that gave up after five time-outs, about 2500 ms, would miss it.
    EXPECT_GE(tookMs, scaledMs * 0.9);
    EXPECT_EQ(Percent(h), 50u);
    EXPECT_EQ(StopDownload(h), 0);
}

TEST_F(Download, StopsFromAnotherThreadWhileDataFlows)
{
    simdev::DownloadObject o = simdev::MakeDownloadObject(2, 1 << 20, 11);
    m_dev->GetScript().Add(simdev::DownloadRule(o, 16 << 20));
    for (int i = 0; i < 200; ++i) {
        int32_t h = -1;
        ASSERT_EQ(Start(o, Path("stopped"), &h), 0) << i << " error " << GetLastErrorNumber();
        // Preset to a value that is neither success nor the usual -1, so a result that was never
        // stored fails the check.
        std::atomic<int> rc{-5};
        std::thread stopper([&] {
            // Some data first, then the stop, whichever thread the link runs on.
            usertest::WaitUntil([&] { return Percent(h) > 0; }, 10000);
            rc = StopDownload(h);
        });
        // The thread uses h and rc by reference, so it must be joined before the pass ends and
        // they go out of scope.
        stopper.join();
        ASSERT_EQ(rc.load(), 0) << i;
    }
    EXPECT_TRUE(usertest::WaitUntil([] { return RegisteredLinkCount() <= 2; }, 10000));
}

TEST(DownloadPercent, ExactOnA400MegabyteObject)
{
    EXPECT_EQ(DownloadPercent(10000, 2500), 25u);
    EXPECT_EQ(DownloadPercent(0, 2500), 0u);
    EXPECT_EQ(DownloadPercent(10000, 25000), 100u);
    // 419430400 bytes. Multiplied by 100 this no longer fits in 32 bits, so the arithmetic has to
    // be done in 64.
    const uint32_t total = 400u << 20;
    // The step is 3 bytes short of a mebibyte, so the 401 values tried drift off round boundaries
    // and exercise the rounding.
    for (uint64_t written = 0; written <= total; written += 1048573) {
        const uint32_t expected = uint32_t(written * 100 / total);
        ASSERT_EQ(DownloadPercent(total, written), expected) << written;
    }
    // Percentages round down, so 100 is not shown while even one byte is missing.
    EXPECT_EQ(DownloadPercent(total, total - 1), 99u);
    EXPECT_EQ(DownloadPercent(0xFFFFFFFFu, 0xFFFFFFFFull), 100u);
}

} // namespace
