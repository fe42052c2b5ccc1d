// The network stream source over Streamtap, against GStreamer's RTSP server on
// loopback and against peers that refuse or never answer.
#include "NetStream.h"
#include "RtspTestSupport.h"
#include "Streamtap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>

using namespace rtsptest;

namespace {

struct Sink {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<int> types;
    std::string sdp;
    std::vector<std::string> video;
    size_t audio = 0;
    std::vector<int> messages;
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    void* expectedUser = nullptr;
    std::atomic<int> wrongUser{0};

    static void Data(int, int type, char* data, int size, void* user)
    {
        Sink* s = static_cast<Sink*>(user);
        if (s->closed)
            ++s->afterClose;
        std::lock_guard<std::mutex> l(s->lock);
        s->types.push_back(type);
        if (type == STAP_DATA_SDP)
            s->sdp.assign(data, size_t(size));
        else if (type == STAP_DATA_VIDEO)
            s->video.emplace_back(data, size_t(size));
        else
            ++s->audio;
        s->cv.notify_all();
    }
    void Watch(CNetStream& n)
    {
        QObject::connect(&n, &CNetStream::SigNetStreamMsg, &n, [this](int type) {
            std::lock_guard<std::mutex> l(lock);
            messages.push_back(type);
            cv.notify_all();
        }, Qt::DirectConnection);
    }
    template <class Pred> bool WaitFor(Pred pred, int ms = 20000)
    {
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return pred(*this); });
    }
};

// Standard error of this process into a file while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& path)
    {
        fflush(stderr);
        m_saved = dup(2);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture()
    {
        fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
    }

private:
    int m_saved = -1;
};

} // namespace

// A stream from the server: its description first, then video and audio packets,
// the video decoding to the server's own pictures; Close ends it, with no data after.
TEST(NetStream, PullsTheStreamAndClosesIt)
{
    const std::string dir = TempDir();
    GstServer server;
    ASSERT_TRUE(server.Start("none", dir, 100));
    CNetStream n;
    Sink sink;
    sink.Watch(n);
    n.SetDataCallBack(&Sink::Data, &sink);
    ASSERT_TRUE(n.Open(QString::fromStdString(server.Url())));
    EXPECT_GE(n.Session(), 0);
    ASSERT_TRUE(sink.WaitFor([](Sink& s) { return s.video.size() > 200 && s.audio > 20; }));
    ASSERT_TRUE(n.Close());
    sink.closed = true;
    EXPECT_EQ(n.Session(), -1);
    EXPECT_TRUE(n.Close()); // nothing left: true, nothing called
    usleep(200000);
    EXPECT_EQ(sink.afterClose, 0);
    std::lock_guard<std::mutex> l(sink.lock);
    ASSERT_FALSE(sink.types.empty());
    EXPECT_EQ(sink.types.front(), STAP_DATA_SDP);
    EXPECT_EQ(std::count(sink.types.begin(), sink.types.end(), STAP_DATA_SDP), 1);
    EXPECT_NE(sink.sdp.find("m=video"), std::string::npos);
    EXPECT_TRUE(sink.messages.empty());
    // The packets decode to a run of the server's pictures.
    server.Stop(SIGTERM);
    std::vector<std::string> got = DecodeRtpVideo(sink.sdp, sink.video, 20, dir);
    std::vector<std::string> ref = DecodeFileVideo(dir + "/video.h264", dir);
    EXPECT_GE(got.size(), 10u);
    EXPECT_TRUE(IsRunOf(got, ref));
    RemoveDir(dir);
}

// Whatever Streamtap refuses: Open false and no session left.
TEST(NetStream, RefusedUrlsLeaveNoSession)
{
    SilentListener silent;
    setenv("STREAMTAP_TIME_SCALE", "0.05", 1); // the silent peer's five seconds take a quarter of one
    const std::string cases[] = {
        "",
        "http://127.0.0.1:" + std::to_string(silent.Port()) + "/x",
        "rtsp://127.0.0.1:" + std::to_string(ClosedPort()) + "/x",
        "rtsp://127.0.0.1:" + std::to_string(silent.Port()) + "/x",
    };
    for (const std::string& url : cases) {
        CNetStream n;
        Sink sink;
        n.SetDataCallBack(&Sink::Data, &sink);
        EXPECT_FALSE(n.Open(QString::fromStdString(url))) << url;
        EXPECT_EQ(n.Session(), -1) << url;
        EXPECT_TRUE(n.Close());
    }
    unsetenv("STREAMTAP_TIME_SCALE");
}

// A source that ends in the middle of its stream: the message comes as
// SigNetStreamMsg with Streamtap's type; the session can then be closed.
TEST(NetStream, EndOfTheSourceIsAMessage)
{
    GstServer server;
    ASSERT_TRUE(server.Start("none", "", 25)); // one second of pictures
    CNetStream n;
    Sink sink;
    sink.Watch(n);
    n.SetDataCallBack(&Sink::Data, &sink);
    ASSERT_TRUE(n.Open(QString::fromStdString(server.Url())));
    ASSERT_TRUE(sink.WaitFor([](Sink& s) { return !s.messages.empty(); }, 30000));
    {
        std::lock_guard<std::mutex> l(sink.lock);
        EXPECT_TRUE(sink.messages.front() == STAP_MSG_CLOSED || sink.messages.front() == STAP_MSG_LOST);
        EXPECT_FALSE(sink.video.empty());
    }
    EXPECT_TRUE(n.Close());
    EXPECT_EQ(n.Session(), -1);
}

// Wrong credentials: Open fails, and the password shows in no debug line.
TEST(NetStream, WrongPasswordFailsAndStaysSecret)
{
    GstServer server;
    ASSERT_TRUE(server.Start("digest"));
    const std::string dir = TempDir();
    const std::string log = dir + "/stderr.txt";
    setenv("WIDGETRY_DEBUG", "1", 1);
    setenv("STREAMTAP_DEBUG", "1", 1);
    {
        StderrCapture cap(log);
        CNetStream n;
        Sink sink;
        n.SetDataCallBack(&Sink::Data, &sink);
        EXPECT_FALSE(n.Open(QString::fromStdString(server.Url("/stream", "user:Wr0ngPassw0rd"))));
        EXPECT_EQ(n.Session(), -1);
        // The right ones open.
        EXPECT_TRUE(n.Open(QString::fromStdString(server.Url("/stream", "user:secret"))));
        EXPECT_TRUE(n.Close());
    }
    unsetenv("WIDGETRY_DEBUG");
    unsetenv("STREAMTAP_DEBUG");
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("CNetStream::Open()"), std::string::npos) << "the failure is logged";
    EXPECT_EQ(text.find("Wr0ngPassw0rd"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    RemoveDir(dir);
}

// A Close from another thread ends an Open still connecting, long before
// Streamtap's own time-out (here scaled to about ten minutes); the session goes.
TEST(NetStream, CloseEndsAnOpenStillConnecting)
{
    SilentListener silent;
    setenv("STREAMTAP_TIME_SCALE", "120", 1);
    for (int i = 0; i < 20; ++i) {
        CNetStream n;
        Sink sink;
        n.SetDataCallBack(&Sink::Data, &sink);
        std::atomic<int> result{-1};
        std::thread opener([&] {
            result = n.Open(QString::fromStdString("rtsp://127.0.0.1:" + std::to_string(silent.Port()) + "/x"));
        });
        usleep(useconds_t(i % 5) * 20000);
        // The Open may not have reached Streamtap yet: close until it has ended.
        for (int k = 0; k < 1000 && result < 0; ++k) {
            n.Close();
            usleep(10000);
        }
        opener.join();
        EXPECT_EQ(result, 0) << i;
        EXPECT_EQ(n.Session(), -1) << i;
    }
    unsetenv("STREAMTAP_TIME_SCALE");
}
