// Hostile peers from raw sockets: every case is bounded by socket time-outs
// and must end with the reply and close the framing promises, never a hang.
#include "NetFixture.h"
#include "ShubHttpDecoder.h"
#include "ShubRtspDecoder.h"
#include "ShubHttpStatus.h"
#include "ShubRtspStatus.h"

#include <netinet/tcp.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using namespace msgtest;

namespace {

// One bad request that serves both protocols: bytes puts its fault behind whatever start line and
// headers the test hands in, and status is the code expected over HTTP and RTSP alike.
struct HostileCase {
    const char* name;
    std::function<std::string(const std::string& head)> bytes;
    int status;
};

std::string Repeat(const std::string& s, int n)
{
    std::string r;
    r.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// Each case after a start line and the headers before it (head).
std::vector<HostileCase> Cases()
{
    // Malformed framing expects 400, a well-formed but too large body 413. Several cases never
    // finish, so the refusal has to come early: the 100 KiB line has no line end, and 10^12 is
    // declared with only 1,000 bytes behind it. The 70,000 one-byte chunks are each harmless and
    // no last chunk follows, so only a running total can catch them. Forty f digits make a 160-bit
    // number, which overflows a 64-bit size.
    return {
        {"100 KiB header line", [](const std::string& h) { return h + "X-Long: " + std::string(100 * 1024, 'a'); }, 400},
        {"10,000 header lines", [](const std::string& h) { return h + Repeat("X-H: v\r\n", 10000) + "\r\n"; }, 400},
        {"Content-Length -5", [](const std::string& h) { return h + "Content-Length: -5\r\n\r\nabcde"; }, 400},
        {"Content-Length abc", [](const std::string& h) { return h + "Content-Length: abc\r\n\r\nabc"; }, 400},
        {"Content-Length 10^12",
         [](const std::string& h) { return h + "Content-Length: 1000000000000\r\n\r\n" + std::string(1000, 'b'); }, 413},
        {"Content-Length 70,000",
         [](const std::string& h) { return h + "Content-Length: 70000\r\n\r\n" + std::string(70000, 'b'); }, 413},
        {"endless 1-byte chunks",
         [](const std::string& h) { return h + "Transfer-Encoding: chunked\r\n\r\n" + Repeat("1\r\na\r\n", 70000); }, 413},
        {"40 hex digits",
         [](const std::string& h) { return h + "Transfer-Encoding: chunked\r\n\r\n" + std::string(40, 'f') + "\r\n"; }, 400},
    };
}

// The most that a decoder has left waiting in a connection's input, over
// every connection since the last reset.
std::atomic<size_t> g_held{0};

// Leaves decoding to the real decoder and only looks at the input's length afterwards, so the
// replies under test are the layer's own.
template <class Decoder>
class MeasuredDecoder : public Decoder {
public:
    int32_t Decode(SHUB_ByteBuffer* input) override
    {
        int32_t r = Decoder::Decode(input);
        size_t n = input ? input->Length() : 0, was = g_held.load();
        // Raises g_held to n without a lock. A failed exchange reloads was, so the test runs again
        // on the newer value: with n 500 and was 300, if another thread stores 600 first, was
        // becomes 600 and the loop ends with the larger figure kept. Only a result of 1, a decoder
        // waiting for more, is counted.
        while (r == 1 && n > was && !g_held.compare_exchange_weak(was, n)) {
        }
        return r;
    }
};

// The layer's adapter with every decoder measured.
template <class Adapter, class Decoder>
class MeasuredAdapter : public Adapter {
public:
    using Adapter::Adapter;
    int32_t CreateDecoder(SHUB_ConnContext* ctx, SHUB_OutputRecord*) override
    {
        if (!ctx)
            return -1;
        ctx->SetDecoder(new MeasuredDecoder<Decoder>);
        return 0;
    }
};

// The echo handlers sit inside the measured adapters, so a good request sent after the bad ones
// still gets a normal 200.
class MeasuredFactory : public SHUB_HandlerFactory {
public:
    explicit MeasuredFactory(Layer layer) : layer_(layer) {}
    SHUB_Handler* CreateHandler() override
    {
        if (layer_ == Layer::Http)
            return new MeasuredAdapter<SHUB_HttpHandlerAdapter, SHUB_HttpRequestDecoder>(new EchoHttpHandler);
        return new MeasuredAdapter<SHUB_RtspHandlerAdapter, SHUB_RtspRequestDecoder>(new EchoRtspHandler);
    }

private:
    Layer layer_;
};

// What a waiting request may hold: a head, or a body and its chunk line.
constexpr size_t kMostHeld = SHUB_FramingLimits::kHead + SHUB_FramingLimits::kBody;

class Hostile : public NetFixture {
protected:
    void StartMeasured(Layer layer)
    {
        // Reset before the server starts, so that a figure left by an earlier test can't satisfy
        // or break this test's bounds.
        g_held = 0;
        StartServer(layer, 60, new MeasuredFactory(layer));
    }

    // Sends the bytes while reading what comes back until the server closes.
    std::string Refused(const std::string& bytes)
    {
        int fd = shubtest::Connect(port_);
        EXPECT_GE(fd, 0);
        if (fd < 0)
            return std::string();
        std::string got;
        // The sender may be cut off once the server has refused: that is
        // the point, so its result is not checked.
        std::thread sender([&] { shubtest::SendAll(fd, bytes); shutdown(fd, SHUT_WR); });
        // Reading goes on beside the sender because a server that has refused may stop taking
        // bytes: the chunk case alone is 420,000 bytes, and a send with nobody reading could
        // block. The sender uses fd and bytes by reference, so it is joined before the descriptor
        // is closed.
        bool eof = shubtest::ReadToEof(fd, &got, 20000);
        sender.join();
        close(fd);
        EXPECT_TRUE(eof);
        return got;
    }
};

TEST_F(Hostile, EachCaseGetsItsReplyAndTheClose)
{
    StartMeasured(Layer::Http);
    for (const HostileCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Keep-Alive is asked for on purpose: the close must come from the refusal and not from
        // the client's wish.
        std::string got = Refused(c.bytes("POST /x HTTP/1.1\r\nConnection: Keep-Alive\r\n"));
        std::string line = "HTTP/1.1 " + std::to_string(c.status) + " " + SHUB_HttpStatusText(c.status) + "\r\n";
        EXPECT_EQ(0u, got.find(line)) << got.substr(0, 200);
        EXPECT_NE(std::string::npos, got.find("\r\nContent-Length: 0\r\n"));
        EXPECT_EQ(std::string::npos, got.find("Connection: Keep-Alive"));
        // One reply, nothing after it.
        EXPECT_EQ(got.size(), got.find("\r\n\r\n") + 4) << got;
    }
    // Above zero proves that the measured decoders were really in use; without it the upper bound
    // would also hold if nothing had been measured.
    EXPECT_GT(g_held.load(), 0u);
    EXPECT_LE(g_held.load(), kMostHeld);
    // The server still serves.
    int fd = shubtest::Connect(port_);
    ASSERT_TRUE(shubtest::SendAll(fd, "GET /after HTTP/1.1\r\n\r\n"));
    EXPECT_EQ("HTTP/1.1 200 OK\r\n", shubtest::ReadLine(fd));
    close(fd);
}

TEST_F(Hostile, EachCaseGetsItsReplyWithTheCSeqAndTheCloseOverRtsp)
{
    StartMeasured(Layer::Rtsp);
    for (const HostileCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string got = Refused(c.bytes("ANNOUNCE rtsp://127.0.0.1/live/a RTSP/1.0\r\nCSeq: 31\r\n"));
        // The whole text is compared, so this one check covers the status, the echoed CSeq and the
        // absence of anything behind the reply.
        EXPECT_EQ("RTSP/1.0 " + std::to_string(c.status) + " " + SHUB_StatusText(c.status) + "\r\nCSeq: 31\r\n\r\n", got);
    }
    EXPECT_GT(g_held.load(), 0u);
    EXPECT_LE(g_held.load(), kMostHeld);
    int fd = shubtest::Connect(port_);
    ASSERT_TRUE(shubtest::SendAll(fd, "OPTIONS rtsp://127.0.0.1/live/a RTSP/1.0\r\nCSeq: 1\r\n\r\n"));
    EXPECT_EQ("RTSP/1.0 200 OK\r\n", shubtest::ReadLine(fd));
    close(fd);
}

// Two flags under one mutex fix the order: the slow client stops halfway, ten quick requests are
// served, then the slow one goes on.
TEST_F(Hostile, SlowRequestIsAnsweredWhileOthersAreServedMeanwhile)
{
    StartServer(Layer::Http);
    const std::string req = "GET /slow?q=1 HTTP/1.1\r\nConnection: Keep-Alive\r\nX-Pad: slowly\r\n\r\n";
    std::mutex m;
    std::condition_variable cv;
    bool halfSent = false, othersDone = false;
    std::string slowReply;
    std::thread slow([&] {
        int fd = shubtest::Connect(port_);
        int one = 1;
        // Without this the kernel may gather the single bytes into larger segments, and the server
        // would see fewer, bigger arrivals.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        for (size_t i = 0; i < req.size(); ++i) {
            // The request is 65 bytes, so the pause comes with 32 sent, inside the headers. The
            // wait releases the mutex, which lets the main thread set othersDone.
            if (i == req.size() / 2) {
                std::unique_lock<std::mutex> g(m);
                halfSent = true;
                cv.notify_all();
                cv.wait_for(g, std::chrono::seconds(30), [&] { return othersDone; });
            }
            shubtest::SendAll(fd, req.substr(i, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        slowReply = shubtest::ReadLine(fd);
        close(fd);
    });
    {
        std::unique_lock<std::mutex> g(m);
        cv.wait_for(g, std::chrono::seconds(30), [&] { return halfSent; });
    }
    for (int i = 0; i < 10; ++i) {
        int fd = shubtest::Connect(port_);
        ASSERT_TRUE(shubtest::SendAll(fd, "GET /fast?empty HTTP/1.1\r\n\r\n"));
        EXPECT_EQ("HTTP/1.1 200 OK\r\n", shubtest::ReadLine(fd)) << i;
        close(fd);
    }
    {
        std::lock_guard<std::mutex> g(m);
        othersDone = true;
        cv.notify_all();
    }
    // slowReply is written without the lock, so it may be read only after the join.
    slow.join();
    EXPECT_EQ("HTTP/1.1 200 OK\r\n", slowReply);
}

TEST_F(Hostile, HalfARequestThenSilenceIsClosedByTheIdleTimeout)
{
    // 60 s of silence, scaled down.
    setenv("STREAMHUB_TIME_SCALE", "0.02", 1);
    // Started between setting and unsetting the variable, so the scale is in place for this server
    // and gone for later ones. 60 s times 0.02 is 1.2 s, well within the 30 s given to the reads
    // below.
    StartServer(Layer::Http);
    unsetenv("STREAMHUB_TIME_SCALE");
    int fd = shubtest::Connect(port_, 30000);
    ASSERT_TRUE(shubtest::SendAll(fd, "GET /half HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Par"));
    std::string got;
    EXPECT_TRUE(shubtest::ReadToEof(fd, &got, 30000));
    // An unfinished request gets no reply, only the close.
    EXPECT_EQ("", got);
    close(fd);
    EXPECT_TRUE(LogCapture::WaitFor(") timeout, r "));
}

TEST_F(Hostile, The257thConnectionGetsTheBusyText)
{
    StartServer(Layer::Http);
    std::vector<int> open;
    for (int i = 0; i < 256; ++i) {
        int fd = shubtest::Connect(port_);
        ASSERT_GE(fd, 0) << i;
        // Kept open so that each connection goes on holding its place; none of them has sent
        // anything yet.
        open.push_back(fd);
    }
    int extra = shubtest::Connect(port_);
    std::string got;
    // The extra client sends no request, so the text has to come from the connection alone.
    EXPECT_TRUE(shubtest::ReadToEof(extra, &got, 20000));
    EXPECT_EQ("HTTP/1.1 500 Sorry, server is busy now!\r\n\r\n", got);
    close(extra);
    // The 256 are undisturbed.
    ASSERT_TRUE(shubtest::SendAll(open.front(), "GET /first HTTP/1.1\r\n\r\n"));
    EXPECT_EQ("HTTP/1.1 200 OK\r\n", shubtest::ReadLine(open.front()));
    for (int fd : open)
        close(fd);
}

} // namespace
