// The RTSP link (kind 1) over the Relaytap stand-in, against GStreamer's RTSP
// server and scripted peers on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../base/LogCapture.h"
#include "RtspTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRecords.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/TransUnitMgr.h"

using namespace rtsptest;

namespace {

class SdkEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(GetGlobalCtrl()->InitSDK(), 0);
        ASSERT_EQ(GetGlobalCtrl()->SetRelaytapPath(RELAYTAP_LIB), 0);
        LOCAL_CFG_TIMEOUTS t = {3000, 0, 3000, 0};
        GetGlobalCtrl()->SetSDKLocalCfg(LOCAL_CFG_TYPE_TIMEOUTS, &t);
    }
    void TearDown() override { GetGlobalCtrl()->FiniSDK(); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

// What the link hands its owner.
struct Sink {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> video, audio, other;
    int videoFrames = 0;
    int errors73 = 0;
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    std::atomic<int> total{0};

    static int32_t Recv(void* user, void* data, uint32_t len, uint32_t error)
    {
        Sink* s = static_cast<Sink*>(user);
        if (s->closed.load())
            s->afterClose.fetch_add(1);
        s->total.fetch_add(1);
        std::lock_guard<std::mutex> l(s->lock);
        if (error == 73) {
            ++s->errors73;
        } else if (len >= 12) {
            std::string p(static_cast<const char*>(data), len);
            int pt = uint8_t(p[1]) & 0x7f;
            if (pt == 96) {
                s->video.push_back(p);
                if (uint8_t(p[1]) & 0x80)
                    ++s->videoFrames;
            } else if (pt == 0) {
                s->audio.push_back(p);
            } else {
                s->other.push_back(p);
            }
        }
        s->cv.notify_all();
        return 0;
    }
    template <class Pred> bool WaitFor(Pred pred, int ms = 15000)
    {
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return pred(*this); });
    }
};

LINK_PARAM Param(int port, uint32_t mode, const char* host = "127.0.0.1")
{
    LINK_PARAM p = {};
    p.dwCommand = 0x30000;
    p.dwLinkMode = mode;
    XRT_MakeAddrByString(XRT_AF_INET, host, uint16_t(port), &p.struDevAddr);
    return p;
}

struct Started {
    int32_t index = -1;
    int rc = -1;
    uint32_t error = 0;
    RECV_BUF recv = {};
    std::string reply;
};

// Opens a link and starts it; the reply buffer holds the credentials text first.
Started Start(const std::string& url, uint32_t mode, int port, Sink& sink, const std::string& credentials = "",
              uint32_t replySize = 4096, uint32_t describeWaitMs = 0)
{
    Started s;
    LINK_PARAM p = Param(port, mode);
    if (OpenCommandConnection(&p, &Sink::Recv, &sink, &s.index) != 0) {
        s.error = GetLastErrorNumber();
        return s;
    }
    std::vector<char> reply(replySize + 1, 0);
    std::memcpy(reply.data(), credentials.data(), std::min<size_t>(credentials.size(), replySize));
    std::string text = url;
    SEND_BUF send = {const_cast<char*>(text.c_str()), uint32_t(text.size()), 0};
    s.recv.pBuf = reply.data();
    s.recv.len = replySize;
    s.recv.dwTimeout = describeWaitMs;
    s.rc = SendCommandWithRecv(s.index, 0x30000, &send, &s.recv);
    s.error = GetLastErrorNumber();
    s.reply.assign(reply.data(), s.rc == 0 || s.error == 955 ? s.recv.dwRecvLen : 0);
    // The credentials are not left in the caller's buffer.
    if (!credentials.empty())
        EXPECT_EQ(std::string(reply.data(), credentials.size()).find(credentials), std::string::npos);
    return s;
}

void Close(Started& s, Sink& sink)
{
    if (s.index >= 0) {
        EXPECT_EQ(CloseCommandConnection(s.index), 0);
        sink.closed = true;
        s.index = -1;
    }
}

std::string Sdp(const std::string& reply)
{
    return reply.size() > 40 ? reply.substr(40) : std::string();
}

}  // namespace

class RtspLinkMode : public ::testing::TestWithParam<uint32_t> {};

// Header and description in the reply; nothing until the owner resumes; then
// RTP that FFmpeg decodes to the frames the server encoded.
TEST_P(RtspLinkMode, ReplyThenPausedThenDecodableData)
{
    uint32_t mode = GetParam();
    std::string dir = TempDir();
    GstServer server;
    if (mode == 4)
        server.SetSsrc("0x55667788");
    ASSERT_TRUE(server.Start("basic", dir, 60));
    flktest::LogCapture log;
    Sink sink;
    Started s = Start(server.Url(), mode, server.Port(), sink, "user:secret");
    ASSERT_EQ(s.rc, 0) << s.error;
    ASSERT_GT(s.recv.dwRecvLen, 40u);
    EXPECT_EQ(s.recv.dwRecvLen, s.reply.size());
    std::string sdp = Sdp(s.reply);
    EXPECT_EQ(sdp.compare(0, 4, "v=0\r"), 0) << sdp;
    EXPECT_NE(sdp.find("m=video"), std::string::npos);
    // The media header: not all zero.
    EXPECT_NE(s.reply.substr(0, 40), std::string(40, '\0'));

    // Paused: Relaytap's thread waits in the link.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sink.total.load(), 0);
    ASSERT_EQ(SuspendRecvInConnection(s.index, 1), 0);
    EXPECT_TRUE(sink.WaitFor([](Sink& k) { return k.videoFrames >= 20 && k.audio.size() >= 20; }));
    Close(s, sink);
    EXPECT_EQ(sink.afterClose.load(), 0);
    EXPECT_TRUE(sink.other.empty());
    // The credentials reach no log line, in either form.
    std::string lines = log.Finish();
    EXPECT_NE(lines.find("rtsp this["), std::string::npos);
    EXPECT_EQ(lines.find("secret"), std::string::npos);
    EXPECT_EQ(lines.find("dXNlcjpzZWNyZXQ"), std::string::npos);

    int frames = sink.videoFrames - 1;
    std::vector<std::string> got = DecodeRtpVideo(sdp, sink.video, frames, dir);
    std::vector<std::string> want = DecodeFileVideo(dir + "/video.h264", dir);
    EXPECT_EQ(int(got.size()), frames);
    EXPECT_TRUE(IsRunOf(got, want)) << got.size() << " decoded, " << want.size() << " in the source";
    RemoveDir(dir);
}

INSTANTIATE_TEST_SUITE_P(Loopback, RtspLinkMode, ::testing::Values(4u, 5u, 7u, 8u));

// One row per failure: the start's result, the last error and what follows.
TEST(RtspLink, Failures)
{
    GstServer server;
    ASSERT_TRUE(server.Start("basic"));
    FakeRtspServer redirect(RedirectTo("rtsp://127.0.0.9:5554/elsewhere"));
    SilentListener silent;
    int closed = ClosedPort();
    struct Row {
        const char* name;
        std::string url;
        int port;
        std::string credentials;
        uint32_t error;
        uint32_t describeWaitMs;
    } rows[] = {
        {"wrong password", server.Url(), server.Port(), "user:wrong", 401, 0},
        {"closed port", "rtsp://127.0.0.1:" + std::to_string(closed) + "/x", closed, "", 7, 0},
        // Relaytap's start returns while the server is still silent; the link's
        // own wait for the description runs out.
        {"silent listener", "rtsp://127.0.0.1:" + std::to_string(silent.Port()) + "/x", silent.Port(), "", 10, 1000},
        {"redirect", "rtsp://127.0.0.1:" + std::to_string(redirect.Port()) + "/x", redirect.Port(), "", 955, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Sink sink;
        Started s = Start(r.url, 5, r.port, sink, r.credentials, 4096, r.describeWaitMs);
        EXPECT_EQ(s.rc, -1);
        EXPECT_EQ(s.error, r.error);
        EXPECT_EQ(s.recv.nDvrStatus, r.error);
        if (r.error == 955) {
            EXPECT_EQ(s.reply, "rtsp://127.0.0.9:5554/elsewhere");
        }
        Close(s, sink);
    }
}

// A redirect text is cut to the caller's buffer and terminated there.
TEST(RtspLink, RedirectCutToTheReplyBuffer)
{
    std::string target = "rtsp://127.0.0.9:5554/" + std::string(1500, 'a');
    FakeRtspServer redirect(RedirectTo(target));
    Sink sink;
    Started s = Start("rtsp://127.0.0.1:" + std::to_string(redirect.Port()) + "/x", 5, redirect.Port(), sink, "",
                      100);
    EXPECT_EQ(s.error, 955u);
    EXPECT_EQ(s.recv.dwRecvLen, 99u);
    EXPECT_EQ(s.reply, target.substr(0, 99));
    Close(s, sink);
}

// A reply buffer smaller than the header and description gives error 43.
TEST(RtspLink, SmallReplyBufferGives43)
{
    GstServer server;
    ASSERT_TRUE(server.Start());
    Sink sink;
    Started s = Start(server.Url(), 5, server.Port(), sink, "", 60);
    EXPECT_EQ(s.rc, -1);
    EXPECT_EQ(s.error, 43u);
    Close(s, sink);
}

// The server goes away while the stream runs: the owner gets error 73.
TEST(RtspLink, ServerDropGivesError73)
{
    GstServer server;
    ASSERT_TRUE(server.Start());
    Sink sink;
    Started s = Start(server.Url(), 7, server.Port(), sink);
    ASSERT_EQ(s.rc, 0) << s.error;
    ASSERT_EQ(SuspendRecvInConnection(s.index, 1), 0);
    ASSERT_TRUE(sink.WaitFor([](Sink& k) { return k.video.size() >= 5; }));
    server.Stop(SIGKILL);
    EXPECT_TRUE(sink.WaitFor([](Sink& k) { return k.errors73 >= 1; }));
    Close(s, sink);
}

// Transport 1 finds frames by the SSRC 0x55667788 only: another SSRC delivers nothing.
TEST(RtspLink, FramedTransportWithAnotherSsrcDeliversNothing)
{
    GstServer server;
    server.SetSsrc("0x11223344");
    ASSERT_TRUE(server.Start());
    Sink sink;
    Started s = Start(server.Url(), 4, server.Port(), sink);
    ASSERT_EQ(s.rc, 0) << s.error;
    ASSERT_EQ(SuspendRecvInConnection(s.index, 1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(sink.total.load(), 0);
    Close(s, sink);
}

// A URL naming the any-address reaches nothing, though a server listens on 127.0.0.1.
TEST(RtspLink, AnyAddressReachesNothing)
{
    FakeRtspServer listener(SilentStream());
    Sink sink;
    std::string url = "rtsp://0.0.0.0:" + std::to_string(listener.Port()) + "/x";
    Started s = Start(url, 7, listener.Port(), sink);
    EXPECT_EQ(s.rc, -1);
    EXPECT_EQ(s.error, 7u);
    Close(s, sink);
    EXPECT_EQ(listener.Count("OPTIONS") + listener.Count("DESCRIBE"), 0);
}

// With port pools the extra ports are even, and every port is back after close.
TEST(RtspLink, PooledPortsAreEvenAndComeBack)
{
    GstServer server;
    ASSERT_TRUE(server.Start());
    GlobalCtrl* g = GetGlobalCtrl();
    // Below the system's ephemeral range (32768 and up), where another test's
    // outgoing connection could hold one of the pool's ports.
    const int base = 28400;
    LOCAL_CFG_PORT_RANGE tcp = {uint16_t(base), uint16_t(base + 9)};
    LOCAL_CFG_PORT_RANGE udp = {uint16_t(base + 21), uint16_t(base + 31)};
    ASSERT_EQ(g->SetSDKLocalCfg(LOCAL_CFG_TYPE_TCP_PORT_RANGE, &tcp), 0);
    ASSERT_EQ(g->SetSDKLocalCfg(LOCAL_CFG_TYPE_UDP_PORT_RANGE, &udp), 0);
    ASSERT_NE(g->IsTcpPortPoolEnabled(), 0);
    ASSERT_NE(g->IsUdpPortPoolEnabled(), 0);
    for (int round = 0; round < 2; ++round) {
        Sink sink;
        Started s = Start(server.Url(), 5, server.Port(), sink);
        ASSERT_EQ(s.rc, 0) << s.error;
        ASSERT_EQ(SuspendRecvInConnection(s.index, 1), 0);
        EXPECT_TRUE(sink.WaitFor([](Sink& k) { return k.video.size() >= 5 && k.audio.size() >= 5; }));
        std::vector<int> bound;
        for (int p = base + 21; p <= base + 31; ++p)
            if (UdpPortBound(p))
                bound.push_back(p);
        // Two RTP ports from the pool, each even, and RTCP beside each.
        ASSERT_EQ(bound.size(), 4u);
        EXPECT_EQ(bound[0] % 2, 0);
        EXPECT_EQ(bound[2] % 2, 0);
        Close(s, sink);
    }
    // Every port is back in its pool.
    std::vector<uint16_t> tcpTaken, udpTaken;
    for (uint16_t p; (p = g->GetTcpPort(XRT_AF_INET)) != 0;)
        tcpTaken.push_back(p);
    for (uint16_t p; (p = g->GetUdpPort(XRT_AF_INET)) != 0;)
        udpTaken.push_back(p);
    EXPECT_EQ(tcpTaken.size(), 10u);
    EXPECT_EQ(udpTaken.size(), 11u);
    for (uint16_t p : tcpTaken)
        g->ReleaseTcpPort(p);
    for (uint16_t p : udpTaken)
        g->ReleaseUdpPort(p);
    LOCAL_CFG_PORT_RANGE none = {0, 0};
    g->SetSDKLocalCfg(LOCAL_CFG_TYPE_TCP_PORT_RANGE, &none);
    g->SetSDKLocalCfg(LOCAL_CFG_TYPE_UDP_PORT_RANGE, &none);
}

// Close from another thread while data flows: no callback after close returns.
TEST(RtspLink, CloseFromAnotherThreadWhileDataFlows)
{
    GstServer server;
    ASSERT_TRUE(server.Start("none", "", 100000));
    const int rounds = getenv("RTSPLINK_ROUNDS") ? atoi(getenv("RTSPLINK_ROUNDS")) : 100;
    for (int i = 0; i < rounds; ++i) {
        Sink sink;
        Started s = Start(server.Url("/shared"), i % 2 ? 7 : 5, server.Port(), sink);
        ASSERT_EQ(s.rc, 0) << i << " error " << s.error;
        ASSERT_EQ(SuspendRecvInConnection(s.index, 1), 0);
        ASSERT_TRUE(sink.WaitFor([](Sink& k) { return k.video.size() + k.audio.size() >= 2; })) << i;
        std::thread closer([&] { Close(s, sink); });
        closer.join();
        int after = sink.afterClose.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(after, 0) << i;
        EXPECT_EQ(sink.afterClose.load(), 0) << i;
    }
    EXPECT_EQ(CTransUnitMgr::LiveSessions(), 0);
}
