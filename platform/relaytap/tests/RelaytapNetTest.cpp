// Relaytap against GStreamer's RTSP server on loopback.
#include "Base64.h"
#include "RelaytapTestRecord.h"

using namespace rtsptest;

// Every transport: the SSRCs and the description (with the media header built
// from the SDP) come before any packet; packets are RTP, framed for transport 1.
TEST_F(Relaytap, TransportsDescribeThenPackets)
{
    GstServer server;
    ASSERT_TRUE(server.Start());
    // One server serves all four transports, with a new session and record for each, so nothing
    // recorded for one can satisfy the checks of the next.
    for (int transport : {RELAYTAP_TRANS_TCP, RELAYTAP_TRANS_TCP_FRAMED, RELAYTAP_TRANS_UDP, RELAYTAP_TRANS_HTTP}) {
        SCOPED_TRACE(transport);
        Record r;
        int s = Create(r);
        ASSERT_EQ(Relaytap_Start(s, server.Url().c_str(), "Test-UA", transport, ""), 0);
        EXPECT_EQ(Relaytap_GetLastErrorByTls(), 0);
        EXPECT_TRUE(r.WaitFor([](Record& x) { return x.blocks.size() > 40; }));
        EXPECT_EQ(Relaytap_Stop(s), 0);
        // Set once Relaytap_Stop has returned, since callbacks are still allowed until that
        // moment.
        r.stopped = true;
        Destroy(s);

        EXPECT_EQ(r.header, kHeaderHex);
        EXPECT_NE(r.sdp.find("m=video"), std::string::npos);
        EXPECT_EQ(r.ssrcs.size(), 2u);
        // A description that never came gives the end position, which is not less than any other,
        // so the comparison below fails for it too.
        size_t describeAt = std::find(r.order.begin(), r.order.end(), RELAYTAP_MSG_DESCRIBE) - r.order.begin();
        size_t firstData = std::find(r.order.begin(), r.order.end(), -1) - r.order.begin();
        EXPECT_LT(describeAt, firstData);
        for (auto& b : r.blocks) {
            const std::string& d = b.second;
            size_t rtp = 0;
            if (transport == RELAYTAP_TRANS_TCP_FRAMED) {
                // Four bytes of head and the 12 bytes of a fixed RTP header.
                ASSERT_GE(d.size(), 16u);
                EXPECT_EQ(uint8_t(d[0]), RELAYTAP_FRAME_MARKER);
                // RTP uses the even interleaved channels, so track 0 is on channel 0 and track 1
                // on channel 2.
                EXPECT_EQ(uint8_t(d[1]), b.first * 2);
                // The frame length counts the head, so it equals the size of the whole block.
                EXPECT_EQ(size_t(uint8_t(d[2]) | uint8_t(d[3]) << 8), d.size());
                rtp = 4;
            }
            ASSERT_GE(d.size(), rtp + 12);
            // The top two bits of an RTP packet hold its version, which is 2.
            EXPECT_EQ(uint8_t(d[rtp]) >> 6, 2);
            // The mask drops the marker bit and leaves the payload type: 96 for the first track
            // and 0 for the second.
            EXPECT_EQ(uint8_t(d[rtp + 1]) & 0x7f, b.first == 0 ? 96 : 0);
        }
        EXPECT_EQ(r.afterStop, 0);
    }
}

TEST_F(Relaytap, CredentialsAndErrorNumbers)
{
    GstServer server;
    ASSERT_TRUE(server.Start("digest"));
    Relaytap_SetWriteLogFun(CaptureLog);
    // The expected last error per row, with 0 for a start that has to succeed. The rows take the
    // credentials from the argument and from the URL, then try wrong ones, none at all, a closed
    // port, a foreign scheme and a transport number out of range.
    struct Case {
        std::string url;
        std::string credentials;
        int transport;
        int error;
    } cases[] = {
        {server.Url(), rtspcore::Base64Encode("user:secret"), RELAYTAP_TRANS_TCP, 0},
        {server.Url(), rtspcore::Base64Encode("user:secret"), RELAYTAP_TRANS_UDP, 0},
        {server.Url("/stream", "user:secret"), "", RELAYTAP_TRANS_TCP, 0},
        {server.Url(), rtspcore::Base64Encode("user:wrong"), RELAYTAP_TRANS_TCP, RELAYTAP_ERR_UNAUTHORIZED},
        {server.Url(), "", RELAYTAP_TRANS_TCP, RELAYTAP_ERR_UNAUTHORIZED},
        {"rtsp://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", "", RELAYTAP_TRANS_TCP, RELAYTAP_ERR_CONNECT},
        {"ftp://127.0.0.1/x", "", RELAYTAP_TRANS_TCP, RELAYTAP_ERR_PARAM},
        {server.Url(), "", 9, RELAYTAP_ERR_PARAM},
    };
    for (const Case& c : cases) {
        Record r;
        int s = Create(r);
        int rc = Relaytap_Start(s, c.url.c_str(), "Test-UA", c.transport, c.credentials.c_str());
        EXPECT_EQ(rc, c.error ? -1 : 0) << c.url;
        EXPECT_EQ(Relaytap_GetLastErrorByTls(), c.error) << c.url;
        if (rc == 0) {
            EXPECT_TRUE(r.WaitFor([](Record& x) { return !x.blocks.empty(); }));
        }
        // Also valid after a failed start: the session stays in the table until it is destroyed,
        // so the stop finds it and has nothing to end.
        Relaytap_Stop(s);
        Destroy(s);
    }
    Relaytap_SetWriteLogFun(nullptr);
    // The log tells what happened but never the credentials.
    std::lock_guard<std::mutex> l(g_logLock);
    // Makes sure the searches below have lines to look through; an empty log would pass them all.
    EXPECT_GT(g_log.size(), 10u);
    for (const std::string& line : g_log) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("wrong"), std::string::npos) << line;
        EXPECT_EQ(line.find(rtspcore::Base64Encode("user:secret")), std::string::npos) << line;
    }
}

// A server that has not finished by half the receive time-out does not hold
// Start: it returns 0 and the session goes on, bringing the description when
// the server answers, message 62 when it never does, or nothing once stopped.
TEST_F(Relaytap, StartReturnsBeforeASlowServerAnswers)
{
    // At a time scale of 1 this makes Relaytap_Start wait 1000 ms. The slow server answers after
    // 1500 ms, which is past that wait but within the reply time-out of 2000 ms.
    Relaytap_SetRecvTimeout(2000);
    SilentListener silent;
    FakeRtspServer slow([](const std::string& method, int cseq) {
        if (method == "DESCRIBE")
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return SilentStream()(method, cseq);
    });
    const std::string silentUrl = "rtsp://127.0.0.1:" + std::to_string(silent.Port()) + "/x";
    // Each row returns 0 from the start and differs in what follows: a description, message 62, or
    // silence because of the stop.
    struct Row {
        const char* name;
        std::string url;
        bool stopAtOnce;
        bool describes;
    } rows[] = {
        {"slow describe", "rtsp://127.0.0.1:" + std::to_string(slow.Port()) + "/x", false, true},
        {"silent, waited", silentUrl, false, false},
        {"silent, stopped", silentUrl, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Record r;
        int s = Create(r);
        ASSERT_EQ(Relaytap_Start(s, row.url.c_str(), "Test-UA", RELAYTAP_TRANS_TCP, ""), 0);
        EXPECT_EQ(Relaytap_GetLastErrorByTls(), 0);
        EXPECT_EQ(r.calls, 0); // nothing had come when Start returned
        if (row.stopAtOnce) {
            auto t0 = std::chrono::steady_clock::now();
            EXPECT_EQ(Relaytap_Stop(s), 0);
            r.stopped = true;
            // About a second of the reply time-out is left when the start returns, so a stop
            // quicker than that ended the exchange itself and did not wait for it to run out.
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
            // Past the exchange's reply time-out: still nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            EXPECT_EQ(r.calls, 0);
        } else if (row.describes) {
            EXPECT_TRUE(r.WaitFor([](Record& x) { return !x.header.empty(); }));
            EXPECT_NE(r.sdp.find("m=video"), std::string::npos);
            EXPECT_TRUE(r.endValues.empty());
        } else {
            // Has to be fatal, as the next check reads the first element.
            ASSERT_TRUE(r.WaitFor([](Record& x) { return !x.endValues.empty(); }));
            EXPECT_EQ(r.endValues[0], 2); // timed out
            EXPECT_TRUE(r.header.empty());
        }
        Relaytap_Stop(s);
        r.stopped = true;
        Destroy(s);
        EXPECT_EQ(r.afterStop, 0);
    }
    // The time-out is global to the process, so the default is put back for the tests that follow.
    Relaytap_SetRecvTimeout(10000);
}

TEST_F(Relaytap, RedirectIsReportedNotFollowed)
{
    const std::string target = "rtsp://127.0.0.1:1/elsewhere";
    FakeRtspServer redirector(RedirectTo(target));
    Record r;
    int s = Create(r);
    std::string url = "rtsp://127.0.0.1:" + std::to_string(redirector.Port()) + "/old";
    // The redirect reaches the message callback before the start returns its failure, so the
    // record can be read at once without waiting.
    EXPECT_EQ(Relaytap_Start(s, url.c_str(), "Test-UA", RELAYTAP_TRANS_TCP, ""), -1);
    EXPECT_NE(Relaytap_GetLastErrorByTls(), 0);
    EXPECT_EQ(r.redirect, target);
    EXPECT_TRUE(r.header.empty());
    Destroy(s);
}

TEST_F(Relaytap, ServerDropGivesHeartbeatTimeout)
{
    GstServer server;
    ASSERT_TRUE(server.Start());
    Record r;
    int s = Create(r);
    ASSERT_EQ(Relaytap_Start(s, server.Url().c_str(), "Test-UA", RELAYTAP_TRANS_UDP, ""), 0);
    ASSERT_TRUE(r.WaitFor([](Record& x) { return x.blocks.size() > 5; }));
    // A killed process sends no RTSP farewell, but the kernel closes its sockets. The lost control
    // connection is what makes the end value 1, closed, and not 2, timed out, although the media
    // goes over UDP.
    server.Stop(SIGKILL);
    ASSERT_TRUE(r.WaitFor([](Record& x) { return !x.endValues.empty(); }));
    EXPECT_EQ(r.endValues[0], 1);
    Relaytap_Stop(s);
    Destroy(s);
}

TEST_F(Relaytap, StopFromAnotherThreadWhileDataFlows)
{
    GstServer server;
    ASSERT_TRUE(server.Start("none", "", 100000));
    // Repeated because the stop has to meet a callback in progress, which depends on timing. Odd
    // rounds use framed TCP and even rounds UDP.
    for (int i = 0; i < 20; ++i) {
        Record r;
        int s = Create(r);
        int transport = i % 2 ? RELAYTAP_TRANS_TCP_FRAMED : RELAYTAP_TRANS_UDP;
        ASSERT_EQ(Relaytap_Start(s, server.Url("/shared").c_str(), "Test-UA", transport, ""), 0);
        // The result is not checked: the wait just gives the data a chance to flow before the
        // stop.
        r.WaitFor([](Record& x) { return x.blocks.size() > 2; }, 3000);
        std::thread stopper([&] {
            Relaytap_Stop(s);
            r.stopped = true;
        });
        stopper.join();
        // Taken after the stop has returned, so a callback that arrives during the short sleep
        // would raise the count and show up.
        int seen = r.calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(r.calls, seen);
        EXPECT_EQ(r.afterStop, 0);
        Destroy(s);
    }
}

TEST_F(Relaytap, SettingsAreChecked)
{
    EXPECT_EQ(Relaytap_SetLocalIP("127.0.0.1", 2), 0);
    EXPECT_EQ(Relaytap_SetLocalIP("not an address", 2), -1);
    EXPECT_EQ(Relaytap_SetLocalIP("::1", 23), 0);
    EXPECT_EQ(Relaytap_SetLocalIP("127.0.0.1", 5), -1);
    // Empty text clears an address. Both are cleared here because they are global and would
    // otherwise bind the sessions of later tests.
    EXPECT_EQ(Relaytap_SetLocalIP("", 2), 0);
    EXPECT_EQ(Relaytap_SetLocalIP("", 23), 0);
    EXPECT_EQ(Relaytap_SetTCPPortRange(0, 0), 0);
    EXPECT_EQ(Relaytap_SetUDPPortRange(9000, 8000), -1);
    EXPECT_EQ(Relaytap_Stop(123456), -1);
    // Read straight after the failing stop, before another failure could replace the number.
    EXPECT_EQ(Relaytap_GetLastErrorByTls(), RELAYTAP_ERR_PARAM);
    EXPECT_EQ(Relaytap_SetRecvTimeout(0), -1);
}

// The first of n consecutive ports of one kind that bind on loopback now. The
// search starts at a place of this process's own and stays below the kernel's
// ephemeral range, which the clients of tests running beside this one fill.
static int FreePorts(int type, int n, int avoid = 0)
{
    // Processes start 20 ports apart: a process id of 12345 gives 10000 + 345 * 20 = 16900.
    const int start = 10000 + int(getpid() % 1000) * 20;
    for (int k = 0; k < 22000; k += 2) {
        // Wraps within 22000 ports, so the result lies between 10000 and 31998. It is always even,
        // because the start and the step are, which suits an RTP port with RTCP on the next.
        const int base = 10000 + (start - 10000 + k) % 22000;
        // Keeps clear of a pair chosen earlier: with avoid 16900 and n 2, the bases 16898 and
        // 16900 are skipped and 16902 is allowed. The default of 0 excludes nothing.
        if (base <= avoid + 1 && avoid <= base + n)
            continue;
        bool all = true;
        std::vector<int> held;
        // The sockets stay open until the whole run has been tried, and are closed on failure as
        // well as on success.
        for (int i = 0; i < n && all; ++i) {
            int fd = socket(AF_INET, type, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(base + i));
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            all = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            if (fd >= 0)
                held.push_back(fd);
        }
        for (int fd : held)
            close(fd);
        if (all)
            return base;
    }
    // Zero means that no run was free; the caller asserts on it.
    return 0;
}

// The ports of the bind record are the ones the session uses.
TEST_F(Relaytap, BindPortsAreUsed)
{
    GstServer server;
    ASSERT_TRUE(server.Start());
    // A port found free can still be taken before the session binds it; the
    // start is tried again with other ports rather than failing on that.
    int udp[2] = {0, 0}, control = 0, s = -1;
    Record r;
    for (int attempt = 0; attempt < 5 && s < 0; ++attempt) {
        udp[0] = FreePorts(SOCK_DGRAM, 2);
        // The first pair is free again once the search returns, so it has to be passed in or the
        // same ports would be found twice.
        udp[1] = FreePorts(SOCK_DGRAM, 2, udp[0]);
        control = FreePorts(SOCK_STREAM, 1);
        ASSERT_TRUE(udp[0] && udp[1] && control);
        RELAYTAP_BIND_PORT ports{};
        ports.wControlTcp = uint16_t(control);
        ports.wUdp1 = uint16_t(udp[0]);
        ports.wUdp2 = uint16_t(udp[1]);
        s = Create(r);
        ASSERT_EQ(Relaytap_SetBindPort(s, &ports), 0);
        uint8_t params[5] = {1, 0, 0, 0, 1};
        EXPECT_EQ(Relaytap_SetParams(s, params), 0);
        // A failed start destroys the session and sets s back to -1, which sends the loop round
        // again, five times at most.
        if (Relaytap_Start(s, server.Url().c_str(), "Test-UA", RELAYTAP_TRANS_UDP, "") != 0) {
            Destroy(s);
            s = -1;
        }
    }
    ASSERT_GE(s, 0);
    EXPECT_TRUE(r.WaitFor([](Record& x) { return x.blocks.size() > 3; }));
    // Each medium takes its given port for RTP and the one after it for RTCP.
    for (int p : {udp[0], udp[0] + 1, udp[1], udp[1] + 1})
        EXPECT_TRUE(UdpPortBound(p)) << p;
    char hex[8];
    // The kernel's table lists ports as four upper-case hexadecimal digits after a colon, so 16900
    // is looked for as ":4204".
    snprintf(hex, sizeof hex, ":%04X", control);
    EXPECT_NE(ReadFile("/proc/net/tcp").find(hex), std::string::npos);
    Destroy(s);
    // Destroying the session has to release its ports, not just end the stream.
    for (int p : {udp[0], udp[1]})
        EXPECT_FALSE(UdpPortBound(p)) << p;
}

// Stop from another thread ends a start that is still waiting for a reply.
TEST_F(Relaytap, StopDuringStartEndsIt)
{
    SilentListener silent;
    Record r;
    int s = Create(r);
    std::string url = "rtsp://127.0.0.1:" + std::to_string(silent.Port()) + "/x";
    // The last error belongs to the thread that made the call, so the starter thread reads it and
    // hands it over.
    int rc = 0, err = 0;
    auto t0 = std::chrono::steady_clock::now();
    std::thread starter([&] {
        rc = Relaytap_Start(s, url.c_str(), "Test-UA", RELAYTAP_TRANS_TCP, "");
        err = Relaytap_GetLastErrorByTls();
    });
    // Gives the start time to send its request and block. With the default time-out it would wait
    // 5 seconds before going on in the background, so the stop falls inside that wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Relaytap_Stop(s), 0);
    starter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(rc, -1);
    // The aborted exchange finishes while Relaytap_Start is still waiting, so the error is
    // returned there and no message 62 is sent, which is why the count of calls stays 0.
    EXPECT_EQ(err, RELAYTAP_ERR_FORCE_STOP);
    EXPECT_EQ(r.calls, 0);
    Destroy(s);
}

