// Real players on published streams over 127.0.0.1: ffprobe, ffmpeg and
// GStreamer's rtspsrc over interleaved TCP and UDP, against FFmpeg's own
// decode of the sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "PublishSettings.h"
#include "PublishTestSupport.h"
#include "RemuxTestSupport.h"

using namespace pubtest;

namespace {

// The process's server on a free loopback port, named by 127.0.0.1.
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new LoopbackServerEnvironment);

// Gives the start of a command line, interpreter included, to which the caller appends the
// arguments.
std::string Script(const char* name) { return std::string("/usr/bin/python3 ") + (std::string(PUBLISHTEST_DIR) + "/") + name; }

// The recordings as a file task finds them.
std::string SourceFile(const std::string& name)
{
    // Each source is built once per process and its file shared by the cases that play it, so a
    // case must not delete it.
    static std::map<std::string, std::string> made;
    auto it = made.find(name);
    if (it != made.end())
        return it->second;
    std::string path = TempFile(name + ".mpg");
    if (name == "makers_alaw")
        WriteAll(path, MakersPsAlaw("v.264"));
    else // GStreamer's mpegpsmux: H.264 with MPEG audio
        WriteAll(path, WithHeader(2, 0x100, 0x2000, ReadAll(Fixture("gst_ps.mpg"))));
    made[name] = path;
    return path;
}

std::vector<std::string> SourceHashes(const std::string& name)
{
    // The reference for the comparison. It has to choose by the same name test as SourceFile, or a
    // recording would be held against the wrong video.
    return FrameHashes(Fixture(name == "makers_alaw" ? "v.264" : "gst_ps.mpg"));
}

// From the first sequence parameter set on: what a player joining a looping
// stream decodes from its first key frame.
void TrimToFirstKeyFrame(const std::string& path)
{
    Bytes b = ReadAll(path);
    // Looks for 00 00 01 followed by a NAL unit of type 7, the low five bits of its first byte:
    // 0x67 & 0x1F is 7. The cut falls on the three-byte start code, so the extra zero of a
    // four-byte one is dropped.
    for (size_t i = 0; i + 4 < b.size(); ++i)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && (b[i + 3] & 0x1F) == 7) {
            WriteAll(path, Bytes(b.begin() + static_cast<std::ptrdiff_t>(i), b.end()));
            return;
        }
    // Without a parameter set nothing can be decoded from a clean start, so the file is emptied
    // rather than left to be compared.
    WriteAll(path, {});
}

// A run of the source's A-law decode (looping) is in the decoded sound.
void ExpectSoundOfTheSource(const std::string& pcm)
{
    Bytes got = ReadAll(pcm);
    Bytes ref = ReadAll(Fixture("al.pcm"));
    // 9600 bytes for 0.6 s is 16000 bytes a second: 8000 samples of 16 bits. The check also keeps
    // the slice below inside the buffer; as an ASSERT it leaves this helper, not the calling test.
    ASSERT_GE(got.size(), 9600u) << "under 0.6 s of sound";
    Bytes loop = ref;
    // Two copies end to end, so that a run that crosses the seam from the end of the source to its
    // start is still found in one piece.
    loop.insert(loop.end(), ref.begin(), ref.end());
    // Skip the first 0.2 s (a player may start inside a packet), take 0.4 s.
    Bytes run(got.begin() + 3200, got.begin() + 9600);
    EXPECT_TRUE(std::search(loop.begin(), loop.end(), run.begin(), run.end()) != loop.end())
        << "decoded sound is not the source's";
}

// What ffprobe saw of a stream; RunProbe fills it from the text output.
struct Probe {
    std::vector<std::string> codecs;           // by stream index
    std::map<int, std::vector<double>> times;  // packet times by stream
};

Probe RunProbe(const std::string& url, const std::string& transport, std::string* out)
{
    *out = RunCommand("ffprobe -v error -rtsp_transport " + transport +
               " -read_intervals %+3 -show_entries stream=index,codec_name:packet=stream_index,pts_time -of flat " +
               url);
    Probe p;
    std::istringstream in(*out);
    std::string line;
    // Flat output gives a packet's stream and its time on separate lines, such as
    // packets.packet.12.stream_index=0, so both are collected by packet number and joined after
    // the last line.
    std::map<int, int> packetStream;
    std::map<int, double> packetTime;
    while (std::getline(in, line)) {
        int i = -1;
        char value[128] = {};
        if (sscanf(line.c_str(), "streams.stream.%d.codec_name=\"%127[^\"]\"", &i, value) == 2) {
            // Streams may be named in whatever order; the list grows to fit the index, and gaps
            // stay empty strings.
            if (p.codecs.size() <= static_cast<size_t>(i))
                p.codecs.resize(static_cast<size_t>(i) + 1);
            p.codecs[static_cast<size_t>(i)] = value;
        } else if (sscanf(line.c_str(), "packets.packet.%d.stream_index=%127s", &i, value) == 2) {
            packetStream[i] = atoi(value);
        } else if (sscanf(line.c_str(), "packets.packet.%d.pts_time=\"%127[^\"]\"", &i, value) == 2) {
            packetTime[i] = atof(value);
        }
    }
    // The map runs by packet number as an integer, so 2 comes before 10 and times keep the order
    // of arrival. A packet without a time line is left out.
    for (const auto& k : packetStream)
        if (packetTime.count(k.first))
            p.times[k.second].push_back(packetTime[k.first]);
    return p;
}

// One player on one source. sound says whether the published stream is expected to have an A-law
// track beside the video.
struct PlayCase {
    const char* name;
    const char* source;
    int openCode; // -1: the probe's
    const char* client; // ffprobe, ffmpeg, gst
    const char* transport;
    bool sound;
};

// The code1 rows open the A-law source with code 1 in place of the probe's 0, and it is then
// published without its sound. The mpegpsmux rows have no sound either, as their MPEG audio probes
// as 1.
const PlayCase kCases[] = {
    {"makers_ffprobe_tcp", "makers_alaw", -1, "ffprobe", "tcp", true},
    {"makers_ffprobe_udp", "makers_alaw", -1, "ffprobe", "udp", true},
    {"makers_ffmpeg_tcp", "makers_alaw", -1, "ffmpeg", "tcp", true},
    {"makers_gst_udp", "makers_alaw", -1, "gst", "udp", true},
    {"makers_code1_ffprobe_tcp", "makers_alaw", 1, "ffprobe", "tcp", false},
    {"makers_code1_ffmpeg_udp", "makers_alaw", 1, "ffmpeg", "udp", false},
    {"mpegpsmux_ffprobe_tcp", "mpegpsmux", -1, "ffprobe", "tcp", false},
    {"mpegpsmux_ffprobe_udp", "mpegpsmux", -1, "ffprobe", "udp", false},
    {"mpegpsmux_ffmpeg_tcp", "mpegpsmux", -1, "ffmpeg", "tcp", false},
    {"mpegpsmux_gst_udp", "mpegpsmux", -1, "gst", "udp", false},
    {"mpegpsmux_gst_tcp", "mpegpsmux", -1, "gst", "tcp", false},
};

class Playback : public ::testing::TestWithParam<PlayCase> {};

TEST_P(Playback, PlayerGetsTheSource)
{
    const PlayCase& c = GetParam();
    std::string path = SourceFile(c.source);
    // Declared before the task, which holds its address: when an ASSERT leaves the test early, the
    // task is destroyed first.
    CRtspPulisher p;
    FileTask task(&p, path, CPublishSettings::GetInstance()->RandomName().toStdString(), 2, c.openCode);
    // Code() is the probe's answer, also in the code1 rows: it stays 0 for makers_alaw whatever
    // openCode says.
    ASSERT_EQ(std::string(c.source) == "makers_alaw" ? 0 : 1, task.Code());
    ASSERT_TRUE(task.Opened());
    task.Start();
    // The publish exists once the first packet has gone.
    for (int i = 0; i < 1000 && p.SentPackets() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(p.SentPackets(), 0u);
    std::string url = p.Url();
    std::string v = TempFile(std::string(c.name) + ".h264"), a = TempFile(std::string(c.name) + ".pcm");
    // Leftovers of an earlier run go first, so a player that writes nothing can't pass on an old
    // file.
    unlink(v.c_str());
    unlink(a.c_str());
    std::string out;
    int status = -1;
    if (std::string(c.client) == "ffprobe") {
        Probe pr = RunProbe(url, c.transport, &out);
        ASSERT_GE(pr.codecs.size(), 1u) << out;
        EXPECT_EQ("h264", pr.codecs[0]) << out;
        EXPECT_EQ(c.sound ? 2u : 1u, pr.codecs.size()) << out;
        if (c.sound && pr.codecs.size() == 2) {
            EXPECT_EQ("pcm_alaw", pr.codecs[1]);
        }
        for (const auto& s : pr.times) {
            EXPECT_GT(s.second.size(), 20u) << "stream " << s.first;
            // Times must rise strictly within a stream: a repeated or reordered packet fails here.
            for (size_t i = 1; i < s.second.size(); ++i)
                ASSERT_GT(s.second[i], s.second[i - 1]) << "stream " << s.first << " packet " << i;
        }
    } else {
        std::string cmd;
        // The video is copied, not encoded again, so its frames can be compared by hash with the
        // source's. The sound is decoded to 16-bit samples, the form the reference has. Mapping
        // 0:a makes ffmpeg fail when there is no such track, so it is added for sound cases alone.
        if (std::string(c.client) == "ffmpeg") {
            cmd = "ffmpeg -nostdin -hide_banner -loglevel error -rtsp_transport " + std::string(c.transport) + " -i " +
                  url + " -t 3 -map 0:v -c copy -f h264 -y " + v +
                  (c.sound ? " -t 3 -map 0:a -c:a pcm_s16le -f s16le -y " + a : std::string());
        } else {
            cmd = Script("gst_record.py") + " " + url + " " + c.transport + " 3 " + v + (c.sound ? " " + a : "");
        }
        out = RunCommand(cmd, &status, 60);
        EXPECT_EQ(0, status) << out;
        // The command above maps the video alone and would not notice a sound track that should
        // not be there, hence a separate probe.
        if (std::string(c.client) == "ffmpeg" && !c.sound) {
            // The stream has no sound track.
            std::string probe = RunCommand("ffprobe -v error -rtsp_transport tcp -show_entries stream=codec_type -of csv " + url);
            EXPECT_EQ(std::string::npos, probe.find("audio")) << probe;
        }
        // Trimming has to come before hashing: frames ahead of the first key frame lack their
        // references and would not match the source.
        TrimToFirstKeyFrame(v);
        std::vector<std::string> got = FrameHashes(v);
        // A player stopped in the middle of the stream may end inside an
        // access unit: the last frames are left out of the comparison.
        if (got.size() > 5)
            got.resize(got.size() - 5);
        // A lower bound on the frames, since the run check says little about a very short list.
        EXPECT_GE(got.size(), 30u) << out;
        std::string why;
        // The task loops its file, so the recording may start at a key frame anywhere in the
        // source and pass its end.
        EXPECT_TRUE(IsRunOfLoop(got, SourceHashes(c.source), &why)) << why;
        if (c.sound)
            ExpectSoundOfTheSource(a);
    }
    // The task feeds the publisher, so it stops before the publisher closes.
    task.Stop();
    EXPECT_TRUE(p.Close());
    EXPECT_TRUE(p.Healthy());
    unlink(v.c_str());
    unlink(a.c_str());
}

INSTANTIATE_TEST_SUITE_P(Players, Playback, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlayCase>& i) { return std::string(i.param.name); });

// A network source whose parameter sets travel only in its session
// description: the publisher hands them to Remuxlib, Streamhub's SDP carries
// them, and FFmpeg decodes what it plays.
TEST(NetworkSource, ParameterSetsOnlyInTheSessionDescription)
{
    std::string dir = std::string(SUITE_FIXTURE_DIR) + "/rtp/";
    Bytes sdpBytes = ReadAll(dir + "va.sdp");
    std::string sdp(sdpBytes.begin(), sdpBytes.end());
    // The capture's video packets, eight times over (times and numbers
    // running on), without SPS and PPS.
    int pt = -1;
    {
        size_t m = sdp.find("m=video ");
        ASSERT_NE(std::string::npos, m);
        // Takes the last word of the m=video line: "m=video 0 RTP/AVP 96" gives 96, and atoi stops
        // at the line's end.
        pt = atoi(sdp.c_str() + sdp.rfind(' ', sdp.find('\n', m)) + 1);
    }
    std::vector<Bytes> once;
    Bytes cap = ReadAll(dir + "va.rtp");
    size_t stripped = 0;
    // The capture is a row of records, each a little-endian 32-bit length and then that many bytes
    // of one RTP packet.
    for (size_t i = 0; i + 4 <= cap.size();) {
        uint32_t n = cap[i] | cap[i + 1] << 8 | cap[i + 2] << 16 | static_cast<uint32_t>(cap[i + 3]) << 24;
        Bytes pk(cap.begin() + static_cast<std::ptrdiff_t>(i) + 4, cap.begin() + static_cast<std::ptrdiff_t>(i + 4 + n));
        i += 4 + n;
        // The fixed RTP header is 12 bytes, so anything under 13 has no payload. The mask drops
        // the marker bit: 0xE0 & 0x7F is 96.
        if (pk.size() < 13 || (pk[1] & 0x7F) != pt)
            continue;
        stripped += rmxt::StripParameterSets(&pk);
        // A packet that held nothing but parameter sets is down to its header now and is dropped.
        if (pk.size() > 12)
            once.push_back(pk);
    }
    // Shows that the capture did carry parameter sets in its packets and that they were taken out;
    // otherwise the test would not prove what it is named for.
    ASSERT_GT(stripped, 0u);
    auto ts = [](const Bytes& b) { return static_cast<uint32_t>(b[4] << 24 | b[5] << 16 | b[6] << 8 | b[7]); };
    // One pass's length in 90 kHz ticks plus 3600, which is 40 ms, so the next pass starts one
    // frame after the last stamp instead of on it.
    uint32_t span = ts(once.back()) - ts(once.front()) + 3600;
    std::vector<Bytes> packets;
    // Numbers are given out afresh from the first packet's, because the dropped packets would
    // leave gaps that look like loss. The 16-bit counter wraps from 65535 to 0 as RTP's does.
    uint16_t seq = static_cast<uint16_t>(once[0][2] << 8 | once[0][3]);
    for (int pass = 0; pass < 8; ++pass)
        for (Bytes b : once) {
            uint32_t t = ts(b) + span * static_cast<uint32_t>(pass);
            b[4] = static_cast<uint8_t>(t >> 24);
            b[5] = static_cast<uint8_t>(t >> 16);
            b[6] = static_cast<uint8_t>(t >> 8);
            b[7] = static_cast<uint8_t>(t);
            b[2] = static_cast<uint8_t>(seq >> 8);
            b[3] = static_cast<uint8_t>(seq);
            ++seq;
            packets.push_back(b);
        }

    CRtspPulisher p;
    STPUBLISHOPEN o;
    o.iType = 1;
    o.strUrlTail = CPublishSettings::GetInstance()->RandomName();
    ASSERT_TRUE(p.Open(o));
    STPUBLISHDATA in, out;
    // The description goes in first, as type 0, and comes back as a 40-byte header of type 4,
    // which is handed over before the first packet.
    in.iDataType = 0;
    in.iLength = static_cast<int>(sdp.size());
    in.pData = reinterpret_cast<const unsigned char*>(sdp.data());
    bool converted = false;
    // Video H.264 with AAC: listed, sound not published over RTSP.
    EXPECT_EQ(1, p.ConvertStreamData(in, 2, &out, &converted));
    ASSERT_TRUE(converted);
    ASSERT_EQ(4, out.iDataType);
    ASSERT_EQ(40, out.iLength);
    ASSERT_EQ(0, p.InputData(out, 0));
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        // As the stream arrives: at its own pace.
        auto start = std::chrono::steady_clock::now();
        for (const Bytes& b : packets) {
            if (stop.load())
                break;
            // Ticks / 90 are milliseconds, so 3600 ticks give 40000 microseconds. Sleeping until a
            // time counted from start keeps delays from adding up, and packets with the same stamp
            // go out together.
            std::this_thread::sleep_until(start + std::chrono::microseconds(
                                                      static_cast<int64_t>((ts(b) - ts(packets[0])) / 90.0 * 1000)));
            STPUBLISHDATA d, conv;
            d.iDataType = 2;
            d.iLength = static_cast<int>(b.size());
            d.pData = b.data();
            // Set to true beforehand, so that false afterwards shows the call wrote it: a packet
            // passes without conversion.
            bool c2 = true;
            p.ConvertStreamData(d, 2, &conv, &c2);
            EXPECT_FALSE(c2);
            EXPECT_EQ(0, p.InputData(conv, 0));
        }
    });
    for (int i = 0; i < 500 && p.SentPackets() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(p.SentPackets(), 0u) << "nothing published";
    std::string url = p.Url();
    std::string desc = Describe(url);
    // The SDP's own parameter sets, as the source described them.
    size_t at = sdp.find("sprop-parameter-sets=");
    ASSERT_NE(std::string::npos, at);
    // 21 is the length of "sprop-parameter-sets=". The value ends at a semicolon or the line's
    // end, so the comma between the sets and any base64 padding stay in it.
    std::string sets = sdp.substr(at + 21, sdp.find_first_of(";\r\n", at) - at - 21);
    EXPECT_NE(std::string::npos, desc.find("sprop-parameter-sets=" + sets)) << desc << "\nwant " << sets;
    std::string v = TempFile("sprop.h264");
    unlink(v.c_str());
    int status = -1;
    std::string log = RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -rtsp_transport tcp -timeout 2000000 -i " + url +
                              " -t 2 -map 0:v -c copy -f h264 -y " + v,
                          &status, 30);
    // The feeder runs for as long as ffmpeg plays, since a live stream needs its packets. It is
    // joined before Close so that no InputData call meets a closing publisher.
    stop.store(true);
    feeder.join();
    EXPECT_TRUE(p.Close());
    // The packets went in without parameter sets, so a recording that has one to trim to got it by
    // way of the session description.
    TrimToFirstKeyFrame(v);
    std::vector<std::string> got = FrameHashes(v);
    if (got.size() > 5)
        got.resize(got.size() - 5);
    EXPECT_GE(got.size(), 20u) << log;
    std::string why;
    EXPECT_TRUE(IsRunOfLoop(got, FrameHashes(dir + "v.264"), &why)) << why << "\n" << log;
    unlink(v.c_str());
}

} // namespace
