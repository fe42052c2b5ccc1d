// The HLS publisher over the real Segcast and the Remuxlib stand-in on
// 127.0.0.1: file tasks read back by ffprobe and played by hls.js in
// headless Chromium. The Segcast calls that Close makes are counted by
// wrapping them at link time.
#include <QObject>

#include <atomic>
#include <cstring>
#include <unistd.h>

#include "HtrlPublisher.h"
#include "PublishSettings.h"
#include "PublishTestSupport.h"
#include "RemuxTestSupport.h"

using namespace pubtest;

namespace {

std::atomic<int> g_stopCalls{0}, g_destroyCalls{0};

class HlsServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("CASTDESK_LOCAL_IP", "127.0.0.1", 1);
        CPublishSettings::GetInstance()->SetHlsPort(FreeTcpPort());
    }
    void TearDown() override { CHtrlPublisher::DestroyServer(); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new HlsServerEnvironment);

int HlsPort() { return CPublishSettings::GetInstance()->GetHlsPort(); }
std::string UrlOf(const std::string& tail)
{
    return "http://127.0.0.1:" + std::to_string(HlsPort()) + "/" + tail + ".m3u8";
}

// The playlist's segment count, read with curl.
int Segments(const std::string& url)
{
    std::string text = RunCommand("curl -s " + url, nullptr, 20);
    int n = 0;
    for (size_t at = text.find("#EXTINF"); at != std::string::npos; at = text.find("#EXTINF", at + 1))
        ++n;
    return n;
}

bool WaitForSegments(const std::string& url, int n)
{
    for (int i = 0; i < 300; ++i) {
        if (Segments(url) >= n)
            return true;
        usleep(100000);
    }
    return false;
}

// Recordings of the tasks, written once.
std::string Recording(const std::string& name)
{
    std::string path = TempFile("hls_" + name);
    if (access(path.c_str(), R_OK) == 0)
        return path;
    if (name == "gst_ps")
        WriteAll(path, WithHeader(2, 0x100, 0x2000, ReadAll(Fixture("gst_ps.mpg"))));
    else if (name == "makers_alaw")
        WriteAll(path, MakersPsAlaw("v.264"));
    else if (name == "mp4v_ps")
        WriteAll(path, WithHeader(2, 3, 0, ReadAll(rmxt::FixturePath("ps_mp4v.mpg"))));
    return path;
}

struct FileCase {
    const char* recording;
    const char* codec; // what ffprobe reads
    int code;          // the probe's code; -1: the probe reads no format, Open gets 1
};

class HlsFileTask : public ::testing::TestWithParam<FileCase> {};

} // namespace

extern "C" {
int32_t __real_SEGCAST_StopPublish(int32_t id);
int32_t __real_SEGCAST_DestoryPublish(int32_t id);
int32_t __wrap_SEGCAST_StopPublish(int32_t id)
{
    g_stopCalls.fetch_add(1);
    return __real_SEGCAST_StopPublish(id);
}
int32_t __wrap_SEGCAST_DestoryPublish(int32_t id)
{
    g_destroyCalls.fetch_add(1);
    return __real_SEGCAST_DestoryPublish(id);
}
}

// Served as "<tail>.m3u8" with the video alone (HLS sources get check code
// 1), whatever audio the file has.
TEST_P(HlsFileTask, ServedAtTheTailAndReadByFfprobe)
{
    const FileCase& c = GetParam();
    CHtrlPublisher p;
    std::string tail = std::string("cam1_") + c.recording;
    FileTask task(&p, Recording(c.recording), tail, 0, c.code < 0 ? 1 : -1);
    ASSERT_TRUE(task.Opened());
    if (c.code >= 0) {
        EXPECT_EQ(c.code, task.Code());
    }
    EXPECT_FALSE(p.AudioEnabled());
    EXPECT_EQ(tail + ".m3u8", p.Name());
    EXPECT_EQ(1, p.PublishParam().first);
    EXPECT_EQ(2, p.PublishParam().second);
    task.Start();
    ASSERT_TRUE(WaitForSegments(UrlOf(tail), 1)) << UrlOf(tail);
    int st = -1;
    std::string out = RunCommand("ffprobe -v error -show_entries stream=codec_type,codec_name -of compact=p=0 " +
                                     UrlOf(tail),
                                 &st, 60);
    EXPECT_EQ(0, st) << out;
    EXPECT_NE(std::string::npos, out.find("codec_name=" + std::string(c.codec) + "|codec_type=video\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("codec_type=audio")) << out;
    EXPECT_TRUE(p.Healthy());
    task.Stop();
    int stops = g_stopCalls.load(), destroys = g_destroyCalls.load();
    EXPECT_TRUE(p.Close());
    EXPECT_EQ(stops + 1, g_stopCalls.load());
    EXPECT_EQ(destroys + 1, g_destroyCalls.load());
    // The publish is gone.
    EXPECT_NE(std::string::npos, RunCommand("curl -s -o /dev/null -w %{http_code} " + UrlOf(tail)).find("404"));
}

INSTANTIATE_TEST_SUITE_P(Files, HlsFileTask,
                         ::testing::Values(FileCase{"gst_ps", "h264", 1}, FileCase{"makers_alaw", "h264", 1},
                                           FileCase{"mp4v_ps", "mpeg4", -1}),
                         [](const ::testing::TestParamInfo<FileCase>& i) { return std::string(i.param.recording); });

TEST(HlsPublisher, TailOf123BytesWorksAnd124Fails)
{
    const std::string tail(123, 't');
    {
        CHtrlPublisher p;
        FileTask task(&p, Recording("makers_alaw"), tail, 0);
        ASSERT_TRUE(task.Opened());
        EXPECT_EQ(128u, strlen(p.Name()));
        EXPECT_EQ(128, p.PublishInfo().nameLength);
        task.Start();
        EXPECT_TRUE(WaitForSegments(UrlOf(tail), 1));
        task.Stop();
        EXPECT_TRUE(p.Close());
    }
    CHtrlPublisher q;
    STPUBLISHOPEN o;
    o.strUrlTail = QString::fromStdString(tail + "u");
    EXPECT_FALSE(q.Open(o));
    // Counted in bytes of the local code page.
    o.strUrlTail = QString::fromStdString(std::string(121, 't')) + QString::fromUtf8("\xc3\xa9");
    EXPECT_TRUE(q.Open(o));
    o.strUrlTail = QString::fromStdString(std::string(122, 't')) + QString::fromUtf8("\xc3\xa9");
    EXPECT_FALSE(q.Open(o));
}

TEST(HlsPublisher, ClosingWithoutAPublishCallsNoSegcastStop)
{
    int stops = g_stopCalls.load(), destroys = g_destroyCalls.load();
    {
        CHtrlPublisher never;
        EXPECT_TRUE(never.Close());
    }
    CHtrlPublisher p;
    STPUBLISHOPEN o;
    o.strUrlTail = "quiet";
    ASSERT_TRUE(p.Open(o));
    Bytes file = ReadAll(Recording("makers_alaw"));
    STPUBLISHDATA d;
    d.iDataType = 4;
    d.iLength = 40;
    d.pData = file.data();
    EXPECT_EQ(0, p.InputData(d, 0)); // the transform exists, no packet yet
    EXPECT_TRUE(p.Close());
    EXPECT_TRUE(p.Close());
    EXPECT_EQ(stops, g_stopCalls.load());
    EXPECT_EQ(destroys, g_destroyCalls.load());
}

// A packet before any stream header ends publishing without a signal; the
// next input is refused.
TEST(HlsPublisher, PacketBeforeTheHeaderMakesItUnhealthySilently)
{
    CHtrlPublisher p;
    STPUBLISHOPEN o;
    o.strUrlTail = "early";
    ASSERT_TRUE(p.Open(o));
    int emitted = 0;
    QObject::connect(&p, &CHtrlPublisher::SigDetRet, [&](int) { ++emitted; });
    uint8_t packet[16] = {0x80, 96};
    RMXL_DETAIL_DATA r{packet, sizeof packet, 2, 3, 1000};
    // Codec information is ignored and changes nothing.
    RMXL_DETAIL_DATA info{packet, sizeof packet, 5, 0, 0};
    CHtrlPublisher::DetailDataCallBack(&info, &p);
    EXPECT_TRUE(p.Healthy());
    CHtrlPublisher::DetailDataCallBack(&r, &p);
    EXPECT_FALSE(p.Healthy());
    EXPECT_EQ(0, emitted);
    STPUBLISHDATA d;
    EXPECT_EQ(CHtrlPublisher::UNHEALTHY, p.InputData(d, 0));
    EXPECT_TRUE(p.Close());
}

// Remuxlib's records handed in directly: a header, then packets.
struct Records {
    Bytes header = WithHeader(2, 0x100, 0, {});
    uint8_t packet[16] = {0x80, 96};
    void Header(CHtrlPublisher* p)
    {
        RMXL_DETAIL_DATA r{header.data(), 40, 1, 0, 0};
        CHtrlPublisher::DetailDataCallBack(&r, p);
    }
    void Packet(CHtrlPublisher* p, uint16_t type, uint16_t kind, uint32_t ms)
    {
        RMXL_DETAIL_DATA r{packet, sizeof packet, type, kind, ms};
        CHtrlPublisher::DetailDataCallBack(&r, p);
    }
};

// Packets of type 2 wait by their time stamps, others never; a reset of the
// time stamp starts the schedule afresh. Packets before the first key frame
// are not sent.
TEST(HlsPublisher, PacingAndTheKeyFrameGate)
{
    TestClock clock;
    CHtrlPublisher p;
    p.SetPacingClock(&clock);
    STPUBLISHOPEN o;
    o.strUrlTail = "paced";
    ASSERT_TRUE(p.Open(o));
    Records rec;
    rec.Header(&p);
    rec.Packet(&p, 2, 0, 960);  // before the key frame: not sent
    rec.Packet(&p, 2, 3, 1000); // 40 ms: paced, though the one before was not sent
    rec.Packet(&p, 2, 0, 1040); // 40 ms
    rec.Packet(&p, 3, 0, 5000); // audio: no wait
    rec.Packet(&p, 4, 0, 1000);
    rec.Packet(&p, 2, 0, 1080); // 40 ms
    p.ResetTimeStamp();
    rec.Packet(&p, 2, 0, 9000); // anchored anew
    rec.Packet(&p, 2, 0, 9040); // 40 ms
    std::vector<int64_t> waits;
    for (const TestClock::Wait& w : clock.Waits())
        waits.push_back((w.due - w.at) / 1000000);
    EXPECT_EQ((std::vector<int64_t>{40, 40, 40, 40}), waits);
    EXPECT_EQ(7u, p.SentPackets());
    EXPECT_TRUE(p.Healthy());
    EXPECT_TRUE(p.Close());
}

// A second task under a name in use: its publish cannot start, which makes
// it unhealthy and sends 67; nothing is closed until its task closes it.
TEST(HlsPublisher, FailedPublishStartSends67)
{
    CHtrlPublisher a, b;
    STPUBLISHOPEN o;
    o.strUrlTail = "twice";
    ASSERT_TRUE(a.Open(o));
    ASSERT_TRUE(b.Open(o));
    std::vector<int> codes;
    QObject::connect(&b, &CHtrlPublisher::SigDetRet, [&](int c) { codes.push_back(c); });
    Records rec;
    rec.Header(&a);
    rec.Packet(&a, 2, 3, 1000);
    EXPECT_TRUE(a.Healthy());
    rec.Header(&b);
    rec.Packet(&b, 2, 3, 1000);
    EXPECT_FALSE(b.Healthy());
    EXPECT_EQ(std::vector<int>{67}, codes);
    EXPECT_TRUE(b.Close());
    EXPECT_TRUE(a.Close());
}

// A network stream's session description: converted, audio flag untouched.
TEST(HlsPublisher, ConvertStreamDataLeavesTheAudioFlag)
{
    CHtrlPublisher p;
    STPUBLISHOPEN o;
    o.strUrlTail = "net";
    o.iCheckResult = 0;
    ASSERT_TRUE(p.Open(o));
    const char sdp[] = "v=0\r\ns=x\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                       "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n";
    STPUBLISHDATA in, out;
    in.iDataType = 0;
    in.iLength = static_cast<int>(strlen(sdp));
    in.pData = reinterpret_cast<const unsigned char*>(sdp);
    bool converted = false;
    int check = p.ConvertStreamData(in, 0, &out, &converted);
    EXPECT_TRUE(converted);
    EXPECT_EQ(4, out.iDataType);
    EXPECT_EQ(40, out.iLength);
    EXPECT_EQ(1, check); // HLS: video only
    EXPECT_TRUE(p.AudioEnabled());
}

// hls.js in Debian's headless Chromium plays a file task past 12 s (the
// 4 s file looped) and shows the test picture; the screenshot is kept.
TEST(HlsPublisher, HlsJsPlaysAFileTask)
{
    const std::string web = std::string(PUBLISHTEST_WEB_DIR);
    if (access("/usr/bin/chromium-headless-shell", X_OK) != 0 ||
        access((web + "/node_modules/puppeteer-core/package.json").c_str(), R_OK) != 0)
        GTEST_SKIP() << "headless Chromium or the web players are not installed (tools/install-deps)";
    CHtrlPublisher p;
    FileTask task(&p, Recording("makers_alaw"), "web", 0);
    ASSERT_TRUE(task.Opened());
    task.Start();
    ASSERT_TRUE(WaitForSegments(UrlOf("web"), 2));
    const std::string shot = std::string(SUITE_TEST_BIN_DIR_TEXT) + "/castdesk_hls_web.png";
    unlink(shot.c_str());
    int st = -1;
    std::string out = RunCommand("node " + web + "/play.js hls " + UrlOf("web") + " 12 " + shot, &st, 240);
    task.Stop();
    EXPECT_TRUE(p.Close());
    EXPECT_NE(std::string::npos, out.find("\"ok\":true")) << out;
    EXPECT_EQ(std::string::npos, out.find("\"fatal\":\"")) << out;
    EXPECT_NE(std::string::npos, out.find("\"width\":160,\"height\":120")) << out;
    size_t c = out.find("\"colours\":");
    ASSERT_NE(std::string::npos, c) << out;
    EXPECT_GT(atoi(out.c_str() + c + 10), 40) << out;
    EXPECT_EQ(0, access(shot.c_str(), R_OK)) << "no screenshot";
}
