// The DASH server over loopback: the manifest read by ElementTree, segments
// read by a box reader of its own and by ffmpeg, the cross-origin headers,
// and the configuration file changing under the server.
#include "DashMpdBuilder.h"
#include "DashSession.h"
#include "HttpFixture.h"
#include "ShubStartOnFreePort.h"

#include <sys/stat.h>

#include <regex>

using namespace httptest;

namespace {

std::string Script() { return std::string("/usr/bin/python3 ") + (std::string(DASHTEST_SCRIPT_DIR) + "/check_dash.py"); }

std::string Config(const std::string& type = "dynamic", const std::string& width = "640",
                   const std::string& height = "480")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DASH>\n<MPD>\n<type>" + type +
           "</type>\n<minimumUpdatePeriod>PT2S</minimumUpdatePeriod>\n"
           "<timeShiftBufferDepth>PT6S</timeShiftBufferDepth>\n<minBufferTime>PT2.0S</minBufferTime>\n"
           "<frameRate>25</frameRate>\n<timescale>90000</timescale>\n<width>" + width + "</width>\n<height>" + height +
           "</height>\n<bandwidth>300000</bandwidth>\n<startNumber>0</startNumber>\n</MPD>\n</DASH>\n";
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

struct Publish {
    std::string url;
    int32_t index = -1;
    std::unique_ptr<Feeder> feeder;
};

const char* const kCorsNames[] = {"Access-Control-Allow-Headers", "Access-Control-Allow-Origin",
                                  "Access-Control-Allow-Methods", "Access-Control-Allow-Credentials",
                                  "Accept-Ranges", "Cache-Control"};

// The handler's headers, then the message layer's.
std::vector<std::string> WantNames(bool manifest)
{
    std::vector<std::string> n = {"Content-Type"};
    if (manifest)
        n.push_back("Access-Control-Expose-Headers");
    n.insert(n.end(), std::begin(kCorsNames), std::end(kCorsNames));
    n.insert(n.end(), {"Content-Length", "Date", "Server"});
    return n;
}

class DashServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/dashtest.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir_ = tmpl;
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        oldDir_ = cwd;
        ASSERT_EQ(0, chdir(dir_.c_str()));
        WriteFile("DashConfig.xml", Config());
        ASSERT_EQ(0, ShubStartOnFreePort(3, 4, &port_));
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
        if (chdir(oldDir_.c_str()) != 0)
            ADD_FAILURE() << "chdir back";
        RunCommand("rm -rf " + dir_);
    }

    // duration < 0 leaves SetParam out; feed false makes a publish that is
    // never started.
    Publish* Add(const std::string& url, int32_t duration, bool feed = true)
    {
        publishes_.emplace_back(new Publish);
        Publish* p = publishes_.back().get();
        p->url = url;
        SHUB_PUBLISH_INFO info{};
        info.headerLength = 40;
        info.header = source_.recording.data();
        info.url = p->url.c_str();
        info.urlLength = static_cast<int32_t>(p->url.size());
        p->index = SHUB_CreatePublish(&info);
        EXPECT_GE(p->index, 0);
        if (duration >= 0) {
            EXPECT_EQ(0, SHUB_SetPublishParam(p->index, 3, &duration, 4));
        }
        if (feed) {
            EXPECT_EQ(0, SHUB_StartPublish(p->index));
            p->feeder.reset(new Feeder(p->index, source_));
            p->feeder->Start();
        }
        return p;
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // The manifest once its timeline lists three segments (bounded).
    std::string WaitFull(const std::string& url)
    {
        for (int i = 0; i < 300; ++i) {
            Reply r = Request(port_, "GET", "/" + url);
            if (r.code == 200 && r.body.find("<S d=\"0\"") == std::string::npos &&
                r.body.find("<S t=") != std::string::npos)
                return r.body;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "no full timeline for " << url;
        return "";
    }

    Source source_ = PsSource();
    std::string dir_, oldDir_;
    int port_ = 0;
    std::vector<std::unique_ptr<Publish>> publishes_;
};

} // namespace

// The manifest's structure, attribute order and values as ElementTree reads
// them, for the durations the update period is made of.
TEST_F(DashServerTest, ManifestStructure)
{
    struct Case {
        const char* url;
        int32_t duration;
        const char* update;
    };
    const Case cases[] = {{"three.mpd", 3, "PT6.000S"}, {"one.mpd", 1, "PT4.000S"}, {"none.mpd", -1, "PT4.000S"},
                          {"eleven.mpd", 11, "PT4.000S"}, {"two.mpd", 2, "PT4.000S"}};
    for (const Case& c : cases)
        Add(c.url, c.duration);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string stream(c.url, strchr(c.url, '.') - c.url);
        std::string mpd = WaitFull(c.url);
        // The namespace declarations, which ElementTree does not show, in order.
        EXPECT_EQ(0u, mpd.find("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<MPD "
                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                               "xmlns=\"urn:mpeg:dash:schema:mpd:2011\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                               "xsi:schemaLocation=\"urn:mpeg:dash:schema:MPD:2011 "
                               "http://standards.iso.org/ittf/PubliclyAvailableStandards/MPEG-DASH_schema_files/"
                               "DASH-MPD.xsd\" profiles=\"urn:mpeg:dash:profile:isoff-live:2011\" type=\"dynamic\" "
                               "minimumUpdatePeriod=\"" +
                               std::string(c.update) + "\" availabilityStartTime=\""))
            << mpd.substr(0, 600);
        // Every element on a line of its own.
        EXPECT_NE(std::string::npos, mpd.find("\r\n<Period start=\"PT0.0S\">\r\n<AdaptationSet "));
        EXPECT_TRUE(std::regex_search(mpd, std::regex("availabilityStartTime=\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:"
                                                      "[0-9]{2}\\.[0-9]{3}Z\"")));
        std::string want = std::string("{\"mpd_attrs\": [\"xsi:schemaLocation\", \"profiles\", \"type\", "
                                       "\"minimumUpdatePeriod\", \"availabilityStartTime\", \"minBufferTime\"],"
                                       "\"mpd_values\": {\"type\": \"dynamic\", \"minimumUpdatePeriod\": \"") +
                           c.update +
                           "\", \"minBufferTime\": \"PT2.0S\", \"profiles\": \"urn:mpeg:dash:profile:isoff-live:2011\"},"
                           "\"set_attrs\": [\"id\", \"mimeType\", \"width\", \"height\", \"par\", \"frameRate\", "
                           "\"segmentAlignment\", \"startWithSAP\", \"subsegmentAlignment\", \"subsegmentStartsWithSAP\"],"
                           "\"set_values\": {\"id\": \"0\", \"mimeType\": \"video/mp4\", \"width\": \"640\", "
                           "\"height\": \"480\", \"par\": \"11:9\", \"frameRate\": \"25\", \"segmentAlignment\": "
                           "\"true\", \"startWithSAP\": \"1\", \"subsegmentAlignment\": \"true\", "
                           "\"subsegmentStartsWithSAP\": \"1\"},"
                           "\"template_attrs\": [\"timescale\", \"startNumber\", \"media\", \"initialization\"],"
                           "\"template_values\": {\"timescale\": \"90000\", \"media\": \"segment_" +
                           stream + "$Number$.m4s\", \"initialization\": \"segment_" + stream +
                           "Init.m4s\"},"
                           "\"d\": [180000, 180000, 180000],"
                           "\"rep_attrs\": [\"id\", \"codecs\", \"sar\", \"bandwidth\"],"
                           "\"rep_values\": {\"id\": \"0\", \"codecs\": \"avc1.640015\", \"sar\": \"1:1\", "
                           "\"bandwidth\": \"300000\"}}";
        std::string json = dir_ + "/want_" + stream + ".json";
        WriteFile(json, want);
        int st = -1;
        std::string out = RunCommand(Script() + " mpd " + Base() + c.url + " " + json, &st);
        EXPECT_EQ(0, st) << out;
        // The debugging copy is the manifest last built.
        std::string copy = ReadText(dir_ + "/test.xml");
        EXPECT_EQ(0u, copy.find("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<MPD "));
    }
    EXPECT_EQ("PT4.000S", DashMpdBuilder::MinimumUpdatePeriod(0));
    EXPECT_EQ("PT10.000S", DashMpdBuilder::MinimumUpdatePeriod(5));
}

// The initialization segment and the first listed segment through a box
// reader written apart: avcC with the stream's parameter sets, tfdt equal to
// the timeline's t, trun sizes equal to the mdat; then the timeline across a
// refresh against the segments' own decode times.
TEST_F(DashServerTest, SegmentBoxes)
{
    Add("cam.mpd", 2);
    WaitFull("cam.mpd");
    int st = -1;
    std::string out = RunCommand(Script() + " boxes " + Base() + "cam.mpd " + FixturePath("src_ps.h264"), &st);
    EXPECT_EQ(0, st) << out;
    // Across a refresh, numbers keep their places in the timeline, and
    // every listed segment spans exactly its entry.
    out = RunCommand(Script() + " timeline " + Base() + "cam.mpd", &st);
    EXPECT_EQ(0, st) << out;
}

// ffprobe and ffmpeg read the manifest; the frames are the source's, in order.
// Five seconds stay inside the three segments of the first manifest. Past
// them, this FFmpeg's reader asks for the next numbers at once, not when the
// manifest's clock makes them available, and moves on past each 404; and on
// a refresh it takes the segment number it holds for a place in the
// timeline (cur 2 against listed 3..5), falls back to the first listed
// segment and so plays segments again. The manifest itself holds across
// refreshes (SegmentBoxes).
TEST_F(DashServerTest, FfmpegDecodesTheSourceFrames)
{
    Add("cam.mpd", 2);
    WaitFull("cam.mpd");
    int st = -1;
    std::string probe =
        RunCommand("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " + Base() + "cam.mpd",
                   &st, 60, false);
    EXPECT_EQ(0, st);
    EXPECT_NE(std::string::npos, probe.find("h264,160,120")) << probe;
    std::string out = RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -i " + Base() +
                                     "cam.mpd -t 5 -map 0:v -vsync passthrough -f framemd5 -",
                                 &st, 120, false);
    EXPECT_EQ(0, st);
    std::vector<std::string> got = FrameHashes(out), src = FrameHashes(ReadText(source_.md5));
    EXPECT_GE(got.size(), 100u);
    bool found = false;
    size_t follow = FollowingFrames(got, src, &found);
    EXPECT_EQ(got.size(), follow) << "source frames around the break: " << AroundBreak(got, src, follow);
    EXPECT_TRUE(found);
}

// Headers in order, with the manifest's Expose header; the initialization
// segment served before any manifest request; segments by their own names,
// over two publishes; unknown names get 404.
TEST_F(DashServerTest, HeadersAndRouting)
{
    Publish* idle = Add("idle.mpd", 2, false);
    (void)idle;
    Reply init = Request(port_, "GET", "/segment_idleInit.m4s");
    EXPECT_EQ(200, init.code);
    EXPECT_TRUE(init.body.empty()); // nothing published yet
    EXPECT_EQ(WantNames(false), init.Names()) << init.head;
    EXPECT_EQ("video/mp4", init.Header("Content-Type"));
    EXPECT_EQ("*", init.Header("Access-Control-Allow-Origin"));
    EXPECT_EQ("true", init.Header("Access-Control-Allow-Credentials"));
    EXPECT_EQ("no-cache", init.Header("Cache-Control"));
    EXPECT_EQ("bytes", init.Header("Accept-Ranges"));

    Add("a.mpd", 2);
    Add("b.mpd", 2);
    std::string a = WaitFull("a.mpd"), b = WaitFull("b.mpd");
    Reply mpd = Request(port_, "GET", "/a.mpd");
    EXPECT_EQ(WantNames(true), mpd.Names()) << mpd.head;
    EXPECT_EQ("application/dash+xml", mpd.Header("Content-Type"));
    EXPECT_EQ("Date", mpd.Header("Access-Control-Expose-Headers"));
    EXPECT_EQ("Overwrite, Destination, Content-Type, Depth, User-Agent, X-File-Size, X-Requested-With, "
              "If-Modified-Since, X-File-Name, Cache-Control, Range",
              mpd.Header("Access-Control-Allow-Headers"));
    EXPECT_EQ("PROPFIND, PROPPATCH, COPY, MOVE, DELETE, MKCOL, LOCK, UNLOCK, PUT, GETLIB, VERSION-CONTROL, CHECKIN, "
              "CHECKOUT, UNCHECKOUT, REPORT, UPDATE, CANCELUPLOAD, HEAD, OPTIONS, GET, POST",
              mpd.Header("Access-Control-Allow-Methods"));
    auto number = [](const std::string& m) {
        std::smatch s;
        return std::regex_search(m, s, std::regex("startNumber=\"([0-9]+)\"")) ? atoi(s[1].str().c_str()) : -1;
    };
    int na = number(a), nb = number(b);
    ASSERT_GE(na, 0);
    ASSERT_GE(nb, 0);
    // b's segment asked for after a's manifest: still b's own.
    Request(port_, "GET", "/a.mpd");
    Reply sb = Request(port_, "GET", "/segment_b" + std::to_string(nb + 1) + ".m4s");
    Reply sa = Request(port_, "GET", "/segment_a" + std::to_string(na + 1) + ".m4s");
    EXPECT_EQ(200, sb.code);
    EXPECT_EQ(200, sa.code);
    EXPECT_EQ(WantNames(false), sb.Names());
    EXPECT_FALSE(sb.body.empty());
    EXPECT_EQ(0, sb.body.compare(4, 4, "moof"));
    // Segments ignore ranges.
    Reply ranged = Request(port_, "GET", "/segment_b" + std::to_string(nb + 1) + ".m4s", "Range: bytes=0-3\r\n");
    EXPECT_EQ(sb.body, ranged.body);
    Reply ia = Request(port_, "GET", "/segment_aInit.m4s");
    EXPECT_EQ(200, ia.code);
    EXPECT_EQ(0, ia.body.compare(4, 4, "ftyp"));
    for (const char* bad : {"/nothing.mpd", "/segment_c0.m4s", "/segment_a999999.m4s", "/", "/segment_aInit.m4"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(404, Request(port_, "GET", bad).code);
    }
}

// The manifest's ranges, a configuration that goes away or breaks (the last
// manifest stays), values of 50 KiB served whole, HEAD and POST.
TEST_F(DashServerTest, ConfigurationChangesRangesAndBadInput)
{
    Add("cam.mpd", 2, false);
    std::string first = Request(port_, "GET", "/cam.mpd").body;
    ASSERT_FALSE(first.empty());
    struct RangeCase {
        const char* range;
        int code;
    };
    for (const RangeCase& c : {RangeCase{"bytes=10-", 200}, RangeCase{"bytes=0-4", 200}, RangeCase{"bytes=-1-", 416},
                               RangeCase{"bytes=5-2", 416}, RangeCase{"bytes=99999-", 416}}) {
        SCOPED_TRACE(c.range);
        Reply r = Request(port_, "GET", "/cam.mpd", std::string("Range: ") + c.range + "\r\n");
        EXPECT_EQ(c.code, r.code);
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(std::string::npos, r.head.find("Content-Range"));
        if (c.code == 200)
            EXPECT_EQ(first.substr(c.range[6] == '1' ? 10 : 0, c.range[6] == '1' ? std::string::npos : 5), r.body);
        else
            EXPECT_TRUE(r.body.empty());
    }
    // Removed, unreadable, no DASH element, not XML: the last manifest.
    ASSERT_EQ(0, remove("DashConfig.xml"));
    EXPECT_EQ(first, Request(port_, "GET", "/cam.mpd").body);
    WriteFile("DashConfig.xml", "<Other><MPD><type>static</type></MPD></Other>");
    EXPECT_EQ(first, Request(port_, "GET", "/cam.mpd").body);
    WriteFile("DashConfig.xml", "<DASH><MPD>");
    EXPECT_EQ(first, Request(port_, "GET", "/cam.mpd").body);
    // A folder in its place cannot be read (a mode would not stop root).
    ASSERT_EQ(0, remove("DashConfig.xml"));
    ASSERT_EQ(0, mkdir("DashConfig.xml", 0755));
    EXPECT_EQ(first, Request(port_, "GET", "/cam.mpd").body);
    ASSERT_EQ(0, rmdir("DashConfig.xml"));
    // A changed file is read on the next request; a missing element leaves
    // its attribute out.
    WriteFile("DashConfig.xml", "<DASH><MPD><type>static</type><width>320</width></MPD></DASH>");
    std::string changed = Request(port_, "GET", "/cam.mpd").body;
    EXPECT_NE(std::string::npos, changed.find("type=\"static\""));
    EXPECT_NE(std::string::npos, changed.find("width=\"320\""));
    EXPECT_EQ(std::string::npos, changed.find("height="));
    EXPECT_EQ(std::string::npos, changed.find("minBufferTime="));
    EXPECT_EQ(std::string::npos, changed.find("bandwidth="));
    // Values of 50 KiB, whole.
    std::string big(50 * 1024, 'w');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    WriteFile("DashConfig.xml", Config(big, big, big));
    Reply r = Request(port_, "GET", "/cam.mpd");
    EXPECT_TRUE(r.complete);
    EXPECT_NE(std::string::npos, r.body.find("type=\"" + big + "\""));
    EXPECT_NE(std::string::npos, r.body.find("width=\"" + big + "\" height=\"" + big + "\""));
    EXPECT_EQ(r.body, ReadText("test.xml"));
    for (const char* method : {"HEAD", "POST"}) {
        SCOPED_TRACE(method);
        Reply m = Request(port_, method, "/cam.mpd", "", "x=1");
        EXPECT_EQ(200, m.code);
        EXPECT_TRUE(m.complete);
    }
}

// Durations that are not whole seconds go into the timeline rounded to the
// 90 kHz tick, so that it stays on the segments' own decode times; records
// not in use give 0.
TEST_F(DashServerTest, TimelineDurationsInTicks)
{
    DashMpdBuilder b;
    b.Setup(2, "cam", "segment_camInit.m4s");
    DashTimelineRecord r[3];
    r[0].used = true;
    r[0].duration = 1.96f;
    r[0].start = 8100000000ull; // past 32 bits
    r[1].used = true;
    r[1].duration = 2.04f;
    r[2].used = false;
    b.SetTimeline(41, r);
    std::string mpd = b.Build();
    EXPECT_NE(std::string::npos, mpd.find("startNumber=\"41\"")) << mpd;
    EXPECT_NE(std::string::npos,
              mpd.find("<S t=\"8100000000\" d=\"176400\" />\r\n<S d=\"183600\" />\r\n<S d=\"0\" />\r\n"))
        << mpd;
}

// A long publish URL gives long segment names in the manifest, and the
// initialization segment is served by its long name.
TEST_F(DashServerTest, LongUrlServedWhole)
{
    std::string stream(5000, 'x');
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<char>('a' + i % 26);
    Add(stream + ".mpd", 2, false);
    Reply mpd = Request(port_, "GET", "/" + stream + ".mpd");
    ASSERT_EQ(200, mpd.code);
    EXPECT_TRUE(mpd.complete);
    EXPECT_NE(std::string::npos, mpd.body.find("media=\"segment_" + stream + "$Number$.m4s\" initialization=\"segment_" +
                                               stream + "Init.m4s\""));
    EXPECT_EQ(mpd.body, ReadText("test.xml"));
    Reply init = Request(port_, "GET", "/segment_" + stream + "Init.m4s");
    EXPECT_EQ(200, init.code);
    EXPECT_EQ(WantNames(false), init.Names());
}

// Segment and initialization requests from four clients while cuts happen:
// every reply whole, a segment's own boxes or 404 for one that has just
// left the manifest.
TEST_F(DashServerTest, SegmentRequestsDuringCuts)
{
    Add("cam.mpd", 2);
    auto startNumber = [this] {
        std::string m = Request(port_, "GET", "/cam.mpd").body;
        size_t at = m.find("startNumber=\"");
        return at == std::string::npos ? -1 : atoi(m.c_str() + at + 13);
    };
    WaitFull("cam.mpd");
    const int start = startNumber();
    ASSERT_GE(start, 0);
    std::atomic<int> ok{0}, gone{0}, bad{0}, sent{0};
    std::vector<std::thread> clients;
    // 2,500 requests each, and on until two cuts have come meanwhile
    // (bounded), however fast the requests go.
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&, c] {
            int fd = -1;
            int first = start;
            for (int i = 0; i < 2500 || (first < start + 2 && i < 200000); ++i) {
                sent.fetch_add(1);
                if (fd < 0)
                    fd = shubtest::Connect(port_);
                if (i % 50 == 0)
                    first = std::max(first, startNumber());
                const bool init = (i + c) % 4 == 3;
                std::string name =
                    init ? "/segment_camInit.m4s" : "/segment_cam" + std::to_string(first + (i + c) % 4) + ".m4s";
                if (!shubtest::SendAll(fd, "GET " + name + " HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n")) {
                    bad.fetch_add(1);
                    close(fd);
                    fd = -1;
                    continue;
                }
                Reply r = ReadReplyQuick(fd);
                if (r.code == 200 && r.complete && r.body.size() > 8 &&
                    r.body.compare(4, 4, init ? "ftyp" : "moof") == 0)
                    ok.fetch_add(1);
                else if (r.code == 404 && r.complete && !init)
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
    EXPECT_EQ(0, bad.load());
    EXPECT_LE(10000, sent.load());
    EXPECT_EQ(sent.load(), ok.load() + gone.load());
    EXPECT_GE(startNumber(), start + 2);
    EXPECT_GT(ok.load(), gone.load());
}

// The session's own answers: parameter blocks of type 3 and 4 bytes only,
// durations kept from 1 to 10, no message callback, and the converter's
// calls as the HLS session's.
TEST(DashSessionCalls, Answers)
{
    const int32_t kUnsupported = static_cast<int32_t>(0x80000001), kNull = static_cast<int32_t>(0x80000003),
                  kState = static_cast<int32_t>(0x80000004);
    DashSession s;
    int32_t d = 3;
    EXPECT_EQ(kState, s.Start());
    EXPECT_EQ(kState, s.InputData(0, &d, 4));
    struct Param {
        int32_t type;
        bool block;
        int32_t len;
        int32_t result;
    };
    for (const Param& c : {Param{3, true, 4, 0}, Param{0, true, 4, kNull}, Param{3, false, 4, kNull},
                           Param{3, true, 8, kNull}}) {
        EXPECT_EQ(c.result, s.SetParam(c.type, c.block ? &d : nullptr, c.len)) << c.type << " " << c.len;
    }
    EXPECT_EQ(kUnsupported, s.SetMsgCallBack(nullptr, nullptr));
    Source src = PsSource();
    SHUB_PUBLISH_INFO info{};
    info.headerLength = 40;
    info.header = src.recording.data();
    info.url = "calls.mpd";
    ASSERT_EQ(0, s.Init(&info));
    EXPECT_EQ(0, s.Start());
    uint8_t junk[300];
    memset(junk, 0xA5, sizeof junk);
    EXPECT_EQ(0, s.InputData(0, junk, sizeof junk));
    EXPECT_EQ(0, s.Stop());
    EXPECT_EQ("segment_callsInit.m4s", s.InitName());
}
