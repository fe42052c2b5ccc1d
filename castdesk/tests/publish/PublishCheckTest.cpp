// The publishability check: the two format tables, probed files and the
// headers built from session descriptions of real peers.
#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <fstream>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "PublishCheck.h"
#include "RemuxTestSupport.h"

namespace {

// Codes as the media header holds them, 16 bits wide with the low byte first: H264 is the bytes 00
// 01, and ALAW is 11 71.
constexpr int H264 = 0x100, MPEG4 = 3;
constexpr int ALAW = 0x7111, ULAW = 0x7110, G7221 = 0x7221, G726 = 0x7260, AAC = 0x2001, MPA = 0x2000;

// The rows as the tables' description gives them, group by group.
std::vector<FormatRow> RtspRows(bool flags)
{
    // With flags true the A-law and mu-law rows are marked, which turns the answer for them from 1
    // to 0. HlsRows passes false to reuse the same H.264 rows unmarked.
    struct Group {
        int system;
        std::vector<int> audio;
    };
    // The order counts, as rows are compared by position; an audio of 0 is a stream without sound.
    // Systems 1 and 0 have rows here although CheckStreamFormat refuses them before it looks at
    // the table.
    const std::vector<Group> groups = {
        {2, {ALAW, ULAW, G7221, G726, AAC, MPA, 0}}, {4, {ALAW, ULAW, G7221, G726, AAC, MPA, 0}},
        {3, {ALAW, ULAW, G7221, G726, AAC, 0}},      {1, {0}},
        {0, {0, G7221}},                             {7, {ALAW, ULAW, 0}},
    };
    std::vector<FormatRow> rows;
    for (const Group& g : groups)
        for (int a : g.audio)
            rows.push_back({g.system, H264, a, flags && (a == ALAW || a == ULAW)});
    return rows;
}

std::vector<FormatRow> HlsRows()
{
    // The HLS table is the H.264 rows followed by MPEG-4 ones, with a shorter list of sound codes
    // for system 2.
    std::vector<FormatRow> rows = RtspRows(false);
    const std::vector<std::pair<int, std::vector<int>>> groups = {
        {2, {ALAW, ULAW, 0}}, {4, {ALAW, ULAW, G7221, G726, AAC, MPA, 0}}, {3, {ALAW, ULAW, G7221, G726, AAC, 0}},
        {0, {0}},             {7, {ALAW, ULAW, 0}},
    };
    for (const auto& g : groups)
        for (int a : g.second)
            rows.push_back({g.first, MPEG4, a, false});
    return rows;
}

void ExpectRows(const std::vector<FormatRow>& want, const FormatRow* got, size_t n, const char* name)
{
    // The sizes must agree before the loop, which indexes both lists by one count.
    ASSERT_EQ(want.size(), n) << name;
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(want[i].system, got[i].system) << name << " row " << i + 1;
        EXPECT_EQ(want[i].video, got[i].video) << name << " row " << i + 1;
        EXPECT_EQ(want[i].audio, got[i].audio) << name << " row " << i + 1;
        EXPECT_EQ(want[i].audioFlag, got[i].audioFlag) << name << " row " << i + 1;
    }
}

TEST(FormatTables, RowsInOrder)
{
    ExpectRows(RtspRows(true), RtspFormatTable, sizeof RtspFormatTable / sizeof RtspFormatTable[0], "RTSP");
    ExpectRows(HlsRows(), HlsFormatTable, sizeof HlsFormatTable / sizeof HlsFormatTable[0], "HLS");
}

// Every combination of the codes in play against the rule: refused systems
// first, then the protocol, then the first matching row.
TEST(FormatTables, CheckStreamFormatOverEveryCombination)
{
    // Each list mixes codes from the tables with some that are in no row, such as system 11, video
    // 4 and audio 0x3000, so the "no match" answer is reached along every axis.
    const int systems[] = {0, 1, 2, 3, 4, 5, 7, 8, 10, 11};
    const int videos[] = {0, 1, 2, 3, 4, H264};
    const int audios[] = {0, ALAW, ULAW, G7221, G726, 0x7231, AAC, MPA, 0x3000};
    for (int protocol : {0, 1, 2, 3})
        for (int s : systems)
            for (int v : videos)
                for (int a : audios) {
                    int want;
                    // The system is judged before the protocol: system 5 with protocol 1 gives
                    // 259, not 3. System 10 passes this test but has no row, so it ends at 2 for
                    // protocols 0 and 2.
                    if (s != 2 && s != 4 && s != 3 && s != 7 && s != 10)
                        want = 259;
                    else if (protocol != 0 && protocol != 2)
                        want = 3;
                    else {
                        want = 2;
                        // Protocol 0 can give 1 or 2 but not 0, as no HLS row carries the flag.
                        for (const FormatRow& r : protocol == 0 ? HlsRows() : RtspRows(true))
                            if (r.system == s && r.video == v && r.audio == a) {
                                want = r.audioFlag ? 0 : 1;
                                break;
                            }
                    }
                    ASSERT_EQ(want, CheckStreamFormat(s, v, a, protocol))
                        << "system " << s << " video " << v << " audio " << a << " protocol " << protocol;
                }
}

// The columns rtsp and hls are the answers expected for protocols 2 and 0.
struct Example {
    const char* name;
    int system, video, audio, rtsp, hls;
};

TEST(FormatTables, Examples)
{
    // MPEG-4 in PS shows the tables apart: no RTSP row has that video, so 2 there and 1 for HLS.
    // MPEG audio in TS has no row in either, so 2 twice.
    const Example cases[] = {
        {"PS H.264 A-law", 2, H264, ALAW, 0, 1},   {"PS H.264 AAC", 2, H264, AAC, 1, 1},
        {"TS H.264 MPEG audio", 3, H264, MPA, 2, 2}, {"MP4", 5, H264, AAC, 259, 259},
        {"PS MPEG-4 no audio", 2, MPEG4, 0, 2, 1},  {"maker's stream", 1, H264, 0, 259, 259},
        {"system 10 is accepted", 10, H264, 0, 2, 2},
    };
    for (const Example& c : cases) {
        EXPECT_EQ(c.rtsp, CheckStreamFormat(c.system, c.video, c.audio, 2)) << c.name;
        EXPECT_EQ(c.hls, CheckStreamFormat(c.system, c.video, c.audio, 0)) << c.name;
    }
}

std::string ProbeFixture(const std::string& n) { return std::string(SUITE_FIXTURE_DIR) + "/mediaprobe/" + n; }
std::string PublishFixture(const std::string& n)
{
    return std::string(SUITE_FIXTURE_DIR) + "/castdesk_publish/" + n;
}

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = rmxt::TempPath(name);
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before a probe opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(CheckLocalFile, ProbedFiles)
{
    // The engine's packer: H.264 with G.711 A-law behind a media header.
    std::vector<uint8_t> ps = rmxt::MakersPsWithG711("v.264", rmxt::ReadAll(PublishFixture("al.raw")), true);
    ASSERT_FALSE(ps.empty());
    std::string makers = WriteTemp("makers_alaw.mpg", ps);
    struct FileCase {
        std::string path;
        int rtsp, hls;
        int system, video, audio;
    };
    // A refusal doesn't hide what was probed: the MP4 gives 259 and still reports system 5 with
    // its codecs. The missing file gives 3 and zeros.
    const FileCase cases[] = {
        {makers, 0, 1, 2, H264, ALAW},
        {ProbeFixture("h264_mp2.ts"), 2, 2, 3, H264, MPA},
        {ProbeFixture("h264_aac.mp4"), 259, 259, 5, H264, AAC},
        {ProbeFixture("gst_h264_mp3.mpg"), 1, 1, 2, H264, MPA},
        {ProbeFixture("mpeg4_mp2.ts"), 2, 2, 3, MPEG4, MPA},
        {ProbeFixture("does_not_exist.mpg"), 3, 3, 0, 0, 0},
    };
    for (const FileCase& c : cases) {
        MEDIA_PROBE_RESULT r;
        // Filled with a pattern so that the zeros expected for the missing file must have been
        // written by the call.
        std::memset(&r, 0xAB, sizeof r);
        EXPECT_EQ(c.rtsp, CheckLocalFile(QString::fromStdString(c.path), 2, &r)) << c.path;
        EXPECT_EQ(c.system, r.systemFormat) << c.path;
        EXPECT_EQ(c.video, r.videoCodec) << c.path;
        EXPECT_EQ(c.audio, r.audioCodec) << c.path;
        EXPECT_EQ(c.hls, CheckLocalFile(QString::fromStdString(c.path), 0)) << c.path;
    }
    // Any other protocol, for a file that probes.
    EXPECT_EQ(3, CheckLocalFile(QString::fromStdString(makers), 1));
    unlink(makers.c_str());
}

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct SdpCase {
    const char* name;
    std::string text;
    int system, video, audio;
    int rtsp, hls;
    bool parameterSets;
};

TEST(BuildHeaderFromSdp, PeersSessionDescriptions)
{
    // The system becomes 4 when a video of a known code is described. With audio alone it stays 0,
    // and the format check then answers 259.
    const SdpCase cases[] = {
        {"GStreamer's RTSP server", ReadText(PublishFixture("gst_server.sdp")), 4, H264, ALAW, 0, 1, true},
        {"ffmpeg -sdp_file H.264 and A-law", ReadText(ProbeFixture("ffmpeg_h264_pcma.sdp")), 4, H264, ALAW, 0, 1, true},
        {"ffmpeg -sdp_file MPEG-4", ReadText(ProbeFixture("ffmpeg_mpeg4.sdp")), 4, MPEG4, 0, 2, 1, false},
        {"GStreamer's payloader", ReadText(ProbeFixture("gst_h264.sdp")), 4, H264, 0, 1, 1, true},
        {"only audio", "v=0\r\nm=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n", 0, 0, ALAW, 259, 259, false},
        {"empty", "", 0, 0, 0, 259, 259, false},
    };
    for (const SdpCase& c : cases) {
        // Guards against a fixture that isn't a session description. Text that is empty because a
        // file could not be read gets past this, but fails the header comparison below, where
        // those cases want system 4.
        ASSERT_TRUE(c.text.empty() || c.text.compare(0, 3, "v=0") == 0) << c.name;
        MediaHeaderBytes h = BuildHeaderFromSdp(c.text.data(), static_cast<int>(c.text.size()));
        // The bytes not set here stay zero and are compared as well, so the header must be zero
        // from byte 14 to its end. System, video and audio sit at 8, 10 and 12, low byte first;
        // the systems used fit in one byte.
        uint8_t want[40] = {'Z', 'Q', 'W', 'B', 1, 1, 0, 0};
        want[8] = static_cast<uint8_t>(c.system);
        want[10] = static_cast<uint8_t>(c.video);
        want[11] = static_cast<uint8_t>(c.video >> 8);
        want[12] = static_cast<uint8_t>(c.audio);
        want[13] = static_cast<uint8_t>(c.audio >> 8);
        EXPECT_EQ(0, std::memcmp(want, h.data(), 40)) << c.name;
        EXPECT_EQ(c.rtsp, CheckStreamFormat(h[8] | h[9] << 8, h[10] | h[11] << 8, h[12] | h[13] << 8, 2)) << c.name;
        EXPECT_EQ(c.hls, CheckStreamFormat(h[8] | h[9] << 8, h[10] | h[11] << 8, h[12] | h[13] << 8, 0)) << c.name;
        SdpStreamInfo info = ParseSdpStream(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(c.parameterSets, !info.sps.empty() && !info.pps.empty()) << c.name;
        if (c.parameterSets) {
            // The first five bytes are read next: a four-byte start code and then the NAL header,
            // whose low five bits are 7 for an SPS and 8 for a PPS.
            ASSERT_GE(info.sps.size(), 5u);
            EXPECT_EQ(std::vector<uint8_t>({0, 0, 0, 1}), std::vector<uint8_t>(info.sps.begin(), info.sps.begin() + 4));
            EXPECT_EQ(7, info.sps[4] & 0x1F) << c.name;
            EXPECT_EQ(8, info.pps[4] & 0x1F) << c.name;
        }
    }
}

TEST(BuildHeaderFromSdp, LaterMediaOfOneKindReplaceEarlierAndUnknownCodesAreSkipped)
{
    // Two audio media: the second names the codec; a video of a code outside
    // the lists (payload type 97 named nowhere) is skipped.
    const std::string sdp = "v=0\r\nm=audio 0 RTP/AVP 0\r\nm=audio 0 RTP/AVP 8\r\n";
    MediaHeaderBytes h = BuildHeaderFromSdp(sdp.data(), static_cast<int>(sdp.size()));
    EXPECT_EQ(ALAW, h[12] | h[13] << 8);
    EXPECT_EQ(0, h[8]);
    // VP8 has no code here, so system and video stay 0, while the audio after it is still read:
    // skipping one medium doesn't end the parse.
    const std::string odd = "v=0\r\nm=video 0 RTP/AVP 97\r\na=rtpmap:97 VP8/90000\r\nm=audio 0 RTP/AVP 0\r\n";
    h = BuildHeaderFromSdp(odd.data(), static_cast<int>(odd.size()));
    EXPECT_EQ(0, h[8]);
    EXPECT_EQ(0, h[10]);
    EXPECT_EQ(ULAW, h[12] | h[13] << 8);
}

} // namespace
