// Writes the structured seed inputs of the fuzz targets from the small streams
// make_seeds.sh made with ffmpeg and x264: the maker's group stream and program
// stream through the test writers, RTP records, the decoders' unit runs, media
// headers of every form. Usage: fuzz_seed_maker <work folder> <seed folder>.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GroupStreamWriter.h"
#include "PsRecordingWriter.h"
#include "../../vidcore/tests/orv264/Orv264Converter.h"
#include "splitter/RtpHeaderParams.h"

using gs::Bytes;

namespace {
std::string g_work, g_out;

Bytes In(const char* name)
{
    return gs::ReadFile(g_work + "/" + name);
}

void Put(const std::string& dir, const std::string& name, const Bytes& b)
{
    std::string d = g_out + "/" + dir;
    mkdir(d.c_str(), 0755);
    gs::WriteFileBytes(d + "/" + name, b);
}

void Append(Bytes& to, const Bytes& b)
{
    to.insert(to.end(), b.begin(), b.end());
}

// 16-bit big-endian length, then the unit (cut to 65,535 bytes).
void AppendUnit(Bytes& to, const uint8_t* p, size_t n)
{
    if (n > 65535)
        n = 65535;
    to.push_back(uint8_t(n >> 8));
    to.push_back(uint8_t(n));
    to.insert(to.end(), p, p + n);
}

// Pieces of an elementary stream, each starting at a start code 00 00 01 <code>
// (the bytes before the first go with it).
std::vector<Bytes> SplitAt(const Bytes& es, uint8_t code)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 3 < es.size(); ++i)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == code)
            at.push_back(i);
    std::vector<Bytes> out;
    for (size_t k = 0; k < at.size(); ++k) {
        size_t from = k == 0 ? 0 : at[k];
        size_t to = k + 1 < at.size() ? at[k + 1] : es.size();
        out.emplace_back(es.begin() + long(from), es.begin() + long(to));
    }
    return out;
}

void Le32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

Bytes RtpPacket(uint32_t pt, uint16_t seq, uint32_t ts, bool marker, const uint8_t* p, size_t n)
{
    Bytes b = {0x80, uint8_t((marker ? 0x80 : 0) | pt), uint8_t(seq >> 8), uint8_t(seq), uint8_t(ts >> 24),
               uint8_t(ts >> 16), uint8_t(ts >> 8), uint8_t(ts), 0x11, 0x22, 0x33, 0x44};
    b.insert(b.end(), p, p + n);
    return b;
}

void Record(Bytes& to, const Bytes& pkt)
{
    Le32(to, uint32_t(pkt.size()));
    Append(to, pkt);
}

// H.264 access units as RTP (single NAL units, FU-A above 1,200 bytes) and a
// G.711 packet after each picture.
Bytes RtpRecords(const std::vector<gs::AccessUnit>& aus, const Bytes& ulaw)
{
    Bytes out;
    uint16_t seq = 1, aseq = 1;
    uint32_t ts = 0;
    size_t apos = 0;
    for (const gs::AccessUnit& au : aus) {
        // NAL units without their start codes.
        std::vector<std::pair<size_t, size_t>> spans;
        const Bytes& b = au.bytes;
        size_t i = 0;
        while (i + 3 <= b.size()) {
            if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
                size_t s = i + 3, e = s;
                while (e + 3 <= b.size() && !(b[e] == 0 && b[e + 1] == 0 && (b[e + 2] == 1 || (b[e + 2] == 0 && e + 3 < b.size() && b[e + 3] == 1))))
                    ++e;
                if (e + 3 > b.size())
                    e = b.size();
                spans.push_back({s, e});
                i = e;
            } else {
                ++i;
            }
        }
        for (size_t k = 0; k < spans.size(); ++k) {
            bool last = k + 1 == spans.size();
            const uint8_t* p = b.data() + spans[k].first;
            size_t n = spans[k].second - spans[k].first;
            if (n <= 1200) {
                Record(out, RtpPacket(96, seq++, ts, last, p, n));
                continue;
            }
            uint8_t indicator = uint8_t((p[0] & 0xE0) | 28), type = p[0] & 0x1F;
            for (size_t off = 1; off < n; off += 1200) {
                size_t m = n - off < 1200 ? n - off : 1200;
                Bytes fu = {indicator, uint8_t((off == 1 ? 0x80 : 0) | (off + m == n ? 0x40 : 0) | type)};
                fu.insert(fu.end(), p + off, p + off + m);
                Record(out, RtpPacket(96, seq++, ts, last && off + m == n, fu.data(), fu.size()));
            }
        }
        if (apos + 320 <= ulaw.size()) {
            Record(out, RtpPacket(0, aseq++, ts / 11, false, ulaw.data() + apos, 320));
            apos += 320;
        }
        ts += 3600;
    }
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seed_maker <work folder> <seed folder>\n");
        return 2;
    }
    g_work = argv[1];
    g_out = argv[2];
    mkdir(g_out.c_str(), 0755);

    // Decoder unit runs: every unit of a stream in one input, and the first alone.
    const Bytes h264 = In("cif.264"), m4v = In("cif.m4v"), m2v = In("cif.m2v");
    std::vector<gs::AccessUnit> cifAus = gs::SplitAccessUnits(h264);
    struct Es {
        const char* dir;
        std::vector<Bytes> units;
    };
    std::vector<Bytes> h264Units;
    for (const gs::AccessUnit& au : cifAus)
        h264Units.push_back(au.bytes);
    Es streams[] = {{"h264_units", h264Units},
                    {"mpeg4_units", SplitAt(m4v, 0xB6)},
                    {"mpeg2_units", SplitAt(m2v, 0x00)},
                    {"mjpeg_units", {In("cif420.jpg"), In("cif422.jpg")}}};
    for (const Es& s : streams) {
        Bytes all, first;
        for (const Bytes& u : s.units)
            AppendUnit(all, u.data(), u.size());
        if (!s.units.empty())
            AppendUnit(first, s.units[0].data(), s.units[0].size());
        Put(s.dir, "all.bin", all);
        Put(s.dir, "first.bin", first);
    }
    Orv264ConvertResult orv = ConvertX264ToOrv264(In("orv.264"));
    Bytes orvAll;
    for (const Orv264TestFrame& f : orv.frames) {
        uint8_t type = f.frameType == 0x1001 ? 0 : f.frameType == 0x1003 ? 1 : f.frameType == 0x1004 ? 2 : 3;
        orvAll.push_back(type);
        AppendUnit(orvAll, f.data.data(), f.data.size());
    }
    Put("orv264_units", "all.bin", orvAll);

    // Frame probe: the codec byte, then one frame.
    auto probe = [](uint8_t codec, const Bytes& frame) {
        Bytes b = {codec};
        Append(b, frame);
        return b;
    };
    if (!orv.frames.empty())
        Put("frame_probe", "orv264.bin", probe(0, orv.frames[0].data));
    if (!streams[2].units.empty())
        Put("frame_probe", "mpeg2.bin", probe(1, streams[2].units[0]));
    if (streams[1].units.size() > 1) {
        Put("frame_probe", "mpeg4.bin", probe(2, streams[1].units[0]));
        Put("frame_probe", "mpeg4_p.bin", probe(2, streams[1].units[1]));
    }
    Put("frame_probe", "mjpeg.bin", probe(3, streams[3].units[0]));
    for (size_t k = 0; k < cifAus.size() && k < 3; ++k)
        Put("frame_probe", "h264_" + std::to_string(k) + ".bin", probe(4, cifAus[k].bytes));

    // The maker's group stream of a small clip, with a G.711 audio group.
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(In("small.264"));
    gs::BuildOptions opt;
    opt.width = 96;
    opt.height = 64;
    gs::BuiltStream built = gs::BuildH264GroupStream(aus, opt);
    Bytes orvStream = gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000);
    {
        gs::Recording rec(orvStream);
        rec.AddStream(built);
        rec.AddAudioGroup(64 * 1000 + 64, 0, 2, 160);
        orvStream = rec.bytes();
    }
    Put("orv_stream", "h264_g711.orv", orvStream);
    Put("open_file", "h264_g711.orv", orvStream);

    // The maker's program stream, with MPEG audio between the pictures.
    gs::PsRecordingOptions psOpt;
    Bytes mp2 = In("a32k.mp2");
    Bytes ps = gs::BuildPsRecording(aus, &mp2, psOpt);
    gs::PsRecordingOptions plainOpt;
    plainOpt.mark = false;
    Bytes plainPs = gs::BuildPsRecording(aus, nullptr, plainOpt);
    Bytes ts = In("small.ts");
    Put("ps_ts", "maker.ps", ps);
    Put("ps_ts", "plain.ps", plainPs);
    Put("ps_ts", "small.ts", ts);
    Put("open_file", "maker.ps", ps);
    Put("open_file", "small.ts", ts);

    // RTP: records for the reassembler (a selector byte first: H.264 with
    // PCMU), the recording with its header record for the splitter.
    Bytes ulaw = In("a.ul");
    Bytes rtp = RtpRecords(aus, ulaw);
    Bytes sel = {0};
    Append(sel, rtp);
    Put("rtp_records", "h264_pcmu.bin", sel);
    Bytes header = gs::MakeZqwbHeader(4, 0x100, 0x7110, 1, 16, 8000, 64000);
    WriteRtpHeaderParams(header.data(), RTP_HEADER_PARAMS{96, 0, 90000, 8000});
    Bytes rtpRec;
    Le32(rtpRec, 40);
    Append(rtpRec, header);
    Append(rtpRec, rtp);
    Put("rtp_recording", "h264_pcmu.rtp", rtpRec);
    Put("open_file", "h264_pcmu.rtp", rtpRec);

    // Media headers of each form, alone and before the start of a stream.
    Bytes headers[] = {
        gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000), gs::MakeZqwbHeader(2, 0x100, 0x2000, 1, 16, 32000, 64000),
        gs::MakeZqwbHeader(3, 2, 0x2001, 2, 16, 44100, 128000),   gs::MakeZqwbHeader(4, 3, 0x7111, 1, 16, 8000, 64000),
        gs::MakeOlderHeader("4ZQB", 0x20040309, 0x1001, 0x1001, 16, 8000, 352 | 288u << 16, 0x7110, 1),
        gs::MakeOlderHeader("2WVB", 0x20031201, 0x1002, 0x1002, 16, 8000, 1, 0, 0)};
    for (size_t k = 0; k < sizeof headers / sizeof headers[0]; ++k)
        Put("media_header", "header" + std::to_string(k) + ".bin", headers[k]);
    Put("media_header", "orv_start.bin", Bytes(orvStream.begin(), orvStream.begin() + long(std::min<size_t>(4096, orvStream.size()))));
    Put("media_header", "ps_start.bin", Bytes(ps.begin(), ps.begin() + long(std::min<size_t>(4096, ps.size()))));
    Put("media_header", "ts_start.bin", Bytes(ts.begin(), ts.begin() + long(std::min<size_t>(188 * 20, ts.size()))));

    // The repackager's input: header, then the stream of its system format.
    Bytes rIn = gs::MakeZqwbHeader(2, 0x100, 0x2000, 1, 16, 32000, 64000);
    Append(rIn, ps);
    Put("remux_input", "ps.bin", rIn);
    rIn = gs::MakeZqwbHeader(3, 0x100, 0x2000, 1, 16, 44100, 128000);
    Append(rIn, ts);
    Put("remux_input", "ts.bin", rIn);
    rIn = header;
    Append(rIn, rtp);
    Put("remux_input", "rtp.bin", rIn);
    rIn = gs::MakeZqwbHeader(7, 0x100, 0x7110, 1, 16, 8000, 64000);
    Append(rIn, In("small.avi"));
    Put("remux_input", "avi.bin", rIn);

    // Session descriptions as cameras and ffmpeg write them.
    const char* sdps[] = {
        "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=No Name\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\na=tool:libavformat\r\n"
        "m=video 5004 RTP/AVP 96\r\nb=AS:200\r\na=rtpmap:96 H264/90000\r\n"
        "a=fmtp:96 packetization-mode=1; sprop-parameter-sets=Z0LAHtkBQfsBEAAAAwAQAAADAyDxYuSA,aMuMsg==; profile-level-id=42C01E\r\n"
        "m=audio 5006 RTP/AVP 97\r\nb=AS:64\r\na=rtpmap:97 MPEG4-GENERIC/44100/2\r\n"
        "a=fmtp:97 profile-level-id=1;mode=AAC-hbr;sizelength=13;indexlength=3;indexdeltalength=3; config=121056E500\r\n",
        "v=0\no=- 1 1 IN IP4 0.0.0.0\ns=cam\nt=0 0\nm=audio 0 RTP/AVP 0\nm=video 0 RTP/AVP 26\na=control:track2\n",
        "v=0\r\ns=x\r\nm=video 0 RTP/AVP 98\r\na=rtpmap:98 MP4V-ES/90000\r\na=fmtp:98 profile-level-id=1;config=000001B001\r\n"
        "m=audio 0 RTP/AVP 14\r\na=rtpmap:14 MPA/90000\r\nm=audio 0 RTP/AVP 8\r\n"};
    for (size_t k = 0; k < 3; ++k)
        Put("sdp", "sdp" + std::to_string(k) + ".txt", Bytes(sdps[k], sdps[k] + std::strlen(sdps[k])));

    // Sound: a bit-rate byte, then the codec's frames.
    auto audio = [](const char* dir, uint8_t pick, const Bytes& frames) {
        Bytes b = {pick};
        Append(b, frames);
        Put(dir, "seed.bin", b);
    };
    audio("g711u_audio", 0, Bytes(ulaw.begin(), ulaw.begin() + long(std::min<size_t>(1600, ulaw.size()))));
    audio("g726_audio", 2, In("a.g726"));
    audio("g7231_audio", 1, In("a.g723"));
    // AMR storage frames of 12.2 kbit/s (mode 7, quality bit set), the bits taken
    // from the sine's G.711 code words, and one comfort-noise frame.
    Bytes amr;
    for (size_t k = 0; k < 10; ++k) {
        amr.push_back(k == 5 ? 0x44 : 0x3C);
        size_t n = k == 5 ? 5 : 31;
        amr.insert(amr.end(), ulaw.begin() + long(k * 31), ulaw.begin() + long(k * 31 + n));
    }
    audio("amrnb_audio", 0, amr);
    audio("aac_audio", 0, In("a.aac"));
    audio("mpa_audio", 0, In("a.mp2"));
    // No encoder of G.729 or G.722.1 is at hand: frames of their layout with bits of
    // a sine's G.711 code words.
    Bytes g729;
    for (size_t k = 0; k < 20; ++k) {
        g729.insert(g729.end(), {0x21, 0x6B, uint8_t(k == 7 ? 2 : 10)});
        g729.insert(g729.end(), ulaw.begin() + long(k * 10), ulaw.begin() + long(k * 10 + (k == 7 ? 2 : 10)));
    }
    audio("g729_audio", 0, g729);
    audio("g7221_audio", 1, Bytes(ulaw.begin(), ulaw.begin() + long(std::min<size_t>(60 * 8, ulaw.size()))));

    // The media probe: a few whole small files of the containers it knows.
    const char* probe_files[] = {"small.ts", "small.avi", "small.mp4", "a.mp2", "small.264", "cif420.jpg"};
    for (const char* f : probe_files)
        Put("mediaprobe", f, In(f));
    Put("mediaprobe", "maker.ps", ps);
    // The conversion library's probe: foreign files and the maker's of every kind.
    for (const char* f : {"small.ts", "small.avi", "small.mp4", "a.mp2", "small.vob", "small.mov", "small.3gp", "small.asf",
                          "small.mkv", "small.webm", "small.flv", "small.swf", "small.rm"})
        Put("recast_probe", f, In(f));
    Put("recast_probe", "maker.ps", ps);
    Put("recast_probe", "plain.ps", plainPs);
    Put("recast_probe", "h264_g711.orv", orvStream);
    // An RTP recording file: the media header at its start, then the packets.
    Bytes rtpFile = header;
    Append(rtpFile, rtp);
    Put("recast_probe", "h264_pcmu.rtp", rtpFile);
    std::printf("seeds written to %s\n", g_out.c_str());
    return 0;
}
