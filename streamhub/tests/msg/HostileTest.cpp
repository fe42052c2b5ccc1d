// Hostile peers from raw sockets: every case is bounded by socket time-outs
// and must end with the reply and close the framing promises, never a hang.
#include "NetFixture.h"

#include <netinet/tcp.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using namespace msgtest;

namespace {

struct HostileCase {
    const char* name;
    std::function<std::string()> bytes;
    const char* reply;
};

std::string Repeat(const std::string& s, int n)
{
    std::string r;
    r.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

const char kBad[] = "HTTP/1.1 400 Bad Request\r\n";
const char kLarge[] = "HTTP/1.1 413 Request Entity Too Large\r\n";

std::vector<HostileCase> Cases()
{
    const std::string get = "GET /x HTTP/1.1\r\nConnection: Keep-Alive\r\n";
    const std::string post = "POST /x HTTP/1.1\r\nConnection: Keep-Alive\r\n";
    return {
        {"100 KiB header line", [=] { return get + "X-Long: " + std::string(100 * 1024, 'a'); }, kBad},
        {"10,000 header lines", [=] { return get + Repeat("X-H: v\r\n", 10000) + "\r\n"; }, kBad},
        {"Content-Length -5", [=] { return post + "Content-Length: -5\r\n\r\nabcde"; }, kBad},
        {"Content-Length abc", [=] { return post + "Content-Length: abc\r\n\r\nabc"; }, kBad},
        {"Content-Length 10^12", [=] { return post + "Content-Length: 1000000000000\r\n\r\n" + std::string(1000, 'b'); }, kLarge},
        {"Content-Length 70,000", [=] { return post + "Content-Length: 70000\r\n\r\n" + std::string(70000, 'b'); }, kLarge},
        {"endless 1-byte chunks", [=] { return post + "Transfer-Encoding: chunked\r\n\r\n" + Repeat("1\r\na\r\n", 70000); }, kLarge},
        {"40 hex digits", [=] { return post + "Transfer-Encoding: chunked\r\n\r\n" + std::string(40, 'f') + "\r\n"; }, kBad},
    };
}

class Hostile : public NetFixture {};

TEST_F(Hostile, EachCaseGetsItsReplyAndTheClose)
{
    StartServer(Layer::Http);
    for (const HostileCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        int fd = shubtest::Connect(port_);
        ASSERT_GE(fd, 0);
        std::string got;
        // The sender may be cut off once the server has refused: that is
        // the point, so its result is not checked.
        std::thread sender([&] { shubtest::SendAll(fd, c.bytes()); shutdown(fd, SHUT_WR); });
        bool eof = shubtest::ReadToEof(fd, &got, 20000);
        sender.join();
        close(fd);
        EXPECT_TRUE(eof);
        EXPECT_EQ(0u, got.find(c.reply)) << got.substr(0, 200);
        EXPECT_NE(std::string::npos, got.find("\r\nContent-Length: 0\r\n"));
        EXPECT_EQ(std::string::npos, got.find("Connection: Keep-Alive"));
    }
    // The server still serves.
    int fd = shubtest::Connect(port_);
    ASSERT_TRUE(shubtest::SendAll(fd, "GET /after HTTP/1.1\r\n\r\n"));
    EXPECT_EQ("HTTP/1.1 200 OK\r\n", shubtest::ReadLine(fd));
    close(fd);
}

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
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        for (size_t i = 0; i < req.size(); ++i) {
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
    slow.join();
    EXPECT_EQ("HTTP/1.1 200 OK\r\n", slowReply);
}

TEST_F(Hostile, HalfARequestThenSilenceIsClosedByTheIdleTimeout)
{
    // 60 s of silence, scaled down.
    setenv("STREAMHUB_TIME_SCALE", "0.02", 1);
    StartServer(Layer::Http);
    unsetenv("STREAMHUB_TIME_SCALE");
    int fd = shubtest::Connect(port_, 30000);
    ASSERT_TRUE(shubtest::SendAll(fd, "GET /half HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Par"));
    std::string got;
    EXPECT_TRUE(shubtest::ReadToEof(fd, &got, 30000));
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
        open.push_back(fd);
    }
    int extra = shubtest::Connect(port_);
    std::string got;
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
