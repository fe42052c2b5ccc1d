// Real players read what the server publishes: ffmpeg and GStreamer's
// rtspsrc over UDP and interleaved TCP. The H.264 they depayload is compared
// NAL unit by NAL unit with the x264 source, the G.711 they decode with
// FFmpeg's decode of the source clip.
#include "RtspFixture.h"

#include <algorithm>

using namespace rtsptest;

namespace {

struct PlayCase {
    const char* name;
    const char* client; // "ffmpeg", "ffprobe" (video only) or "gst"
    const char* transport;
    const char* audio; // fixture name: u (PCMU) or al (PCMA)
    int32_t audioCodec;
    bool encrypt = false;
    // The server under another of its names, the path perhaps with a "/".
    const char* host = "127.0.0.1";
    const char* tail = "";
};

const PlayCase kCases[] = {
    {"ffmpeg_udp_pcmu", "ffmpeg", "udp", "u", 0x7110},
    {"ffmpeg_tcp_pcma", "ffmpeg", "tcp", "al", 0x7111},
    {"ffprobe_udp_pcma", "ffprobe", "udp", "al", 0x7111},
    {"ffprobe_tcp_pcmu", "ffprobe", "tcp", "u", 0x7110},
    {"gst_udp_pcma", "gst", "udp", "al", 0x7111},
    {"gst_tcp_pcmu", "gst", "tcp", "u", 0x7110},
    // FFmpeg's own SRTP code reading the encrypted stream.
    {"ffmpeg_udp_srtp", "ffmpeg", "udp", "u", 0x7110, true},
    {"ffmpeg_tcp_srtp", "ffmpeg", "tcp", "al", 0x7111, true},
    // A publish made as 127.0.0.1 plays by any name of the server.
    {"ffprobe_udp_localhost", "ffprobe", "udp", "al", 0x7111, false, "localhost"},
    {"ffprobe_tcp_second_address_slash", "ffprobe", "tcp", "u", 0x7110, false, "127.0.0.2", "/"},
    {"ffmpeg_udp_second_address", "ffmpeg", "udp", "u", 0x7110, false, "127.0.0.2"},
    {"ffmpeg_tcp_localhost_slash", "ffmpeg", "tcp", "al", 0x7111, false, "localhost", "/"},
    {"gst_udp_localhost_slash", "gst", "udp", "al", 0x7111, false, "localhost", "/"},
    {"gst_tcp_second_address", "gst", "tcp", "u", 0x7110, false, "127.0.0.2"},
};

std::string PlayerCommand(const PlayCase& c, const std::string& url, const std::string& v, const std::string& a)
{
    if (std::string(c.client) == "ffprobe")
        return Script("ffprobe_rtsp.py") + " " + url + " " + c.transport + " " + v;
    if (std::string(c.client) == "ffmpeg")
        return "ffmpeg -nostdin -hide_banner -loglevel error -rtsp_transport " + std::string(c.transport) + " -i " + url +
               " -map 0:v -c copy -f h264 -y " + v + " -map 0:a -c:a pcm_s16le -f s16le -y " + a;
    return Script("gst_play.py") + " " + url + " " + c.transport + " " + v + " " + a + " " +
           (c.audioCodec == 0x7111 ? "pcma" : "pcmu");
}

class RtspPlayTest : public RtspServerTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(RtspPlayTest, PlayerGetsTheSourceStream)
{
    const PlayCase& c = GetParam();
    Publish* p = AddPublish("cam1", c.audio, c.audioCodec, c.encrypt);
    std::string url = "rtsp://" + std::string(c.host) + ":" + std::to_string(port_) + "/live/cam1" + c.tail +
                      (c.encrypt ? "?encrypt=yes" : "");
    ASSERT_EQ(p->url, "rtsp://127.0.0.1:" + std::to_string(port_) + "/live/cam1");
    std::string dir = ::testing::TempDir();
    std::string v = dir + "/rtsp_" + c.name + ".264", a = dir + "/rtsp_" + c.name + ".pcm";
    unlink(v.c_str());
    unlink(a.c_str());
    std::string out;
    int status = -1;
    std::thread player([&] { out = RunCommand(PlayerCommand(c, url, v, a), &status, 60); });
    ASSERT_TRUE(WaitPlays(p, 1)) << out;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Feed(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The server going away ends the player.
    SHUB_Stop();
    player.join();
    EXPECT_EQ(0, status) << out;

    // The SDP named the audio codec as it is.
    {
        std::lock_guard<std::mutex> g(p->textsLock);
        bool found = false;
        for (const std::string& t : p->texts)
            found = found || t.find(c.audioCodec == 0x7111 ? "a=rtpmap:" + std::to_string(p->param.audioPayloadType) +
                                                                " PCMA/8000"
                                                          : "a=rtpmap:" + std::to_string(p->param.audioPayloadType) +
                                                                " PCMU/8000") != std::string::npos;
        EXPECT_TRUE(found);
        bool savp = false;
        for (const std::string& t : p->texts)
            savp = savp || t.find("m=video 0 RTP/SAVP ") != std::string::npos;
        EXPECT_EQ(c.encrypt, savp);
    }

    if (std::string(c.client) == "ffprobe") {
        // Access unit by access unit: ffprobe's packets of the stream against
        // its packets of the source file, from the first key frame on.
        auto pictures = [](const std::vector<Bytes>& units) {
            std::vector<std::vector<Bytes>> out;
            bool started = false;
            for (const Bytes& u : units) {
                std::vector<Bytes> nals = NalUnits(u);
                for (const Bytes& n : nals)
                    started = started || (!n.empty() && (n[0] & 0x1F) == 5);
                if (started)
                    out.push_back(PictureNals(nals));
            }
            return out;
        };
        std::vector<std::vector<Bytes>> want = pictures(ReadRecords(FixtureDir() + "v.264.pkts"));
        std::vector<std::vector<Bytes>> got = pictures(ReadRecords(v));
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(want.size(), got.size()) << out;
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(want[i] == got[i]) << "access unit " << i;
        return;
    }
    std::vector<Bytes> want = PictureNals(NalUnits(FileBytes(FixtureDir() + "v.264")));
    std::vector<Bytes> got = PictureNals(NalUnits(FileBytes(v)));
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(want.size(), got.size()) << out;
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(want[i], got[i]) << "NAL unit " << i;

    // The decoded sound is a run of FFmpeg's decode of the source, nearly all
    // of it (the player may start a few packets late).
    Bytes ref = FileBytes(FixtureDir() + c.audio + ".pcm");
    Bytes pcm = FileBytes(a);
    ASSERT_GE(pcm.size(), ref.size() * 8 / 10) << out;
    ASSERT_LE(pcm.size(), ref.size());
    auto at = std::search(ref.begin(), ref.end(), pcm.begin(), pcm.end());
    EXPECT_TRUE(at != ref.end()) << "decoded sound differs from the source's decode";
}

INSTANTIATE_TEST_SUITE_P(Players, RtspPlayTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlayCase>& i) { return std::string(i.param.name); });

// The path names the publish, in its letter case: the players get 404 for
// another case, a shorter or longer path and an unknown one, and never the
// stream of another publish.
TEST_F(RtspServerTest, PlayersGetNotFoundForPathsThatNameNoPublish)
{
    Publish* p = AddPublish("Cam1");
    const std::string base = "rtsp://127.0.0.1:" + std::to_string(port_);
    const std::string v = ::testing::TempDir() + "/rtsp_refused.264";
    for (const std::string path : {"/live/cam1", "/live/CAM1", "/live/Cam", "/live/Cam1x", "/vod/Cam1", "/Cam1", "/"}) {
        for (const char* transport : {"udp", "tcp"}) {
            int status = -1;
            std::string out = RunCommand(Script("ffprobe_rtsp.py") + " " + base + path + " " + transport + " " + v, &status, 30);
            EXPECT_NE(0, status) << path << " " << out;
            EXPECT_NE(std::string::npos, out.find("404 Not Found")) << path << " " << out;
        }
        int status = -1;
        std::string out = RunCommand(Script("gst_play.py") + " " + base + path + " tcp " + v, &status, 30);
        EXPECT_NE(0, status) << path << " " << out;
        // rtspsrc's text for a 404.
        EXPECT_NE(std::string::npos, out.find("error: Not found")) << path << " " << out;
    }
    EXPECT_EQ(0, p->plays.load());
    unlink(v.c_str());
}

} // namespace
