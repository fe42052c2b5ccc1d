// The HLS server over loopback: exact playlist texts and replies through curl
// and raw requests, ffprobe and ffmpeg as players, segments served by name.
#include "HlsSession.h"
#include "HttpFixture.h"
#include "ShubSegmenter.h"
#include "ShubStartOnFreePort.h"

#include <map>
#include <regex>

using namespace httptest;

namespace {

struct Publish {
    std::string url;
    int32_t index = -1;
    std::unique_ptr<Feeder> feeder;
};

class HlsServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, ShubStartOnFreePort(0, 4, &port_));
    }

    void TearDown() override
    {
        for (auto& p : publishes_) {
            if (p->feeder)
                p->feeder->Stop();
            if (p->index >= 0) {
                EXPECT_EQ(0, SHUB_DestoryPublish(p->index));
            }
        }
        SHUB_Stop();
        SHUB_Destory();
    }

    // A publish; param null leaves SetParam out.
    Publish* Add(const std::string& url, const Source& src, const SHUB_HLS_PARAM* param)
    {
        publishes_.emplace_back(new Publish);
        Publish* p = publishes_.back().get();
        p->url = url;
        SHUB_PUBLISH_INFO info{};
        info.headerLength = 40;
        info.header = const_cast<uint8_t*>(src.recording.data());
        info.url = p->url.c_str();
        info.urlLength = static_cast<int32_t>(p->url.size());
        p->index = SHUB_CreatePublish(&info);
        EXPECT_GE(p->index, 0);
        if (param) {
            SHUB_HLS_PARAM copy = *param;
            EXPECT_EQ(0, SHUB_SetPublishParam(p->index, 0, &copy, sizeof copy));
        }
        EXPECT_EQ(0, SHUB_StartPublish(p->index));
        p->feeder.reset(new Feeder(p->index, src));
        p->feeder->Start();
        return p;
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // The playlist once it names a segment numbered at least n (bounded).
    std::string WaitPlaylist(const std::string& url, int n, int* seq = nullptr)
    {
        for (int i = 0; i < 600; ++i) {
            Reply r = Request(port_, "GET", "/" + url);
            size_t at = r.body.find("#EXT-X-MEDIA-SEQUENCE:");
            if (r.code == 200 && at != std::string::npos) {
                int s = atoi(r.body.c_str() + at + 22);
                if (s >= n) {
                    if (seq)
                        *seq = s;
                    return r.body;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "no playlist with segment " << n << " for " << url;
        return "";
    }

    int port_ = 0;
    std::vector<std::unique_ptr<Publish>> publishes_;
};

// The lines of an ffmpeg log that tell what it asked for and what it
// complained about.
std::string Requests(const std::string& log)
{
    std::istringstream in(log);
    std::string line, out;
    while (std::getline(in, line))
        if (line.find("HLS request") != std::string::npos || line.find("skipping") != std::string::npos ||
            line.find("rror") != std::string::npos || line.find("arning") != std::string::npos)
            out += line + "\n";
    return out;
}

// The segments ffmpeg says it skipped ("skipping N segments ahead").
size_t SkippedByFfmpeg(const std::string& log)
{
    size_t n = 0;
    for (size_t at = log.find("skipping "); at != std::string::npos; at = log.find("skipping ", at + 1))
        n += static_cast<size_t>(atoi(log.c_str() + at + 9));
    return n;
}

std::string PartText(int seq, const std::string& stream, int target, int extinf, bool cache)
{
    std::string t = "#EXTM3U\r\n#EXT-X-VERSION:3\r\n";
    if (!cache)
        t += "#EXT-X-ALLOW-CACHE:NO\r\n";
    t += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(seq) + "\r\n#EXT-X-TARGETDURATION:" + std::to_string(target) +
         "\r\n#EXTINF:" + std::to_string(extinf) + ",\r\nsegment_" + stream + std::to_string(seq) + ".ts\r\n";
    return t;
}

} // namespace

// Both playlist forms, the target kept or raised to the segment's length,
// and names that always carry the stream name; replies as curl sees them.
TEST_F(HlsServerTest, PlaylistTextsThroughCurl)
{
    struct Case {
        const char* url;
        bool setParam;
        uint16_t cache;
        int32_t target;
        int wantTarget; // key frames every 2 s
    };
    const Case cases[] = {
        {"plain.m3u8", true, 0, 2, 2},   // exactly the text the target gives
        {"cached.m3u8", true, 1, 4, 4},  // no allow-cache line; target above the segment
        {"eleven.m3u8", true, 0, 11, 2}, // stored as 0: the segment's own length
        {"bare.m3u8", false, 0, 0, 2},   // no SetParam
    };
    Source src = PsSource();
    for (const Case& c : cases) {
        SHUB_HLS_PARAM p{c.cache, 0, c.target};
        Add(c.url, src, c.setParam ? &p : nullptr);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string stream(c.url, strchr(c.url, '.') - c.url);
        int seq = 0;
        std::string text = WaitPlaylist(c.url, 1, &seq);
        EXPECT_EQ(PartText(seq, stream, c.wantTarget, 2, c.setParam && c.cache != 0), text);
        int st = -1;
        std::string out = RunCommand("curl -s -S -i --max-time 10 " + Base() + c.url, &st);
        ASSERT_EQ(0, st) << out;
        size_t end = out.find("\r\n\r\n");
        ASSERT_NE(std::string::npos, end);
        Reply r;
        r.head = out.substr(0, end);
        std::string body = out.substr(end + 4);
        EXPECT_EQ(0u, r.head.find("HTTP/1.1 200 OK\r\n")) << r.head;
        std::vector<std::string> names = {"Content-Type", "Access-Control-Expose-Headers", "Access-Control-Allow-Headers",
                                          "Access-Control-Allow-Origin", "Access-Control-Allow-Methods",
                                          "Access-Control-Allow-Credentials", "Accept-Ranges", "Cache-Control",
                                          "Content-Length", "Date", "Server"};
        EXPECT_EQ(names, r.Names()) << r.head;
        EXPECT_EQ("Application/vnd.apple.mpegurl", r.Header("Content-Type"));
        EXPECT_EQ("streamhub", r.Header("Server"));
        EXPECT_EQ(std::to_string(body.size()), r.Header("Content-Length"));
        EXPECT_TRUE(std::regex_match(body, std::regex("#EXTM3U\r\n[^]*segment_" + stream + "[0-9]+\\.ts\r\n")))
            << body;
        // The cross-origin headers of the DASH replies, for web players elsewhere.
        EXPECT_EQ("*", r.Header("Access-Control-Allow-Origin"));
        EXPECT_EQ("Date", r.Header("Access-Control-Expose-Headers"));
        EXPECT_EQ("true", r.Header("Access-Control-Allow-Credentials"));
    }
}

// "-r 10-" gives the rest from byte 10 with status 200 and no Content-Range;
// ranges that cannot be met get 416 without a body.
TEST_F(HlsServerTest, PlaylistRanges)
{
    SHUB_HLS_PARAM p{0, 0, 2};
    Add("cam.m3u8", PsSource(), &p);
    WaitPlaylist("cam.m3u8", 0);
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string before = Request(port_, "GET", "/cam.m3u8").body;
        int st = -1;
        std::string out = RunCommand("curl -s -S -i --max-time 10 -r 10- " + Base() + "cam.m3u8", &st);
        std::string after = Request(port_, "GET", "/cam.m3u8").body;
        ASSERT_EQ(0, st) << out;
        size_t end = out.find("\r\n\r\n");
        ASSERT_NE(std::string::npos, end);
        std::string head = out.substr(0, end), body = out.substr(end + 4);
        if (before != after)
            continue; // a cut in between; ask again
        EXPECT_EQ(0u, head.find("HTTP/1.1 200 OK\r\n")) << head;
        EXPECT_EQ(std::string::npos, head.find("Content-Range"));
        EXPECT_EQ(before.substr(10), body);
        break;
    }
    {
        // Past the end, as curl asks for it.
        int st = -1;
        std::string out = RunCommand("curl -s -S -i --max-time 10 -r 99999- " + Base() + "cam.m3u8", &st);
        ASSERT_EQ(0, st) << out;
        EXPECT_EQ(0u, out.find("HTTP/1.1 416 ")) << out;
        EXPECT_EQ(std::string::npos, out.find("Content-Range")) << out;
        EXPECT_NE(std::string::npos, out.find("Content-Length: 0\r\n")) << out;
    }
    struct RangeCase {
        const char* range;
        int code;
        size_t length; // of the body
    };
    const RangeCase ranges[] = {
        {"bytes=0-6", 200, 7}, {"bytes=-1-", 416, 0}, {"bytes=5-2", 416, 0}, {"bytes=99999-", 416, 0},
        {"bytes=0-99999", 416, 0}, {"bytes=abc", 200, 0 /* whole */},
    };
    for (const RangeCase& c : ranges) {
        SCOPED_TRACE(c.range);
        Reply r = Request(port_, "GET", "/cam.m3u8", std::string("Range: ") + c.range + "\r\n");
        ASSERT_TRUE(r.complete);
        EXPECT_EQ(c.code, r.code);
        EXPECT_EQ(std::string::npos, r.head.find("Content-Range"));
        if (c.code == 200 && c.length)
            EXPECT_EQ("#EXTM3U", r.body);
        else if (c.code == 200)
            EXPECT_EQ(0u, r.body.find("#EXTM3U\r\n"));
        else
            EXPECT_TRUE(r.body.empty());
    }
    // Segments ignore ranges.
    int seq = 0;
    WaitPlaylist("cam.m3u8", 0, &seq);
    Reply whole = Request(port_, "GET", "/segment_cam" + std::to_string(seq) + ".ts");
    Reply ranged = Request(port_, "GET", "/segment_cam" + std::to_string(seq) + ".ts", "Range: bytes=0-9\r\n");
    ASSERT_EQ(200, whole.code);
    EXPECT_EQ(200, ranged.code);
    EXPECT_EQ(whole.body, ranged.body);
}

// Before the first cut no name is registered: a segment request gets 404 and
// the playlist an empty body.
TEST_F(HlsServerTest, BeforeTheFirstCut)
{
    Source src = PsSource();
    SHUB_PUBLISH_INFO info{};
    info.headerLength = 40;
    info.header = src.recording.data();
    info.url = "idle.m3u8";
    int32_t index = SHUB_CreatePublish(&info);
    ASSERT_GE(index, 0);
    Reply r = Request(port_, "GET", "/idle.m3u8");
    EXPECT_EQ(200, r.code);
    EXPECT_EQ("0", r.Header("Content-Length"));
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(404, Request(port_, "GET", "/segment_idle0.ts").code);
    EXPECT_EQ(0, SHUB_DestoryPublish(index));
    EXPECT_EQ(404, Request(port_, "GET", "/idle.m3u8").code);
}

// Older registered segments keep their own bytes; segment N - 3 and a
// playlist of no publish get 404.
TEST_F(HlsServerTest, SegmentsServedByTheirOwnNames)
{
    SHUB_HLS_PARAM p{0, 0, 2};
    Add("cam.m3u8", PsSource(), &p);
    std::map<int, std::string> seen; // each segment as fetched while it was the newest
    int first = -1, seq = -1;
    while (seen.size() < 3) {
        WaitPlaylist("cam.m3u8", seq + 1, &seq);
        Reply r = Request(port_, "GET", "/segment_cam" + std::to_string(seq) + ".ts");
        ASSERT_EQ(200, r.code);
        ASSERT_EQ("application/octet-stream", r.Header("Content-Type"));
        EXPECT_EQ("*", r.Header("Access-Control-Allow-Origin"));
        EXPECT_EQ("", r.Header("Access-Control-Expose-Headers"));
        ASSERT_FALSE(r.body.empty());
        EXPECT_EQ(0u, r.body.size() % 188);
        EXPECT_EQ('\x47', r.body[0]);
        seen[seq] = r.body;
        if (first < 0)
            first = seq;
    }
    // A cut may have come meanwhile: then the oldest has gone, and that is
    // checked on the next round.
    for (int round = 0; round < 3; ++round) {
        int now = -1;
        WaitPlaylist("cam.m3u8", 0, &now);
        bool ok = true;
        for (auto& kv : seen) {
            if (kv.first <= now - 3)
                continue;
            Reply r = Request(port_, "GET", "/segment_cam" + std::to_string(kv.first) + ".ts");
            if (r.code == 404 && kv.first == now - 2) {
                ok = false; // cut in between
                break;
            }
            EXPECT_EQ(200, r.code) << kv.first;
            EXPECT_EQ(kv.second, r.body) << "segment " << kv.first;
        }
        if (ok)
            break;
    }
    EXPECT_NE(seen.begin()->second, std::next(seen.begin())->second);
    int now = -1;
    WaitPlaylist("cam.m3u8", first + 3, &now);
    EXPECT_EQ(404, Request(port_, "GET", "/segment_cam" + std::to_string(now - 3) + ".ts").code);
    EXPECT_EQ(404, Request(port_, "GET", "/other.m3u8").code);
    EXPECT_EQ(404, Request(port_, "GET", "/segment_other" + std::to_string(now) + ".ts").code);
}

namespace {

size_t ResidentBytes()
{
    std::ifstream f("/proc/self/statm");
    size_t pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
// The sanitizers keep freed blocks resident for a while (ASan's quarantine
// holds 256 MB of them): there what the process holds is what is allocated.
size_t HeldBytes() { return __sanitizer_get_current_allocated_bytes(); }
#else
size_t HeldBytes() { return ResidentBytes(); }
#endif

// The idle time-out of 60 s scaled to 3 s.
class HlsPipelineTest : public HlsServerTest {
protected:
    void SetUp() override
    {
        setenv("STREAMHUB_TIME_SCALE", "0.05", 1);
        HlsServerTest::SetUp();
        unsetenv("STREAMHUB_TIME_SCALE");
    }
};

} // namespace

// Twenty connections each send 200 GETs of a segment at once and never
// read. Each connection's replies are made one at a time, so the server
// holds about a reply per connection, not 200: resident memory rises by less
// than 20 MB. A reader at a player's pace gets every reply meanwhile, and
// the stalled connections end by the idle time-out.
TEST_F(HlsPipelineTest, PipelinedRequestsThatAreNeverReadHoldLittle)
{
    SHUB_HLS_PARAM p{0, 0, 2};
    Add("cam.m3u8", PsSource(), &p);
    int seq = 0;
    WaitPlaylist("cam.m3u8", 1, &seq);
    const std::string seg = "/segment_cam" + std::to_string(seq) + ".ts";
    Reply first = Request(port_, "GET", seg);
    ASSERT_EQ(200, first.code);
    ASSERT_FALSE(first.body.empty());

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0}, bad{0};
    std::thread reader([&] {
        while (!stop.load()) {
            Reply pl = Request(port_, "GET", "/cam.m3u8");
            size_t at = pl.body.find("#EXT-X-MEDIA-SEQUENCE:");
            Reply s;
            if (pl.code == 200 && at != std::string::npos)
                s = Request(port_, "GET", "/segment_cam" + std::to_string(atoi(pl.body.c_str() + at + 22)) + ".ts");
            if (s.code == 200 && s.complete && !s.body.empty() && s.body[0] == 0x47)
                rounds.fetch_add(1);
            else
                bad.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const size_t base = HeldBytes(), baseResident = ResidentBytes();
    const int roundsBefore = rounds.load();

    std::string burst;
    for (int i = 0; i < 200; ++i)
        burst += "GET " + seg + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n\r\n";
    std::vector<int> stalled;
    for (int c = 0; c < 20; ++c) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port_));
        ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
        ASSERT_TRUE(shubtest::SendAll(fd, burst));
        stalled.push_back(fd);
    }
    // The time-out (3 s) comes while this watches.
    size_t peak = base, peakResident = baseResident;
    for (int i = 0; i < 50; ++i) {
        peak = std::max(peak, HeldBytes());
        peakResident = std::max(peakResident, ResidentBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int roundsDuring = rounds.load() - roundsBefore;
    stop.store(true);
    reader.join();
    const double riseMb = (static_cast<double>(peak) - static_cast<double>(base)) / 1048576.0;
    RecordProperty("segment_bytes", static_cast<int>(first.body.size()));
    RecordProperty("held_rise_kb", static_cast<int>((peak - base) / 1024));
    printf("segment %zu bytes, held memory rise %.1f MB, resident %.1f MB, reader rounds %d\n", first.body.size(),
           riseMb, (static_cast<double>(peakResident) - static_cast<double>(baseResident)) / 1048576.0, roundsDuring);
    EXPECT_LT(riseMb, 20.0);
    EXPECT_EQ(0, bad.load());
    EXPECT_GE(roundsDuring, 3);

    // Each stalled connection got whole replies of the segment (or 404 once
    // it was gone) and then its close: none is left open.
    for (int fd : stalled) {
        int replies = 0;
        bool closed = false;
        for (;;) {
            pollfd pf{fd, POLLIN, 0};
            if (poll(&pf, 1, 10000) != 1)
                break;
            Reply r = ReadReplyQuick(fd);
            // The close may cut a reply short.
            if (r.code == 0 || !r.complete) {
                closed = true;
                break;
            }
            EXPECT_TRUE(r.code == 200 ? r.body == first.body : r.code == 404) << r.head;
            ++replies;
        }
        EXPECT_TRUE(closed || replies == 200) << replies;
        close(fd);
    }
}

// ffprobe sees H.264 with the audio; two ffmpeg players of two publishes at
// once each get their own source's frames in order, across segments.
TEST_F(HlsServerTest, FfmpegPlaysTwoPublishesAtOnce)
{
    SHUB_HLS_PARAM p{0, 0, 2};
    Source ps = PsSource(), aac = PsAacSource();
    Add("one.m3u8", ps, &p);
    Add("two.m3u8", aac, &p);
    WaitPlaylist("one.m3u8", 1);
    WaitPlaylist("two.m3u8", 1);
    struct Player {
        std::string url, expectAudio;
        const Source* src;
        std::string out, log;
        int status = -1;
    };
    Player players[] = {{"one.m3u8", "mp2", &ps, "", "", -1}, {"two.m3u8", "aac", &aac, "", "", -1}};
    for (Player& pl : players) {
        int st = -1;
        std::string probe = RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Base() + pl.url,
                                       &st, 60, false);
        EXPECT_EQ(0, st);
        EXPECT_NE(std::string::npos, probe.find("h264")) << probe;
        EXPECT_NE(std::string::npos, probe.find(pl.expectAudio)) << probe;
    }
    std::vector<std::thread> threads;
    for (Player& pl : players)
        threads.emplace_back([&pl, this] {
            std::string md5 = std::string(SUITE_TEST_BIN_DIR) + "/hls_" + pl.url + ".md5";
            pl.log = RunCommand("ffmpeg -nostdin -hide_banner -loglevel verbose -y -i " + Base() + pl.url +
                                    " -t 20 -map 0:v -vsync passthrough -f framemd5 " + md5,
                                &pl.status, 120, true);
            pl.out = ReadText(md5);
        });
    for (std::thread& t : threads)
        t.join();
    for (Player& pl : players) {
        SCOPED_TRACE(pl.url);
        EXPECT_EQ(0, pl.status);
        std::vector<std::string> got = FrameHashes(pl.out), src = FrameHashes(ReadText(pl.src->md5));
        ASSERT_EQ(800u, src.size());
        bool found = false;
        size_t skipped = 0;
        size_t follow = FollowingFrames(got, src, &found, 50, &skipped);
        EXPECT_TRUE(found) << "the first frame is not one of the source's";
        // None repeated, none missing: each frame is the source's next one,
        // or the first of a later segment when ffmpeg says it skipped the
        // ones between. The playlist names one segment only, and the cuts
        // come every 2 s to within milliseconds; ffmpeg reloads one segment
        // length after its last load plus up to its 100 ms polling step, so
        // its reloads fall later against the cuts on every round until one
        // lands after the next cut and the segment between is never named
        // to it. Segments it skips that way are not faults here.
        EXPECT_EQ(got.size(), follow) << "source frames around the break: " << AroundBreak(got, src, follow)
                                      << "\nffmpeg's requests and warnings:\n" << Requests(pl.log);
        // (ffmpeg may skip past the frames it writes as well.)
        EXPECT_LE(skipped, SkippedByFfmpeg(pl.log)) << Requests(pl.log);
        // 20 s of stream time, skipped segments included.
        EXPECT_GE(got.size() + 50 * skipped, 490u) << "ffmpeg's requests and warnings:\n" << Requests(pl.log);
        if (skipped)
            RecordProperty("skipped_" + pl.url, static_cast<int>(skipped));
    }
}

// A 5,000-character publish URL is served whole; HEAD and POST get a reply.
TEST_F(HlsServerTest, LongUrlAndOtherMethods)
{
    SHUB_HLS_PARAM p{0, 0, 2};
    std::string stream(5000, 'x');
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<char>('a' + i % 26);
    Add(stream + ".m3u8", PsSource(), &p);
    int seq = 0;
    std::string text = WaitPlaylist(stream + ".m3u8", 0, &seq);
    EXPECT_EQ(PartText(seq, stream, 2, 2, false), text);
    // Refused publishes, in the order of the checks, leave the running
    // publish's names alone.
    Source src = PsSource();
    struct Refusal {
        int32_t reserved, headerLength;
        bool header;
        const char* url;
        int32_t result;
    };
    const Refusal refusals[] = {
        {0, 40, true, ".m3u8", static_cast<int32_t>(0x80000003)},
        {0, 40, true, nullptr, static_cast<int32_t>(0x80000003)},
        {1, 39, false, "nohead.m3u8", static_cast<int32_t>(0x80000003)},
        {1, 39, true, "reserved.m3u8", static_cast<int32_t>(0x80000001)},
        {0, 39, true, "short.m3u8", static_cast<int32_t>(0x80000003)},
    };
    for (const Refusal& r : refusals) {
        SHUB_PUBLISH_INFO info{};
        info.reserved = r.reserved;
        info.headerLength = r.headerLength;
        info.header = r.header ? src.recording.data() : nullptr;
        info.url = r.url;
        EXPECT_EQ(r.result, SHUB_CreatePublish(&info)) << (r.url ? r.url : "(null)");
    }
    Reply seg = Request(port_, "GET", "/segment_" + stream + std::to_string(seq) + ".ts");
    EXPECT_EQ(200, seg.code);
    EXPECT_FALSE(seg.body.empty());
    for (const char* method : {"HEAD", "POST"}) {
        SCOPED_TRACE(method);
        int fd = shubtest::Connect(port_);
        ASSERT_GE(fd, 0);
        std::string req = std::string(method) + " /" + stream + ".m3u8 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
        ASSERT_TRUE(shubtest::SendAll(fd, req));
        Reply r = ReadReply(fd);
        close(fd);
        EXPECT_EQ(200, r.code);
        EXPECT_TRUE(r.complete);
    }
}

// Segment requests from four clients while cuts happen: every reply whole,
// 200 with a segment or 404 for a name that has just left.
TEST_F(HlsServerTest, SegmentRequestsDuringCuts)
{
    SHUB_HLS_PARAM p{0, 0, 2};
    Add("cam.m3u8", PsSource(), &p);
    int start = 0;
    WaitPlaylist("cam.m3u8", 1, &start);
    std::atomic<int> ok{0}, gone{0}, bad{0}, sent{0};
    std::vector<std::thread> clients;
    // 2,500 requests each, and on until two cuts have come meanwhile
    // (bounded), however fast the requests go.
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&, c] {
            int fd = -1;
            int seq = start;
            for (int i = 0; i < 2500 || (seq < start + 2 && i < 200000); ++i) {
                sent.fetch_add(1);
                if (fd < 0)
                    fd = shubtest::Connect(port_);
                if (i % 50 == 0) {
                    Reply pl = Request(port_, "GET", "/cam.m3u8");
                    size_t at = pl.body.find("MEDIA-SEQUENCE:");
                    if (at != std::string::npos)
                        seq = atoi(pl.body.c_str() + at + 15);
                }
                std::string name = "/segment_cam" + std::to_string(seq - (i + c) % 3) + ".ts";
                if (!shubtest::SendAll(fd, "GET " + name + " HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n")) {
                    bad.fetch_add(1);
                    close(fd);
                    fd = -1;
                    continue;
                }
                Reply r = ReadReplyQuick(fd);
                if (r.code == 200 && r.complete && !r.body.empty() && r.body.size() % 188 == 0 && r.body[0] == 0x47)
                    ok.fetch_add(1);
                else if (r.code == 404 && r.complete)
                    gone.fetch_add(1);
                else
                    bad.fetch_add(1);
                if (r.Header("Connection") != "Keep-Alive") {
                    close(fd);
                    fd = -1;
                }
            }
            if (fd >= 0)
                close(fd);
        });
    for (std::thread& t : clients)
        t.join();
    int end = 0;
    WaitPlaylist("cam.m3u8", 0, &end);
    EXPECT_EQ(0, bad.load());
    EXPECT_LE(10000, sent.load());
    EXPECT_EQ(sent.load(), ok.load() + gone.load());
    EXPECT_GE(end, start + 2);
    EXPECT_GT(ok.load(), gone.load());
    RecordProperty("cuts", end - start);
}

// The segmenter alone: where it cuts, what it keeps and names, and each
// segment's length from the times at its two cuts.
TEST(Segmenter, CutsKeepsAndNames)
{
    struct Rec {
        uint16_t kind;
        int64_t time;
    };
    struct Case {
        const char* what;
        uint32_t window;
        int64_t minLength;
        std::vector<Rec> recs;
        std::vector<uint32_t> kept;        // numbers kept at the end
        std::vector<int64_t> durations;    // of the kept ones
        std::vector<std::string> dropped;  // names that left the window, in order
    };
    const Case cases[] = {
        {"records before the first key frame are dropped", 3, 0,
         {{0, 0}, {0, 40}, {3, 80}, {0, 120}, {3, 2080}, {0, 2120}}, {0}, {2000}, {}},
        {"a window of three", 3, 0,
         {{3, 0}, {3, 2000}, {3, 4000}, {3, 6000}, {3, 7960}, {3, 10000}}, {2, 3, 4}, {2000, 1960, 2040},
         {"segment_s0.ts", "segment_s1.ts"}},
        {"a minimum length skips early key frames", 2, 1500,
         {{3, 0}, {3, 1000}, {3, 2000}, {3, 2500}, {3, 4000}}, {0, 1}, {2000, 2000}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SHUB_Segmenter::Config cfg;
        cfg.window = c.window;
        cfg.minLength = c.minLength;
        cfg.prefix = "segment_s";
        cfg.suffix = ".ts";
        SHUB_Segmenter s(cfg);
        std::vector<std::string> dropped;
        uint8_t byte = 0;
        for (const Rec& r : c.recs) {
            SHUB_Segmenter::Cut cut;
            ASSERT_TRUE(s.Add(&byte, 1, r.kind, r.time, &cut));
            ++byte;
            if (cut.dropped)
                dropped.push_back(cut.droppedName);
        }
        std::vector<uint32_t> kept;
        std::vector<int64_t> durations;
        for (const SHUB_Segmenter::Segment& seg : s.Segments()) {
            kept.push_back(seg.number);
            durations.push_back(seg.duration);
            EXPECT_EQ(seg.data, s.Find(seg.name));
            EXPECT_EQ(s.NameOf(seg.number), seg.name);
        }
        EXPECT_EQ(c.kept, kept);
        EXPECT_EQ(c.durations, durations);
        EXPECT_EQ(c.dropped, dropped);
        for (const std::string& d : dropped)
            EXPECT_EQ(nullptr, s.Find(d));
    }
    // Each segment holds its records from its key frame to the next cut.
    SHUB_Segmenter::Config cfg;
    cfg.prefix = "p";
    SHUB_Segmenter s(cfg);
    const uint8_t a[] = {1, 2}, b[] = {3}, k[] = {9};
    s.Add(a, 2, 3, 0, nullptr);
    s.Add(b, 1, 0, 40, nullptr);
    s.Add(k, 1, 3, 80, nullptr);
    ASSERT_NE(nullptr, s.Find("p0"));
    EXPECT_EQ((SHUB_Segmenter::Data{1, 2, 3}), *s.Find("p0"));
    // A segment above 1 MiB (4 s at 4 Mbit/s) is kept whole.
    SHUB_Segmenter big(cfg);
    std::vector<uint8_t> frame(20000);
    size_t total = 0;
    for (int i = 0; i < 100; ++i) {
        frame[0] = static_cast<uint8_t>(i);
        ASSERT_TRUE(big.Add(frame.data(), frame.size(), i == 0 ? 3 : 0, i * 40, nullptr));
        total += frame.size();
    }
    big.Add(k, 1, 3, 4000, nullptr);
    ASSERT_NE(nullptr, big.Find("p0"));
    ASSERT_EQ(total, big.Find("p0")->size());
    EXPECT_EQ(99, (*big.Find("p0"))[total - frame.size()]);
}

// The session's own answers: parameter blocks of type 0 and 8 bytes only,
// no message callback, no converter before Init, and input taken whatever
// the converter makes of it.
TEST(HlsSessionCalls, Answers)
{
    const int32_t kUnsupported = static_cast<int32_t>(0x80000001), kNull = static_cast<int32_t>(0x80000003),
                  kState = static_cast<int32_t>(0x80000004);
    HlsSession s;
    SHUB_HLS_PARAM p{0, 0, 2};
    char* url = nullptr;
    EXPECT_EQ(kState, s.Start());
    EXPECT_EQ(kState, s.Stop());
    EXPECT_EQ(kState, s.InputData(0, &p, sizeof p));
    EXPECT_EQ(kNull, s.GetUrl(nullptr));
    EXPECT_EQ(kState, s.GetUrl(&url));
    struct Param {
        int32_t type;
        bool block;
        int32_t len;
        int32_t result;
    };
    for (const Param& c : {Param{0, true, 8, 0}, Param{3, true, 8, kNull}, Param{0, false, 8, kNull},
                           Param{0, true, 4, kNull}, Param{0, true, 9, kNull}}) {
        EXPECT_EQ(c.result, s.SetParam(c.type, c.block ? &p : nullptr, c.len)) << c.type << " " << c.len;
    }
    EXPECT_EQ(kUnsupported, s.SetMsgCallBack(nullptr, nullptr));
    Source src = PsSource();
    SHUB_PUBLISH_INFO info{};
    info.headerLength = 40;
    info.header = src.recording.data();
    info.url = "calls.m3u8";
    ASSERT_EQ(0, s.Init(&info));
    EXPECT_EQ(10, s.GetUrl(&url));
    EXPECT_STREQ("calls.m3u8", url);
    EXPECT_EQ(0, s.Start());
    uint8_t junk[300];
    memset(junk, 0xA5, sizeof junk);
    EXPECT_EQ(0, s.InputData(0, junk, sizeof junk));
    EXPECT_EQ(0, s.InputData(7, junk, sizeof junk));
    EXPECT_EQ(0, s.InputData(0, junk, 0));
    EXPECT_EQ(0, s.Stop());
    EXPECT_TRUE(s.Playlist().empty());
}
