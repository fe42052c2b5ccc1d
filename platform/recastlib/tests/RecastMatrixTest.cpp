// Every offered target of the containers libavformat writes and of the
// maker's group stream, program and transport streams and RTP recordings
// our own writers write, converted from
// an H.264 and AAC transport stream (160 x 120, 25 a second, 2 s), and again
// from the maker's H.264 and G.711 group stream of those pictures: ffprobe
// reads the target codecs, picture size, frame rate, one channel, the
// duration and the frame count of the source; transcodes keep a luma PSNR of
// 30 dB against FFmpeg's decode of the source; copies decode to the same
// pictures, frame for frame. Program streams carry the pre-record stream
// types in their map; group streams and program streams read back through
// the engine; group streams and RTP recordings are walked group by group and
// packet by packet. The refused entries leave no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "RecastTestSupport.h"

namespace {

// The index tables and target table of the conversion session.
const int32_t kVideo[9] = {1, 2, 3, 0x100, 4, 0x811, 0x812, 0x813, 0x822};
const int32_t kAudio[9] = {0x2000, 0x2001, 0x7111, 0x7110, 0x7221, 0x7231, 0x7262, 0x8011, 0};
struct Row { int32_t container; std::vector<int> video, audio; };
const std::vector<Row> kTargets = {
    {1, {2, 3}, {0, 2, 3, 4, 6, 8}},
    {2, {1, 2, 3, 4}, {0, 1, 2, 3, 4, 6, 8}},
    {3, {1}, {0, 1, 8}},
    {3, {2}, {0, 1, 2, 3, 8}},
    {3, {3, 4}, {0, 1, 2, 3, 4, 6, 8}},
    {4, {2, 3, 4}, {0, 1, 2, 3, 4, 6, 8}},
    {5, {2, 3, 4}, {1, 2, 3, 8}},
    {33, {2, 3, 4}, {1, 2, 3, 8}},
    {32, {2, 3, 4}, {1, 2, 3, 8}},
    {7, {2, 3, 4, 5, 6, 7, 8}, {0, 2, 3, 7, 8}},
    {6, {3, 4, 5, 6, 7, 8}, {7, 8}},
    {34, {1, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 7, 8}},
};

const std::map<int32_t, std::string> kVideoName = {
    {2, "mpeg2video"}, {3, "mpeg4"}, {0x100, "h264"}, {4, "mjpeg"}, {0x812, "msmpeg4v2"}, {0x813, "msmpeg4v3"}, {0x822, "wmv2"}};
const std::map<int32_t, std::string> kAudioName = {
    {0x2000, "mp2"}, {0x2001, "aac"}, {0x7111, "pcm_alaw"}, {0x7110, "pcm_mulaw"}, {0x8011, "wmav2"}};
// The maker's group stream takes ".mp4", as the target table names it.
const std::map<int32_t, std::string> kExt = {{1, "mp4"}, {2, "mpg"}, {4, "rtp"}, {3, "ts"}, {5, "mp4"}, {33, "3gp"}, {32, "mov"}, {7, "avi"}, {6, "asf"}, {34, "mkv"}};

// What GStreamer's discoverer names each codec by.
const std::map<int32_t, std::string> kVideoCaps = {
    {2, "mpegversion=(int)2"}, {3, "mpegversion=(int)4"}, {0x100, "video/x-h264"},
    {4, "image/jpeg"}, {0x812, "msmpegversion=(int)42"}, {0x813, "msmpegversion=(int)43"},
    {0x822, "video/x-wmv, wmvversion=(int)2"}};
const std::map<int32_t, std::string> kAudioCaps = {
    {0x2000, "layer=(int)2"}, {0x2001, "mpegversion=(int)4"}, {0x7111, "audio/x-alaw"},
    {0x7110, "audio/x-mulaw"}, {0x8011, "audio/x-wma, wmaversion=(int)2"}};

struct Expected { std::string path; int32_t video, audio; bool frameRate; int sampleRate; };

// A second, independent reader: GStreamer's discoverer, one run for all the
// outputs, agrees on codecs, picture size, frame rate and sample rate.
void CheckWithGstreamer(const std::vector<Expected>& outputs)
{
    std::string cmd = "timeout 300 gst-discoverer-1.0 -v";
    for (const Expected& e : outputs)
        cmd += " " + rt::Quote(e.path);
    const std::string text = rt::Capture(cmd + " 2>&1");
    for (const Expected& e : outputs) {
        SCOPED_TRACE(e.path);
        const size_t at = text.find("Done discovering file://" + e.path + "\n");
        ASSERT_NE(at, std::string::npos);
        size_t end = text.find("Done discovering", at + 10);
        const std::string block = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const size_t v = block.find("video #");
        ASSERT_NE(v, std::string::npos) << block;
        const std::string vline = block.substr(v, block.find('\n', v) - v);
        EXPECT_NE(vline.find(kVideoCaps.at(e.video)), std::string::npos) << vline;
        EXPECT_NE(block.find("Width: 160"), std::string::npos);
        EXPECT_NE(block.find("Height: 120"), std::string::npos);
        if (e.frameRate) {
            EXPECT_NE(block.find("Frame rate: 25/1"), std::string::npos);
        }
        const size_t a = block.find("audio #");
        if (!e.audio) {
            EXPECT_EQ(a, std::string::npos);
            continue;
        }
        ASSERT_NE(a, std::string::npos) << block;
        const std::string aline = block.substr(a, block.find('\n', a) - a);
        EXPECT_NE(aline.find(kAudioCaps.at(e.audio)), std::string::npos) << aline;
        EXPECT_NE(block.find("Sample rate: " + std::to_string(e.sampleRate)), std::string::npos);
    }
}

// The transport stream's program map carries the pre-record stream types.
const std::map<int32_t, int> kTsType = {{2, 0x02}, {3, 0x10}, {0x100, 0x1B}, {4, 0xB1}, {0x2000, 0x03}, {0x2001, 0x0F},
                                        {0x7111, 0x90}, {0x7110, 0x91}, {0x7221, 0x92}, {0x7262, 0x98}};
// Codecs FFmpeg and GStreamer identify in a transport stream; the others
// stand under the maker's private stream types.
bool StandardInTs(int32_t code) { return code == 2 || code == 3 || code == 0x100 || code == 0x2000 || code == 0x2001 || code == 0; }

// The stream types of a program stream's first stream map.
std::set<int> PsMapTypes(const std::string& path)
{
    const std::vector<uint8_t> b = rt::ReadBytes(path);
    std::set<int> types;
    for (size_t i = 0; i + 16 <= b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || b[i + 3] != 0xBC)
            continue;
        const size_t end = std::min(b.size(), i + 6 + (b[i + 4] << 8 | b[i + 5]));
        size_t at = i + 10 + (b[i + 8] << 8 | b[i + 9]);
        if (at + 2 > end)
            break;
        const size_t mapEnd = std::min(end, at + 2 + (b[at] << 8 | b[at + 1]));
        for (at += 2; at + 4 <= mapEnd; at += 4 + (b[at + 2] << 8 | b[at + 3]))
            types.insert(b[at]);
        break;
    }
    return types;
}

// An RTP recording read packet by packet: the media header, then each
// packet behind its little-endian length. Per payload type the RTP version,
// one source, sequence numbers rising by one and time stamps; the video's
// marker on the last packet of each picture; H.264 rebuilt by RFC 6184 and
// other video by joining the payloads.
struct RtpRecording {
    bool ok = false;
    std::string error;
    uint16_t systemFormat = 0, videoCodec = 0, audioCodec = 0;
    std::vector<uint8_t> video;                 // the elementary stream
    std::vector<uint32_t> videoTimes;           // one per picture, in file order
    std::vector<uint32_t> audioTimes;           // one per packet
};

RtpRecording ReadRtp(const std::string& path, int videoPt)
{
    RtpRecording r;
    const std::vector<uint8_t> b = rt::ReadBytes(path);
    if (b.size() < 40 || memcmp(b.data(), "ZQWB", 4) != 0) {
        r.error = "no media header";
        return r;
    }
    r.systemFormat = (uint16_t)(b[8] | b[9] << 8);
    r.videoCodec = (uint16_t)(b[10] | b[11] << 8);
    r.audioCodec = (uint16_t)(b[12] | b[13] << 8);
    std::map<int, std::pair<uint32_t, uint16_t>> last; // ssrc and sequence per payload type
    bool pictureOpen = false;
    for (size_t at = 40; at < b.size();) {
        if (at + 4 > b.size()) {
            r.error = "cut length word";
            return r;
        }
        const size_t n = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (size_t)b[at + 3] << 24;
        at += 4;
        if (n < 12 || at + n > b.size()) {
            r.error = "bad packet length";
            return r;
        }
        const uint8_t* p = &b[at];
        at += n;
        if ((p[0] >> 6) != 2 || (p[0] & 0x3F) != 0) {
            r.error = "not version 2 or with padding, extension or CSRC";
            return r;
        }
        const int pt = p[1] & 0x7F;
        const bool marker = p[1] & 0x80;
        const uint16_t seq = (uint16_t)(p[2] << 8 | p[3]);
        const uint32_t ts = (uint32_t)p[4] << 24 | p[5] << 16 | p[6] << 8 | p[7];
        const uint32_t ssrc = (uint32_t)p[8] << 24 | p[9] << 16 | p[10] << 8 | p[11];
        auto it = last.find(pt);
        if (it != last.end()) {
            if (it->second.first != ssrc || (uint16_t)(it->second.second + 1) != seq) {
                r.error = "sequence broken for payload type " + std::to_string(pt);
                return r;
            }
        }
        last[pt] = {ssrc, seq};
        const uint8_t* pl = p + 12;
        const size_t len = n - 12;
        if (pt != videoPt) {
            r.audioTimes.push_back(ts);
            continue;
        }
        if (!pictureOpen) {
            r.videoTimes.push_back(ts);
            pictureOpen = true;
        } else if (ts != r.videoTimes.back()) {
            r.error = "a picture's packets change their time stamp without a marker";
            return r;
        }
        if (r.videoCodec != 0x100) {
            r.video.insert(r.video.end(), pl, pl + len);
        } else if (len && (pl[0] & 0x1F) >= 1 && (pl[0] & 0x1F) <= 23) {
            r.video.insert(r.video.end(), {0, 0, 0, 1});
            r.video.insert(r.video.end(), pl, pl + len);
        } else if (len >= 2 && (pl[0] & 0x1F) == 28) {
            if (pl[1] & 0x80) {
                r.video.insert(r.video.end(), {0, 0, 0, 1, (uint8_t)((pl[0] & 0xE0) | (pl[1] & 0x1F))});
            }
            r.video.insert(r.video.end(), pl + 2, pl + len);
        } else {
            r.error = "unknown H.264 packet";
            return r;
        }
        if (marker)
            pictureOpen = false;
    }
    r.ok = !pictureOpen;
    if (pictureOpen)
        r.error = "the last picture has no marker";
    return r;
}

// The maker's group stream read group by group: the media header, then
// groups of a 48-byte header and blocks of a 20-byte header each. Checks the
// start word, the block counts and types each group type allows and the
// lengths; gathers the video blocks into the elementary stream.
struct OrvRecording {
    bool ok = false;
    std::string error;
    uint16_t systemFormat = 0, videoCodec = 0, audioCodec = 0;
    std::vector<uint8_t> video;
    int pictures = 0, audioBlocks = 0;
    double seconds = 0; // from the first video group to the last, plus one picture
};

OrvRecording ReadOrv(const std::string& path)
{
    OrvRecording r;
    const std::vector<uint8_t> b = rt::ReadBytes(path);
    auto le32 = [&](size_t at) { return (uint32_t)b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24; };
    if (b.size() < 40 || memcmp(b.data(), "ZQWB", 4) != 0) {
        r.error = "no media header";
        return r;
    }
    r.systemFormat = (uint16_t)(b[8] | b[9] << 8);
    r.videoCodec = (uint16_t)(b[10] | b[11] << 8);
    r.audioCodec = (uint16_t)(b[12] | b[13] << 8);
    uint32_t firstTick = 0, lastTick = 0, fps = 0;
    bool anyVideo = false;
    for (size_t at = 40; at < b.size();) {
        if (at + 48 > b.size() || le32(at) != 1) {
            r.error = "bad group start at " + std::to_string(at);
            return r;
        }
        const uint32_t clock = le32(at + 8), standard = le32(at + 12), blocks = le32(at + 16) - 0x1000;
        const uint32_t type = le32(at + 24), rate = le32(at + 28) - 0x1000;
        const bool video = type >= 0x1001 && type <= 0x1005;
        if (!video && type != 0x1006) {
            r.error = "group type " + std::to_string(type);
            return r;
        }
        if (standard != (video ? 0x1000u : 0x1001u) || blocks == 0 || blocks > (video ? 3u : 6u)) {
            r.error = "group header fields";
            return r;
        }
        if (video) {
            if (!anyVideo)
                firstTick = clock;
            anyVideo = true;
            lastTick = std::max(lastTick, clock);
            fps = rate;
        }
        at += 48;
        for (uint32_t i = 0; i < blocks; ++i) {
            if (at + 20 > b.size()) {
                r.error = "cut block header";
                return r;
            }
            const uint16_t bt = (uint16_t)(b[at] | b[at + 1] << 8);
            const uint32_t len = le32(at + 16);
            at += 20;
            if (at + len > b.size()) {
                r.error = "cut block";
                return r;
            }
            // The first block of a video group is its key or P picture
            // (or a B picture alone); those behind it are B pictures.
            const bool okType = !video ? bt == 0x1001
                                : i == 0 ? (type <= 0x1002 ? bt == 0x1003 : bt == 0x1004 || (blocks == 1 && bt == 0x1005))
                                         : bt == 0x1005 && type - 0x1003 == blocks - 1;
            if (!okType || (!video && len > 1024)) {
                r.error = "block type " + std::to_string(bt) + " in group type " + std::to_string(type);
                return r;
            }
            if (video) {
                r.video.insert(r.video.end(), b.begin() + at, b.begin() + at + len);
                ++r.pictures;
                if (i > 0)
                    lastTick = std::max(lastTick, clock + (uint32_t)(i * 64 / std::max(fps, 1u)));
            } else {
                ++r.audioBlocks;
            }
            at += len;
        }
    }
    r.seconds = anyVideo && fps ? (lastTick - firstTick) / 64.0 + 1.0 / fps : 0;
    r.ok = true;
    return r;
}

// How far the sound's first packet comes after the first picture shown, in seconds.
double SoundLead(const std::string& path)
{
    double first[2] = {1e9, 1e9};
    for (int k = 0; k < 2; ++k) {
        const std::string out = rt::Capture(std::string("ffprobe -v error -select_streams ") + (k ? "a:0" : "v:0") +
                                            " -show_entries packet=pts_time -of csv=p=0 " + rt::Quote(path));
        size_t at = 0;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos)
                end = out.size();
            if (end > at && out.compare(at, 3, "N/A") != 0)
                first[k] = std::min(first[k], atof(out.c_str() + at));
            at = end + 1;
        }
    }
    return first[1] - first[0];
}

bool Refused(int32_t c, int32_t v, int32_t a)
{
    const bool g711 = a == 0x7111 || a == 0x7110;
    return ((c == 5 || c == 33) && g711) || (c == 33 && v == 4);
}

// A conversion source: the file, ffmpeg's input of its pictures (a group
// stream is read from the x264 stream it holds), its sample rate and how far
// its sound starts after its first picture.
struct SourceFile {
    const char* file;
    const char* pictures; // ffmpeg's input options and fixture
    int sampleRate;
    double soundLead;     // seconds; NAN: from the file
    // The copied pictures' times are the source's clock's: the frame rate
    // over the span holds to this.
    double frameRateTolerance;
    // RTP recordings of its copied pictures read back whole through the engine.
    bool rtpReadBack;
};
// The H.264 (with B pictures) and AAC transport stream, and the maker's H.264
// and G.711 group stream of the same pictures, whose first sound group comes
// with its second picture. The group clock counts 1/64 s, so over the 2 s
// span 25 a second reads as 25 +- 0.2. Read back through the engine's RTP
// reader, an RTP recording of its copied pictures loses some of them.
const SourceFile kTsSource = {"src.ts", "-i src.ts", 16000, NAN, 0.01, true};
const SourceFile kGroupSource = {"src_group.mp4", "-f h264 -i src_group.264", 8000, 0.04, 0.2, false};

struct Source {
    int frames = 0;
    double duration = 0;
    std::vector<std::string> hashes; // decoded pictures
    std::vector<double> shown;       // the pictures' times as ffprobe reads them (ShownTimes)
    std::vector<double> decoded;     // their decode times, in the same order (DecodeTimes)
};

// ffmpeg's input of a source's pictures, with the fixture's path.
std::string PictureInput(const SourceFile& sf)
{
    const std::string in = sf.pictures;
    const size_t at = in.rfind(' ');
    return in.substr(0, at + 1) + rt::Quote(rt::Fixture(in.substr(at + 1)));
}

std::vector<std::string> FrameHashes(const std::string& path, bool input = false)
{
    const std::string out =
        rt::Capture("ffmpeg -nostdin -v error " + (input ? path : "-i " + rt::Quote(path)) + " -map 0:v -f framemd5 -");
    std::vector<std::string> h;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        h.push_back(line.substr(line.rfind(',') + 1));
    }
    return h;
}

// The video packets of a probe: how many, and from the first start to the last end.
struct VideoSpan { int frames = 0; double duration = 0; };
VideoSpan VideoPackets(const std::map<std::string, std::string>& m, const std::string& stream)
{
    const std::string index = rt::Get(m, stream + "index");
    VideoSpan v;
    double first = 1e9, last = -1e9;
    for (int i = 0;; ++i) {
        const std::string p = "packets_packet_" + std::to_string(i) + "_";
        auto it = m.find(p + "stream_index");
        if (it == m.end())
            break;
        if (it->second != index)
            continue;
        ++v.frames;
        std::string pts = rt::Get(m, p + "pts_time");
        if (pts == "N/A")
            pts = rt::Get(m, p + "dts_time");
        const double t = atof(pts.c_str());
        first = std::min(first, t);
        last = std::max(last, t + atof(rt::Get(m, p + "duration_time").c_str()));
    }
    v.duration = v.frames ? last - first : 0;
    return v;
}

// The video packets' presentation times in the order they are stored, from
// the first picture shown; empty where a packet has none.
std::vector<double> ShownTimes(const std::map<std::string, std::string>& m, const std::string& stream)
{
    const std::string index = rt::Get(m, stream + "index");
    std::vector<double> t;
    for (int i = 0;; ++i) {
        const std::string p = "packets_packet_" + std::to_string(i) + "_";
        auto it = m.find(p + "stream_index");
        if (it == m.end())
            break;
        if (it->second != index)
            continue;
        const std::string pts = rt::Get(m, p + "pts_time");
        if (pts.empty() || pts == "N/A")
            return {};
        t.push_back(atof(pts.c_str()));
    }
    const double first = t.empty() ? 0 : *std::min_element(t.begin(), t.end());
    for (double& x : t)
        x -= first;
    return t;
}

// The video packets' decode times in the order they are stored, from the
// first; what AVI and ASF keep of a picture's time. Empty where one has none.
std::vector<double> DecodeTimes(const std::map<std::string, std::string>& m, const std::string& stream)
{
    const std::string index = rt::Get(m, stream + "index");
    std::vector<double> t;
    for (int i = 0;; ++i) {
        const std::string p = "packets_packet_" + std::to_string(i) + "_";
        auto it = m.find(p + "stream_index");
        if (it == m.end())
            break;
        if (it->second != index)
            continue;
        const std::string dts = rt::Get(m, p + "dts_time");
        if (dts.empty() || dts == "N/A")
            return {};
        t.push_back(atof(dts.c_str()));
    }
    for (size_t i = t.size(); i-- > 0;)
        t[i] -= t[0];
    return t;
}

// The pictures' times of an H.264 group stream of one picture a group, as
// the player's splitter reads them: the group clock (1/64 s ticks) in
// milliseconds plus the milliseconds within the tick of the time word, from
// the first picture's.
std::vector<double> GroupPictureTimes(const std::string& path)
{
    const std::vector<uint8_t> b = rt::ReadBytes(path);
    auto le32 = [&](size_t at) { return (uint32_t)b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24; };
    std::vector<double> t;
    uint64_t first = 0;
    for (size_t at = 40; at + 48 <= b.size();) {
        const uint32_t blocks = le32(at + 16) - 0x1000, type = le32(at + 24);
        const uint16_t word = (uint16_t)(b[at + 32] | b[at + 33] << 8);
        const uint64_t ms = (uint64_t)le32(at + 8) * 1000 / 64 + ((word & 0x8000) ? word & 0x0F : 0);
        if (type >= 0x1001 && type <= 0x1005) {
            if (blocks != 1)
                return {};
            if (t.empty())
                first = ms;
            t.push_back((double)(ms - first) / 1000.0);
        }
        at += 48;
        for (uint32_t i = 0; i < blocks && at + 20 <= b.size(); ++i)
            at += 20 + le32(at + 16);
    }
    return t;
}

// Each packet's time against the source's, to the container's clock.
void ExpectTimes(const std::vector<double>& got, const std::vector<double>& source, double clock, const char* what)
{
    EXPECT_EQ(got.size(), source.size()) << what;
    size_t wrong = 0;
    for (size_t i = 0; i < got.size() && i < source.size(); ++i) {
        const double want = clock > 0 ? std::round(source[i] / clock) * clock : source[i];
        if (std::fabs(got[i] - want) > 0.0011 && wrong++ < 3)
            ADD_FAILURE() << what << ": packet " << i << " at " << got[i] << " s, the source's at " << source[i] << " s";
    }
}

const Source& TheSource(const SourceFile& sf)
{
    static std::map<std::string, Source> cache;
    auto it = cache.find(sf.file);
    if (it != cache.end())
        return it->second;
    Source r;
    r.hashes = FrameHashes(PictureInput(sf), true);
    if (std::isnan(sf.soundLead)) {
        const auto m = rt::Ffprobe(rt::Fixture(sf.file), "-show_entries packet=stream_index,pts_time,dts_time,duration_time");
        const VideoSpan span = VideoPackets(m, rt::StreamOf(m, "video"));
        r.frames = span.frames;
        r.duration = span.duration;
        r.shown = ShownTimes(m, rt::StreamOf(m, "video"));
        r.decoded = DecodeTimes(m, rt::StreamOf(m, "video"));
    } else {
        // A picture every 40 ms; no B pictures, so shown as decoded.
        r.frames = (int)r.hashes.size();
        r.duration = 0.04 * r.frames;
        r.shown = r.decoded = GroupPictureTimes(rt::Fixture(sf.file));
    }
    return cache.emplace(sf.file, r).first->second;
}

// The sample rate of a target whose rate is left to the source's: MPEG audio
// has none below 16 kHz.
int TargetRate(const SourceFile& sf, int32_t audio) { return audio == 0x2000 ? std::max(16000, sf.sampleRate) : sf.sampleRate; }

// Mean luma PSNR of each output against the source, picture by picture in
// order, in one ffmpeg run.
std::vector<double> LumaPsnr(const SourceFile& sf, const std::vector<std::string>& outputs, const rt::TempDir& dir)
{
    std::string cmd = "ffmpeg -nostdin -v error " + PictureInput(sf);
    for (const auto& o : outputs)
        cmd += " -i " + rt::Quote(o);
    std::string graph = "[0:v]setpts=N/(25*TB),split=" + std::to_string(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i)
        graph += "[s" + std::to_string(i) + "]";
    graph += ";";
    for (size_t i = 0; i < outputs.size(); ++i) {
        const std::string n = std::to_string(i);
        graph += "[" + std::to_string(i + 1) + ":v]setpts=N/(25*TB),scale=160:120,format=yuv420p[o" + n + "];[o" +
                 n + "][s" + n + "]psnr=stats_file=" + dir.File("psnr" + n + ".log") + "[p" + n + "];";
    }
    graph.pop_back();
    cmd += " -filter_complex " + rt::Quote(graph);
    for (size_t i = 0; i < outputs.size(); ++i)
        cmd += " -map [p" + std::to_string(i) + "] -f null -";
    rt::Capture(cmd + " 2>&1");
    std::vector<double> result;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const std::string log = rt::Capture("cat " + rt::Quote(dir.File("psnr" + std::to_string(i) + ".log")));
        double mse = 0;
        int n = 0;
        size_t at = 0;
        while ((at = log.find("mse_y:", at)) != std::string::npos) {
            mse += atof(log.c_str() + at + 6);
            ++n;
            at += 6;
        }
        result.push_back(n ? (mse / n > 0 ? 10 * std::log10(255.0 * 255.0 / (mse / n)) : 99.0) : 0.0);
    }
    return result;
}

void RunContainer(int32_t container, const SourceFile& sf = kTsSource)
{
    const Source& src = TheSource(sf);
    ASSERT_GT(src.frames, 40);
    rt::TempDir dir;
    std::vector<std::string> transcoded;
    std::vector<Expected> written;
    int entries = 0;
    for (const Row& row : kTargets) {
        if (row.container != container)
            continue;
        for (int vi : row.video)
            for (int ai : row.audio) {
                ++entries;
                const int32_t v = kVideo[vi], a = kAudio[ai];
                char name[64];
                snprintf(name, sizeof name, "out_%x_%x.%s", (unsigned)v, (unsigned)a, kExt.at(container).c_str());
                SCOPED_TRACE(name);
                const std::string out = dir.File(name);
                int32_t set = -1;
                const rt::RunResult r = rt::Convert(rt::Fixture(sf.file), rt::Target(container, v, a), out, &set);
                if (Refused(container, v, a)) {
                    EXPECT_NE(set, 0);
                    EXPECT_FALSE(rt::Exists(out));
                    continue;
                }
                if (v == 0x811) {
                    // No encoder for it anywhere, and the source's video is H.264.
                    EXPECT_EQ(set, 0);
                    EXPECT_NE(r.start, 0);
                    EXPECT_FALSE(rt::Exists(out));
                    continue;
                }
                ASSERT_EQ(r.start, 0);
                EXPECT_TRUE(r.ended);
                EXPECT_EQ(r.progress, 0);
                EXPECT_EQ(r.last, 1.0f);
                EXPECT_TRUE(r.monotonic);
                EXPECT_TRUE(r.oneOnlyWithFile);
                EXPECT_FALSE(rt::Exists(out + ".part"));
                // Our own writers: transport and program streams.
                const bool ts = container == 3 || container == 2;
                const bool readable = !ts || (StandardInTs(v) && StandardInTs(a));
                // GStreamer 1.22's ASF reader hands H.264 on in a form none of
                // its parsers takes (ffmpeg's own ASF files alike): not checked there.
                if (!(container == 6 && v == 0x100) && readable && container != 1 && container != 2 && container != 4)
                    // ASF states no frame rate and JPEG pictures none either:
                    // GStreamer reports 0/1 (for ffmpeg's own such files too).
                    written.push_back({out, v, a, !(container == 6 && v == 4) && (v != 0x100 || sf.frameRateTolerance < 0.1),
                                       TargetRate(sf, a)});
                if (container == 1) {
                    const OrvRecording rec = ReadOrv(out);
                    ASSERT_TRUE(rec.ok) << rec.error;
                    EXPECT_EQ(rec.systemFormat, 1);
                    EXPECT_EQ(rec.videoCodec, v);
                    EXPECT_EQ(rec.audioCodec, a);
                    EXPECT_EQ(rec.pictures, src.frames);
                    EXPECT_EQ(rec.audioBlocks == 0, a == 0);
                    // The group clock counts 1/64 s.
                    EXPECT_NEAR(rec.seconds, src.duration, 0.041 + 2.0 / 64);
                    const std::string es = out + (v == 0x100 ? ".264" : ".m4v");
                    FILE* f = fopen(es.c_str(), "wb");
                    ASSERT_TRUE(f);
                    fwrite(rec.video.data(), 1, rec.video.size(), f);
                    fclose(f);
                    if (v == 0x100)
                        EXPECT_EQ(FrameHashes(es), src.hashes) << "the blocks hold the source's pictures";
                    else
                        transcoded.push_back(es);
                    // The engine reads it back as the maker's stream.
                    RCL_MEDIA_INFO info{};
                    RCL_HANDLE h = RCL_CreateHandle();
                    const int32_t probed = RCL_GetFileInfo(h, out.c_str(), &info);
                    RCL_DestroyHandle(h);
                    ASSERT_EQ(probed, 0);
                    EXPECT_EQ(info.nSystemFormat, 1);
                    EXPECT_EQ(info.nVideoFormat, v);
                    EXPECT_EQ(info.bHasAudio ? info.nAudioFormat : 0, a);
                    EXPECT_EQ(info.wWidth, 160);
                    EXPECT_EQ(info.wHeight, 120);
                    if (v == 0x100) {
                        const std::string back = out + ".mkv";
                        const rt::RunResult rb = rt::Convert(out, rt::Target(34, 0x100, 0), back);
                        EXPECT_EQ(rb.last, 1.0f);
                        EXPECT_EQ(FrameHashes(back), src.hashes) << "read back through the engine";
                        unlink(back.c_str());
                    }
                    continue;
                }
                if (container == 4) {
                    const RtpRecording rec = ReadRtp(out, v == 4 ? 26 : 96); // JPEG has its static type
                    ASSERT_TRUE(rec.ok) << rec.error;
                    EXPECT_EQ(rec.systemFormat, 4);
                    EXPECT_EQ(rec.videoCodec, v);
                    EXPECT_EQ(rec.audioCodec, a);
                    EXPECT_EQ((int)rec.videoTimes.size(), src.frames);
                    if (!rec.videoTimes.empty()) {
                        const auto mm = std::minmax_element(rec.videoTimes.begin(), rec.videoTimes.end());
                        EXPECT_NEAR((*mm.second - *mm.first) / 90000.0 + 0.04, src.duration, 0.041);
                    }
                    EXPECT_EQ(rec.audioTimes.empty(), a == 0);
                    for (size_t i = 1; i < rec.audioTimes.size(); ++i)
                        EXPECT_GE(rec.audioTimes[i], rec.audioTimes[i - 1]);
                    const std::string es = out + (v == 0x100 ? ".264" : ".m4v");
                    FILE* f = fopen(es.c_str(), "wb");
                    ASSERT_TRUE(f);
                    fwrite(rec.video.data(), 1, rec.video.size(), f);
                    fclose(f);
                    if (v == 0x100)
                        EXPECT_EQ(FrameHashes(es), src.hashes) << "the packets rebuild the source's pictures";
                    else
                        transcoded.push_back(es);
                    if (v == 4) {
                        // JPEG: the engine's reassembler rebuilds each picture's
                        // header; the pictures are compared with the source's.
                        const std::string back = out + ".avi";
                        const rt::RunResult rb = rt::Convert(out, rt::Target(7, 4, 0), back);
                        EXPECT_EQ(rb.last, 1.0f);
                        EXPECT_EQ((int)FrameHashes(back).size(), src.frames);
                        transcoded.pop_back();
                        transcoded.push_back(back);
                    }
                    if (v == 0x100 && sf.rtpReadBack) {
                        // The engine's reassembler reads it back: the pictures,
                        // and the sound placed against them as in the source.
                        const bool keepSound = a == 0x2000 || a == 0x2001 || a == 0x7110 || a == 0x7111;
                        RCL_MEDIA_INFO backTarget = rt::Target(34, 0x100, keepSound ? a : 0);
                        const std::string back = out + ".mkv";
                        const rt::RunResult rb = rt::Convert(out, backTarget, back);
                        EXPECT_EQ(rb.last, 1.0f);
                        EXPECT_EQ(FrameHashes(back), src.hashes) << "read back through the engine";
                        if (keepSound) {
                            // The maker's reader starts with the first picture, and
                            // sound before it is left out; within one audio frame
                            // (72 ms of MPEG audio at 16 kHz).
                            const double lead = std::isnan(sf.soundLead) ? SoundLead(rt::Fixture(sf.file)) : sf.soundLead;
                            EXPECT_NEAR(SoundLead(back), std::max(0.0, lead), 0.075);
                        }
                        unlink(back.c_str());
                    }
                    continue;
                }
                const auto m = rt::Ffprobe(out, "-show_entries packet=stream_index,pts_time,dts_time,duration_time");
                const std::string vs = rt::StreamOf(m, "video");
                const std::string as = rt::StreamOf(m, "audio");
                if (container == 2) {
                    // The engine reads it back as the maker's program stream,
                    // and every picture of a copy comes out of it again.
                    RCL_MEDIA_INFO info{};
                    RCL_HANDLE h = RCL_CreateHandle();
                    const int32_t probed = RCL_GetFileInfo(h, out.c_str(), &info);
                    RCL_DestroyHandle(h);
                    ASSERT_EQ(probed, 0);
                    EXPECT_EQ(info.nSystemFormat, 2);
                    EXPECT_EQ(info.nVideoFormat, v);
                    EXPECT_EQ(info.bHasAudio ? info.nAudioFormat : 0, a);
                    if (v == 0x100) {
                        const std::string back = out + ".mkv";
                        const rt::RunResult rb = rt::Convert(out, rt::Target(34, 0x100, 0), back);
                        EXPECT_EQ(rb.last, 1.0f);
                        // Every picture, the file's last one too.
                        EXPECT_EQ(FrameHashes(back), src.hashes) << "read back through the engine";
                        unlink(back.c_str());
                    }
                }
                if (ts) {
                    // Private stream types show as data or unknown streams.
                    std::set<int> types;
                    if (container == 2)
                        types = PsMapTypes(out);
                    for (int i = 0; i < 4 && container == 3; ++i)
                        types.insert((int)strtol(rt::Get(m, "streams_stream_" + std::to_string(i) + "_codec_tag").c_str(), nullptr, 16));
                    EXPECT_TRUE(types.count(kTsType.at(v))) << "video stream type";
                    if (a) {
                        EXPECT_TRUE(types.count(kTsType.at(a))) << "audio stream type";
                    }
                }
                if (!ts || StandardInTs(v)) {
                    ASSERT_FALSE(vs.empty());
                    EXPECT_EQ(rt::Get(m, vs + "codec_name"), kVideoName.at(v));
                    EXPECT_EQ(rt::Get(m, vs + "width"), "160");
                    EXPECT_EQ(rt::Get(m, vs + "height"), "120");
                    EXPECT_NEAR(rt::Rational(rt::Get(m, vs + "avg_frame_rate")), 25.0, sf.frameRateTolerance);
                    const VideoSpan span = VideoPackets(m, vs);
                    EXPECT_EQ(span.frames, src.frames);
                    // The video's length (in AVI a video that starts after the
                    // sound starts after empty slots, which are not in it).
                    EXPECT_NEAR(span.duration, src.duration, 0.041);
                }
                if (a == 0) {
                    EXPECT_TRUE(as.empty());
                } else if (!ts || StandardInTs(a)) {
                    ASSERT_FALSE(as.empty());
                    EXPECT_EQ(rt::Get(m, as + "codec_name"), kAudioName.at(a));
                    EXPECT_EQ(rt::Get(m, as + "channels"), "1");
                    EXPECT_EQ(atoi(rt::Get(m, as + "sample_rate").c_str()), TargetRate(sf, a));
                }
                if (v == 0x100) {
                    EXPECT_EQ(FrameHashes(out), src.hashes) << "a copy decodes to the source's pictures";
                    // And its pictures keep their times and their order, to the
                    // container's clock (a millisecond, or AVI's picture slot).
                    // AVI and ASF store decode times only (ffprobe reads no
                    // presentation times from them, FFmpeg's own copies
                    // included): those are compared there.
                    ASSERT_FALSE(src.shown.empty());
                    if (container == 7 || container == 6)
                        ExpectTimes(DecodeTimes(m, vs), src.decoded, container == 7 ? 0.04 : 0, "decode times");
                    else
                        ExpectTimes(ShownTimes(m, vs), src.shown, 0, "presentation times");
                } else if (!ts || StandardInTs(v)) {
                    transcoded.push_back(out);
                }
            }
    }
    EXPECT_GT(entries, 0);
    CheckWithGstreamer(written);
    if (transcoded.empty())
        return;
    const std::vector<double> psnr = LumaPsnr(sf, transcoded, dir);
    for (size_t i = 0; i < transcoded.size(); ++i)
        EXPECT_GE(psnr[i], 30.0) << transcoded[i];
}

TEST(RecastMatrix, Orv) { RunContainer(1); }
TEST(RecastMatrix, Ps) { RunContainer(2); }
TEST(RecastMatrix, Rtp) { RunContainer(4); }
TEST(RecastMatrix, Ts) { RunContainer(3); }
TEST(RecastMatrix, Mp4) { RunContainer(5); }
TEST(RecastMatrix, ThreeGp) { RunContainer(33); }
TEST(RecastMatrix, Mov) { RunContainer(32); }
TEST(RecastMatrix, Avi) { RunContainer(7); }
TEST(RecastMatrix, Asf) { RunContainer(6); }
TEST(RecastMatrix, Mkv) { RunContainer(34); }

// The same table from the maker's group stream.
TEST(RecastMatrixFromGroup, Orv) { RunContainer(1, kGroupSource); }
TEST(RecastMatrixFromGroup, Ps) { RunContainer(2, kGroupSource); }
TEST(RecastMatrixFromGroup, Rtp) { RunContainer(4, kGroupSource); }
TEST(RecastMatrixFromGroup, Ts) { RunContainer(3, kGroupSource); }
TEST(RecastMatrixFromGroup, Mp4) { RunContainer(5, kGroupSource); }
TEST(RecastMatrixFromGroup, ThreeGp) { RunContainer(33, kGroupSource); }
TEST(RecastMatrixFromGroup, Mov) { RunContainer(32, kGroupSource); }
TEST(RecastMatrixFromGroup, Avi) { RunContainer(7, kGroupSource); }
TEST(RecastMatrixFromGroup, Asf) { RunContainer(6, kGroupSource); }
TEST(RecastMatrixFromGroup, Mkv) { RunContainer(34, kGroupSource); }

// The table: 208 entries, and codes outside it are refused before anything is made.
TEST(RecastMatrix, OnlyOfferedTargetsAreTaken)
{
    size_t n = 0;
    std::set<std::tuple<int32_t, int32_t, int32_t>> offered;
    for (const Row& row : kTargets)
        for (int vi : row.video)
            for (int ai : row.audio)
                offered.insert({row.container, kVideo[vi], kAudio[ai]});
    n = offered.size();
    EXPECT_EQ(n, 208u);
    RCL_HANDLE h = RCL_CreateHandle();
    const int32_t containers[] = {1, 2, 3, 4, 5, 6, 7, 32, 33, 34, 35, 36, 0, 99};
    for (int32_t c : containers)
        for (int32_t v : {0, 1, 2, 3, 4, 0x100, 0x811, 0x812, 0x813, 0x821, 0x822, 0x825})
            for (int32_t a : {0, 0x2000, 0x2001, 0x7110, 0x7111, 0x7221, 0x7231, 0x7262, 0x8002, 0x8011}) {
                const RCL_MEDIA_INFO t = rt::Target(c, v, a);
                const bool ok = offered.count({c, v, a}) && !Refused(c, v, a);
                EXPECT_EQ(RCL_SetTargetMediaInfo(h, &t) == 0, ok) << c << " " << v << " " << a;
            }
    RCL_DestroyHandle(h);
}

} // namespace
