// The live-view exports against the simulated device on 127.0.0.2, streaming
// the recording fixture behind its 40-byte header: the callbacks get the header
// first and then the device's bytes in order, a stop returns only when no
// callback can come, a vanished device can still be stopped, a window shows the
// frames FFmpeg decodes, the argument rules, the modes, logout and eight
// threads starting and stopping views while callbacks run.
#include <dlfcn.h>
#include <nettle/md5.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>

#include "Crc32.h"
#include "ExportTestSupport.h"
#include "FlkInquest.h"
#include "FlkPicUpload.h"
#include "VcxApi.h"

using namespace exporttest;
using simdev::Bytes;

// ThreadSanitizer finds this function by its exact name when the process starts, so it needs C
// linkage and default visibility; mangled or hidden, it would not be picked up. The string is a
// list of "kind:pattern" entries, one to a line, and another library goes in as another such entry
// with its own newline.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    // Mesa's software renderer behind the player's window synchronises its own
    // threads where the thread checker cannot see it.
    return "race:swrast_dri.so\nrace:libgallium\nrace:libLLVM\nmutex:swrast_dri.so\ndeadlock:swrast_dri.so\n"
           "race:libxcb\nrace:libX11\n";
}

namespace {

// Needs SUITE_FIXTURE_DIR in the environment: a std::string must not be built from the null that
// getenv gives for an unset variable.
std::string Fixture(const char* name)
{
    return std::string(std::getenv("SUITE_FIXTURE_DIR")) + "/farlink_live/" + name;
}

// A file that is missing or cannot be opened gives an empty result, not an error. The polls below
// rely on that: they read a recording or snapshot again and again before the engine has created
// it.
Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Reads the checksum listing that FFmpeg wrote for the fixture and returns the last
// comma-separated field of each picture line. The order of the lines is kept, so the index in the
// result is the picture's number in the stream; the tests compare by that position.
std::vector<std::string> FrameSums(const std::string& path)
{
    Bytes text = ReadAll(path);
    std::istringstream in(std::string(text.begin(), text.end()));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        // Lines that start with '#' are the listing's own header and carry no picture.
        if (!line.empty() && line[0] != '#') {
            std::string s = line.substr(line.rfind(',') + 1);
            // Cuts the padding after the last comma: "0, 0, 0, 1, 608256, 9ab3" gives "9ab3". A
            // line without a comma is taken whole, because rfind's npos plus 1 wraps to 0.
            // Something must follow the last comma, or substr throws on npos.
            out.push_back(s.substr(s.find_first_not_of(' ')));
        }
    }
    return out;
}

std::string VidcorePath() { return std::string(std::getenv("SUITE_BIN_DIR")) + "/libvidcore.so"; }

// The process ID keeps test processes that run side by side out of each other's files. Within one
// process the same stem and extension give the same path, so a test has to vary one of them for
// each file it keeps and remove the files itself.
std::string TempPath(const char* stem, const char* ext)
{
    return std::string(std::getenv("SUITE_TEST_BIN_DIR")) + "/" + stem + "_" + std::to_string(getpid()) + ext;
}

// The base for most rules here: StreamRule adds a stream to it, AddSilentKeepAlive gives it a
// reply that sends nothing, and the UDP test narrows it with a body match.
simdev::Rule Answer(uint32_t command, const simdev::ReplySpec& reply)
{
    simdev::Rule r;
    r.command = command;
    r.anySession = true;
    r.reply = reply;
    return r;
}

// The device's reply to a live-view request: the recording's header, format 1.
Bytes HeaderReply(const Bytes& rec)
{
    // 45 bytes: the header's length in big-endian order at 0 to 3, the 40 header bytes at 4 to 43,
    // and the format at 44. The recording must hold at least 40 bytes; the fixture's SetUp and the
    // key test check that before they build a reply.
    Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    std::copy(rec.begin(), rec.begin() + 40, reply.begin() + 4);
    reply[44] = 1;
    return reply;
}

// Any private TCP live-view request, answered with the header and then the
// recording's body at `rate` bytes a second.
simdev::Rule StreamRule(const Bytes& rec, uint64_t rate)
{
    simdev::Rule r = Answer(0x30000, simdev::ReplySpec::Status(1, HeaderReply(rec)));
    r.stream.kind = simdev::StreamKind::Content;
    // The body starts after the 40 header bytes because the reply has already carried them; sent
    // again, they would reach the callbacks as stream data. The rule holds its own copy, so it
    // does not depend on the caller's buffer.
    r.stream.content = std::make_shared<const Bytes>(rec.begin() + 40, rec.end());
    r.stream.chunkSize = 8192;
    // Callers that want the stream to last a given time derive the rate from the size: size / 3
    // spreads the recording over about three seconds, which leaves time to act while data still
    // flows.
    r.stream.rate = rate;
    return r;
}

// The connection limit has to leave room for the test that fills the engine, which keeps 512
// stream links open at once beside the links of its commands.
simdev::DeviceOptions LiveOptions(bool udp = false)
{
    simdev::DeviceOptions o = ProfileOptions("old");
    o.maxConnections = 4096;
    o.udp = udp;
    return o;
}

// The keep-alive on a stream link is taken without an answer (one would land in the stream).
void AddSilentKeepAlive(simdev::Device& dev)
{
    simdev::ReplySpec none;
    none.none = true;
    dev.GetScript().Add(Answer(0x30006, none));
}

// Everything the data callbacks were given; `stopped` is raised once the stop
// has returned, and a callback after it is counted.
struct Sink {
    // Guards the containers, the header count and the handle fields, which the engine's threads
    // write while the test reads. The atomics below are read without it.
    std::mutex lock;
    std::condition_variable cv;
    std::vector<uint32_t> types;  // in order, repeats folded
    Bytes header;
    Bytes data;
    int headers = 0;
    // Stays -1 until the test stores the handle its start returned. A callback can run before
    // that, so the comparison in Callback is skipped while this is negative.
    int32_t handle = -1;
    // Starts true and falls to false on the first callback with another handle. It therefore means
    // "no mismatch seen" and proves something only once `handle` has been set.
    bool handleSeen = true;
    // Counts callbacks on entry, so one that is still sleeping is already included.
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};
    // Read without the lock, so set it before the view starts. A sleep keeps the callback running
    // long enough for a stop to meet it halfway.
    int sleepMs = 0;
    // Runs on the engine's callback thread when the header arrives, with the lock released. Like
    // sleepMs it has to be in place before the view starts.
    std::function<void(int32_t)> onHeader;

    // The form the exports take: a plain function whose user value is the Sink, which must
    // therefore outlive the view. Type 1 replaces the header and counts it; any other type is
    // appended to the data in order of arrival. It ends by sleeping for sleepMs, still marked as
    // inside.
    static void Callback(int32_t handle, uint32_t type, uint8_t* buffer, uint32_t size, void* user)
    {
        Sink* s = static_cast<Sink*>(user);
        // Tested before anything else: the test raises `stopped` after the stop has returned, so a
        // callback that finds it set has come too late.
        if (s->stopped.load()) {
            ++s->late;
        }
        // Stays true through the hook and the sleep, so a stop that returned in the middle of a
        // callback would be seen by whoever reads it next.
        s->inside = true;
        ++s->calls;
        std::function<void(int32_t)> first;
        {
            std::lock_guard<std::mutex> g(s->lock);
            if (s->handle >= 0 && s->handle != handle) {
                s->handleSeen = false;
            }
            // Repeats are folded so that the order can be compared whatever the number of chunks:
            // calls of type 1, 2, 2, 2 leave {1, 2}, while a header in mid-stream would leave {1,
            // 2, 1, 2}.
            if (s->types.empty() || s->types.back() != type) {
                s->types.push_back(type);
            }
            if (type == 1) {
                ++s->headers;
                s->header.assign(buffer, buffer + size);
                // Copied under the lock and called after it is released. The hook goes back into
                // the exports, and a test thread in WaitBytes or Size should not be held up by
                // that.
                first = s->onHeader;
            } else {
                s->data.insert(s->data.end(), buffer, buffer + size);
            }
            s->cv.notify_all();
        }
        if (first) {
            first(handle);
        }
        if (s->sleepMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(s->sleepMs));
        }
        s->inside = false;
    }
    // Waits until n stream bytes have come, or returns false after `ms` milliseconds. Header bytes
    // do not count, so a whole recording is its size minus 40.
    bool WaitBytes(size_t n, int ms)
    {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return data.size() >= n; });
    }
    // A momentary value: while the view runs it may have grown by the time the caller uses it.
    size_t Size()
    {
        std::lock_guard<std::mutex> g(lock);
        return data.size();
    }
};

// Builds a zeroed record, so the fields not set here are 0. In the link word the top bit picks the
// sub stream and the low part the transport: 0 is the main stream over TCP, 0x80000001 the sub
// stream over UDP. A window of 0 gives a view without a player.
FLK_LIVE_CLIENT Client(int32_t channel, uint32_t linkWord, uintptr_t window = 0)
{
    FLK_LIVE_CLIENT c;
    std::memset(&c, 0, sizeof c);
    c.lChannel = channel;
    c.lLinkMode = linkWord;
    c.hPlayWnd = window;
    return c;
}

// The stream totals of the one connection that carried stream bytes.
std::pair<uint64_t, uint32_t> StreamTotals(simdev::Device& dev)
{
    // Links that carried only commands have 0 stream bytes and are passed over. If several links
    // streamed, one of them would win, so this suits tests with a single view; with none the
    // result is {0, 0}.
    std::pair<uint64_t, uint32_t> out{0, 0};
    for (const auto& t : dev.AllStreamTotals()) {
        if (t.second.bytes > 0) {
            out = {t.second.bytes, t.second.crc};
        }
    }
    return out;
}

// Joins the folder's files into one string. An empty or missing folder gives an empty string
// because cat's complaint is discarded, which lets a caller poll for a line that has not been
// written yet. The path goes to the shell unquoted and must not contain blanks.
std::string ReadFolder(const std::string& dir)
{
    int status = -1;
    return RunCapture("cat " + dir + "/* 2>/dev/null", "", &status);
}

// Loads the recording for each test and hands out its two parts, the 40-byte header and the stream
// body behind it. The size check in SetUp keeps the iterator sums in Body and Header within the
// buffer; when it fails, the test body is not run.
class PreviewExport : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        m_rec = ReadAll(Fixture("nob.rec"));
        ASSERT_GT(m_rec.size(), 40u);
    }
    int32_t Login(simdev::Device& dev)
    {
        // Returns the user index, or a negative value that the caller has to check before using
        // it.
        return FLK_Login_V30("127.0.0.2", dev.TcpPort(), kUser, kPassword, nullptr);
    }
    Bytes Body() const { return Bytes(m_rec.begin() + 40, m_rec.end()); }
    Bytes Header() const { return Bytes(m_rec.begin(), m_rec.begin() + 40); }

    Bytes m_rec;
};

// What the converter program does: a live view with a data callback and no
// window, not blocking, closed by FLK_StopRealPlay.
TEST_F(PreviewExport, ACallbackWithoutAWindowGetsTheHeaderFirstAndThenEveryByteInOrder)
{
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    // A high rate, since this test needs the whole body and does nothing that has to happen in
    // mid-stream.
    dev.GetScript().Add(StreamRule(m_rec, 4000000));
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    Sink sink;
    FLK_LIVE_CLIENT client = Client(1, 0);
    const int32_t handle = FLK_RealPlay_V30(user, &client, &Sink::Callback, &sink, 0);
    ASSERT_GE(handle, 0) << FLK_GetLastError();
    // A start that succeeds also clears the last error.
    EXPECT_EQ(0u, FLK_GetLastError());
    {
        // Callbacks may already be running, so the handle is stored under the lock that they read
        // it with.
        std::lock_guard<std::mutex> g(sink.lock);
        sink.handle = handle;
    }
    SDK_STATE state;
    ASSERT_EQ(TRUE, FLK_GetSDKState(&state));
    EXPECT_EQ(1u, state.dwTotalRealPlayNum);
    EXPECT_TRUE(sink.WaitBytes(m_rec.size() - 40, 30000)) << sink.Size();
    // No window: no player; the player's settings are held for one.
    EXPECT_EQ(-1, FLK_GetRealPlayerIndex(handle));
    // The setting is checked even without a player: 2 is accepted and 3 is refused with 17.
    EXPECT_EQ(TRUE, FLK_ThrowBFrame(handle, 2));
    EXPECT_EQ(FALSE, FLK_ThrowBFrame(handle, 3));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_SetPlayerBufNumber(handle, 4));
    // A pause is not held for later as the settings are; without a player it fails with 12.
    EXPECT_EQ(FALSE, FLK_RealPlayPause(handle));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_StopRealPlay(handle));
    EXPECT_EQ(0u, FLK_GetLastError());
    // The first stop gave the handle up, so a second one finds no view and fails with 12.
    EXPECT_EQ(FALSE, FLK_StopRealPlay(handle));
    EXPECT_EQ(12u, FLK_GetLastError());
    ASSERT_EQ(TRUE, FLK_GetSDKState(&state));
    EXPECT_EQ(0u, state.dwTotalRealPlayNum);

    // The device's own count and CRC of what it sent are compared with what the callbacks
    // received. A lost, doubled or swapped chunk would change the CRC even if the byte count still
    // agreed.
    const auto totals = StreamTotals(dev);
    std::lock_guard<std::mutex> g(sink.lock);
    EXPECT_TRUE(sink.handleSeen);
    // One run of type 1 followed by one run of type 2: the header came first and nothing of
    // another type came between.
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), sink.types);
    EXPECT_EQ(1, sink.headers);
    EXPECT_EQ(Header(), sink.header);
    EXPECT_EQ(totals.first, sink.data.size());
    EXPECT_EQ(totals.second, simdev::Crc32Update(0, sink.data.data(), sink.data.size()));
    EXPECT_TRUE(sink.data == Body());
    // The sink's lock is still held here. That works because the view has been stopped, so no
    // callback is left that could wait for it while the logout runs.
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

// A stop from another thread while a slow callback runs: it returns only once
// the callback has left, and none follows.
TEST_F(PreviewExport, AStopFromAnotherThreadReturnsOnlyWhenNoCallbackCanCome)
{
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    // At this rate the device sends an 8192-byte chunk about every 8 ms while a callback sleeps
    // for 15 ms. The callbacks fall behind, which makes it likely that the stop arrives while one
    // is running.
    dev.GetScript().Add(StreamRule(m_rec, 1000000));
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        Sink sink;
        sink.sleepMs = 15;
        FLK_LIVE_CLIENT client = Client(1, 0);
        // Odd rounds use a blocking start and even rounds one that does not block, so the stop is
        // tested after both.
        const int32_t handle = FLK_RealPlay_V30(user, &client, &Sink::Callback, &sink, round % 2);
        ASSERT_GE(handle, 0) << FLK_GetLastError();
        // The rounds wait for 3, 4, 5 and 6 callbacks, so the stop meets the view at a different
        // point each time.
        ASSERT_TRUE(WaitUntil([&] { return sink.calls.load() >= 3 + round; }, 20000));
        // These three start with values that fail the checks or mean nothing, so a result the
        // thread did not store cannot pass for a good one.
        std::atomic<int32_t> result{-1};
        std::atomic<bool> insideAfter{true};
        std::atomic<int> callsAfter{0};
        std::thread stopper([&] {
            // The order matters. `inside` and the count are read on this thread straight after the
            // stop returns; read after the join, a callback that was still running could have
            // finished unnoticed. `stopped` is raised last, and callbacks from then on are counted
            // as late.
            result = FLK_StopRealPlay(handle);
            insideAfter = sink.inside.load();
            callsAfter = sink.calls.load();
            sink.stopped = true;
        });
        stopper.join();
        EXPECT_EQ(TRUE, result.load());
        EXPECT_FALSE(insideAfter.load());
        // Long enough for several more chunks had the view still been running.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // An unchanged count shows that no callback began after the stop, even one too early to be
        // caught by the `stopped` flag.
        EXPECT_EQ(callsAfter.load(), sink.calls.load());
        EXPECT_EQ(0, sink.late.load());
    }
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

// The device vanishes under a running view: the view reports it and tries to
// reconnect; the stop still returns and leaves nothing behind.
TEST_F(PreviewExport, AViewWhoseDeviceWentAwayStopsCleanly)
{
    // Held by pointer so that the test can destroy the device while the view is still running.
    auto dev = std::make_unique<simdev::Device>(LiveOptions());
    AddSilentKeepAlive(*dev);
    dev->GetScript().Add(StreamRule(m_rec, 200000));
    const int32_t user = Login(*dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    Sink sink;
    FLK_LIVE_CLIENT client = Client(1, 0);
    const int32_t handle = FLK_RealPlay_V30(user, &client, &Sink::Callback, &sink, 0);
    ASSERT_GE(handle, 0) << FLK_GetLastError();
    ASSERT_TRUE(sink.WaitBytes(1, 20000));
    // Destroyed after at least one stream byte has been delivered, so the view was truly running
    // when its link broke.
    dev.reset();
    const int calls = sink.calls.load();
    EXPECT_EQ(TRUE, FLK_StopRealPlay(handle)) << FLK_GetLastError();
    sink.stopped = true;
    // One more callback is allowed, for data the engine had already received when the count was
    // read.
    EXPECT_LE(sink.calls.load(), calls + 1);
    SDK_STATE state;
    ASSERT_EQ(TRUE, FLK_GetSDKState(&state));
    EXPECT_EQ(0u, state.dwTotalRealPlayNum);
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

// The sub stream over UDP from the older link word: the request says so and
// the callbacks get what the device sent to the port the reply named.
TEST_F(PreviewExport, TheLinkWord0x80000001OpensTheSubStreamOverUdp)
{
    simdev::Device dev(LiveOptions(true));
    AddSilentKeepAlive(dev);
    // The UDP reply is laid out differently from the TCP one: length at 0 to 3, header at 4 to 43,
    // format at 48 and the port in big-endian order at 50 and 51. A port of 5000 (0x1388) would be
    // stored as 0x13, 0x88.
    Bytes reply(52, 0);
    simdev::PutBe32(&reply[0], 40);
    std::copy(m_rec.begin(), m_rec.begin() + 40, reply.begin() + 4);
    reply[48] = 1;
    reply[50] = uint8_t(dev.UdpPort() >> 8);
    reply[51] = uint8_t(dev.UdpPort());
    simdev::Rule r = Answer(0x30001, simdev::ReplySpec::Status(1, reply));
    // The rule applies only to a request whose first 12 bytes are these: channel 1, stream 1 and a
    // third word of 1. A request for the main stream, with 0 in the second word, would not match
    // it.
    r.bodyMatch.push_back({0, Bytes{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}});
    dev.GetScript().Add(r);
    simdev::StreamSpec spec;
    spec.kind = simdev::StreamKind::Content;
    spec.content = std::make_shared<const Bytes>(m_rec.begin() + 40, m_rec.end());
    // With 28 bytes of IPv4 and UDP headers a chunk of 1400 bytes stays below the usual Ethernet
    // limit of 1500.
    spec.chunkSize = 1400;
    spec.rate = 1000000;
    dev.SetUdpStream(spec);
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    Sink sink;
    // The top bit asks for the sub stream and the low bit for UDP; the request checked below has
    // to show the stream as its second word.
    FLK_LIVE_CLIENT client = Client(1, 0x80000001u);
    const int32_t handle = FLK_RealPlay_V30(user, &client, &Sink::Callback, &sink, 1);
    ASSERT_GE(handle, 0) << FLK_GetLastError();
    EXPECT_TRUE(sink.WaitBytes(m_rec.size() - 40, 20000)) << sink.Size();
    EXPECT_EQ(TRUE, FLK_StopRealPlay(handle));
    const std::vector<simdev::Request> requests = RequestsFor(dev, 0x30001);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ((Bytes{0, 0, 0, 1, 0, 0, 0, 1}), Bytes(requests[0].body.begin(), requests[0].body.begin() + 8));
    const auto totals = StreamTotals(dev);
    std::lock_guard<std::mutex> g(sink.lock);
    EXPECT_EQ(Header(), sink.header);
    // The byte count and the CRC together show that no datagram was lost or reordered on the way
    // to the callbacks.
    EXPECT_EQ(m_rec.size() - 40, totals.first);
    EXPECT_EQ(totals.second, simdev::Crc32Update(0, sink.data.data(), sink.data.size()));
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

// The request record of V40: the channel and the stream ID choose the body,
// link mode 5 needs the device's announcement, and bad records never reach
// the device.
TEST_F(PreviewExport, TheV40RequestRules)
{
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(StreamRule(m_rec, 100000));
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    // Zeroes the whole record first, so that a short stream ID is followed by zeros up to the end
    // of its field. strncpy is right here because a 32-character ID fills the field and has no
    // terminator.
    auto request = [](int32_t channel, const char* id, uint32_t linkMode) {
        FLK_LIVE_REQUEST r;
        std::memset(&r, 0, sizeof r);
        r.lChannel = channel;
        r.dwLinkMode = linkMode;
        // A blocking start returns with the device's answer in hand, so the request list that the
        // loop reads straight after it already contains this request.
        r.bBlocked = 1;
        std::strncpy(reinterpret_cast<char*>(r.byStreamID), id, sizeof r.byStreamID);
        return r;
    };
    const std::string id32(32, 'S');  // fills the field, no terminator
    struct Case {
        const char* name;
        FLK_LIVE_REQUEST request;
        uint32_t error;       // 0: starts
        Bytes bodyStart;      // what the device is asked
        size_t bodyLength;
    } cases[] = {
        {"channel -1 without a stream ID", request(-1, "", 0), 17, {}, 0},
        {"channel -1 with a stream ID: by the ID", request(-1, "cam-07", 0), 0,
         Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 44},
        {"a 32-character stream ID", request(-1, id32.c_str(), 0), 0, Bytes{0xFF, 0xFF, 0xFF, 0xFF}, 44},
        {"channel 3 with a stream ID: by the channel", request(3, "cam-07", 0), 0, Bytes{0, 0, 0, 3, 0, 0, 0, 0}, 12},
        {"link mode 5 without the device's bit", request(1, "", 5), 17, {}, 0},
    };
    // The number of live-view requests the device should have seen so far. Over the five cases it
    // runs 0, 1, 2, 3, 3: a refused record must leave it unchanged, which shows that the refusal
    // was made before anything was sent.
    size_t asked = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sink sink;
        const int32_t handle = FLK_RealPlay_V40(user, &c.request, &Sink::Callback, &sink);
        const std::vector<simdev::Request> requests = RequestsFor(dev, 0x30000);
        if (c.error != 0) {
            EXPECT_EQ(-1, handle);
            EXPECT_EQ(c.error, FLK_GetLastError());
            EXPECT_EQ(asked, requests.size());
            continue;
        }
        ASSERT_GE(handle, 0) << FLK_GetLastError();
        EXPECT_TRUE(sink.WaitBytes(1, 20000));
        EXPECT_EQ(TRUE, FLK_StopRealPlay(handle));
        ASSERT_EQ(++asked, requests.size());
        const Bytes& body = requests.back().body;
        // A request by channel has 12 bytes; one by stream ID has the same 12 and the 32 bytes of
        // the ID, 44 in all.
        ASSERT_EQ(c.bodyLength, body.size());
        EXPECT_TRUE(std::equal(c.bodyStart.begin(), c.bodyStart.end(), body.begin()));
        if (c.bodyLength == 44) {
            // Compares the full field, so for "cam-07" the 26 zero bytes after the name are
            // checked as well.
            EXPECT_EQ(0, std::memcmp(&body[12], c.request.byStreamID, 32));
        }
    }
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

// The zero channel: its own stream command, the channel and stream from the
// client record, and the same stop.
TEST_F(PreviewExport, AZeroChannelViewUsesTheZeroChannelCommand)
{
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    simdev::Rule r = StreamRule(m_rec, 1000000);
    // Same reply and stream as for an ordinary view, but tied to the zero channel's command, so a
    // request under 0x30000 would find no rule here.
    r.command = 0x130000;
    dev.GetScript().Add(r);
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    Sink sink;
    FLK_LIVE_CLIENT client = Client(1, 0x80000000u);
    const int32_t handle = FLK_ZeroStartPlay(user, &client, &Sink::Callback, &sink, 1);
    ASSERT_GE(handle, 0) << FLK_GetLastError();
    EXPECT_TRUE(sink.WaitBytes(1, 20000));
    EXPECT_EQ(TRUE, FLK_ZeroStopPlay(handle));
    // The handle is gone for the ordinary stop as well once the zero channel's stop has taken it.
    EXPECT_EQ(FALSE, FLK_StopRealPlay(handle));
    const std::vector<simdev::Request> got = RequestsFor(dev, 0x130000);
    ASSERT_EQ(1u, got.size());
    // Channel 1, and stream 1 from the top bit of the link word 0x80000000.
    EXPECT_EQ((Bytes{0, 0, 0, 1, 0, 0, 0, 1}), Bytes(got[0].body.begin(), got[0].body.begin() + 8));
    EXPECT_TRUE(RequestsFor(dev, 0x30000).empty());
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

// FLK_SaveRealData_V30 takes the file type before the name.
TEST_F(PreviewExport, RecordingThroughBothSaveForms)
{
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    // About two seconds of stream, so that data is still coming when the second recording begins.
    dev.GetScript().Add(StreamRule(m_rec, m_rec.size() / 2));
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    Sink sink;
    FLK_LIVE_CLIENT client = Client(1, 0);
    const int32_t handle = FLK_RealPlay_V30(user, &client, &Sink::Callback, &sink, 1);
    ASSERT_GE(handle, 0) << FLK_GetLastError();
    ASSERT_TRUE(sink.WaitBytes(1, 20000));
    const std::string a = TempPath("preview_save_a", ".rec"), b = TempPath("preview_save_b", ".rec");
    EXPECT_EQ(TRUE, FLK_SaveRealData_V30(handle, 1, a.c_str())) << FLK_GetLastError();
    // The file opens with the next data.
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(a).size() > 40; }, 20000));
    // Ends the first file before the second is asked for on the same view; the two recordings
    // follow each other and do not overlap.
    EXPECT_EQ(TRUE, FLK_StopSaveRealData(handle));
    EXPECT_EQ(TRUE, FLK_SaveRealData(handle, b.c_str())) << FLK_GetLastError();
    EXPECT_TRUE(sink.WaitBytes(m_rec.size() - 40, 30000));
    EXPECT_EQ(TRUE, FLK_StopSaveRealData(handle));
    // The recording was ended just above, so there is nothing left to stop.
    EXPECT_EQ(FALSE, FLK_StopSaveRealData(handle));
    EXPECT_EQ(TRUE, FLK_StopRealPlay(handle));
    for (const std::string& path : {a, b}) {
        SCOPED_TRACE(path);
        const Bytes file = ReadAll(path);
        // Removed as soon as it is read, so that a failed check below does not leave this file
        // behind.
        std::remove(path.c_str());
        ASSERT_GE(file.size(), 40u);
        // Both saves were asked for after the header had gone by, so the engine must have kept the
        // header to put it at the front of each file.
        EXPECT_TRUE(std::equal(m_rec.begin(), m_rec.begin() + 40, file.begin()));
        // A run of the stream as the device sent it.
        EXPECT_NE(m_rec.end(), std::search(m_rec.begin() + 40, m_rec.end(), file.begin() + 40, file.end()));
    }
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

// Goes through refused users and handles while the log is written to a folder of its own, then
// looks for the matching lines. The order of the steps matters, because the same bad handle gives
// a different error before the engine is in use and while a view runs.
TEST_F(PreviewExport, HandlesUsersAndTheLogLines)
{
    char dir[] = "/tmp/flkpreview-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    ASSERT_EQ(TRUE, FLK_SetLogToFile(3, dir, FALSE));
    FLK_LIVE_REQUEST request;
    std::memset(&request, 0, sizeof request);
    request.lChannel = 1;
    // Index 5 is within range but has no login, which gives 102. An index out of range, such as
    // 2048 below, gives 17 instead.
    EXPECT_EQ(-1, FLK_RealPlay_V40(5, &request, nullptr, nullptr));
    EXPECT_EQ(102u, FLK_GetLastError());
    FLK_LIVE_CLIENT client = Client(1, 0);
    EXPECT_EQ(-1, FLK_RealPlay_V30(2048, &client, nullptr, nullptr, 0));
    EXPECT_EQ(17u, FLK_GetLastError());
    // The missing record is what gets reported (17), not a missing login (102).
    EXPECT_EQ(-1, FLK_RealPlay_V30(0, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_ZeroStartPlay(0, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(17u, FLK_GetLastError());
    // Before the engine's first use every handle is refused as an engine not started.
    EXPECT_EQ(FALSE, FLK_StopRealPlay(-1));
    EXPECT_EQ(12u, FLK_GetLastError());
    // While a view runs the engine is in use: the handle's own checks answer.
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    // The rule has no stream: the view starts on the header alone and then stays open without
    // data.
    dev.GetScript().Add(Answer(0x30000, simdev::ReplySpec::Status(1, HeaderReply(m_rec))));
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    // Kept running until the handle checks are done. If no view were left, the handles below would
    // be refused as on an engine that has not started, with 12 where 17 is expected.
    const int32_t running = FLK_RealPlay_V30(user, &client, nullptr, nullptr, 1);
    ASSERT_GE(running, 0) << FLK_GetLastError();
    const int32_t handle = FLK_RealPlay_V30(user, &client, nullptr, nullptr, 1);
    ASSERT_GE(handle, 0) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_StopRealPlay(handle));
    // Views have handles 0 to 511, so both values lie just outside. The same -1 gave 12 above,
    // when no view was running.
    for (int32_t h : {512, -1}) {
        EXPECT_EQ(FALSE, FLK_StopRealPlay(h));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    // A closed handle, and one in range that holds no view (the earlier
    // tests of the process may have used any index).
    int32_t idle = 7;
    while (idle == running || idle == handle) {
        ++idle;
    }
    EXPECT_EQ(FALSE, FLK_StopRealPlay(handle));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_StopRealPlay(idle));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_ZeroStopPlay(idle));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_StartRealStream(0, nullptr, nullptr, nullptr));
    EXPECT_EQ(12u, FLK_GetLastError());
    // Steering a handle without a view.
    EXPECT_EQ(FALSE, FLK_SaveRealData(idle, "/tmp/x"));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_GetRealPlayerIndex(idle));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_StopRealPlay(running));
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
    // Polled, because a log line may reach the file after the call that caused it has returned.
    // The refused stop of `idle` comes after those of 512 and the closed handle, so once its line
    // is there the folder is read once for the others.
    const std::string idleLine = "[" + std::to_string(idle) + "]FLK_StopRealPlay failed, error[12]";
    EXPECT_TRUE(WaitUntil([&] { return ReadFolder(dir).find(idleLine) != std::string::npos; }));
    const std::string closed = "[" + std::to_string(handle) + "]FLK_StopRealPlay failed, error[12]";
    const std::string log = ReadFolder(dir);
    EXPECT_NE(std::string::npos, log.find("FLK_RealPlay_V40 CheckUserIndex failed[5]!"));
    EXPECT_NE(std::string::npos, log.find("[512]FLK_StopRealPlay failed, error[17]"));
    EXPECT_NE(std::string::npos, log.find(closed));
    // Logging to the folder is switched off before the folder is deleted.
    EXPECT_EQ(TRUE, FLK_SetLogToFile(0, nullptr, FALSE));
    EXPECT_EQ(0, std::system((std::string("rm -rf ") + dir).c_str()));
}

// Runs the setters over a table of accepted and refused values. The order of the audio rows
// matters: 1 comes last, so the exclusive mode is in force when FLK_CloseSound is tried after the
// loop.
TEST_F(PreviewExport, ModeSettersAndTheSoundModes)
{
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        int32_t result;
    } cases[] = {
        {"show mode 1, largest key", [] { return FLK_SetShowMode(1, 0xFFFFFF); }, TRUE},
        {"show mode 0", [] { return FLK_SetShowMode(0, 0); }, TRUE},
        {"show key too large", [] { return FLK_SetShowMode(1, 0x1000000); }, FALSE},
        {"show mode 2", [] { return FLK_SetShowMode(2, 0); }, FALSE},
        {"audio mode 0", [] { return FLK_SetAudioMode(0); }, FALSE},
        {"audio mode 3", [] { return FLK_SetAudioMode(3); }, FALSE},
        {"audio mode 1", [] { return FLK_SetAudioMode(1); }, TRUE},
        {"capture mode 0", [] { return FLK_SetCapturePictureMode(0); }, TRUE},
        {"capture mode 1", [] { return FLK_SetCapturePictureMode(1); }, TRUE},
        {"capture mode 2", [] { return FLK_SetCapturePictureMode(2); }, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.call());
        // A refused value sets error 17, and an accepted one resets the last error to 0, so the
        // result of the row before does not show through.
        EXPECT_EQ(c.result == TRUE ? 0u : 17u, FLK_GetLastError());
    }
    // Exclusive sound without a loaded player: the soft player's functions are missing.
    EXPECT_EQ(FALSE, FLK_CloseSound());
    EXPECT_EQ(12u, FLK_GetLastError());
    // In shared mode the exclusive function is refused for its mode (42) before the engine gets as
    // far as missing the player's functions (12).
    EXPECT_EQ(TRUE, FLK_SetAudioMode(2));
    EXPECT_EQ(FALSE, FLK_CloseSound());
    EXPECT_EQ(42u, FLK_GetLastError());
}

// Key frames and the zero channel's turn: one command each, the channel (and
// the second value) in network byte order.
TEST_F(PreviewExport, KeyFrameAndZeroChannelCommandsCarryTheirBodies)
{
    simdev::Device dev(LiveOptions());
    for (uint32_t cmd : {0x90100u, 0x90101u, 0x1110CAu, 0x1110C6u}) {
        dev.GetScript().Add(Answer(cmd, simdev::ReplySpec::Status(1)));
    }
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_MakeKeyFrame(user, 3));
    // Four different bytes make the order visible: network order puts 1, 2, 3, 4 into the body,
    // while a little-endian copy would put 4, 3, 2, 1.
    EXPECT_EQ(TRUE, FLK_MakeKeyFrameSub(user, 0x01020304));
    EXPECT_EQ(TRUE, FLK_ZeroMakeKeyFrame(user, 2));
    // The body becomes two words, the channel and then TRUE as 1.
    EXPECT_EQ(TRUE, FLK_ZeroTurnOver(user, 1, TRUE));
    EXPECT_EQ(0u, FLK_GetLastError());
    struct Expect {
        uint32_t command;
        Bytes body;
    } expected[] = {
        {0x90100, {0, 0, 0, 3}},
        {0x90101, {1, 2, 3, 4}},
        {0x1110CA, {0, 0, 0, 2}},
        {0x1110C6, {0, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.command);
        const std::vector<simdev::Request> got = WaitRequestsFor(dev, e.command, 1);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(e.body, got[0].body);
    }
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
    // After the logout the index no longer stands for a user. The test asks for a failure with
    // some error and leaves the code open.
    EXPECT_EQ(FALSE, FLK_MakeKeyFrame(user, 3));
    EXPECT_NE(0u, FLK_GetLastError());
}

// FLK_Logout_V30 closes the user's views (the device sees their links close
// and the handles are gone); FLK_Logout leaves them running.
TEST_F(PreviewExport, LogoutV30ClosesTheUsersViewsAndLogoutLeavesThem)
{
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(StreamRule(m_rec, 100000));
    int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    Sink a, b;
    FLK_LIVE_CLIENT client = Client(1, 0);
    const int32_t ha = FLK_RealPlay_V30(user, &client, &Sink::Callback, &a, 1);
    const int32_t hb = FLK_RealPlay_V30(user, &client, &Sink::Callback, &b, 1);
    ASSERT_GE(ha, 0);
    ASSERT_GE(hb, 0);
    SDK_STATE state;
    ASSERT_EQ(TRUE, FLK_GetSDKState(&state));
    EXPECT_EQ(2u, state.dwTotalRealPlayNum);
    ASSERT_TRUE(a.WaitBytes(1, 20000) && b.WaitBytes(1, 20000));
    // At least the two stream links; a command's link may still be open at this moment as well.
    EXPECT_GE(dev.OpenConnections(), 2u);
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
    // Both stream links close (the commands' links are closed after each command).
    EXPECT_TRUE(WaitUntil([&] { return dev.OpenConnections() == 0; }, 20000)) << dev.OpenConnections();
    // The logout has already closed both views, so their handles are refused like handles that
    // were stopped.
    for (int32_t h : {ha, hb}) {
        EXPECT_EQ(FALSE, FLK_StopRealPlay(h));
        EXPECT_EQ(12u, FLK_GetLastError());
    }
    ASSERT_EQ(TRUE, FLK_GetSDKState(&state));
    EXPECT_EQ(0u, state.dwTotalRealPlayNum);

    // The first login is gone, so the second half starts with a new one on the same device.
    user = Login(dev);
    ASSERT_GE(user, 0);
    Sink c;
    const int32_t hc = FLK_RealPlay_V30(user, &client, &Sink::Callback, &c, 1);
    ASSERT_GE(hc, 0);
    ASSERT_TRUE(c.WaitBytes(1, 20000));
    EXPECT_EQ(TRUE, FLK_Logout(user));
    // Taken after the logout. One byte more than this proves that the stream goes on, not just
    // that earlier data is still there.
    const size_t before = c.Size();
    EXPECT_TRUE(c.WaitBytes(before + 1, 20000));
    ASSERT_EQ(TRUE, FLK_GetSDKState(&state));
    EXPECT_EQ(1u, state.dwTotalRealPlayNum);
    // A view that outlived its user is still stopped by its handle, and the test has to do it
    // because no later logout would.
    EXPECT_EQ(TRUE, FLK_StopRealPlay(hc));
}

// All 512 sessions in use: the next start is refused with 46 and its attempt
// leaves the engine's count as it was.
TEST_F(PreviewExport, The513thLiveViewGives46)
{
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    // The header and a short stream: the links stay open without traffic.
    dev.GetScript().Add(Answer(0x30000, simdev::ReplySpec::Status(1, HeaderReply(m_rec))));
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    std::vector<int32_t> handles;
    FLK_LIVE_CLIENT client = Client(1, 0);
    for (int i = 0; i < 512; ++i) {
        const int32_t h = FLK_RealPlay_V30(user, &client, nullptr, nullptr, 1);
        if (h < 0) {
            // Records the failure and leaves the loop instead of ending the test, so that the
            // views opened so far are still stopped below.
            ADD_FAILURE() << "start " << i << " failed with " << FLK_GetLastError();
            break;
        }
        handles.push_back(h);
    }
    EXPECT_EQ(-1, FLK_RealPlay_V30(user, &client, nullptr, nullptr, 1));
    EXPECT_EQ(46u, FLK_GetLastError());
    // Frees the slots even when the count fell short, since later tests in the process use the
    // same engine.
    for (int32_t h : handles) {
        EXPECT_EQ(TRUE, FLK_StopRealPlay(h)) << h;
    }
    // A slot is free again.
    const int32_t h = FLK_RealPlay_V30(user, &client, nullptr, nullptr, 1);
    // The slots can be used again after a refusal: the 513th attempt did not leave the engine in a
    // state that blocks new starts.
    EXPECT_GE(h, 0) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_StopRealPlay(h));
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

TEST_F(PreviewExport, IsSupportNeedsTheSoftPlayersFunctions)
{
    // Nothing has loaded Vidcore yet.
    EXPECT_EQ(-1, FLK_IsSupport());
    EXPECT_EQ(12u, FLK_GetLastError());
    // Naming a library that does not exist still returns TRUE, so this result does not tell
    // whether the player can be used. FLK_IsSupport does: it goes on failing with 12.
    ASSERT_EQ(TRUE, FLK_LoadAdditionalLib(0, "/nonexistent/libvidcore.so"));
    EXPECT_EQ(-1, FLK_IsSupport());
    EXPECT_EQ(12u, FLK_GetLastError());
}

// Vcx_SetDecCallBack has no user value: the pictures go to one collector.
struct Pictures {
    // OnDecode adds sums under this lock on the player's thread while a test waits for them or
    // compares them.
    std::mutex lock;
    std::condition_variable cv;
    // One sum for each decoded picture, in order of arrival. The collector outlives a test, so its
    // users empty it before they start a decoder.
    std::vector<std::string> md5;
} g_pictures;

// Writes lowercase digits, the form the listing uses, so that the sums can be compared as strings.
std::string Md5Hex(const uint8_t* data, size_t n)
{
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, n, data);
    uint8_t d[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof d, d);
    char hex[2 * MD5_DIGEST_SIZE + 1];
    for (int i = 0; i < MD5_DIGEST_SIZE; ++i) {
        // Room for two digits and a terminator; the next pair overwrites that terminator and the
        // last one stays. For 16 bytes that makes 32 digits in a buffer of 33.
        std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    }
    return hex;
}

// Vidcore hands YV12; FFmpeg's sums are over I420.
void OnDecode(int, char* data, int size, VCX_FRAME_INFO* info, void*, int)
{
    // Lets through only pictures of type 3 whose size is that of packed 4:2:0 planes: 704 x 576 x
    // 3 / 2 = 608256 bytes. The size check is what makes the plane offsets below valid, since it
    // rules out padded rows.
    if (info == nullptr || info->nType != 3 || size != info->nWidth * info->nHeight * 3 / 2) {
        return;
    }
    // The bytes of the luma plane and of one chroma plane: 405504 and 101376 for 704x576.
    size_t y = size_t(info->nWidth) * info->nHeight, c = y / 4;
    Bytes i420(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + y);
    // YV12 stores V before U and I420 the other way round. The second chroma plane is therefore
    // copied first and the first one after it; without the swap no sum of a picture with differing
    // chroma planes would match.
    i420.insert(i420.end(), data + y + c, data + y + 2 * c);
    i420.insert(i420.end(), data + y, data + y + c);
    std::lock_guard<std::mutex> g(g_pictures.lock);
    g_pictures.md5.push_back(Md5Hex(i420.data(), i420.size()));
    g_pictures.cv.notify_all();
}

// "W H" of a picture as ffprobe reads it.
std::string ProbeSize(const std::string& path)
{
    int status = -1;
    // The option s=x puts an x between the two numbers, so the result reads 704x576. The path
    // stands in single quotes for the shell and must not contain one.
    std::string out = RunCapture("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x '" +
                                     path + "'",
                                 "", &status);
    // ffprobe ends its line with a newline, which would spoil the comparison with a plain
    // "704x576".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

// Adds what a view with a player needs: the path of Vidcore, a mapped window on the X server and a
// handle for looking up Vidcore's own functions. The library's path is given before a test can
// start a view, because the player comes with the view. Needs a DISPLAY.
class PreviewExportOnWindow : public PreviewExport {
protected:
    void SetUp() override
    {
        PreviewExport::SetUp();
        ASSERT_EQ(TRUE, FLK_LoadAdditionalLib(0, VidcorePath().c_str()));
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && display[0] != '\0') << "the test needs an X display (Xvfb)";
        m_conn = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(0, xcb_connection_has_error(m_conn));
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_window = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 704, 576, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_conn, m_window);
        // xcb only queues requests. The flush sends them, so that the server knows the window
        // before the player uses its ID.
        xcb_flush(m_conn);
        // Opening a library that is already loaded gives the same instance, so the functions found
        // here act on the ports that the exports' player uses.
        m_vidcore = dlopen(VidcorePath().c_str(), RTLD_NOW);
        ASSERT_NE(nullptr, m_vidcore) << dlerror();
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion has ended SetUp early, so either resource may be
        // missing.
        if (m_vidcore != nullptr) {
            dlclose(m_vidcore);
        }
        if (m_conn != nullptr) {
            // Closing the connection makes the server destroy the window that was created through
            // it.
            xcb_disconnect(m_conn);
        }
        PreviewExport::TearDown();
    }
    // Looks up a Vidcore function as type F. The compiler cannot check that F matches the real
    // signature, and a name that is not exported gives null, so callers test the result before
    // use.
    template <typename F>
    F Vcx(const char* name)
    {
        return reinterpret_cast<F>(dlsym(m_vidcore, name));
    }
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
    void* m_vidcore = nullptr;
};

// With a window the soft player decodes and shows the stream: the pictures are
// FFmpeg's, the shown-picture count advances, the capabilities are Vidcore's,
// and the snapshots and the recording are files that others read.
TEST_F(PreviewExportOnWindow, AWindowShowsTheFramesFfmpegDecodesAndTheSnapshotsAreReadable)
{
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    // Fixes the length of the listing, which the counts and the key picture's position below
    // depend on.
    ASSERT_EQ(75u, expected.size());
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(StreamRule(m_rec, m_rec.size() / 3));
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    auto setDec = Vcx<int (*)(int, VCX_DecCallBack)>("Vcx_SetDecCallBack");
    auto played = Vcx<int (*)(int)>("Vcx_GetPlayedFrames");
    auto caps = Vcx<int (*)()>("Vcx_GetCaps");
    ASSERT_TRUE(setDec != nullptr && played != nullptr && caps != nullptr);
    {
        std::lock_guard<std::mutex> g(g_pictures.lock);
        // Sums left by an earlier test would shift the positions that are compared.
        g_pictures.md5.clear();
    }
    // Set by the header hook on the engine's thread and read here, hence atomic.
    std::atomic<int> decSet{0};
    std::atomic<int32_t> saving{FALSE};
    Sink sink;
    const std::string bmp = TempPath("preview_export", ".bmp"), jpg = TempPath("preview_export", ".jpg"),
                      rec = TempPath("preview_export", ".rec"), snap = TempPath("preview_export_snap", ".bmp");
    // The header comes before the stream bytes: the decode callback and the
    // recording are in place before the first of them.
    sink.onHeader = [&](int32_t h) {
        // Uses the handle passed to the hook. The variable `handle` of the test may not be
        // assigned yet, because the header can come before the start returns.
        const int32_t port = FLK_GetRealPlayerIndex(h);
        if (port >= 0 && setDec(port, &OnDecode) == 1) {
            decSet = 1;
        }
        saving = FLK_SaveRealData(h, rec.c_str());
    };
    FLK_LIVE_CLIENT client = Client(1, 0, m_window);
    const int32_t handle = FLK_RealPlay_V30(user, &client, &Sink::Callback, &sink, 1);
    ASSERT_GE(handle, 0) << FLK_GetLastError();
    const int32_t port = FLK_GetRealPlayerIndex(handle);
    ASSERT_GE(port, 0) << FLK_GetLastError();
    // A player holds Vidcore: its capability word comes through.
    const int vcxCaps = caps();
    // When Vidcore reports no capabilities at all, FLK_IsSupport is expected to give 511 instead
    // of 0, and otherwise the word unchanged.
    EXPECT_EQ(vcxCaps == 0 ? 511 : vcxCaps, FLK_IsSupport());
    EXPECT_EQ(0u, FLK_GetLastError());
    // The engine refuses the other mode's sound functions.
    ASSERT_EQ(TRUE, FLK_SetAudioMode(2));
    EXPECT_EQ(FALSE, FLK_OpenSound(handle));
    EXPECT_EQ(42u, FLK_GetLastError());
    // Back to the exclusive mode, where the shared functions are the ones refused; later tests
    // also find this mode.
    ASSERT_EQ(TRUE, FLK_SetAudioMode(1));
    EXPECT_EQ(FALSE, FLK_OpenSoundShare(handle));
    EXPECT_EQ(42u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_CloseSoundShare(handle));
    EXPECT_EQ(42u, FLK_GetLastError());

    // Waited for, because the hook that starts the recording may still be running when the start
    // has returned.
    EXPECT_TRUE(WaitUntil([&] { return saving.load() == TRUE; }, 20000));
    // Snapshots while the stream runs: BMP in mode 0, JPEG in mode 1.
    ASSERT_TRUE(sink.WaitBytes(m_rec.size() / 10, 20000));
    ASSERT_EQ(TRUE, FLK_SetCapturePictureMode(0));
    int32_t rc = FALSE;
    // The player may not have decoded a picture yet: up to 100 tries, 50 ms apart, give it about
    // five seconds.
    for (int i = 0; i < 100 && rc != TRUE; ++i) {
        rc = FLK_CapturePictureBlock(handle, bmp.c_str(), 0);
        if (rc != TRUE) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_EQ(TRUE, rc) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_CapturePicture(handle, snap.c_str())) << FLK_GetLastError();
    // This snapshot is written after the call has returned. A BMP's two headers take 14 + 40 = 54
    // bytes, so a larger file has begun to hold pixels.
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(snap).size() > 54; }, 20000));
    // The mode belongs to the process, not to the view, so it is changed only once the BMP has
    // appeared.
    ASSERT_EQ(TRUE, FLK_SetCapturePictureMode(1));
    EXPECT_EQ(TRUE, FLK_CapturePicture(handle, jpg.c_str())) << FLK_GetLastError();
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(jpg).size() > 4; }, 20000));
    ASSERT_EQ(TRUE, FLK_SetCapturePictureMode(0));

    EXPECT_TRUE(sink.WaitBytes(m_rec.size() - 40, 30000)) << sink.Size();
    {
        std::unique_lock<std::mutex> g(g_pictures.lock);
        // The last picture may wait for data that follows it.
        g_pictures.cv.wait_for(g, std::chrono::seconds(30), [&] { return g_pictures.md5.size() >= expected.size() - 1; });
    }
    EXPECT_TRUE(WaitUntil([&] { return played(port) > 0; }, 20000));
    EXPECT_EQ(TRUE, FLK_StopSaveRealData(handle));
    EXPECT_EQ(TRUE, FLK_StopRealPlay(handle));
    EXPECT_EQ(1, decSet.load());
    {
        std::lock_guard<std::mutex> g(g_pictures.lock);
        ASSERT_GE(g_pictures.md5.size(), expected.size() - 1);
        // 74 or 75 sums. The upper bound also protects the comparison below, which reads as many
        // entries of `expected` as there are sums.
        ASSERT_LE(g_pictures.md5.size(), expected.size());
        EXPECT_TRUE(std::equal(g_pictures.md5.begin(), g_pictures.md5.end(), expected.begin()));
    }
    EXPECT_EQ("704x576", ProbeSize(bmp));
    EXPECT_EQ("704x576", ProbeSize(snap));
    EXPECT_EQ("704x576", ProbeSize(jpg));
    const Bytes snapBytes = ReadAll(snap);
    EXPECT_TRUE(snapBytes.size() >= 2 && snapBytes[0] == 'B' && snapBytes[1] == 'M') << "capture mode 0 writes a BMP";
    const Bytes jpgBytes = ReadAll(jpg);
    ASSERT_GE(jpgBytes.size(), 2u);
    // FF D8 is the marker a JPEG starts with, so mode 1 changed the format and not just the file's
    // name.
    EXPECT_EQ(0xFF, jpgBytes[0]);
    EXPECT_EQ(0xD8, jpgBytes[1]);

    // The recording: the header, then the stream as the device sent it from its
    // first byte on, since the save was started from the header callback.
    const Bytes file = ReadAll(rec);
    ASSERT_GT(file.size(), 40u);
    // Keeps the comparison below within m_rec, whose end it does not check itself.
    ASSERT_LE(file.size(), m_rec.size());
    // The file has to equal the recording from byte 0, header included. It may be shorter at the
    // end, but a gap at the start or in the middle fails.
    EXPECT_TRUE(std::equal(file.begin(), file.end(), m_rec.begin())) << "the recording misses the stream's start";
    // Vidcore plays the recording: from a key picture on, FFmpeg's pictures in order.
    {
        std::lock_guard<std::mutex> g(g_pictures.lock);
        g_pictures.md5.clear();
    }
    auto getPort = Vcx<int (*)(int*)>("Vcx_GetPort");
    auto freePort = Vcx<int (*)(int)>("Vcx_FreePort");
    auto openFile = Vcx<int (*)(int, const char*)>("Vcx_OpenFile");
    auto closeFile = Vcx<int (*)(int)>("Vcx_CloseFile");
    auto play = Vcx<int (*)(int, HWND)>("Vcx_Play");
    auto stop = Vcx<int (*)(int)>("Vcx_Stop");
    ASSERT_TRUE(getPort && freePort && openFile && closeFile && play && stop);
    int filePort = -1;
    ASSERT_EQ(1, getPort(&filePort));
    // Set before the file is opened and played, so that the first decoded picture is collected
    // too.
    ASSERT_EQ(1, setDec(filePort, &OnDecode));
    ASSERT_EQ(1, openFile(filePort, rec.c_str()));
    // Played without a window; the test needs the decoded pictures, not their display.
    ASSERT_EQ(1, play(filePort, 0));
    {
        std::unique_lock<std::mutex> g(g_pictures.lock);
        g_pictures.cv.wait_for(g, std::chrono::seconds(30), [&] { return g_pictures.md5.size() >= expected.size() - 1; });
    }
    // Undone in the reverse order of the set-up: playing stops, the file is closed, and then the
    // port goes back.
    stop(filePort);
    closeFile(filePort);
    freePort(filePort);
    {
        std::lock_guard<std::mutex> g(g_pictures.lock);
        ASSERT_FALSE(g_pictures.md5.empty()) << "Vidcore played nothing of the recording";
        // Finds where the playback began by looking up its first sum. A picture that is not in the
        // listing gives end(), which the next check refuses.
        const auto first = std::find(expected.begin(), expected.end(), g_pictures.md5.front());
        // The listing's pictures 0 and 50 are the accepted starting points.
        ASSERT_TRUE(first == expected.begin() || first == expected.begin() + 50) << "it starts at a key picture";
        ASSERT_LE(g_pictures.md5.size(), size_t(expected.end() - first));
        // Allows for the last picture being held back: from picture 50 on there are 25, so 24 or
        // 25 pass.
        EXPECT_GE(g_pictures.md5.size() + 1, size_t(expected.end() - first));
        EXPECT_TRUE(std::equal(g_pictures.md5.begin(), g_pictures.md5.end(), first));
    }
    for (const std::string& f : {bmp, jpg, rec, snap}) {
        std::remove(f.c_str());
    }
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

// Eight threads start and stop 64 views for a fixed number of rounds; each
// stops the views another thread started while their callbacks run. No
// callback comes after its view's stop returned.
class Barrier {
public:
    // The count must equal the number of threads that call Wait; with fewer, they would block for
    // good.
    explicit Barrier(int n) : m_n(n) {}
    void Wait()
    {
        std::unique_lock<std::mutex> g(m_lock);
        // A waiter watches the generation and not the count. The last thread resets the count at
        // once, and the next round may already be counting before a slow waiter wakes, so the
        // count would mislead it. This also covers spurious wake-ups.
        const int generation = m_generation;
        if (++m_count == m_n) {
            m_count = 0;
            ++m_generation;
            m_cv.notify_all();
            return;
        }
        m_cv.wait(g, [&] { return generation != m_generation; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    int m_n;
    int m_count = 0;
    int m_generation = 0;
};

// Each thread starts eight views, then stops its neighbour's eight. Barriers separate the two
// phases, so `handles` needs no lock: a slot is written by its owner before the first barrier and
// read by one other thread after it.
TEST_F(PreviewExport, EightThreadsStartAndStopViewsWhileCallbacksRun)
{
#if defined(__SANITIZE_THREAD__)
    // The thread checker slows the run down considerably, so it gets fewer rounds.
    const int rounds = 2;
#else
    const int rounds = 4;
#endif
    const int threads = 8, perThread = 8;
    simdev::DeviceOptions o = LiveOptions();
    o.threads = 2;
    simdev::Device dev(o);
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(StreamRule(m_rec, 400000));
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    std::vector<std::unique_ptr<Sink>> sinks;
    // A sink for each view of each round, 4 x 64 = 256 in a normal build. A callback that comes
    // late from an earlier round then finds its own raised flag, and not the sink of a new view.
    for (int i = 0; i < rounds * threads * perThread; ++i) {
        // Allocated one by one, because a Sink holds a mutex and atomics and cannot be moved, and
        // the engine keeps its address.
        sinks.emplace_back(new Sink);
        sinks.back()->sleepMs = (i % 3 == 0) ? 2 : 0;
    }
    std::vector<int32_t> handles(size_t(threads * perThread), -1);
    std::atomic<int> failures{0};
    Barrier barrier(threads);
    auto worker = [&](int t) {
        for (int r = 0; r < rounds; ++r) {
            for (int k = 0; k < perThread; ++k) {
                // Thread 2 with k = 3 has slot 19; in round 1 its sink is number 64 + 19 = 83.
                const size_t slot = size_t(t * perThread + k);
                Sink* s = sinks[size_t(r * threads * perThread) + slot].get();
                FLK_LIVE_CLIENT client = Client(1, 0);
                handles[slot] = FLK_RealPlay_V30(user, &client, &Sink::Callback, s, k % 2);
                if (handles[slot] < 0) {
                    // Counted instead of asserted: a thread that left early would not reach the
                    // barrier, and the other seven would wait there for ever.
                    ++failures;
                }
            }
            barrier.Wait();
            // The neighbour's views, each once it has had data.
            const int other = (t + 1) % threads;
            for (int k = 0; k < perThread; ++k) {
                const size_t slot = size_t(other * perThread + k);
                Sink* s = sinks[size_t(r * threads * perThread) + slot].get();
                if (handles[slot] < 0) {
                    // The failed start was counted by its owner and there is nothing to stop.
                    continue;
                }
                if (!s->WaitBytes(1, 20000)) {
                    ++failures;
                }
                if (FLK_StopRealPlay(handles[slot]) != TRUE) {
                    ++failures;
                }
                // Raised only after the stop has returned; earlier it would count callbacks that
                // were still allowed.
                s->stopped = true;
            }
            // Holds the owners back until the neighbours have finished; otherwise the next round
            // would overwrite handles that have not been stopped yet.
            barrier.Wait();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back(worker, t);
    }
    for (std::thread& t : pool) {
        t.join();
    }
    EXPECT_EQ(0, failures.load());
    // Time for a late callback to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int late = 0;
    for (auto& s : sinks) {
        late += s->late.load();
        // No callback may still be running either, which the count of late ones alone would not
        // show.
        EXPECT_FALSE(s->inside.load());
    }
    EXPECT_EQ(0, late);
    SDK_STATE state;
    ASSERT_EQ(TRUE, FLK_GetSDKState(&state));
    EXPECT_EQ(0u, state.dwTotalRealPlayNum);
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

// Suites of their own after the others, so that the earlier tests keep their shards.
class PreviewExportEffect : public PreviewExport {};
class PreviewExportKey : public PreviewExportOnWindow {};

// The picture levels of a running view go to its device as the device's bytes
// and come back as levels.
TEST_F(PreviewExportEffect, TheVideoEffectOfAViewTravelsOnItsDevice)
{
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(StreamRule(m_rec, 1000000));
    dev.GetScript().Add(MakeRule("cmd=0x30008 status=1"));
    // The four levels as the device would report them; the body is read back further down.
    dev.GetScript().Add(MakeRule("cmd=0x30007 status=1 body=00197fff"));
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    Sink sink;
    FLK_LIVE_CLIENT client = Client(1, 0);
    const int32_t handle = FLK_RealPlay_V30(user, &client, &Sink::Callback, &sink, 0);
    ASSERT_GE(handle, 0) << FLK_GetLastError();
    ASSERT_EQ(TRUE, FLK_ClientSetVideoEffect(handle, 5, 10, 0, 11)) << FLK_GetLastError();
    const std::vector<simdev::Request> set = RequestsFor(dev, 0x30008);
    ASSERT_EQ(1u, set.size());
    // Channel 1 as a word, then a byte for each level: 5 becomes 0x64, 10 becomes 0xff, 0 stays
    // 0x00, and 11 ends at 0xff just as 10 does.
    EXPECT_EQ("0000000164ff00ff", simdev::ToHex(set[0].body));
    uint32_t b = 0, c = 0, sat = 0, hue = 0;
    ASSERT_EQ(TRUE, FLK_ClientGetVideoEffect(handle, &b, &c, &sat, &hue)) << FLK_GetLastError();
    // The bytes 00, 19, 7f and ff of the device's answer come back as the levels 1, 2, 5 and 10.
    EXPECT_EQ(1u, b);
    EXPECT_EQ(2u, c);
    EXPECT_EQ(5u, sat);
    EXPECT_EQ(10u, hue);
    EXPECT_EQ(TRUE, FLK_StopRealPlay(handle));
    EXPECT_EQ(FALSE, FLK_ClientSetVideoEffect(handle, 5, 10, 0, 11));
    // Still the one request from before: with the view stopped, the call fails without asking a
    // device.
    EXPECT_EQ(1u, RequestsFor(dev, 0x30008).size());
    EXPECT_EQ(TRUE, FLK_Logout(user));
}

// A user's stream key reaches the player of a view started after it: the
// encrypted recording decodes to FFmpeg's pictures. Without it the pictures
// are not those.
TEST_F(PreviewExportKey, AStreamKeySetForTheUserDecryptsItsLiveViews)
{
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    ASSERT_EQ(75u, expected.size());
    const Bytes locked = ReadAll(Fixture("nob-key.rec"));
    ASSERT_GT(locked.size(), 40u);
    auto setDec = Vcx<int (*)(int, VCX_DecCallBack)>("Vcx_SetDecCallBack");
    ASSERT_NE(nullptr, setDec);
    // Each pass has its own device and its own login, so the key given to the first user does not
    // belong to the second.
    for (bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "with the key" : "without it");
        simdev::Device dev(LiveOptions());
        AddSilentKeepAlive(dev);
        dev.GetScript().Add(StreamRule(locked, locked.size() / 3));
        const int32_t user = Login(dev);
        ASSERT_GE(user, 0) << FLK_GetLastError();
        if (withKey) {
            // Has to be the key the encrypted fixture was made with, and has to be set before the
            // view starts.
            ASSERT_EQ(TRUE, FLK_SetSDKSecretKey(user, "FarlinkLiveKey16"));
        }
        {
            std::lock_guard<std::mutex> g(g_pictures.lock);
            g_pictures.md5.clear();
        }
        Sink sink;
        sink.onHeader = [&](int32_t h) {
            const int32_t port = FLK_GetRealPlayerIndex(h);
            if (port >= 0) {
                // The result is not checked here. If the callback were not set, the pass with the
                // key would fail for want of pictures.
                setDec(port, &OnDecode);
            }
        };
        FLK_LIVE_CLIENT client = Client(1, 0, m_window);
        const int32_t handle = FLK_RealPlay_V30(user, &client, &Sink::Callback, &sink, 1);
        ASSERT_GE(handle, 0) << FLK_GetLastError();
        // With the key the whole body is needed for the comparison of all pictures; without it
        // half is enough to see that the pictures are wrong.
        EXPECT_TRUE(sink.WaitBytes(withKey ? locked.size() - 40 : locked.size() / 2, 30000)) << sink.Size();
        if (withKey) {
            std::unique_lock<std::mutex> g(g_pictures.lock);
            g_pictures.cv.wait_for(g, std::chrono::seconds(30),
                                   [&] { return g_pictures.md5.size() >= expected.size() - 1; });
        } else {
            // Without the key there is no number of pictures to wait for, so the player just gets
            // a moment to decode what it has.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        EXPECT_EQ(TRUE, FLK_StopRealPlay(handle));
        {
            std::lock_guard<std::mutex> g(g_pictures.lock);
            if (withKey) {
                ASSERT_GE(g_pictures.md5.size(), expected.size() - 1);
                EXPECT_TRUE(std::equal(g_pictures.md5.begin(), g_pictures.md5.end(), expected.begin()));
            } else {
                size_t same = 0;
                for (const std::string& m : g_pictures.md5) {
                    // Counts matches at whatever position, so a right picture in the wrong place
                    // would count against the run too.
                    same += std::find(expected.begin(), expected.end(), m) != expected.end() ? 1 : 0;
                }
                // Some matches are tolerated, up to 36 of the 75. No pictures at all pass as well,
                // since the player may decode nothing from data it cannot decrypt.
                EXPECT_LT(same, expected.size() / 2) << "the pictures came out without the key";
            }
        }
        EXPECT_EQ(TRUE, FLK_Logout_V30(user));
    }
}

}  // namespace
