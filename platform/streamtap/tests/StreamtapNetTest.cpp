// Streamtap against GStreamer's RTSP server on loopback.
#include "Streamtap.h"
#include "RtspTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace rtsptest;

namespace {

struct Sink {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<int> types; // data types in arrival order
    std::string sdp;
    std::vector<std::string> video, audio;
    int videoFrames = 0; // packets with the marker bit
    std::vector<int> messages;
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    std::atomic<int> calls{0};

    static void Data(int, int type, char* data, int size, void* user)
    {
        Sink* s = static_cast<Sink*>(user);
        if (s->closed)
            ++s->afterClose;
        ++s->calls;
        std::lock_guard<std::mutex> l(s->lock);
        s->types.push_back(type);
        if (type == STAP_DATA_SDP)
            s->sdp.assign(data, size_t(size));
        else if (type == STAP_DATA_VIDEO) {
            s->video.emplace_back(data, size_t(size));
            if (size > 1 && (uint8_t(data[1]) & 0x80))
                ++s->videoFrames;
        } else if (type == STAP_DATA_AUDIO)
            s->audio.emplace_back(data, size_t(size));
        s->cv.notify_all();
    }
    static void Msg(int, int type, const char*, int, void* user)
    {
        Sink* s = static_cast<Sink*>(user);
        if (s->closed)
            ++s->afterClose;
        std::lock_guard<std::mutex> l(s->lock);
        s->messages.push_back(type);
        s->cv.notify_all();
    }
    template <class Pred> bool WaitFor(Pred pred, int ms = 10000)
    {
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return pred(*this); });
    }
};

int OpenUrl(const std::string& url, int mode, int port, Sink& sink, int timeoutMs = 5000, int* result = nullptr)
{
    int h = STAP_Create(url.c_str(), 0);
    EXPECT_GE(h, 0);
    STAP_SetTimeout(h, timeoutMs);
    if (mode >= 0) {
        EXPECT_EQ(STAP_SetTransmitMode(h, mode, port), 0);
    }
    STAP_SetMsgCallBack(h, &Sink::Msg, &sink);
    int r = STAP_Open(h, &Sink::Data, &sink);
    if (result)
        *result = r;
    return h;
}

} // namespace

class StreamtapTransport : public ::testing::TestWithParam<int> {};

// The description comes first, then packets that FFmpeg decodes to the frames the
// server encoded; the audio payload is a stretch of the server's mu-law bytes.
TEST_P(StreamtapTransport, DeliversSdpThenDecodablePackets)
{
    std::string dir = TempDir();
    GstServer server;
    ASSERT_TRUE(server.Start("none", dir, 60));
    Sink sink;
    int mode = GetParam();
    int r = -1;
    int h = OpenUrl(server.Url(), mode, mode == STAP_MODE_HTTP ? server.Port() : 0, sink, 5000, &r);
    ASSERT_EQ(r, 0);
    EXPECT_TRUE(sink.WaitFor([](Sink& s) { return s.videoFrames >= 20 && s.audio.size() >= 20; }));
    STAP_Close(h);
    sink.closed = true;
    EXPECT_EQ(STAP_Destroy(h), 0);

    ASSERT_FALSE(sink.types.empty());
    EXPECT_EQ(sink.types[0], STAP_DATA_SDP);
    for (size_t i = 1; i < sink.types.size(); ++i)
        ASSERT_NE(sink.types[i], STAP_DATA_SDP) << i;
    EXPECT_NE(sink.sdp.find("m=video"), std::string::npos);
    EXPECT_NE(sink.sdp.find("m=audio"), std::string::npos);

    for (const std::string& p : sink.audio) {
        ASSERT_GE(p.size(), 12u);
        EXPECT_EQ(uint8_t(p[1]) & 0x7f, 0); // PCMU
    }
    std::string mulaw;
    for (const std::string& p : sink.audio)
        mulaw += p.substr(12);
    std::string ref = ReadFile(dir + "/audio.ulaw");
    EXPECT_NE(ref.find(mulaw.substr(0, 1600)), std::string::npos);

    int frames = sink.videoFrames - 1;
    std::vector<std::string> got = DecodeRtpVideo(sink.sdp, sink.video, frames, dir);
    std::vector<std::string> want = DecodeFileVideo(dir + "/video.h264", dir);
    EXPECT_EQ(int(got.size()), frames);
    EXPECT_TRUE(IsRunOf(got, want)) << got.size() << " decoded, " << want.size() << " in the source";
    EXPECT_EQ(sink.afterClose, 0);
    if (!getenv("RTSPTEST_KEEP"))
        RemoveDir(dir);
}

INSTANTIATE_TEST_SUITE_P(Modes, StreamtapTransport,
                         ::testing::Values(STAP_MODE_TCP, STAP_MODE_UDP, STAP_MODE_HTTP),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == 0 ? "Tcp" : i.param == 1 ? "Udp" : "Http");
                         });

TEST(StreamtapAuth, RightAndWrongPasswords)
{
    struct Case {
        const char* scheme;
        const char* userInfo;
        int mode;
        int result;
    } cases[] = {
        {"basic", "user:secret", STAP_MODE_TCP, 0},
        {"basic", "user:wrong", STAP_MODE_TCP, int(STAP_ERR_AUTH)},
        {"digest", "user:secret", STAP_MODE_TCP, 0},
        {"digest", "user:secret", STAP_MODE_UDP, 0},
        {"digest", "user:secret", STAP_MODE_HTTP, 0},
        {"digest", "user:wrong", STAP_MODE_HTTP, int(STAP_ERR_AUTH)},
        {"digest", "user:wrong", STAP_MODE_TCP, int(STAP_ERR_AUTH)},
        {"digest", "", STAP_MODE_TCP, int(STAP_ERR_AUTH)},
    };
    for (const char* scheme : {"basic", "digest"}) {
        GstServer server;
        ASSERT_TRUE(server.Start(scheme));
        for (const Case& c : cases) {
            if (strcmp(c.scheme, scheme) != 0)
                continue;
            Sink sink;
            int r = -1;
            int h = OpenUrl(server.Url("/stream", c.userInfo), c.mode, 0, sink, 5000, &r);
            EXPECT_EQ(r, c.result) << scheme << " " << c.userInfo;
            if (r == 0) {
                EXPECT_TRUE(sink.WaitFor([](Sink& s) { return s.video.size() > 5; }));
            }
            STAP_Destroy(h);
        }
    }
}

TEST(StreamtapErrors, ClosedPortSilentListenerUnknownScheme)
{
    SilentListener silent;
    struct Case {
        std::string url;
        int result;
    } cases[] = {
        {"rtsp://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", int(STAP_ERR_CONNECT)},
        {"rtsp://127.0.0.1:" + std::to_string(silent.Port()) + "/x", int(STAP_ERR_TIMEOUT)},
        {"http://127.0.0.1:" + std::to_string(silent.Port()) + "/x", int(STAP_ERR_PROTOCOL_UNSUPP)},
        {"mms://127.0.0.1/x", int(STAP_ERR_PROTOCOL_UNSUPP)},
    };
    for (const Case& c : cases) {
        Sink sink;
        int r = -1;
        auto t0 = std::chrono::steady_clock::now();
        int h = OpenUrl(c.url, -1, 0, sink, 300, &r);
        EXPECT_EQ(r, c.result) << c.url;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << c.url;
        EXPECT_EQ(STAP_Close(h), 0);
        EXPECT_EQ(STAP_Destroy(h), 0);
        EXPECT_EQ(sink.calls, 0);
    }
    EXPECT_EQ(STAP_Create(nullptr, 0), -1);
    EXPECT_EQ(STAP_Create("", 0), -1);
    int h = STAP_Create("rtsp://127.0.0.1/x", 0);
    EXPECT_EQ(STAP_SetTransmitMode(h, 3, 0), -1);
    EXPECT_EQ(STAP_SetTransmitMode(h, 2, -1), -1);
    STAP_Destroy(h);
    EXPECT_EQ(STAP_Close(h), -1);
    EXPECT_LT(STAP_Open(h, &Sink::Data, nullptr), 0);
}

// Castdesk sets the message callback only after the open; the server going away
// mid-stream yields the "closed" message and nothing more.
TEST(StreamtapDrop, ServerDropGivesClosedMessage)
{
    GstServer server;
    ASSERT_TRUE(server.Start());
    Sink sink;
    int h = STAP_Create(server.Url().c_str(), 0);
    ASSERT_EQ(STAP_Open(h, &Sink::Data, &sink), 0);
    ASSERT_EQ(STAP_SetMsgCallBack(h, &Sink::Msg, &sink), 0);
    ASSERT_TRUE(sink.WaitFor([](Sink& s) { return s.video.size() > 5; }));
    server.Stop(SIGKILL);
    ASSERT_TRUE(sink.WaitFor([](Sink& s) { return !s.messages.empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> l(sink.lock);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0], STAP_MSG_CLOSED);
    }
    STAP_Close(h);
    STAP_Destroy(h);
}

TEST(StreamtapRedirect, FollowsRedirectToServer)
{
    GstServer server;
    ASSERT_TRUE(server.Start());
    FakeRtspServer redirector(RedirectTo(server.Url()));
    Sink sink;
    int r = -1;
    int h = OpenUrl("rtsp://127.0.0.1:" + std::to_string(redirector.Port()) + "/old", STAP_MODE_TCP, 0, sink, 5000,
                    &r);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(sink.WaitFor([](Sink& s) { return s.video.size() > 3; }));
    STAP_Destroy(h);
}

namespace {
struct CloseInCallback {
    int handle = -1;
    std::atomic<int> calls{0};
    std::atomic<bool> closed{false};
    std::atomic<int> after{0};
    static void Data(int, int type, char*, int, void* user)
    {
        auto* s = static_cast<CloseInCallback*>(user);
        if (s->closed)
            ++s->after;
        if (type != STAP_DATA_SDP && ++s->calls == 3) {
            STAP_Close(s->handle);
            s->closed = true;
        }
    }
};
} // namespace

TEST(StreamtapClose, CloseFromInsideCallbackStopsDelivery)
{
    GstServer server;
    ASSERT_TRUE(server.Start());
    CloseInCallback s;
    s.handle = STAP_Create(server.Url().c_str(), 0);
    ASSERT_EQ(STAP_Open(s.handle, &CloseInCallback::Data, &s), 0);
    for (int i = 0; i < 300 && !s.closed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(s.closed);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(s.after, 0);
    EXPECT_EQ(STAP_Close(s.handle), 0);
    EXPECT_EQ(STAP_Destroy(s.handle), 0);
}

// Close from another thread while packets flow, many times over: the data
// callback never runs once Close has returned.
TEST(StreamtapClose, CloseFromAnotherThreadWhileDataFlows)
{
    GstServer server;
    ASSERT_TRUE(server.Start("none", "", 100000));
    int opened = 0;
    for (int i = 0; i < 100; ++i) {
        Sink sink;
        int h = STAP_Create(server.Url("/shared").c_str(), 0);
        ASSERT_GE(h, 0);
        STAP_SetMsgCallBack(h, &Sink::Msg, &sink);
        if (STAP_Open(h, &Sink::Data, &sink) != 0) {
            STAP_Destroy(h);
            continue;
        }
        ++opened;
        sink.WaitFor([](Sink& s) { return s.calls > 2; }, 3000);
        std::thread closer([&] {
            STAP_Close(h);
            sink.closed = true;
        });
        closer.join();
        int seen = sink.calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 10 == 0 ? 30 : 2));
        EXPECT_EQ(sink.calls, seen);
        EXPECT_EQ(sink.afterClose, 0);
        EXPECT_EQ(STAP_Destroy(h), 0);
    }
    EXPECT_GE(opened, 95);
}


// The keep-alive requests go out at half the server's session time-out, and a
// stream that plays but sends nothing is reported lost after the data time-out
// (both scaled down tenfold here).
TEST(StreamtapKeepAlive, KeepAliveSentAndSilentStreamIsLost)
{
    setenv("STREAMTAP_TIME_SCALE", "0.1", 1);
    FakeRtspServer fake(SilentStream());
    Sink sink;
    int r = -1;
    int h = OpenUrl("rtsp://127.0.0.1:" + std::to_string(fake.Port()) + "/s", STAP_MODE_TCP, 0, sink, 5000, &r);
    unsetenv("STREAMTAP_TIME_SCALE");
    ASSERT_EQ(r, 0);
    EXPECT_TRUE(sink.WaitFor([](Sink& s) { return !s.messages.empty(); }, 5000));
    {
        std::lock_guard<std::mutex> l(sink.lock);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0], STAP_MSG_LOST);
        ASSERT_EQ(sink.types.size(), 1u);
        EXPECT_EQ(sink.types[0], STAP_DATA_SDP);
    }
    // 1 s of data time-out at one keep-alive per 100 ms.
    EXPECT_GE(fake.Count("GET_PARAMETER"), 5);
    STAP_Destroy(h);
}

// Numbers in a server's replies that overflow any integer (time-out,
// channels) are taken as not given, not wrapped: the session plays on with
// its default keep-alive and the silent stream is reported lost.
TEST(StreamtapHostile, OverflowingNumbersInRepliesAreIgnored)
{
    setenv("STREAMTAP_TIME_SCALE", "0.1", 1);
    FakeRtspServer fake([](const std::string& method, int cseq) {
        if (method == "SETUP")
            return "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) +
                   "\r\nSession: 42;timeout=99999999999\r\n"
                   "Transport: RTP/AVP/TCP;unicast;interleaved=99999999999-99999999999\r\n\r\n";
        return SilentStream()(method, cseq);
    });
    Sink sink;
    int r = -1;
    int h = OpenUrl("rtsp://127.0.0.1:" + std::to_string(fake.Port()) + "/s", STAP_MODE_TCP, 0, sink, 5000, &r);
    unsetenv("STREAMTAP_TIME_SCALE");
    ASSERT_EQ(r, 0);
    EXPECT_TRUE(sink.WaitFor([](Sink& s) { return !s.messages.empty(); }, 5000));
    STAP_Destroy(h);
}
