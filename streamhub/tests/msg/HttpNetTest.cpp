// The HTTP layer over the real engine, with curl and Python's http.client as
// the clients.
#include "NetFixture.h"

#include <netinet/tcp.h>

#include <chrono>
#include <sstream>
#include <thread>

using namespace msgtest;

namespace {

class HttpNet : public NetFixture {
protected:
    // This runs before each test, so the server is up before Url() or port_ is used.
    void SetUp() override { StartServer(Layer::Http); }
};

// The header names of the first reply in curl's verbose log ("< Name: v").
std::vector<std::string> FirstReplyHeaders(const std::string& log)
{
    std::vector<std::string> names;
    std::istringstream in(log);
    std::string line;
    // Request lines ("> ") and curl's notes ("* ") come before the reply in the log and are
    // skipped until a status line is seen.
    bool inReply = false;
    while (std::getline(in, line)) {
        // getline removes only the line feed. A carriage return left in place would keep the empty
        // line from matching "< " below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 7, "< HTTP/") == 0) {
            inReply = true;
            continue;
        }
        if (!inReply || line.compare(0, 2, "< ") != 0)
            continue;
        // The empty line ends the first reply's headers, so those of later replies never get in.
        if (line == "< ")
            break;
        // The name starts after "< ". In "< Date: x" the colon is at 6, so 4 characters are taken.
        names.push_back(line.substr(2, line.find(':') - 2));
    }
    return names;
}

TEST_F(HttpNet, CurlKeepsOneConnectionForThreeRequestsIncludingAnEmptyReply)
{
    // Each URL needs its own -o. With the bodies discarded, the log holds just curl's trace.
    std::string cmd = "curl -sv -m 20 -H 'Connection: Keep-Alive' '" + Url("/a?set=X-Test:1") + "' '" +
                      Url("/b?empty") + "' '" + Url("/c") + "' -o /dev/null -o /dev/null -o /dev/null";
    int st = -1;
    std::string log = RunCommand(cmd, &st);
    ASSERT_EQ(0, st) << log;
    // Three requests on one connection mean two reuses. The wording is curl's own, so this depends
    // on the installed curl.
    EXPECT_EQ(2, Count(log, "Re-using existing connection")) << log;
    EXPECT_EQ(1, Count(log, "Connected to 127.0.0.1")) << log;
    EXPECT_EQ(3, Count(log, "< HTTP/1.1 200 OK")) << log;
    EXPECT_EQ(1, Count(log, "< Content-Length: 0")) << log;
    // X-Test, set by the handler through the query, comes first. The other headers follow in a
    // fixed order.
    EXPECT_EQ((std::vector<std::string>{"X-Test", "Connection", "Content-Length", "Date", "Content-Type", "Server"}),
              FirstReplyHeaders(log))
        << log;
    EXPECT_NE(std::string::npos, log.find("< Server: streamhub")) << log;
}

TEST_F(HttpNet, PythonHttpClientWithBothVersionsAndAForm)
{
    int st = -1;
    std::string out = RunCommand(Script("http_probe.py") + " " + std::to_string(port_), &st);
    ASSERT_EQ(0, st) << out;
    // Each wanted text must reach the end of its line, so "form.p:q=1" can't match "form.p:q=10".
    // The flag entry brings its own line end to show an empty value.
    for (const char* want : {"v11.status=200", "v11.version=11", "v11.xprobe=1", "v11.connection=Keep-Alive",
                             "v11.echo.version=True", "v11.empty.length=0", "v11.empty.body=b''",
                             "v11.same.socket=True", "v10.status=200", "v10.version=10", "v10.echo.version=True",
                             "v10.closed=True", "form.status=200", "form.p:q=1", "form.p:name=cam1", "form.p:flag=\n"})
        EXPECT_NE(std::string::npos, (out + "\n").find(std::string(want) + (want[strlen(want) - 1] == '\n' ? "" : "\n")))
            << want << "\n" << out;
}

TEST_F(HttpNet, ChunkedBodySplitAcrossReads)
{
    int fd = shubtest::Connect(port_);
    ASSERT_GE(fd, 0);
    int one = 1;
    // Without this, small writes could be merged and the splits below lost. The pause after each
    // piece serves the same end.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The cuts fall inside chunk data, between a size and its line end, between CR and LF, and
    // before the closing empty line.
    const char* pieces[] = {"POST /up HTTP/1.1\r\nConnection: Keep-Alive\r\nTransfer-Encoding: chunked\r\n\r\n",
                            "6\r\nhel", "lo \r\n", "5", "\r\nworld\r", "\n0\r\n", "\r\n"};
    for (const char* p : pieces) {
        ASSERT_TRUE(shubtest::SendAll(fd, p));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    std::string head = shubtest::ReadLine(fd);
    EXPECT_EQ("HTTP/1.1 200 OK\r\n", head);
    std::string rest;
    size_t len = 0;
    // An empty string also ends the loop, so a failed read can't make it spin.
    for (std::string l = shubtest::ReadLine(fd); l != "\r\n" && !l.empty(); l = shubtest::ReadLine(fd))
        if (l.compare(0, 16, "Content-Length: ") == 0)
            len = strtoul(l.c_str() + 16, nullptr, 10);
    // Reading exactly len bytes leaves the socket at the start of the next reply's status line.
    rest = shubtest::ReadN(fd, len);
    EXPECT_NE(std::string::npos, rest.find("\nbody=hello world")) << rest;
    // The connection is still usable.
    ASSERT_TRUE(shubtest::SendAll(fd, "GET /again?empty HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n"));
    EXPECT_EQ("HTTP/1.1 200 OK\r\n", shubtest::ReadLine(fd));
    close(fd);
}

TEST_F(HttpNet, RangeHeaderReachesTheHandlerUnchanged)
{
    int st = -1;
    std::string out = RunCommand("curl -s -m 20 -r 0-99 '" + Url("/x.mpd") + "'", &st);
    ASSERT_EQ(0, st) << out;
    // The line ends on both sides pin the whole echoed value, so an altered or extended range
    // fails.
    EXPECT_NE(std::string::npos, out.find("\nh:Range=bytes=0-99\n")) << out;
    out = RunCommand("curl -s -m 20 -H 'Range: bytes=5-' '" + Url("/x.m3u8") + "'", &st);
    EXPECT_NE(std::string::npos, out.find("\nh:Range=bytes=5-\n")) << out;
}

} // namespace
