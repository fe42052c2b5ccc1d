// The call table's results, and requests good and bad from raw sockets and
// many clients at once against a live publish.
#include "SegcastSupport.h"

#include <poll.h>

#include <algorithm>
#include <sstream>

using namespace segtest;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// A publish fed from its start, with its first segments complete.
class LivePublish : public ::testing::Test {
protected:
    // Makes the RTP once for the suite; each test then feeds the same packets to a publish of its
    // own.
    static void SetUpTestSuite()
    {
        httptest::Source src = httptest::TsSource();
        // The argument is evaluated before the call, so header_ already points at the new buffer
        // when MakeRtp fills it.
        packets_ = new std::vector<Packet>(MakeRtp(src.recording, header_ = new Bytes));
    }
    static void TearDownTestSuite()
    {
        delete packets_;
        delete header_;
    }
    void SetUp() override
    {
        port_ = ServerEnvironment::Port();
        // Each test uses the same name, which works because TearDown destroys the publish and so
        // frees it.
        id_ = MakePublish("live.m3u8", *header_);
        ASSERT_GE(id_, 0);
        feeder_.reset(new PacedFeeder(id_, *packets_, 5000));
        feeder_->Start();
        // Waits about 20 s at most. The loop does not keep the playlist it saw, so it is fetched
        // once more below and checked there.
        for (int i = 0; i < 200 && ParsePlaylist(Get(port_, "/live.m3u8").body).segments.size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Playlist p = ParsePlaylist(Get(port_, "/live.m3u8").body);
        ASSERT_GE(p.segments.size(), 2u);
        // The newest segment has the longest time left in the window, so the tests can ask for it
        // while the feeder goes on cutting.
        segment_ = "/" + p.segments.back().second;
    }
    void TearDown() override
    {
        // The feeder ends first, so that it does not go on feeding an id that is gone.
        feeder_->Stop();
        EXPECT_EQ(0, SEGCAST_DestoryPublish(id_));
    }

    // Sends raw bytes and reads until the server closes or 10 s pass.
    std::string Exchange(const std::string& bytes, bool shutWrite, bool* closed)
    {
        int fd = shubtest::Connect(port_);
        EXPECT_GE(fd, 0);
        shubtest::SendAll(fd, bytes);
        // Tells the server that no more bytes will come, while its reply can still be read.
        if (shutWrite)
            shutdown(fd, SHUT_WR);
        std::string got;
        *closed = false;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            // Waiting in slices of 200 ms lets the loop look at the deadline even when nothing
            // arrives. If the deadline passes, closed stays false and the caller gets what was
            // read so far.
            if (poll(&p, 1, 200) <= 0)
                continue;
            char buf[65536];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            // Zero is an orderly close and a negative result an error such as a reset; both count
            // as the server having closed.
            if (n <= 0) {
                *closed = true;
                break;
            }
            got.append(buf, static_cast<size_t>(n));
        }
        close(fd);
        return got;
    }

    static std::vector<Packet>* packets_;
    static Bytes* header_;
    int port_ = 0;
    int32_t id_ = -1;
    std::string segment_;
    std::unique_ptr<PacedFeeder> feeder_;
};

std::vector<Packet>* LivePublish::packets_ = nullptr;
Bytes* LivePublish::header_ = nullptr;

// "HTTP/1.1 " takes nine characters, so the code starts at offset 9. An empty or very short reply
// gives 0, which the table of bad requests uses for a close without a reply.
int StatusOf(const std::string& reply) { return reply.size() > 12 ? atoi(reply.c_str() + 9) : 0; }

} // namespace

// Takes one publish through its whole life on the server the environment has already started,
// checking at each stage which calls are accepted and which refused.
TEST(SegcastCalls, ResultsOfTheCallTable)
{
    // Made by hand, as no picture has to come out of this publish; only the results of the calls
    // count.
    Bytes header(40, 0);
    memcpy(header.data(), "ZQWB", 4);
    header[8] = 2;
    header[11] = 1; // H.264
    // One server per process, of type 0.
    EXPECT_NE(0, SEGCAST_Create(0, ServerEnvironment::Port()));
    EXPECT_NE(0, SEGCAST_Start(10));

    std::string name = "calls.m3u8";
    const std::string long129(129, 'a');
    // The good record. Each row below departs from it in one respect, so a refusal can be laid to
    // that alone; 129 bytes is one more than kMaxNameLength.
    SEGCAST_PUBLISH_INFO info{0, 40, header.data(), static_cast<int32_t>(name.size()), name.c_str()};
    struct Bad {
        const char* what;
        SEGCAST_PUBLISH_INFO info;
    } bad[] = {
        {"reserved word", {1, 40, header.data(), info.nameLength, info.name}},
        {"header length", {0, 39, header.data(), info.nameLength, info.name}},
        {"no header", {0, 40, nullptr, info.nameLength, info.name}},
        {"no name", {0, 40, header.data(), 0, nullptr}},
        {"a path", {0, 40, header.data(), 9, "../x.m3u8"}},
        {"129 bytes", {0, 40, header.data(), 129, long129.c_str()}},
    };
    for (Bad& b : bad)
        EXPECT_LT(SEGCAST_CreatePublish(&b.info), 0) << b.what;
    EXPECT_LT(SEGCAST_CreatePublish(nullptr), 0);
    Bytes audioOnly = header;
    // Without these two bytes the header names no video, and a publish needs video to be cut at
    // key frames.
    audioOnly[10] = audioOnly[11] = 0;
    SEGCAST_PUBLISH_INFO noVideo{0, 40, audioOnly.data(), info.nameLength, info.name};
    EXPECT_LT(SEGCAST_CreatePublish(&noVideo), 0);

    // The record the bad rows were taken from is accepted, which shows that the refusals came from
    // their differences.
    int32_t id = SEGCAST_CreatePublish(&info);
    ASSERT_GE(id, 0);
    EXPECT_EQ(SEGCAST_E_NAME_IN_USE, SEGCAST_CreatePublish(&info));
    SEGCAST_PUBLISH_PARAM param{1, 2};
    // Type 0 with the full 8 bytes is the one form accepted: a shorter block is refused, and so is
    // another type with the right length.
    EXPECT_NE(0, SEGCAST_SetPublishParam(id, 0, &param, 4));
    EXPECT_NE(0, SEGCAST_SetPublishParam(id, 1, &param, 8));
    EXPECT_EQ(0, SEGCAST_SetPublishParam(id, 0, &param, 8));
    // The same packet is refused before the start, taken while the publish runs and refused after
    // the stop, so it is the state that decides and not the content.
    uint8_t packet[20] = {0x80, 96};
    EXPECT_NE(0, SEGCAST_InputData(id, 0, packet, sizeof packet)) << "before the start";
    EXPECT_EQ(0, SEGCAST_StartPublish(id));
    EXPECT_NE(0, SEGCAST_StartPublish(id));
    EXPECT_EQ(0, SEGCAST_InputData(id, 0, packet, sizeof packet));
    // Ids are slot numbers below kMaxPublishes, which is 500, so no publish can have this one
    // whatever id was given.
    EXPECT_NE(0, SEGCAST_InputData(id + 1000, 0, packet, sizeof packet));
    EXPECT_EQ(0, SEGCAST_StopPublish(id));
    EXPECT_NE(0, SEGCAST_InputData(id, 0, packet, sizeof packet)) << "after the stop";
    // A stopped publish still holds its slot and name until it is destroyed. The second destroy
    // and the late stop then find the slot empty.
    EXPECT_EQ(0, SEGCAST_DestoryPublish(id));
    EXPECT_NE(0, SEGCAST_DestoryPublish(id));
    EXPECT_NE(0, SEGCAST_StopPublish(id));
    // The name is free again.
    id = SEGCAST_CreatePublish(&info);
    ASSERT_GE(id, 0);
    EXPECT_EQ(0, SEGCAST_DestoryPublish(id));
}

TEST_F(LivePublish, GoodRequestsOnOneKeptConnection)
{
    int fd = shubtest::Connect(port_);
    ASSERT_GE(fd, 0);
    // Both requests go out in one send, so the second may already wait at the server while it
    // answers the first. The replies have to come in the order of the requests, each ending where
    // the next begins.
    std::string req = "GET /live.m3u8 HTTP/1.1\r\nHost: x\r\n\r\nGET " + segment_ + " HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_TRUE(shubtest::SendAll(fd, req));
    Reply a = httptest::ReadReply(fd);
    Reply b = httptest::ReadReply(fd);
    close(fd);
    EXPECT_EQ(200, a.code);
    EXPECT_EQ("application/vnd.apple.mpegurl", a.Header("Content-Type"));
    EXPECT_EQ(std::to_string(a.body.size()), a.Header("Content-Length"));
    EXPECT_EQ(0u, a.body.find("#EXTM3U\n"));
    EXPECT_EQ(200, b.code);
    EXPECT_EQ("video/mp2t", b.Header("Content-Type"));
    ASSERT_TRUE(b.complete);
    ASSERT_GT(b.body.size(), 188u);
    // Transport-stream packets are 188 bytes long and start with the sync byte 0x47, so a whole
    // multiple of 188 shows that the segment does not end inside a packet.
    EXPECT_EQ(0x47, static_cast<uint8_t>(b.body[0]));
    EXPECT_EQ(0u, b.body.size() % 188);
    // A segment is the same bytes however often it is asked for.
    EXPECT_EQ(b.body, Get(port_, segment_).body);
}

// Some rows would name the live playlist if the server resolved the path or took the host off the
// URL; their 404 shows that the target is matched as it was sent. The 405 rows name things that
// exist, so it is the method that is refused.
TEST_F(LivePublish, BadRequestsGetAnErrorOrTheClose)
{
    // The codes list what is acceptable, since a malformed request may be answered or just
    // dropped. Rows that expect one definite code ask for Connection: close, so that the close
    // follows the reply and does not wait for the idle time-out.
    struct Case {
        const char* what;
        std::string bytes;
        bool shutWrite;
        std::vector<int> codes; // 0: a close without a reply
    } cases[] = {
        {"no CRLF", "GET /live.m3u8 HTTP/1.1", true, {0, 400}},
        {"64 KiB header", "GET /live.m3u8 HTTP/1.1\r\nX-Big: " + std::string(64 * 1024, 'a') + "\r\n\r\n", false,
         {0, 400, 413}},
        {"/../", "GET /../live.m3u8 HTTP/1.1\r\nConnection: close\r\n\r\n", false, {404}},
        {"../ deeper", "GET /../../../etc/passwd HTTP/1.1\r\nConnection: close\r\n\r\n", false, {404}},
        {"absolute URL", "GET http://127.0.0.1/live.m3u8 HTTP/1.1\r\nConnection: close\r\n\r\n", false, {404}},
        {"unknown name", "GET /nothing.m3u8 HTTP/1.1\r\nConnection: close\r\n\r\n", false, {404}},
        {"HEAD of a segment", "HEAD " + segment_ + " HTTP/1.1\r\nConnection: close\r\n\r\n", false, {405}},
        {"POST", "POST /live.m3u8 HTTP/1.1\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc", false, {405}},
    };
    for (Case& c : cases) {
        bool closed = false;
        std::string got = Exchange(c.bytes, c.shutWrite, &closed);
        int code = StatusOf(got);
        EXPECT_NE(c.codes.end(), std::find(c.codes.begin(), c.codes.end(), code)) << c.what << ": " << got.substr(0, 200);
        EXPECT_TRUE(closed) << c.what;
        // A close without a reply has code 0 and no header to check.
        if (code >= 400) {
            // No body after an error.
            size_t end = got.find("\r\n\r\n");
            ASSERT_NE(std::string::npos, end) << c.what;
            EXPECT_EQ(got.size(), end + 4) << c.what;
            EXPECT_NE(std::string::npos, got.find("Content-Length: 0\r\n")) << c.what;
        }
    }
    // A client that goes away in the middle of a segment.
    for (int i = 0; i < 5; ++i) {
        int fd = shubtest::Connect(port_);
        ASSERT_GE(fd, 0);
        shubtest::SendAll(fd, "GET " + segment_ + " HTTP/1.1\r\n\r\n");
        // Takes 100 bytes and closes with most of the segment unread, so the server may still be
        // sending when the connection goes.
        shubtest::ReadN(fd, 100);
        close(fd);
    }
    // The server still serves.
    EXPECT_EQ(200, Get(port_, "/live.m3u8").code);
}

TEST_F(LivePublish, IdleConnectionsAreClosed)
{
    bool closed = false;
    auto t0 = std::chrono::steady_clock::now();
    // Nothing is sent and the write side stays open, so a close can only be the server's own
    // doing, and the empty result shows that it sends no reply first.
    std::string got = Exchange("", false, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ("", got);
    // 60 s scaled by 0.1; well inside the 10 s the exchange waits.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

TEST_F(LivePublish, TwoHundredClientsPullAtOnce)
{
    std::atomic<bool> stop{false};
    // busy: the engine's busy reply, which it gives by design once its
    // session count passes the limit; that count still holds connections
    // whose close the I/O loop has not seen yet, so how many there are
    // depends on how far a loaded machine lets it fall behind. wrong: any
    // other failure (no reply, a wrong code, a cut body).
    std::atomic<int> ok{0}, busy{0}, refused{0}, wrong{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 200; ++i)
        clients.emplace_back([&] {
            while (!stop.load()) {
                // Each round opens a new connection, so the server meets a steady stream of
                // connects and closes besides the 200 clients at once.
                int fd = shubtest::Connect(port_);
                if (fd < 0) {
                    // A failed connect is counted and shown in the message but fails nothing; the
                    // pause keeps the thread from spinning on it.
                    refused.fetch_add(1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                // The playlist, then its newest segment, on one connection.
                shubtest::SendAll(fd, "GET /live.m3u8 HTTP/1.1\r\n\r\n");
                Reply p = httptest::ReadReply(fd);
                Playlist pl = ParsePlaylist(p.body);
                // Matches the busy text set in SegcastServer::Start: a 503 that is complete and
                // announces the close. A 503 lacking either falls through to wrong.
                if (p.code == 503 && p.complete && p.Header("Connection") == "close") {
                    busy.fetch_add(1);
                } else if (p.code == 200 && !pl.segments.empty()) {
                    shubtest::SendAll(fd, "GET /" + pl.segments.back().second + " HTTP/1.1\r\n\r\n");
                    Reply s = httptest::ReadReply(fd);
                    // A segment may leave the window meanwhile.
                    (s.code == 200 && s.complete && !s.body.empty()) || s.code == 404 ? ok.fetch_add(1)
                                                                                       : wrong.fetch_add(1);
                } else {
                    wrong.fetch_add(1);
                }
                close(fd);
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    stop = true;
    for (auto& t : clients)
        t.join();
    std::string counts = "ok " + std::to_string(ok.load()) + ", busy " + std::to_string(busy.load()) + ", refused " +
                         std::to_string(refused.load()) + ", wrong " + std::to_string(wrong.load());
    // More than 200 good rounds from 200 clients in 10 s; busy and refused have no limit, while a
    // single wrong reply fails the test.
    EXPECT_GT(ok.load(), 200) << counts;
    EXPECT_EQ(0, wrong.load()) << counts;
    EXPECT_EQ(200, Get(port_, "/live.m3u8").code);
}

// A publish destroyed while clients pull: their requests end with what they
// had or a 404, and the server serves on.
TEST(SegcastCalls, PublishDestroyedWhileClientsPull)
{
    // Does without the LivePublish fixture, whose TearDown expects its publish to be there still,
    // while this test destroys its own halfway.
    const int port = ServerEnvironment::Port();
    httptest::Source src = httptest::TsSource();
    Bytes header;
    std::vector<Packet> packets = MakeRtp(src.recording, &header);
    int32_t id = MakePublish("brief.m3u8", header);
    ASSERT_GE(id, 0);
    PacedFeeder feeder(id, packets, 6000);
    feeder.Start();
    for (int i = 0; i < 200 && ParsePlaylist(Get(port, "/brief.m3u8").body).segments.size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::atomic<bool> stop{false};
    std::atomic<int> served{0}, gone{0}, other{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 20; ++i)
        clients.emplace_back([&] {
            while (!stop.load()) {
                Reply p = Get(port, "/brief.m3u8");
                Playlist pl = ParsePlaylist(p.body);
                // Looked at before the playlist, as a 404 has no segments and would otherwise
                // count as other.
                if (p.code == 404) {
                    gone.fetch_add(1);
                    continue;
                }
                if (p.code != 200 || pl.segments.empty()) {
                    other.fetch_add(1);
                    continue;
                }
                // The playlist and the segment are two requests with a lookup each, so the publish
                // can go between them; a 404 here is as good as one above. A request that already
                // found the publish holds a shared pointer and can finish.
                Reply s = Get(port, "/" + pl.segments.back().second);
                if (s.code == 200 && s.complete)
                    served.fetch_add(1);
                else if (s.code == 404)
                    gone.fetch_add(1);
                else
                    other.fetch_add(1);
            }
        });
    // A second of pulling before the destroy and one after it, so that both served and gone get
    // their counts.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The feeder is still running, so its input also meets the publish's end; its failures are
    // expected and not checked here.
    EXPECT_EQ(0, SEGCAST_DestoryPublish(id));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    stop = true;
    for (auto& t : clients)
        t.join();
    feeder.Stop();
    EXPECT_GT(served.load(), 0);
    EXPECT_GT(gone.load(), 0);
    EXPECT_EQ(0, other.load());
    EXPECT_EQ(404, Get(port, "/brief.m3u8").code);
}

// Nothing of the engine, the HTTP layer or the segmenter leaves the library.
TEST(SegcastLibrary, ExportsOnlyTheSegcastFunctions)
{
    const char* bin = getenv("SUITE_BIN_DIR");
    ASSERT_NE(nullptr, bin);
    // Lists the symbols that the library defines and offers to the dynamic linker, a line each
    // with address, kind and name.
    std::string out = segtest::Run(std::string("nm -D --defined-only ") + bin + "/libSegcast.so", nullptr, 30);
    std::istringstream in(out);
    std::string line;
    std::vector<std::string> exported;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string addr, kind, name;
        f >> addr >> kind >> name;
        // Code and data the library defines (weak template copies aside).
        if ((kind == "T" || kind == "D" || kind == "B" || kind == "R") && name.rfind("_", 0) != 0)
            exported.push_back(name);
    }
    // The order in which nm lists them does not matter after this; the expected names stand in the
    // same byte order, and a missing name fails the comparison just as an extra one does.
    std::sort(exported.begin(), exported.end());
    const std::vector<std::string> expected = {
        "SEGCAST_Create",      "SEGCAST_CreatePublish", "SEGCAST_Destory",        "SEGCAST_DestoryPublish",
        "SEGCAST_InputData",   "SEGCAST_SetMsgCallBack", "SEGCAST_SetPublishParam", "SEGCAST_Start",
        "SEGCAST_StartPublish", "SEGCAST_Stop",           "SEGCAST_StopPublish"};
    EXPECT_EQ(expected, exported) << out;
}
