/*
 * Builds the test inputs and ties each one to what its output is compared with. MakeSource takes
 * an index, reads a fixture or packs a clip, and puts a 40-byte media header in front where the
 * stream was not built with one. CheckSource and CheckRtp hand Check the facts its parameters do
 * not carry through environment variables, set just before the call and cleared right after.
 * RunRtp feeds one capture either as a continuous recording or packet by packet.
 */
#include "RemuxSources.h"

#include <cstdlib>
#include <fstream>

#include "GroupStreamWriter.h"
#include "PsRecordingWriter.h"

namespace rmxt {

namespace {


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
    // Turns decode order into display positions: a B picture moves one place earlier, and any
    // other picture waits behind the run of B pictures that follows it. Decode order I P B B P B B
    // gives 0 3 1 2 6 4 5.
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

Source MakeRaw(int i)
{
    // Index 5 has no case of its own and takes the default, as would an index outside the list. A
    // new source needs both a case here and a higher SOURCE_COUNT.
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
        // The packed recording begins with its 40-byte header, which the reference must not have;
        // the recording returned below keeps it.
        Bytes plain = gs::WithPlainPackStuffing(Bytes(ps.begin() + 40, ps.end()));
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed out.
        std::ofstream(ref, std::ios::binary).write((const char*)plain.data(), (std::streamsize)plain.size());
        return {"makers_ps_b", ref, ps, "none", "none"};
    }
    default:
        return {"ts_mpa_b", FixturePath("ts_mpa_b.ts"),
                WithHeader(Header(3, 0x100, 0x2000, 2, 48000), ReadAll(FixturePath("ts_mpa_b.ts"))), "other", "mp2"};
    }
}


} // namespace

Source MakeSource(int i)
{
    Source s = MakeRaw(i);
    s.video = i == 12 || i == 13 ? "mp4v" : "h264";
    // Sources 6 and 10 are the A-law ones. All others get the mu-law reference, even those without
    // G.711.
    s.audioReference = i == 6 || i == 10 ? FixturePath("al.wav") : FixturePath("u.wav");
    return s;
}

int CheckSource(const std::string& kind, const std::vector<Record>& recs, const Source& s, int passes)
{
    // The checker runs as a child process and inherits these variables; Check also reads
    // REMUX_VIDEO itself. They are cleared afterwards so that one case's settings do not reach the
    // next.
    setenv("REMUX_AUDIO_REF", s.audioReference.c_str(), 1);
    setenv("REMUX_VIDEO", s.video, 1);
    int r = Check(kind, recs, s.reference, passes, kind == "rtp" ? s.rtpAudio : s.tsAudio);
    unsetenv("REMUX_AUDIO_REF");
    unsetenv("REMUX_VIDEO");
    return r;
}

// Each capture appears twice, once as a recording and once as bare packets. Rows that end at the
// bool take H.264, no transport stream audio and the rtp folder from the defaults in RtpCase.
const RtpCase kRtpCases[RTP_CASE_COUNT] = {
    {"h264_aac_recording", "va.rtp", 0x100, 0x2001, "v.264", "other", false},
    {"h264_aac_packets", "va.rtp", 0x100, 0x2001, "v.264", "other", true},
    {"pcmu_recording", "u.rtp", 0, 0x7110, "u.wav", "pcmu", false},
    {"pcmu_packets", "u.rtp", 0, 0x7110, "u.wav", "pcmu", true},
    {"pcma_recording", "al.rtp", 0, 0x7111, "al.wav", "pcma", false},
    {"pcma_packets", "al.rtp", 0, 0x7111, "al.wav", "pcma", true},
    {"mp4v_mpa_recording", "vm.rtp", 3, 0x2000, "v_m4v.ts", "other", false, "mp4v", "mp2", "remuxlib"},
    {"mp4v_mpa_packets", "vm.rtp", 3, 0x2000, "v_m4v.ts", "other", true, "mp4v", "mp2", "remuxlib"},
};

std::string RtpFixture(const std::string& n)
{
    return std::string(SUITE_FIXTURE_DIR) + "/rtp/" + n;
}

std::string RtpFixture(const RtpCase& c, const std::string& n)
{
    return std::string(SUITE_FIXTURE_DIR) + "/" + c.dir + "/" + n;
}

int CheckRtp(const std::string& kind, const std::vector<Record>& recs, const RtpCase& c, int passes)
{
    setenv("REMUX_VIDEO", c.videoKind, 1);
    // The reference holds the video, or (audio-only captures) the audio.
    int r = Check(kind, recs, RtpFixture(c, c.reference), passes, kind == "rtp" ? c.rtpAudio : c.tsAudio);
    unsetenv("REMUX_VIDEO");
    return r;
}

static std::vector<Bytes> Records(const Bytes& capture)
{
    std::vector<Bytes> out;
    // Each record is a 32-bit little-endian length and then that many bytes: 03 00 00 00 AA BB CC
    // yields one 3-byte packet and moves on by 7. A record cut short at the end of the capture is
    // dropped.
    for (size_t at = 0; at + 4 <= capture.size();) {
        uint32_t n = capture[at] | capture[at + 1] << 8 | capture[at + 2] << 16 | (uint32_t)capture[at + 3] << 24;
        if (at + 4 + n > capture.size())
            break;
        out.emplace_back(capture.begin() + (ptrdiff_t)at + 4, capture.begin() + (ptrdiff_t)(at + 4 + n));
        at += 4 + n;
    }
    return out;
}

std::vector<Record> RunRtp(const RtpCase& c, uint32_t target, int passes)
{
    bool mpa = c.audio == 0x2000;
    Bytes header = Header(4, c.video, c.audio, mpa ? 2 : 1, mpa ? 48000 : 8000);
    Bytes capture = ReadAll(RtpFixture(c, c.capture));
    // Bare packets lose their length prefixes, since each call carries exactly one. The recording
    // form keeps them, and its 5000-byte blocks take no account of record boundaries, so a record
    // may be split between two calls.
    if (c.bare)
        return RunPackets(header, Records(capture), target, passes);
    Bytes rec = header;
    rec.insert(rec.end(), capture.begin(), capture.end());
    return rmxt::Run(rec, target, passes, 5000);
}


} // namespace rmxt
