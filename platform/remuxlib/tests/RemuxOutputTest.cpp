// What the two targets make of each input form, read back by real peers:
// GStreamer's depayloaders and a header reader for RTP, ffprobe and FFmpeg's
// decode for the transport stream.
#include <gtest/gtest.h>

#include <fstream>

#include "GroupStreamWriter.h"
#include "PsRecordingWriter.h"
#include "RemuxTestSupport.h"

using namespace rmxt;

namespace {

// One row per parameter index: the input bytes and what a reader of each target should find in
// them. The two audio names differ because a target may not carry the sound: G.711 is expected as
// pcmu or pcma in RTP but as none in the transport stream.
struct Source {
    const char* name;
    std::string reference;  // what FFmpeg reads as the source
    Bytes recording;        // header + stream
    const char* rtpAudio;   // none, pcmu, pcma, other
    const char* tsAudio;    // none, aac, mp2
};

Bytes WithHeader(const Bytes& header, const Bytes& body)
{
    Bytes r = header;
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

// The maker's program stream, packed by the engine's packer from a clip.
Bytes MakersPs(const std::string& clip)
{
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(ReadAll(FixturePath(clip)));
    gs::PsRecordingOptions o;
    o.width = 160;
    o.height = 120;
    return gs::BuildPsRecording(aus, nullptr, o);
}

// The same with B pictures: presentation times only (the packer writes no
// decode times), in display order two pictures behind.
Bytes MakersPsB(const std::string& clip)
{
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(ReadAll(FixturePath(clip)));
    gs::PsRecordingOptions o;
    o.width = 160;
    o.height = 120;
    o.bFrames = 2;
    // displayAt gets one entry per access unit, its place in display order. A B picture shows one
    // place before its decode index; any other picture shows after the run of b B pictures behind
    // it. Decode order I P B B P B B gives 0 3 1 2 6 4 5, each place used once. The first unit
    // must not be a B picture, since i - 1 would wrap at 0.
    for (size_t i = 0; i < aus.size(); ++i) {
        if (aus[i].type == 'B') {
            o.displayAt.push_back((uint32_t)i - 1);
            continue;
        }
        size_t b = 0;
        while (i + 1 + b < aus.size() && aus[i + 1 + b].type == 'B')
            ++b;
        o.displayAt.push_back((uint32_t)(i + b));
    }
    return gs::BuildPsRecording(aus, nullptr, o);
}

// Both the tests and the name generator call this, so a call made only for a name still builds the
// whole recording, and for 14 writes the temporary file. Index 5 has no case of its own and lands
// in default as ts_mpa_b. The tests compare the index with 3, 6, 10, 12 and 13, so renumbering a
// case means changing them too.
Source Make(int i)
{
    switch (i) {
    case 0: return {"makers_ps", FixturePath("v.264"), MakersPs("v.264"), "none", "none"};
    case 1: return {"makers_ps_big", FixturePath("big.264"), MakersPs("big.264"), "none", "none"};
    case 2:
        return {"plain_ps_mpa", FixturePath("ps_plain.mpg"),
                WithHeader(Header(2, 0x100, 0x2000, 2, 48000), ReadAll(FixturePath("ps_plain.mpg"))), "other", "mp2"};
    case 3:
        return {"plain_ps_b", FixturePath("ps_plain_b.mpg"),
                WithHeader(Header(2, 0x100, 0), ReadAll(FixturePath("ps_plain_b.mpg"))), "none", "none"};
    case 4:
        return {"ts_aac", FixturePath("ts_aac.ts"),
                WithHeader(Header(3, 0x100, 0x2001, 2, 44100), ReadAll(FixturePath("ts_aac.ts"))), "other", "aac"};
    case 6: return {"makers_ps_pcma", FixturePath("v.264"), MakersPsWithG711("v.264", ReadAll(FixturePath("al.raw")), true), "pcma", "none"};
    case 7: return {"makers_ps_pcmu", FixturePath("v.264"), MakersPsWithG711("v.264", ReadAll(FixturePath("u.raw")), false), "pcmu", "none"};
    case 8: return {"ts_pcmu", FixturePath("v.264"), TsWithG711("v.264", ReadAll(FixturePath("u.raw")), false), "pcmu", "none"};
    case 9: return {"avi_pcmu", FixturePath("avi_u.avi"), WithHeader(Header(7, 0x100, 0x7110, 1, 8000), ReadAll(FixturePath("avi_u.avi"))), "pcmu", "none"};
    case 10: return {"avi_pcma", FixturePath("avi_a.avi"), WithHeader(Header(7, 0x100, 0x7111, 1, 8000), ReadAll(FixturePath("avi_a.avi"))), "pcma", "none"};
    case 11: return {"avi_video", FixturePath("avi_v.avi"), WithHeader(Header(7, 0x100, 0), ReadAll(FixturePath("avi_v.avi"))), "none", "none"};
    case 12: return {"ts_mp4v", FixturePath("ts_mp4v.ts"), WithHeader(Header(3, 3, 0), ReadAll(FixturePath("ts_mp4v.ts"))), "none", "none"};
    case 13: return {"plain_ps_mp4v", FixturePath("ps_mp4v.mpg"), WithHeader(Header(2, 3, 0), ReadAll(FixturePath("ps_mp4v.mpg"))), "none", "none"};
    case 14: {
        // FFmpeg reads the same stream (its times too) once the pack
        // headers' stuffing is plain.
        Bytes ps = MakersPsB("vb.264");
        std::string ref = TempPath("makers_ps_b.mpg");
        // FFmpeg gets the stream without the 40 header bytes, while the recording under test keeps
        // them.
        Bytes plain = gs::WithPlainPackStuffing(Bytes(ps.begin() + 40, ps.end()));
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // anyone opens ref.
        std::ofstream(ref, std::ios::binary).write((const char*)plain.data(), (std::streamsize)plain.size());
        return {"makers_ps_b", ref, ps, "none", "none"};
    }
    default:
        return {"ts_mpa_b", FixturePath("ts_mpa_b.ts"),
                WithHeader(Header(3, 0x100, 0x2000, 2, 48000), ReadAll(FixturePath("ts_mpa_b.ts"))), "other", "mp2"};
    }
}

class Output : public ::testing::TestWithParam<int> {};

TEST_P(Output, RtpPacketsDepayloadToTheSourcesAccessUnitsAlsoAcrossARewind)
{
    Source s = Make(GetParam());
    ASSERT_GT(s.recording.size(), 40u) << s.name;
    std::vector<Record> recs = rmxt::Run(s.recording, RMXL_TARGET_RTP, 2);
    ASSERT_GT(recs.size(), 3u) << s.name;
    // Indexes 6 and 10 are the two pcma sources and get the A-law reference. The rest get u.wav,
    // even those without G.711 sound, which rtpAudio marks as none or other.
    std::string audioRef = GetParam() == 6 || GetParam() == 10 ? FixturePath("al.wav") : FixturePath("u.wav");
    setenv("REMUX_AUDIO_REF", audioRef.c_str(), 1);
    setenv("REMUX_VIDEO", GetParam() == 12 || GetParam() == 13 ? "mp4v" : "h264", 1);
    // EXPECT rather than ASSERT: a mismatch must not leave the test early, or the variables would
    // stay set for the tests that follow in this process.
    EXPECT_EQ(0, Check("rtp", recs, s.reference, 2, s.rtpAudio)) << s.name;
    unsetenv("REMUX_AUDIO_REF");
    unsetenv("REMUX_VIDEO");
}

TEST_P(Output, TransportStreamReadsAndDecodesAsTheSourceAlsoAcrossARewind)
{
    Source s = Make(GetParam());
    if (GetParam() == 3)
        GTEST_SKIP() << "access units without a PTS between B pictures get extrapolated times, not their own";
    std::vector<Record> recs = rmxt::Run(s.recording, RMXL_TARGET_TS, 2);
    ASSERT_GT(recs.size(), 3u) << s.name;
    setenv("REMUX_VIDEO", GetParam() == 12 || GetParam() == 13 ? "mp4v" : "h264", 1);
    EXPECT_EQ(0, Check("ts", recs, s.reference, 2, s.tsAudio)) << s.name;
    unsetenv("REMUX_VIDEO");
}

// Range leaves out its end, so this runs 0 to 14. A new case in Make needs a higher end here and a
// name of its own, because the test names are built from it.
INSTANTIATE_TEST_SUITE_P(Inputs, Output, ::testing::Range(0, 15),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(Make(i.param).name); });

} // namespace

namespace {

// The RTP captures of the engine's RTP tests (length-prefixed records of what
// FFmpeg sent), fed as a recording in blocks or one packet per call.
struct RtpCase {
    const char* name;
    const char* capture;
    uint16_t video, audio;
    const char* reference; // FFmpeg's source of the capture
    const char* rtpAudio;
    // True sends each captured packet in a call of its own; false sends the whole capture behind
    // the header as one recording, length prefixes included.
    bool bare;
};
// Each capture appears twice, differing only in name and bare, so both ways of feeding are held to
// the same reference. Range(0, 6) below must follow the number of rows.
const RtpCase kRtpCases[] = {
    {"h264_aac_recording", "va.rtp", 0x100, 0x2001, "v.264", "other", false},
    {"h264_aac_packets", "va.rtp", 0x100, 0x2001, "v.264", "other", true},
    {"pcmu_recording", "u.rtp", 0, 0x7110, "u.wav", "pcmu", false},
    {"pcmu_packets", "u.rtp", 0, 0x7110, "u.wav", "pcmu", true},
    {"pcma_recording", "al.rtp", 0, 0x7111, "al.wav", "pcma", false},
    {"pcma_packets", "al.rtp", 0, 0x7111, "al.wav", "pcma", true},
};

std::string RtpFixture(const std::string& n) { return std::string(SUITE_FIXTURE_DIR) + "/rtp/" + n; }

// Cuts the capture into packets. Each has a four-byte length in front, lowest byte first: 0C 00 00
// 00 gives n = 12, a packet that starts at + 4 and a next length 16 bytes further on. A length of
// 0 yields an empty packet.
std::vector<Bytes> Records(const Bytes& capture)
{
    std::vector<Bytes> out;
    for (size_t at = 0; at + 4 <= capture.size();) {
        // The top byte is widened before the shift, since a value of 0x80 or more moved up 24 bits
        // does not fit a signed int.
        uint32_t n = capture[at] | capture[at + 1] << 8 | capture[at + 2] << 16 | (uint32_t)capture[at + 3] << 24;
        // A record cut short at the end of the capture is dropped, not handed on in part.
        if (at + 4 + n > capture.size())
            break;
        out.emplace_back(capture.begin() + (ptrdiff_t)at + 4, capture.begin() + (ptrdiff_t)(at + 4 + n));
        at += 4 + n;
    }
    return out;
}

std::vector<Record> RunRtp(const RtpCase& c, uint32_t target, int passes)
{
    Bytes header = Header(4, c.video, c.audio, 1, 8000);
    Bytes capture = ReadAll(RtpFixture(c.capture));
    if (c.bare)
        return RunPackets(header, Records(capture), target, passes);
    Bytes rec = header;
    rec.insert(rec.end(), capture.begin(), capture.end());
    return rmxt::Run(rec, target, passes, 5000);
}

class RtpInput : public ::testing::TestWithParam<int> {};

TEST_P(RtpInput, RtpOutputDepayloadsToTheSourcesUnits)
{
    const RtpCase& c = kRtpCases[GetParam()];
    std::vector<Record> recs = RunRtp(c, RMXL_TARGET_RTP, 2);
    ASSERT_GT(recs.size(), 3u) << c.name;
    std::string video = c.video ? RtpFixture(c.reference) : RtpFixture("v.264.none");
    setenv("REMUX_AUDIO_REF", RtpFixture(c.reference).c_str(), 1);
    EXPECT_EQ(0, Check("rtp", recs, c.video ? RtpFixture(c.reference) : RtpFixture(c.reference), 2, c.rtpAudio))
        << c.name;
    unsetenv("REMUX_AUDIO_REF");
}

TEST_P(RtpInput, TransportStreamOfTheVideoDecodesAsTheSource)
{
    const RtpCase& c = kRtpCases[GetParam()];
    if (!c.video)
        GTEST_SKIP() << "G.711 has no transport-stream form";
    std::vector<Record> recs = RunRtp(c, RMXL_TARGET_TS, 2);
    ASSERT_GT(recs.size(), 3u) << c.name;
    EXPECT_EQ(0, Check("ts", recs, RtpFixture(c.reference), 2, "none")) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Captures, RtpInput, ::testing::Range(0, 6),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kRtpCases[i.param].name); });

} // namespace
