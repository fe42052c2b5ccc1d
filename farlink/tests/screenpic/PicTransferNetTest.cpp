// Picture upload and screen-picture preview against the simulated device on
// the scaled time base: chunks one per device request with their prefixes and
// the progress they give, the device's ends and silence; the preview request
// by device version, packet types to callback types, the reconnect with its
// exceptions and relink marker, and a push-mode socket that is lost.
#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "JobTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/screenpic/PicUploadSession.h"

using namespace jobtest;
using simdev::Bytes;

namespace {

// Runs during static initialisation, ahead of the environment below and of every test body, since
// objects in one source file are initialised in the order they are written; SetUp refuses to go on
// if it returned false.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

// Byte i is seed + 5i + i/128, modulo 256. The 5i part alone repeats every 256 bytes, so two
// 1024-byte chunks would look the same; with the last term the byte at 1024 is 8 above the byte at
// 0, and a repeated or swapped chunk fails the comparison.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 5 + (i >> 7));
    return b;
}

// The sink reads the file length at offset 16 of the request, asks for more with type 24 and ends
// with type 1. With askFirst off it stays quiet until the first chunk is in, so the uploader has
// to send that one unasked.
simdev::UploadSinkSpec PicSink()
{
    simdev::UploadSinkSpec s;
    s.totalAt = 16;
    s.askType = 24;
    s.endType = 1;
    s.askFirst = false;
    return s;
}

// The body may hold anything but must have the full request size. The log is shared by all
// connections the rule serves, so its last record belongs to the newest upload.
simdev::Rule UploadRule(std::shared_ptr<simdev::UploadLog> log, simdev::UploadSinkSpec spec = PicSink())
{
    simdev::Rule r = simdev::AnyBodyJobRule(kPicUploadCommand, {});
    r.bodySize = kPicUploadRequestSize;
    r.content = simdev::ContentKind::Channel;
    r.channel = simdev::UploadSink(std::move(log), spec);
    return r;
}

// A request with every byte set, so that the length field shows where it lands.
Bytes UploadRequest()
{
    Bytes r(kPicUploadRequestSize);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = uint8_t(0x80 + i);
    return r;
}

// Bytes that are not set stay zero. Byte 25 matters: it is the relink marker, and the reconnect
// test expects 0 there in the first request and 1 in the second.
Bytes PreviewRequest(uint32_t channel)
{
    Bytes r(kPicPreviewRequestSize, 0);
    simdev::PutBe32(&r[0], kPicPreviewRequestSize);
    simdev::PutBe32(&r[4], channel);
    r[24] = 7;
    simdev::PutBe32(&r[28], 0x01020304);
    return r;
}

// The length word counts its own 8-byte header: a 300-byte payload goes out with 308 in front.
Bytes Picture(uint32_t type, const Bytes& payload)
{
    Bytes m;
    simdev::AppendBe32(m, uint32_t(8 + payload.size()));
    simdev::AppendBe32(m, type);
    simdev::Append(m, payload);
    return m;
}

// Gathers preview callbacks for one test. The mutex lets the test poll the list while deliveries
// are still being added. An object must outlive the preview that points to it, so the tests stop
// the preview before it leaves scope.
struct Pictures {
    struct Call {
        int32_t handle;
        uint32_t type;
        Bytes data;
    };
    std::mutex mu;
    std::vector<Call> calls;
    // The user pointer carries the object, as the callback is a plain function. The bytes are
    // copied out during the call, so nothing here depends on the caller's buffer afterwards.
    static void On(int32_t handle, uint32_t type, char* data, uint32_t length, void* self)
    {
        Pictures* p = static_cast<Pictures*>(self);
        std::lock_guard<std::mutex> g(p->mu);
        p->calls.push_back({handle, type, Bytes(data, data + length)});
    }
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> g(mu);
        return calls;
    }
};

// The reconnect setting and the device version live in global objects and would leak into later
// tests, so SetUp saves both. The engine is a single shared instance too, which is why tests end
// by checking that no links are left.
class PicTransfer : public JobTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        JobTest::SetUp();
        GetGlobalCtrl()->GetReconnect(&m_reconnect, &m_interval);
        m_version = GetUserCtrl()->GetDevVersionByIndex(m_user);
        char dir[] = "/tmp/pic_transfer_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override
    {
        GetGlobalCtrl()->SetReconnect(m_reconnect, m_interval);
        std::system(("rm -rf " + m_dir).c_str());
        JobTest::TearDown();
    }
    CPicUploadEngine* E() { return GetPicUploadEngineInstance(); }
    // Used for starting calls: it runs Init before each of them, also when the engine is already
    // in use. E() is for calls on a handle that exists.
    CPicUploadEngine* S()
    {
        E()->Init();
        return E();
    }
    // Every call makes a new name (pic0.jpg, pic1.jpg), so an earlier upload never sees its file
    // change. The stream closes on return, which flushes the content before the path is used. The
    // counter is not locked: call this from the test's own thread only.
    std::string File(const Bytes& content)
    {
        const std::string path = m_dir + "/pic" + std::to_string(m_files++) + ".jpg";
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        return path;
    }
    int32_t State(int32_t h)
    {
        // The -9 is a marker: if the call fails to fill the value in, the comparison in the test
        // fails instead of passing by chance.
        int32_t s = -9;
        EXPECT_EQ(E()->GetPicUploadState(h, &s), 0);
        return s;
    }
    int32_t Progress(int32_t h)
    {
        int32_t p = -9;
        EXPECT_EQ(E()->GetPicUploadProgress(h, &p), 0);
        return p;
    }
    // Sessions the upload module holds at the moment. The tests expect 1 while a single job is
    // open and 0 once its handle is closed.
    int32_t ModuleLinks()
    {
        int32_t n = -1;
        GetUserCtrl()->GetModuleSessionTotal(ModuleParams::PicUpload.id, &n);
        return n;
    }
    // TearDown puts back only the reconnect setting, so a test that changes the version restores
    // m_version itself at its end.
    void UseVersion(uint32_t v) { GetUserCtrl()->SetDevVersionByIndex(m_user, v); }

    uint32_t m_reconnect = 0, m_interval = 0, m_version = 0;
    std::string m_dir;
    int m_files = 0;
};

TEST_F(PicTransfer, FilesGoInChunksOnePerDeviceRequest)
{
    const struct {
        size_t length;
        // Prefixes count their own 4 bytes and a chunk carries at most 1024: 3000 bytes are 1024 +
        // 1024 + 952, hence 1028, 1028, 956. An empty file still sends one chunk, a bare prefix of
        // 4.
        std::vector<uint32_t> prefixes;
    } cases[] = {
        {0, {4}}, {1, {5}}, {1024, {1028}}, {1025, {1028, 5}}, {3000, {1028, 1028, 956}},
    };
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::UploadSinkSpec spec = PicSink();
    spec.extraBeforeAsk = {2};  // a keep-alive before every request changes nothing
    Script().Add(UploadRule(log, spec));
    const Bytes request = UploadRequest();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const Bytes content = Pattern(c.length, uint8_t(c.length));
        int32_t h = -1;
        ASSERT_EQ(S()->PicUpload(m_user, File(content).c_str(), request.data(), &h), 0) << GetLastErrorNumber();
        EXPECT_EQ(ModuleLinks(), 1);
        ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == PIC_UPLOAD_FINISHED; }, 20000));
        EXPECT_EQ(Progress(h), 100);
        // One log serves all five rounds, so the newest record is this round's. It is a copy and
        // can be read without a lock.
        const simdev::UploadRecord u = log->Uploads().back();
        // Only bytes 16 to 19 may differ from the caller's request: for 3000 bytes the 0x90 to
        // 0x93 there become 00 00 0b b8.
        Bytes expected = request;
        simdev::PutBe32(&expected[16], uint32_t(c.length));
        EXPECT_EQ(u.request, expected);
        EXPECT_EQ(u.prefixes, c.prefixes);
        EXPECT_EQ(u.data, content);
        EXPECT_EQ(E()->CloseUploadHandle(h), 0);
        EXPECT_EQ(ModuleLinks(), 0);
    }
    EXPECT_TRUE(LinksBack());
}

TEST_F(PicTransfer, ProgressFollowsTheDevicesRequests)
{
    // 1025 bytes: the device asks once after the first chunk, then falls silent.
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::UploadSinkSpec spec = PicSink();
    // The sink still records chunks once silent, so the second prefix shows up in the log although
    // nothing answers it.
    spec.askThenSilentAfter = 1;
    Script().Add(UploadRule(log, spec));
    int32_t h = -1;
    ASSERT_EQ(S()->PicUpload(m_user, File(Pattern(1025, 1)).c_str(), UploadRequest().data(), &h), 0);
    ASSERT_TRUE(usertest::WaitUntil([&] { return log->Uploads().back().prefixes.size() == 2; }, 10000));
    // Both chunks are out, but progress counts what the device has asked beyond: 1024 of 1025
    // bytes, 99.9 percent, cut to 99. The last chunk is not counted until the device confirms it.
    EXPECT_EQ(Progress(h), 99);
    EXPECT_EQ(State(h), PIC_UPLOAD_RUNNING);
    // Silence for the time-out limit: a lost upload.
    ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == PIC_UPLOAD_LOST; }, 20000));
    EXPECT_EQ(Progress(h), 99);
    EXPECT_EQ(E()->CloseUploadHandle(h), 0);

    // A device that never answers: 0 before any request, then state 4.
    Script().Clear();
    spec = PicSink();
    // With a limit of 0 the very first chunk already meets it, so the sink never asks.
    spec.silentAfter = 0;
    Script().Add(UploadRule(log, spec));
    ASSERT_EQ(S()->PicUpload(m_user, File(Pattern(5000, 2)).c_str(), UploadRequest().data(), &h), 0);
    EXPECT_EQ(Progress(h), 0);
    EXPECT_EQ(State(h), PIC_UPLOAD_RUNNING);
    ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == PIC_UPLOAD_LOST; }, 20000));
    EXPECT_EQ(Progress(h), 0);
    // 5000 bytes would make five chunks; just one was sent, because each further chunk needs a
    // request from the device.
    EXPECT_EQ(log->Uploads().back().prefixes.size(), 1u);
    EXPECT_EQ(E()->CloseUploadHandle(h), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PicTransfer, DeviceRefusalsAndBadStarts)
{
    const struct {
        const char* what;
        uint32_t endType;
        int32_t state;
    } cases[] = {{"status 23", 23, PIC_UPLOAD_FAILED}, {"an unknown status", 77, PIC_UPLOAD_FAILED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script().Clear();
        auto log = std::make_shared<simdev::UploadLog>();
        simdev::UploadSinkSpec spec = PicSink();
        spec.endType = c.endType;
        // 4000 bytes need four chunks, so ending after the second is an early end: the upload must
        // stop there and take its state from the status, known or not.
        spec.endAfter = 2;
        Script().Add(UploadRule(log, spec));
        int32_t h = -1;
        ASSERT_EQ(S()->PicUpload(m_user, File(Pattern(4000, 3)).c_str(), UploadRequest().data(), &h), 0);
        ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == c.state; }, 20000));
        EXPECT_EQ(log->Uploads().back().prefixes.size(), 2u);
        EXPECT_EQ(E()->CloseUploadHandle(h), 0);
    }
    // Starts at 5 so that the check below proves a failed start overwrites the handle with -1.
    int32_t h = 5;
    EXPECT_EQ(S()->PicUpload(m_user, nullptr, UploadRequest().data(), &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(S()->PicUpload(m_user, (m_dir + "/missing.jpg").c_str(), UploadRequest().data(), &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 35u);
    EXPECT_EQ(h, -1);
    Script().Clear();
    // Here the device turns down the start request itself, so PicUpload fails at once and there is
    // no handle whose state could be asked.
    Script().Add(simdev::RefuseRule(kPicUploadCommand, 23, -1));
    EXPECT_EQ(S()->PicUpload(m_user, File(Pattern(10, 1)).c_str(), UploadRequest().data(), &h), -1);
    EXPECT_EQ(h, -1);
    int32_t v = 0;
    // No upload is open at this point, so any handle number is unknown to the engine.
    EXPECT_EQ(E()->GetPicUploadState(700, &v), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PicTransfer, PreviewRequestFormByVersionAndPacketTypes)
{
    const Bytes p1 = Pattern(300, 1), p3 = Pattern(20, 3), p4 = Pattern(9, 4), late = Pattern(5, 5);
    // Packet types 1, 3 and 4 must reach the callback as 2, 0 and 3. The empty type 2 packets give
    // no call, and the one in the middle must not stop the stream; type 9 does, so the picture
    // after it stays undelivered.
    const std::vector<simdev::JobStep> steps = {
        simdev::Step(0, Picture(2, {})),  simdev::Step(0, Picture(1, p1)), simdev::Step(0, Picture(3, p3)),
        simdev::Step(0, Picture(4, p4)),  simdev::Step(0, Picture(2, {})),
        simdev::Step(0, Picture(9, {})),  simdev::Step(0, Picture(1, late)),
    };
    const Bytes request = PreviewRequest(0x00000005);
    const struct {
        uint32_t version;
        uint32_t command;
        // Below the version limit the body is just the four channel bytes, cut from offset 4 of
        // the caller's structure; from the limit on the whole structure is sent.
        Bytes body;
    } cases[] = {
        {kPicPreviewNewVersion - 1, kPicPreviewOldCommand, Bytes(request.begin() + 4, request.begin() + 8)},
        {kPicPreviewNewVersion, kPicPreviewCommand, request},
        {0x05000000, kPicPreviewCommand, request},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Script().Clear();
        Script().Add(simdev::JobRule(c.command, c.body, steps));
        UseVersion(c.version);
        Pictures got;
        int32_t h = -1;
        ASSERT_EQ(S()->StartPicPreview(m_user, request.data(), &Pictures::On, &got, &h), 0) << GetLastErrorNumber();
        EXPECT_EQ(ModuleLinks(), 1);
        ASSERT_TRUE(usertest::WaitUntil([&] { return got.Calls().size() >= 3; }, 10000));
        // What follows the unknown type 9 is not delivered.
        ASSERT_TRUE(DeviceSent(Connections(c.command).back(), 16 + 7 * 8 + p1.size() + p3.size() + p4.size() + late.size()));
        // All 406 bytes have been sent by now (16 + 7 * 8 + 334 of payload). The pause gives the
        // late picture time to appear as a fourth call, should it be delivered wrongly.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Stopped before the calls are read, so the list is final, and before the local it points
        // to is gone.
        EXPECT_EQ(E()->StopPicPreview(h), 0);
        const std::vector<Pictures::Call> calls = got.Calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].type, 2u);
        EXPECT_EQ(calls[0].data, p1);
        EXPECT_EQ(calls[1].type, 0u);
        EXPECT_EQ(calls[1].data, p3);
        EXPECT_EQ(calls[2].type, 3u);
        EXPECT_EQ(calls[2].data, p4);
        for (const Pictures::Call& k : calls)
            EXPECT_EQ(k.handle, h);
        EXPECT_EQ(ModuleLinks(), 0);
    }
    UseVersion(m_version);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PicTransfer, LostPreviewRelinksWithTheMarkerOrReportsTheLoss)
{
    UseVersion(kPicPreviewNewVersion);
    const Bytes request = PreviewRequest(2);
    // Each connection gives exactly one picture, so a second call can only come from the new link.
    // The body is left open because the two requests differ in the marker.
    simdev::Rule rule = simdev::AnyBodyJobRule(kPicPreviewCommand, {simdev::Step(0, Picture(1, Pattern(40, 1)))});
    rule.bodySize = kPicPreviewRequestSize;
    Script().Add(rule);

    GetGlobalCtrl()->SetReconnect(1, 5000);
    Pictures got;
    int32_t h = -1;
    ASSERT_EQ(S()->StartPicPreview(m_user, request.data(), &Pictures::On, &got, &h), 0) << GetLastErrorNumber();
    ASSERT_TRUE(usertest::WaitUntil([&] { return got.Calls().size() == 1; }, 10000));
    ASSERT_TRUE(m_dev->Drop(Connections(kPicPreviewCommand).back(), true));
    ASSERT_EQ(m_exceptions->Of(kPicPreviewReconnected).size(), 1u);
    EXPECT_GE(m_exceptions->Of(kPicPreviewReconnecting).size(), 1u);
    EXPECT_EQ(m_exceptions->Count(kPicPreviewLost), 0u);
    std::vector<Bytes> bodies = Bodies(kPicPreviewCommand);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0][25], 0);
    EXPECT_EQ(bodies[1][25], 1);
    // Clearing the marker must give back the first request: the relink may change byte 25 and
    // nothing else.
    Bytes unmarked = bodies[1];
    unmarked[25] = 0;
    EXPECT_EQ(unmarked, bodies[0]);
    // Pictures flow on the new link.
    ASSERT_TRUE(usertest::WaitUntil([&] { return got.Calls().size() == 2; }, 10000));
    EXPECT_EQ(ModuleLinks(), 1);

    // With reconnection off, the next loss is reported and nothing relinks.
    GetGlobalCtrl()->SetReconnect(0, 5000);
    // The newest connection is the relinked one; the first is already gone.
    ASSERT_TRUE(m_dev->Drop(Connections(kPicPreviewCommand).back(), false));
    ASSERT_EQ(m_exceptions->Of(kPicPreviewLost).size(), 1u);
    // The counts stay where the first loss left them: one reconnecting notice and two requests in
    // total.
    EXPECT_EQ(m_exceptions->Count(kPicPreviewReconnecting), 1u);
    EXPECT_EQ(Bodies(kPicPreviewCommand).size(), 2u);
    // A lost preview keeps its handle, which still has to be stopped by the caller.
    EXPECT_EQ(E()->StopPicPreview(h), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_EQ(m_exceptions->Count(kPicPreviewReconnected), 1u);
    UseVersion(m_version);
    EXPECT_TRUE(LinksBack());
}

// A socket the device opened towards us, as the push-mode server hands it on.
int SocketFromDevice(simdev::Device& d, uint64_t* conn)
{
    // Returns -1 when no socket could be had; otherwise the caller owns the result, and conn names
    // the device's end for a later Drop.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 4) != 0) {
        close(listener);
        return -1;
    }
    socklen_t len = sizeof a;
    // The port was left at 0, so the kernel chose a free one; it has to be read back before the
    // device can connect to it.
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    int sock = -1;
    *conn = d.Connect("127.0.0.1", ntohs(a.sin_port), {}, false, false);
    // Connecting first and accepting afterwards works on one thread, because the kernel completes
    // the connection into the backlog. After a failed connect, accept would block for good, hence
    // the check.
    if (*conn != 0)
        sock = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    return sock;
}

TEST_F(PicTransfer, PushModePreviewThatLosesItsSocketReportsTheLossAndDoesNotRelink)
{
    // Reconnection is switched on, so a missing relink below is due to push mode and not to the
    // setting.
    GetGlobalCtrl()->SetReconnect(1, 5000);
    uint64_t conn = 0;
    const int sock = SocketFromDevice(*m_dev, &conn);
    ASSERT_GE(sock, 0);
    int32_t h = -1;
    ASSERT_EQ(S()->PicViewStartForPush(m_user, &h, sock), 0) << GetLastErrorNumber();
    Pictures got;
    // The push start takes no callback, so it is attached to the handle afterwards.
    EXPECT_EQ(E()->SetPicViewDataCallBack(h, &Pictures::On, &got), 0);
    ASSERT_TRUE(m_dev->Drop(conn, true));
    ASSERT_EQ(m_exceptions->Of(kPicPreviewLost).size(), 1u);
    // Leaves room for an unwanted relink to show before the counts are checked for zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_exceptions->Count(kPicPreviewReconnecting), 0u);
    EXPECT_EQ(Bodies(kPicPreviewCommand).size(), 0u);
    EXPECT_EQ(Bodies(kPicPreviewOldCommand).size(), 0u);
    EXPECT_EQ(E()->StopPicPreview(h), 0);
    // Stopping after the loss must not report it a second time.
    EXPECT_EQ(m_exceptions->Count(kPicPreviewLost), 1u);
    EXPECT_TRUE(LinksBack());
}

// Four threads of three rounds each mix six uploads and six previews on the one engine. In round 1
// the handle is closed without waiting, so closing also runs against a transfer in progress.
TEST_F(PicTransfer, PreviewsAndUploadsFromSeveralThreads)
{
    UseVersion(kPicPreviewNewVersion);
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(UploadRule(log));
    std::vector<simdev::JobStep> steps;
    for (int i = 0; i < 20; ++i)
        steps.push_back(simdev::Step(5, Picture(1, Pattern(100, uint8_t(i)))));
    simdev::Rule rule = simdev::AnyBodyJobRule(kPicPreviewCommand, steps);
    rule.bodySize = kPicPreviewRequestSize;
    Script().Add(rule);
    const std::string path = File(Pattern(2500, 9));
    const Bytes request = PreviewRequest(1);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, since the loop variable moves on while the
        // thread runs.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                int32_t h = -1;
                if ((t + round) % 2 == 0) {
                    if (S()->PicUpload(m_user, path.c_str(), UploadRequest().data(), &h) != 0) {
                        ++failures;
                        continue;
                    }
                    if (round != 1 && !usertest::WaitUntil([&] { return State(h) == PIC_UPLOAD_FINISHED; }, 20000))
                        ++failures;
                    E()->CloseUploadHandle(h);
                } else {
                    Pictures got;
                    if (S()->StartPicPreview(m_user, request.data(), &Pictures::On, &got, &h) != 0) {
                        ++failures;
                        continue;
                    }
                    Pictures other;
                    // Swaps the callback target while pictures are flowing. Each picture may land
                    // in either list, so the wait below adds both sizes to reach 20.
                    E()->SetPicViewDataCallBack(h, &Pictures::On, &other);
                    if (round != 1)
                        usertest::WaitUntil([&] { return got.Calls().size() + other.Calls().size() >= 20; }, 20000);
                    // Must come before got and other leave scope, as the preview still holds a
                    // pointer to one of them.
                    E()->StopPicPreview(h);
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    UseVersion(m_version);
    EXPECT_TRUE(LinksBack());
}

} // namespace
