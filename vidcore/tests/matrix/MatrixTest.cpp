// The codec-by-container table: every cell made from ffmpeg's streams (or
// wrapped by the test writers where ffmpeg writes no such container), handed
// to a port the way a user would (a file, a pushed stream with its media
// header, RTP opened by its session description) and played through the
// whole engine. A cell that plays must give FFmpeg's pictures in order, as
// many as FFmpeg decodes, and FFmpeg's sound, which must also reach the sound
// device's tee file; a cell the engine refuses must fail with the refusal's
// public error and leave the port free.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AmrRef.h"
#include "EsPictures.h"
#include "GroupStreamWriter.h"
#include "Orv264Recording.h"
#include "PsRecordingWriter.h"
#include "RecordingFiles.h"
#include "RtpTestPackets.h"
#include "player/SessionDescription.h"
#include "VcxApi.h"

#include <spandsp.h>

#include "audiodec/g7221/G7221Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace {

using Bytes = std::vector<uint8_t>;

// Chosen before the first sound output opens: the tee file is read once.
const std::string g_tee = [] {
    std::string path = std::string(SUITE_TEST_BIN_DIR) + "/matrix-tee-" + std::to_string(getpid()) + ".pcm";
    std::remove(path.c_str());
    setenv("SUITE_SOUND_TEE", path.c_str(), 1);
    setenv("SUITE_SOUND_DEVICE", "null", 1);
    return path;
}();

std::string Fixture(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/matrix/" + name; }
Bytes ReadFixture(const std::string& name) { return gs::ReadFile(Fixture(name)); }

constexpr int kWidth = 96, kHeight = 64, kFrames = 25;

// ---- what a cell hands to the engine ----

struct Input {
    std::string file;              // opened with Vcx_OpenFile
    Bytes header;                  // pushed: the media header ...
    Bytes data;                    // ... and the stream, in pieces
    Bytes sdp;                     // RTP: the session description ...
    std::vector<Bytes> packets;    // ... or the header's, and the packets as they arrived
    bool pushed = false;
    bool probing = false;          // pushed behind a header that is not one
    unsigned soundSkipped = 0;     // audio frames the splitter drops before the first key frame
    bool highQuality = false;      // B pictures filtered, as FFmpeg does (ORV264)
};

// Sound for a recording of the maker's format: its blocks, each `ms` long.
struct SoundBlocks {
    uint16_t codec = 0;
    uint32_t bitRate = 0;
    uint32_t ms = 40;
    std::vector<Bytes> blocks;
    uint32_t rate = 8000;
};

// `bytes` from a coded stream of fixed-size frames in each block.
SoundBlocks FixedBlocks(uint16_t codec, uint32_t bitRate, const Bytes& coded, size_t bytes, uint32_t ms)
{
    SoundBlocks s{codec, bitRate, ms, {}};
    for (size_t at = 0; at + bytes <= coded.size(); at += bytes)
        s.blocks.emplace_back(coded.begin() + long(at), coded.begin() + long(at + bytes));
    return s;
}

// A recording of the maker's format: the 40-byte header, then a video group
// per picture, with a sound group for each block at its time between them.
Input GroupRecording(gs::TempDir& dir, uint16_t videoCodec, const std::vector<gs::AccessUnit>& aus,
                     const SoundBlocks& sound = {})
{
    gs::BuildOptions opt = gs::RecordingOptions();
    opt.width = kWidth;
    opt.height = kHeight;
    gs::BuiltStream built = gs::BuildH264GroupStream(aus, opt);
    EXPECT_EQ(built.frames.size(), aus.size());
    const bool audio = sound.codec != 0;
    gs::Recording rec(gs::MakeZqwbHeader(1, videoCodec, sound.codec, audio ? 1 : 0, audio ? 16 : 0,
                                         audio ? sound.rate : 0, sound.bitRate));
    const gs::Bytes& s = built.stream;
    size_t next = 0;
    for (size_t g = 0; g < built.groupOffsets.size(); ++g) {
        size_t end = g + 1 < built.groupOffsets.size() ? built.groupOffsets[g + 1] : s.size();
        rec.AddBytes(gs::Bytes(s.begin() + long(built.groupOffsets[g]), s.begin() + long(end)));
        for (; next < sound.blocks.size() && next * sound.ms <= g * opt.periodMs; ++next) {
            const uint32_t ms = uint32_t(next * sound.ms);
            gs::Group a;
            a.standardWord = 0x1001;
            a.groupType = 0x1006;
            uint32_t sub = 0;
            gs::MsToClock(opt.startClock, ms, &a.clock, &sub);
            a.absTime = gs::PackAbsTime(gs::AddMs(opt.start, ms));
            a.frameRate = 0;
            gs::Block b;
            b.type = 0x1001;
            b.data = sound.blocks[next];
            a.blocks.push_back(b);
            rec.AddGroup(a);
        }
    }
    Input in;
    in.file = dir.File("clip.rec");
    EXPECT_TRUE(gs::WriteRecordingFile(in.file, {&rec}));
    return in;
}

std::vector<int16_t> Tone8k()
{
    const Bytes raw = ReadFixture("g711u.pcm");
    std::vector<int16_t> pcm(raw.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(raw[2 * i] | raw[2 * i + 1] << 8);
    return pcm;
}

// AMR-NB at 12.2 kbit/s from the reference encoder, two frames to a block.
SoundBlocks AmrBlocks()
{
    Bytes coded;
    for (const std::vector<uint8_t>& f : RefEncode(Tone8k(), 7, false))
        coded.insert(coded.end(), f.begin(), f.end());
    return FixedBlocks(0x3000, 12200, coded, 64, 40);
}

// AAC from FFmpeg's ADTS stream, one frame (1,024 samples at 44.1 kHz) to a block.
SoundBlocks AdtsBlocks()
{
    const Bytes adts = ReadFixture("aac.adts");
    SoundBlocks s{0x2001, 64000, 23, {}};
    s.rate = 44100;
    for (size_t at = 0; at + 7 <= adts.size();) {
        const size_t len = size_t((adts[at + 3] & 3) << 11 | adts[at + 4] << 3 | adts[at + 5] >> 5);
        if (len < 7 || at + len > adts.size())
            break;
        s.blocks.emplace_back(adts.begin() + long(at), adts.begin() + long(at + len));
        at += len;
    }
    EXPECT_GT(s.blocks.size(), 40u);
    return s;
}

// G.729 from bcg729's encoder, each 10 ms frame behind its three-byte header
// (0x21 0x6B length), four to a block; `ref` gets bcg729's decode.
SoundBlocks G729Blocks(Bytes* ref = nullptr)
{
    const std::vector<int16_t> pcm = Tone8k();
    bcg729EncoderChannelContextStruct* enc = initBcg729EncoderChannel(0);
    bcg729DecoderChannelContextStruct* dec = initBcg729DecoderChannel();
    Bytes coded;
    for (size_t at = 0; at + 80 <= pcm.size(); at += 80) {
        uint8_t bits[10] = {};
        uint8_t len = 0;
        bcg729Encoder(enc, pcm.data() + at, bits, &len);
        coded.insert(coded.end(), {0x21, 0x6B, len});
        coded.insert(coded.end(), bits, bits + len);
        int16_t out[80];
        bcg729Decoder(dec, bits, len, 0, 0, 0, out);
        if (ref)
            ref->insert(ref->end(), reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out + 80));
    }
    closeBcg729EncoderChannel(enc);
    closeBcg729DecoderChannel(dec);
    return FixedBlocks(0x7290, 8000, coded, 4 * 13, 40);
}

// G.722.1 at 16000 bit/s (40-byte frames of 20 ms, 16 kHz) from the encoder
// beside the decoder, of a tone gliding over the band.
Bytes G7221Coded()
{
    int16_t history[g7221::kFrameSize] = {};
    int16_t fresh[g7221::kFrameSize], coef[g7221::kFrameSize];
    basop::Ctx ctx;
    Bytes coded;
    for (int f = 0; f < 50; ++f) {
        for (int i = 0; i < g7221::kFrameSize; ++i) {
            const double t = double(f * g7221::kFrameSize + i) / 16000;
            fresh[i] = int16_t(std::lround(9000 * std::sin(2 * M_PI * (200 + 1500 * t) * t)));
        }
        const int16_t shift = g7221::samplesToCoefs(fresh, history, coef, ctx);
        uint8_t frame[40];
        g7221::encodeFrame(320, coef, shift, frame, ctx);
        coded.insert(coded.end(), frame, frame + 40);
    }
    return coded;
}

// FFmpeg's siren decoder (the reference of the G.722.1 decoder's own tests),
// which reads each frame's 16-bit words most significant byte first.
Bytes SirenDecode(const Bytes& coded)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_SIREN);
    EXPECT_NE(codec, nullptr);
    if (!codec)
        return {};
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 16000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    Bytes out;
    for (size_t at = 0; at + 40 <= coded.size(); at += 40) {
        av_new_packet(pkt, 40);
        for (size_t i = 0; i < 40; i += 2) {
            pkt->data[i] = coded[at + i + 1];
            pkt->data[i + 1] = coded[at + i];
        }
        if (avcodec_send_packet(ctx, pkt) == 0) {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const float* f = reinterpret_cast<const float*>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples; ++i) {
                    const long v = std::lround(std::max(-1.0f, std::min(1.0f, f[i])) * 32767);
                    out.push_back(uint8_t(v & 0xFF));
                    out.push_back(uint8_t((v >> 8) & 0xFF));
                }
            }
        }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

// The coded G.729 frames of G729Blocks, one after the other.
Bytes G729Coded()
{
    Bytes all;
    for (const Bytes& b : G729Blocks().blocks)
        all.insert(all.end(), b.begin(), b.end());
    return all;
}

// spandsp's decode of G.726 at 32 kbit/s, as 16-bit samples.
Bytes SpandspG726(const Bytes& coded)
{
    g726_state_t* s = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    std::vector<int16_t> out(coded.size() * 2 + 8);
    const int n = g726_decode(s, out.data(), coded.data(), int(coded.size()));
    g726_free(s);
    out.resize(size_t(n > 0 ? n : 0));
    const uint8_t* b = reinterpret_cast<const uint8_t*>(out.data());
    return Bytes(b, b + out.size() * 2);
}

// spandsp's decode from the first code byte the engine decoded: sound that
// came before the first key picture is dropped, and the decoder starts afresh
// where the sound it plays begins (FFmpeg's transport streams send their
// first audio packet early).
Bytes G726From(const Bytes& coded, const Bytes& ours)
{
    auto same = [&](const Bytes& ref) {
        if (ours.size() > ref.size() || ours.size() < 64)
            return false;
        const int16_t* a = reinterpret_cast<const int16_t*>(ours.data());
        const int16_t* b = reinterpret_cast<const int16_t*>(ref.data());
        for (size_t i = 0; i < ours.size() / 2; ++i)
            if (int16_t(uint16_t(a[i]) << 1) != b[i])
                return false;
        return true;
    };
    for (size_t from = 0; from < coded.size(); ++from) {
        Bytes ref = SpandspG726(Bytes(coded.begin() + long(from), coded.end()));
        if (same(ref))
            return ref;
    }
    return SpandspG726(coded);
}

// The same recording pushed: its media header, then its groups.
Input AsPushed(const Input& file)
{
    const Bytes all = gs::ReadFile(file.file);
    Input in;
    in.pushed = true;
    in.header.assign(all.begin(), all.begin() + 40);
    in.data.assign(all.begin() + 40, all.end());
    return in;
}

std::vector<gs::AccessUnit> H264Units() { return gs::SplitAccessUnits(ReadFixture("h264.264")); }
std::vector<gs::AccessUnit> Mpeg4Units() { return gs::SplitMpeg4Pictures(ReadFixture("mpeg4.m4v")); }
std::vector<gs::AccessUnit> Mpeg2Units() { return gs::SplitMpeg2Pictures(ReadFixture("mpeg2.m2v")); }
std::vector<gs::AccessUnit> JpegUnits() { return gs::SplitJpegPictures(ReadFixture("mjpeg.mjpeg")); }

// The maker's ORV264 frames, turned from x264's stream in their coding
// subset (its B pictures too: x264 numbers the pictures of a stream without
// them in a way ORV264 has no field for), as a recording of the maker's
// format (video codec 1).
Input Orv264Recording(gs::TempDir& dir)
{
    const Orv264ConvertResult conv = ConvertX264ToOrv264(ReadFixture("orv264.264"));
    EXPECT_TRUE(conv.ok) << conv.error;
    Input in;
    in.file = dir.File("clip.rec");
    EXPECT_TRUE(gs::WriteFileBytes(in.file, Orv264RecordingBytes(conv.frames, kWidth, kHeight, 0)));
    in.highQuality = true;
    return in;
}

// The same ORV264 pictures in the maker's program stream (stream type 0xB0,
// two B pictures announced), each picture behind its own block header in a
// PES of its own, as the engine's packer writes a folded frame: the P
// picture opens a pack, its B pictures follow without one.
Input Orv264MakersPs(gs::TempDir& dir)
{
    const Orv264ConvertResult conv = ConvertX264ToOrv264(ReadFixture("orv264pbb.264"));
    EXPECT_TRUE(conv.ok) << conv.error;
    std::vector<gs::AccessUnit> aus;
    gs::PsRecordingOptions opt;
    uint32_t shown = 0;
    for (const Orv264TestFrame& f : conv.frames) {
        const uint32_t bs = uint32_t(f.sliceTypes.size()) - 1;
        size_t at = 0;
        for (size_t k = 0; k < f.sliceTypes.size() && at + 20 <= f.data.size(); ++k) {
            const size_t len = 20 + (f.data[at + 16] | f.data[at + 17] << 8 | f.data[at + 18] << 16 |
                                     size_t(f.data[at + 19]) << 24);
            gs::AccessUnit au;
            au.bytes.assign(f.data.begin() + long(at), f.data.begin() + long(std::min(at + len, f.data.size())));
            au.type = f.sliceTypes[k] == 1 ? 'B' : f.sliceTypes[k] == 2 ? 'I' : 'P';
            au.idr = f.frameType == 0x1001 && k == 0;
            aus.push_back(au);
            // The anchor shows after its B pictures.
            opt.displayAt.push_back(k == 0 ? shown + bs : shown + uint32_t(k) - 1);
            at += len;
        }
        shown += bs + 1;
    }
    opt.width = kWidth;
    opt.height = kHeight;
    opt.videoType = 0xB0;
    opt.videoCodec = 1;
    opt.bFrames = 2;
    Input in;
    in.file = dir.File("clip.ps");
    EXPECT_TRUE(gs::WriteFileBytes(in.file, gs::BuildPsRecording(aus, nullptr, opt)));
    in.highQuality = true;
    return in;
}

// The maker's program stream, packed by the engine's own packer, with 32 kHz
// MPEG audio frames of 288 bytes between the pictures.
Input MakersPs(gs::TempDir& dir, const std::vector<gs::AccessUnit>& aus, uint32_t videoType = 0x1B,
               uint16_t videoCodec = 0x100, bool sound = true)
{
    const Bytes mpa = ReadFixture("mpa32.mp2");
    gs::PsRecordingOptions opt;
    opt.width = kWidth;
    opt.height = kHeight;
    opt.videoType = videoType;
    opt.videoCodec = videoCodec;
    Input in;
    in.file = dir.File("clip.ps");
    EXPECT_TRUE(gs::WriteFileBytes(in.file, gs::BuildPsRecording(aus, sound ? &mpa : nullptr, opt)));
    return in;
}

// The maker's program stream of the H.264 clip with sound of another codec:
// blocks of `bytes` lasting `ms` each, 8 kHz, one channel.
Input MakersPsSound(gs::TempDir& dir, const Bytes& coded, uint32_t streamType, uint16_t codec, uint32_t bytes,
                    uint32_t ms, uint32_t bitRate, uint32_t sampleRate = 8000)
{
    gs::PsRecordingOptions opt;
    opt.width = kWidth;
    opt.height = kHeight;
    opt.audioType = streamType;
    opt.audioCodec = codec;
    opt.audioFrameBytes = bytes;
    opt.audioFrameMs = ms;
    opt.sampleRate = sampleRate;
    opt.bitRate = bitRate;
    Input in;
    in.file = dir.File("clip.ps");
    EXPECT_TRUE(gs::WriteFileBytes(in.file, gs::BuildPsRecording(H264Units(), &coded, opt)));
    return in;
}

// The maker's transport stream of one of its program streams: every PES
// packet as it is, on a PID of its stream, the stream map's descriptors in
// the program map table (sent again where the map was), and the media
// header, when the program stream has one, naming system format 3.
Bytes MakersTsOf(const Bytes& ps)
{
    auto be16 = [](const uint8_t* p) { return size_t(p[0] << 8 | p[1]); };
    auto crc32 = [](const Bytes& b) {
        uint32_t c = 0xFFFFFFFFu;
        for (uint8_t x : b) {
            c ^= uint32_t(x) << 24;
            for (int k = 0; k < 8; ++k)
                c = c & 0x80000000u ? (c << 1) ^ 0x04C11DB7u : c << 1;
        }
        return c;
    };
    Bytes out;
    unsigned cc[0x2000] = {};
    auto packets = [&](unsigned pid, const Bytes& payload, bool table) {
        Bytes body = payload;
        if (table)
            body.insert(body.begin(), 0);  // pointer field
        for (size_t k = 0; k < body.size() || k == 0; k += 184) {
            const size_t chunk = std::min<size_t>(184, body.size() - k);
            Bytes t = {0x47, uint8_t((k == 0 ? 0x40 : 0) | pid >> 8), uint8_t(pid)};
            if (chunk < 184 && !table) {
                const size_t stuff = 184 - chunk;
                t.push_back(uint8_t(0x30 | (cc[pid] & 15)));
                t.push_back(uint8_t(stuff - 1));
                if (stuff > 1) {
                    t.push_back(0);
                    t.insert(t.end(), stuff - 2, 0xFF);
                }
            } else {
                t.push_back(uint8_t(0x10 | (cc[pid] & 15)));
            }
            ++cc[pid];
            t.insert(t.end(), body.begin() + long(k), body.begin() + long(k + chunk));
            t.resize(188, 0xFF);  // a table's section is followed by stuffing bytes
            out.insert(out.end(), t.begin(), t.end());
        }
    };
    auto section = [&](Bytes sec) {
        const size_t len = sec.size() - 3 + 4;
        sec[1] = uint8_t(0xB0 | len >> 8);
        sec[2] = uint8_t(len);
        const uint32_t c = crc32(sec);
        sec.insert(sec.end(), {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        return sec;
    };
    std::vector<std::pair<uint8_t, unsigned>> pids;  // stream id, PID
    size_t at = 0;
    if (ps.size() >= 40 && std::equal(ps.begin(), ps.begin() + 4, "ZQWB")) {
        out.assign(ps.begin(), ps.begin() + 40);
        out[8] = 3;
        out[9] = 0;
        at = 40;
    }
    while (at + 6 <= ps.size()) {
        const uint8_t* p = ps.data() + at;
        EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 1) << "at " << at;
        if (!(p[0] == 0 && p[1] == 0 && p[2] == 1))
            break;
        if (p[3] == 0xBA) {
            at += 14 + (p[13] & 7);
            continue;
        }
        if (p[3] == 0xB9) {
            at += 4;
            continue;
        }
        const size_t size = 6 + be16(p + 4);
        if (p[3] == 0xBC) {
            const size_t info = be16(p + 8);
            Bytes pmt = {0x02, 0, 0, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE1, 0x00, uint8_t(0xF0 | info >> 8), uint8_t(info)};
            pmt.insert(pmt.end(), p + 10, p + 10 + info);
            const size_t esEnd = 12 + info + be16(p + 10 + info);
            pids.clear();
            for (size_t e = 12 + info; e + 4 <= esEnd; e += 4 + be16(p + e + 2)) {
                const unsigned pid = 0x100 + unsigned(pids.size());
                pids.emplace_back(p[e + 1], pid);
                const size_t n = be16(p + e + 2);
                pmt.insert(pmt.end(), {p[e], uint8_t(0xE0 | pid >> 8), uint8_t(pid), uint8_t(0xF0 | n >> 8), uint8_t(n)});
                pmt.insert(pmt.end(), p + e + 4, p + e + 4 + n);
            }
            packets(0, section({0x00, 0, 0, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xE0, 0x20}), true);
            packets(0x20, section(pmt), true);
        } else if (p[3] >= 0xBD) {
            for (const auto& sp : pids)
                if (sp.first == p[3])
                    packets(sp.second, Bytes(p, p + size), false);
        }
        at += size;
    }
    return out;
}

// The cell's program stream as the maker's transport stream, in its place.
Input MakersTs(gs::TempDir& dir, const Input& ps)
{
    Input in = ps;
    in.file = dir.File("clip.ts");
    EXPECT_TRUE(gs::WriteFileBytes(in.file, MakersTsOf(gs::ReadFile(ps.file))));
    return in;
}

// A transport stream from FFmpeg whose audio packets give way to other
// coded sound: PES packets of `perPes` bytes, the first at the first audio
// time stamp, `pesMs` apart, spread over the old audio packets' places, the
// packets of each PES one after the other as FFmpeg writes them.
Bytes ReplaceTsAudio(const Bytes& ts, const Bytes& coded, size_t perPes, uint32_t pesMs)
{
    auto pidOf = [](const uint8_t* p) { return unsigned((p[1] & 0x1F) << 8 | p[2]); };
    auto payload = [](const uint8_t* p) { return p + 4 + ((p[3] & 0x20) ? 1 + p[4] : 0); };
    const size_t count = ts.size() / 188;
    unsigned audio = 0;
    uint64_t firstPts = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = ts.data() + i * 188;
        if (pidOf(p) == 0x1000 && (p[1] & 0x40) && !audio) {
            const uint8_t* t = payload(p);
            t += 1 + t[0];
            const size_t end = 3 + size_t((t[1] & 0x0F) << 8 | t[2]) - 4;
            for (size_t e = 12 + size_t((t[10] & 0x0F) << 8 | t[11]); e < end;
                 e += 5 + size_t((t[e + 3] & 0x0F) << 8 | t[e + 4]))
                if (t[e] != 0x1B)
                    audio = unsigned((t[e + 1] & 0x1F) << 8 | t[e + 2]);
        } else if (audio && pidOf(p) == audio && (p[1] & 0x40)) {
            const uint8_t* h = payload(p);
            firstPts = uint64_t((h[9] >> 1) & 7) << 30 | uint64_t(h[10]) << 22 | uint64_t(h[11] >> 1) << 15 |
                       uint64_t(h[12]) << 7 | uint64_t(h[13] >> 1);
            break;
        }
    }
    EXPECT_NE(audio, 0u);
    std::vector<Bytes> fresh;
    unsigned cc = 0;
    for (size_t at = 0; at < coded.size(); at += perPes) {
        const size_t n = std::min(perPes, coded.size() - at);
        const uint64_t pts = firstPts + at / perPes * pesMs * 90;
        Bytes pes = {0, 0, 1, 0xC0, uint8_t((n + 8) >> 8), uint8_t(n + 8), 0x80, 0x80, 5,
                     uint8_t(0x21 | ((pts >> 29) & 0x0E)), uint8_t(pts >> 22), uint8_t(0x01 | ((pts >> 14) & 0xFE)),
                     uint8_t(pts >> 7), uint8_t(0x01 | ((pts << 1) & 0xFE))};
        pes.insert(pes.end(), coded.begin() + long(at), coded.begin() + long(at + n));
        for (size_t k = 0; k < pes.size(); k += 184) {
            const size_t chunk = std::min<size_t>(184, pes.size() - k);
            Bytes t = {0x47, uint8_t((k == 0 ? 0x40 : 0) | audio >> 8), uint8_t(audio)};
            if (chunk < 184) {
                // Adaptation field stuffing in front of a short last piece.
                const size_t stuff = 184 - chunk;
                t.push_back(uint8_t(0x30 | cc));
                t.push_back(uint8_t(stuff - 1));
                if (stuff > 1) {
                    t.push_back(0);
                    t.insert(t.end(), stuff - 2, 0xFF);
                }
            } else {
                t.push_back(uint8_t(0x10 | cc));
            }
            t.insert(t.end(), pes.begin() + long(k), pes.begin() + long(k + chunk));
            cc = (cc + 1) & 15;
            fresh.push_back(t);
        }
    }
    size_t slots = 0;
    for (size_t i = 0; i < count; ++i)
        slots += pidOf(ts.data() + i * 188) == audio;
    Bytes out;
    size_t slot = 0, next = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = ts.data() + i * 188;
        if (pidOf(p) != audio) {
            out.insert(out.end(), p, p + 188);
            continue;
        }
        ++slot;
        // A PES started is written to its end.
        for (const size_t upTo = fresh.size() * slot / slots;
             next < upTo || (next < fresh.size() && !(fresh[next][1] & 0x40)); ++next)
            out.insert(out.end(), fresh[next].begin(), fresh[next].end());
    }
    for (; next < fresh.size(); ++next)
        out.insert(out.end(), fresh[next].begin(), fresh[next].end());
    return out;
}

Input File(const char* name)
{
    Input in;
    in.file = Fixture(name);
    return in;
}

// The header's sound fields stay 0 unless given: the splitter then reads the
// audio frames' own headers.
Input Pushed(uint16_t system, uint16_t video, uint16_t audio, const char* name, uint8_t channels = 0,
             uint32_t sampleRate = 0, uint32_t bitRate = 0)
{
    Input in;
    in.pushed = true;
    in.header = gs::MakeZqwbHeader(system, video, audio, channels, channels ? 16 : 0, sampleRate, bitRate);
    in.data = ReadFixture(name);
    return in;
}

// Pushed without a media header: the player probes what it collects.
Input Headerless(const char* name)
{
    Input in = Pushed(0, 0, 0, name);
    in.header.assign(40, 0);
    in.probing = true;
    return in;
}

// The RTP splitter outputs no audio before the first key frame is whole, and
// the capture keeps the packets in the order they arrived, which varies from
// run to run: the AAC frames of the audio packets that came before the last
// packet (marker bit) of the first picture, an IDR picture from x264, are the
// ones not played.
unsigned AudioFramesBeforeKey(const Bytes& sdpText, const std::vector<Bytes>& packets)
{
    SDP_SESSION session;
    EXPECT_EQ(ParseSdp(reinterpret_cast<const char*>(sdpText.data()), uint32_t(sdpText.size()), &session), 0u);
    uint32_t video = 0x100, audio = 0x100;
    for (uint32_t i = 0; i < session.nCount; ++i)
        (session.stMedia[i].nKind == SDP_MEDIA_VIDEO ? video : audio) = session.stMedia[i].nPayloadType;
    unsigned frames = 0;
    for (const Bytes& p : packets) {
        if (p.size() < 14)
            continue;
        const uint32_t pt = p[1] & 0x7F;
        if (pt == video && (p[1] & 0x80))
            break;
        if (pt != audio)
            continue;
        if (pt == 14) {
            // MPEG audio behind its 4-byte header, in the clip's frames of 384 bytes.
            frames += unsigned((p.size() - 16 + 383) / 384);
            continue;
        }
        // AAC-hbr: 16-bit AU-headers-length in bits, a 16-bit header per frame.
        frames += ((p[12] << 8) | p[13]) / 16;
    }
    return frames;
}

Input Rtp(const char* name)
{
    Input in;
    in.sdp = ReadFixture(std::string(name) + ".sdp");
    in.packets = rtpt::ReadRecords(Fixture(std::string(name) + ".rtp"));
    in.soundSkipped = AudioFramesBeforeKey(in.sdp, in.packets);
    return in;
}

// An RTP recording: the media header the session description gives, then
// every packet behind its 4-byte length, as a recorder writes them.
Input RtpRecording(gs::TempDir& dir, const char* name, bool asFile)
{
    const Bytes sdp = ReadFixture(std::string(name) + ".sdp");
    SDP_SESSION session;
    EXPECT_EQ(ParseSdp(reinterpret_cast<const char*>(sdp.data()), uint32_t(sdp.size()), &session), 0u);
    Input in;
    in.header.resize(40);
    BuildHeaderFromSession(session, in.header.data());
    in.data = ReadFixture(std::string(name) + ".rtp");
    if (!asFile) {
        // Pushed, the stream source takes one packet a call and frames it itself.
        in.pushed = true;
        in.packets = rtpt::ReadRecords(Fixture(std::string(name) + ".rtp"));
        in.data.clear();
        in.soundSkipped = AudioFramesBeforeKey(sdp, in.packets);
        return in;
    }
    in.file = dir.File("clip.rtp");
    Bytes all = in.header;
    all.insert(all.end(), in.data.begin(), in.data.end());
    EXPECT_TRUE(gs::WriteFileBytes(in.file, all));
    return in;
}

// ---- the table ----

enum class Pictures { None, Exact, Jpeg };
// Exact: G.711. Mpa, Aac: FFmpeg decodes in floating point, so close, not
// equal; AAC by the bounds its own decoder keeps against FFmpeg on this clip
// (the onset of the tone peaks at 14). Silent: the sound is switched on, but
// no frame is decoded: the maker's stream splitter drops codecs it does not
// name.
// G729: within 25 dB of bcg729's decode (the decoder's own tests ask 30 dB
// on speech; on this gliding tone the decoder alone is 28.5 dB from it).
// G726: spandsp's decode, which writes the reconstruction 4R where the
// decoder writes 2R; equal reconstructions give equal low 16 bits of 4R.
// G7221: 50 dB from FFmpeg's siren decoder, the reference of the decoder's
// own tests (67 dB on this tone; the two differ in rounding and noise fill).
enum class Sound { None, Exact, Mpa, Aac, G729, G726, G7221, Silent };

struct Cell {
    const char* name;
    Input (*make)(gs::TempDir&);
    int refusal;               // the public error of a refused open; 0: it plays
    const char* pictures;      // FFmpeg's decode of the video, or null
    Pictures compare;
    const char* sound;         // FFmpeg's decode of the sound, or null
    Sound soundCompare;
    int soundRefusal = 0;      // the public error of switching the sound on; 0: it switches on
};

void PrintTo(const Cell& c, std::ostream* os) { *os << c.name; }

const Cell kCells[] = {
    // The maker's recordings, as files.
    {"H264_MakersFile", [](gs::TempDir& d) { return GroupRecording(d, 0x100, H264Units()); }, 0,
     "h264.yuv", Pictures::Exact, nullptr, Sound::None},
    {"Orv264_MakersFile", [](gs::TempDir& d) { return Orv264Recording(d); }, 0, "orv264.yuv", Pictures::Exact,
     nullptr, Sound::None},
    {"Mpeg4_MakersFile", [](gs::TempDir& d) { return GroupRecording(d, 3, Mpeg4Units()); },
     0, "mpeg4.m4v.yuv", Pictures::Exact, nullptr, Sound::None},
    // The maker's stream splitter hands out video of codecs 1, 3, 4 and H.264
    // only: an MPEG-2 recording opens and plays to its end without a picture.
    {"Mpeg2_MakersFile", [](gs::TempDir& d) { return GroupRecording(d, 2, Mpeg2Units()); },
     0, nullptr, Pictures::None, nullptr, Sound::None},
    {"Mjpeg_MakersFile", [](gs::TempDir& d) { return GroupRecording(d, 4, JpegUnits()); },
     0, "mjpeg.yuv", Pictures::Jpeg, nullptr, Sound::None},
    {"H264G711u_MakersFile",
     [](gs::TempDir& d) {
         return GroupRecording(d, 0x100, H264Units(), FixedBlocks(0x7110, 64000, ReadFixture("g711u.raw"), 320, 40));
     },
     0, "h264.yuv", Pictures::Exact, "g711u.pcm", Sound::Exact},
    {"H264G711a_MakersFile",
     [](gs::TempDir& d) {
         return GroupRecording(d, 0x100, H264Units(), FixedBlocks(0x7111, 64000, ReadFixture("g711a.raw"), 320, 40));
     },
     0, "h264.yuv", Pictures::Exact, "g711a.pcm", Sound::Exact},
    // G.723.1 at 6.3 kbit/s: four 24-byte frames of 30 ms to a block.
    {"H264G7231_MakersFile",
     [](gs::TempDir& d) {
         return GroupRecording(d, 0x100, H264Units(), FixedBlocks(0x7231, 6300, ReadFixture("g7231.tco"), 96, 120));
     },
     0, "h264.yuv", Pictures::Exact, "g7231.pcm", Sound::Exact},
    // G.729: bcg729 is not bit-exact with the Annex A reference this decoder
    // follows (28.5 dB apart on this tone).
    {"H264G729_MakersFile", [](gs::TempDir& d) { return GroupRecording(d, 0x100, H264Units(), G729Blocks()); }, 0,
     "h264.yuv", Pictures::Exact, "bcg729", Sound::G729},
    // MPEG audio of 32 kHz, one 288-byte frame of 36 ms to a block.
    {"H264Mpa_MakersFile",
     [](gs::TempDir& d) {
         SoundBlocks s = FixedBlocks(0x2000, 64000, ReadFixture("mpa32.mp2"), 288, 36);
         s.rate = 32000;
         return GroupRecording(d, 0x100, H264Units(), s);
     },
     0, "h264.yuv", Pictures::Exact, "mpa32.pcm", Sound::Mpa},
    // G.722.1 at 16000 bit/s, two frames to a block.
    {"H264G7221_MakersFile",
     [](gs::TempDir& d) {
         SoundBlocks s = FixedBlocks(0x7221, 16000, G7221Coded(), 80, 40);
         s.rate = 16000;
         return GroupRecording(d, 0x100, H264Units(), s);
     },
     0, "h264.yuv", Pictures::Exact, "siren", Sound::G7221},
    // The maker's stream splitter names no G.726, no AAC and no AMR-NB: their blocks are dropped.
    {"H264G726_MakersFile",
     [](gs::TempDir& d) {
         return GroupRecording(d, 0x100, H264Units(), FixedBlocks(0x7260, 32000, ReadFixture("g726.raw"), 160, 40));
     },
     0, "h264.yuv", Pictures::Exact, nullptr, Sound::Silent},
    {"H264Aac_MakersFile", [](gs::TempDir& d) { return GroupRecording(d, 0x100, H264Units(), AdtsBlocks()); }, 0,
     "h264.yuv", Pictures::Exact, nullptr, Sound::Silent},
    {"H264Amr_MakersFile",
     [](gs::TempDir& d) {
         return GroupRecording(d, 0x100, H264Units(), AmrBlocks());
     },
     0, "h264.yuv", Pictures::Exact, nullptr, Sound::Silent},

    // The maker's stream pushed.
    {"H264_MakersPushed", [](gs::TempDir& d) { return AsPushed(GroupRecording(d, 0x100, H264Units())); }, 0,
     "h264.yuv", Pictures::Exact, nullptr, Sound::None},
    {"H264G711u_MakersPushed",
     [](gs::TempDir& d) {
         return AsPushed(GroupRecording(d, 0x100, H264Units(),
                                        FixedBlocks(0x7110, 64000, ReadFixture("g711u.raw"), 320, 40)));
     },
     0, "h264.yuv", Pictures::Exact, "g711u.pcm", Sound::Exact},
    {"H264G7221_MakersPushed",
     [](gs::TempDir& d) {
         SoundBlocks s = FixedBlocks(0x7221, 16000, G7221Coded(), 80, 40);
         s.rate = 16000;
         return AsPushed(GroupRecording(d, 0x100, H264Units(), s));
     },
     0, "h264.yuv", Pictures::Exact, "siren", Sound::G7221},
    {"H264G7231_MakersPushed",
     [](gs::TempDir& d) {
         return AsPushed(GroupRecording(d, 0x100, H264Units(),
                                        FixedBlocks(0x7231, 6300, ReadFixture("g7231.tco"), 96, 120)));
     },
     0, "h264.yuv", Pictures::Exact, "g7231.pcm", Sound::Exact},
    {"H264G729_MakersPushed",
     [](gs::TempDir& d) { return AsPushed(GroupRecording(d, 0x100, H264Units(), G729Blocks())); }, 0, "h264.yuv",
     Pictures::Exact, "bcg729", Sound::G729},
    // Pushed, G.726 and AMR-NB fare as in the file: their blocks reach no
    // decoder and the pictures play on without sound.
    {"H264G726_MakersPushed",
     [](gs::TempDir& d) {
         return AsPushed(GroupRecording(d, 0x100, H264Units(),
                                        FixedBlocks(0x7260, 32000, ReadFixture("g726.raw"), 160, 40)));
     },
     0, "h264.yuv", Pictures::Exact, nullptr, Sound::Silent},
    {"H264Amr_MakersPushed", [](gs::TempDir& d) { return AsPushed(GroupRecording(d, 0x100, H264Units(), AmrBlocks())); },
     0, "h264.yuv", Pictures::Exact, nullptr, Sound::Silent},
    {"Orv264_MakersPushed", [](gs::TempDir& d) {
         Input in = AsPushed(Orv264Recording(d));
         in.highQuality = true;
         return in;
     }, 0, "orv264.yuv", Pictures::Exact, nullptr, Sound::None},
    {"Mpeg4_MakersPushed",
     [](gs::TempDir& d) { return AsPushed(GroupRecording(d, 3, Mpeg4Units())); }, 0,
     "mpeg4.m4v.yuv", Pictures::Exact, nullptr, Sound::None},
    // Pushed, an MPEG-2 recording of the maker's format fares as its file.
    {"Mpeg2_MakersPushed", [](gs::TempDir& d) { return AsPushed(GroupRecording(d, 2, Mpeg2Units())); }, 0, nullptr,
     Pictures::None, nullptr, Sound::None},
    {"MjpegG711a_MakersPushed",
     [](gs::TempDir& d) {
         return AsPushed(GroupRecording(d, 4, JpegUnits(),
                                        FixedBlocks(0x7111, 64000, ReadFixture("g711a.raw"), 320, 40)));
     },
     0, "mjpeg.yuv", Pictures::Jpeg, "g711a.pcm", Sound::Exact},

    // Transport streams from ffmpeg, as files.
    // No audio descriptor, no sound fields in the header the engine builds:
    // the sound parameters come from the ADTS and MPEG audio frame headers.
    {"H264Aac_TsFile", [](gs::TempDir&) { return File("ts_h264_aac.ts"); }, 0, "h264.yuv", Pictures::Exact,
     "aac.pcm", Sound::Aac},
    // ffmpeg's default muxing: a PES of several audio frames, which the
    // splitter hands out one by one.
    {"H264AacPesOfFrames_TsFile", [](gs::TempDir&) { return File("ts_h264_aac_pes.ts"); }, 0, "h264.yuv",
     Pictures::Exact, "aac.pcm", Sound::Aac},
    {"H264MpaPesOfFrames_TsFile", [](gs::TempDir&) { return File("ts_h264_mpa_pes.ts"); }, 0, "h264.yuv",
     Pictures::Exact, "mpa.pcm", Sound::Mpa},
    {"H264Mpa_TsFile", [](gs::TempDir&) { return File("ts_h264_mpa.ts"); }, 0, "h264.yuv", Pictures::Exact,
     "mpa.pcm", Sound::Mpa},
    // G.711 and G.726 under the maker's stream types, without its audio
    // descriptor. The sound then has no parameters (channels, rate, bit
    // rate), which the audio decoder takes from G.711 only: G.726 is refused
    // frame by frame, and the video plays without sound.
    {"H264G711a_TsFile", [](gs::TempDir&) { return File("ts_h264_g711a.ts"); }, 0, "h264.yuv", Pictures::Exact,
     "g711a.pcm", Sound::Exact},
    {"H264G711u_TsFile", [](gs::TempDir&) { return File("ts_h264_g711u.ts"); }, 0, "h264.yuv", Pictures::Exact,
     "g711u.pcm", Sound::Exact},
    // G.722.1 (stream type 0x92), ten frames a PES. As a file it has no sound
    // parameters (no audio descriptor, no header), which the audio decoder
    // refuses for every codec but G.711; pushed behind a header that gives
    // them, it plays.
    {"H264G7221_TsFile",
     [](gs::TempDir& d) {
         Input in;
         in.file = d.File("clip.ts");
         EXPECT_TRUE(gs::WriteFileBytes(in.file, ReplaceTsAudio(ReadFixture("ts_h264_92.ts"), G7221Coded(), 400, 200)));
         return in;
     },
     0, "h264.yuv", Pictures::Exact, nullptr, Sound::Silent},
    {"H264G7221_TsPushed",
     [](gs::TempDir&) {
         Input in;
         in.pushed = true;
         in.header = gs::MakeZqwbHeader(3, 0x100, 0x7221, 1, 16, 16000, 16000);
         in.data = ReplaceTsAudio(ReadFixture("ts_h264_92.ts"), G7221Coded(), 400, 200);
         return in;
     },
     0, "h264.yuv", Pictures::Exact, "siren", Sound::G7221},
    {"H264G726_TsFile", [](gs::TempDir&) { return File("ts_h264_g726.ts"); }, 0, "h264.yuv", Pictures::Exact,
     nullptr, Sound::Silent},
    // G.723.1 (0x93, four 30 ms frames a PES) and G.729 (0x99, four 10 ms
    // frames a PES). As files the header built for them names no sound: the
    // port has no audio stream and refuses to switch the sound on. Pushed
    // behind a header naming them, they play.
    {"H264G7231_TsFile",
     [](gs::TempDir& d) {
         Input in;
         in.file = d.File("clip.ts");
         EXPECT_TRUE(gs::WriteFileBytes(in.file, ReplaceTsAudio(ReadFixture("ts_h264_93.ts"), ReadFixture("g7231.tco"),
                                                                96, 120)));
         return in;
     },
     0, "h264.yuv", Pictures::Exact, nullptr, Sound::None, 2},
    {"H264G7231_TsPushed",
     [](gs::TempDir&) {
         Input in;
         in.pushed = true;
         in.header = gs::MakeZqwbHeader(3, 0x100, 0x7231, 1, 16, 8000, 6300);
         in.data = ReplaceTsAudio(ReadFixture("ts_h264_93.ts"), ReadFixture("g7231.tco"), 96, 120);
         return in;
     },
     0, "h264.yuv", Pictures::Exact, "g7231.pcm", Sound::Exact},
    {"H264G729_TsFile",
     [](gs::TempDir& d) {
         Input in;
         in.file = d.File("clip.ts");
         EXPECT_TRUE(gs::WriteFileBytes(in.file, ReplaceTsAudio(ReadFixture("ts_h264_99.ts"), G729Coded(), 52, 40)));
         return in;
     },
     0, "h264.yuv", Pictures::Exact, nullptr, Sound::None, 2},
    {"H264G729_TsPushed",
     [](gs::TempDir&) {
         Input in;
         in.pushed = true;
         in.header = gs::MakeZqwbHeader(3, 0x100, 0x7290, 1, 16, 8000, 8000);
         in.data = ReplaceTsAudio(ReadFixture("ts_h264_99.ts"), G729Coded(), 52, 40);
         return in;
     },
     0, "h264.yuv", Pictures::Exact, "bcg729", Sound::G729},
    // PCM (0x9C) has no audio decoder. As a file, the header built for it
    // names no sound, and switching the sound on is refused; pushed behind a
    // header naming it, the sound switches on, the splitter names no codec
    // for the stream type, and the pictures play without sound.
    {"H264Pcm_TsFile", [](gs::TempDir&) { return File("ts_h264_9c.ts"); }, 0, "h264.yuv", Pictures::Exact, nullptr,
     Sound::None, 2},
    {"H264Pcm_TsPushed", [](gs::TempDir&) { return Pushed(3, 0x100, 0x7001, "ts_h264_9c.ts", 1, 8000, 128000); }, 0,
     "h264.yuv", Pictures::Exact, nullptr, Sound::Silent},
    // Audio PES packets interleaved with the video PES (as recorders write
    // them): each frame gathered across the other stream's packets.
    {"H264AacInterleaved_TsFile", [](gs::TempDir&) { return File("ts_h264_aac_interleaved.ts"); }, 0, "h264.yuv",
     Pictures::Exact, "aac.pcm", Sound::Aac},
    {"H264G711aInterleaved_TsFile", [](gs::TempDir&) { return File("ts_h264_g711a_interleaved.ts"); }, 0,
     "h264.yuv", Pictures::Exact, "g711a.pcm", Sound::Exact},
    {"Mjpeg_TsFile", [](gs::TempDir&) { return File("ts_mjpeg.ts"); }, 0, "mjpeg.yuv", Pictures::Jpeg, nullptr,
     Sound::None},
    {"Mjpeg_TsPushed", [](gs::TempDir&) { return Pushed(3, 4, 0, "ts_mjpeg.ts"); }, 0, "mjpeg.yuv", Pictures::Jpeg,
     nullptr, Sound::None},
    // The maker's transport streams, made of its program streams.
    {"Orv264_MakersTsFile", [](gs::TempDir& d) { return MakersTs(d, Orv264MakersPs(d)); }, 0, "orv264pbb.yuv",
     Pictures::Exact, nullptr, Sound::None},
    {"Mjpeg_MakersTsFile", [](gs::TempDir& d) { return MakersTs(d, MakersPs(d, JpegUnits(), 0xB1, 4, false)); }, 0,
     "mjpeg.yuv", Pictures::Jpeg, nullptr, Sound::None},
    {"H264Mpa_MakersTsFile", [](gs::TempDir& d) { return MakersTs(d, MakersPs(d, H264Units())); }, 0, "h264.yuv",
     Pictures::Exact, "mpa32.pcm", Sound::Mpa},
    // The maker's transport stream with G.729 and G.723.1: its header names
    // the sound, so the file has a sound stream even where the file source
    // does not follow the stream type (G.723.1's), and the splitter takes
    // the sound by the program map's stream type.
    {"H264G729_MakersTsFile",
     [](gs::TempDir& d) { return MakersTs(d, MakersPsSound(d, G729Coded(), 0x99, 0x7290, 52, 40, 8000)); }, 0,
     "h264.yuv", Pictures::Exact, "bcg729", Sound::G729},
    {"H264G7231_MakersTsFile",
     [](gs::TempDir& d) {
         return MakersTs(d, MakersPsSound(d, ReadFixture("g7231.tco"), 0x93, 0x7231, 96, 120, 6300));
     },
     0, "h264.yuv", Pictures::Exact, "g7231.pcm", Sound::Exact},
    {"H264G729_MakersTsPushed",
     [](gs::TempDir& d) { return AsPushed(MakersTs(d, MakersPsSound(d, G729Coded(), 0x99, 0x7290, 52, 40, 8000))); },
     0, "h264.yuv", Pictures::Exact, "bcg729", Sound::G729},
    {"H264G7231_MakersTsPushed",
     [](gs::TempDir& d) {
         return AsPushed(MakersTs(d, MakersPsSound(d, ReadFixture("g7231.tco"), 0x93, 0x7231, 96, 120, 6300)));
     },
     0, "h264.yuv", Pictures::Exact, "g7231.pcm", Sound::Exact},
    {"Mpeg2_MakersTsFile", [](gs::TempDir& d) { return MakersTs(d, MakersPs(d, Mpeg2Units(), 0x02, 2, false)); },
     0, "mpeg2.m2v.yuv", Pictures::Exact, nullptr, Sound::None},
    {"Mpeg2_MakersTsPushed",
     [](gs::TempDir& d) { return AsPushed(MakersTs(d, MakersPs(d, Mpeg2Units(), 0x02, 2, false))); }, 0,
     "mpeg2.m2v.yuv", Pictures::Exact, nullptr, Sound::None},
    {"Mpeg4_MakersTsFile", [](gs::TempDir& d) { return MakersTs(d, MakersPs(d, Mpeg4Units(), 0x10, 3, false)); }, 0,
     "mpeg4.m4v.yuv", Pictures::Exact, nullptr, Sound::None},
    {"Orv264_MakersTsPushed",
     [](gs::TempDir& d) {
         Input in = AsPushed(MakersTs(d, Orv264MakersPs(d)));
         in.highQuality = true;
         return in;
     },
     0,
     "orv264pbb.yuv", Pictures::Exact, nullptr, Sound::None},
    {"Mjpeg_MakersTsPushed",
     [](gs::TempDir& d) { return AsPushed(MakersTs(d, MakersPs(d, JpegUnits(), 0xB1, 4, false))); }, 0,
     "mjpeg.yuv", Pictures::Jpeg, nullptr, Sound::None},
    {"Mpeg4_TsFile", [](gs::TempDir&) { return File("ts_mpeg4.ts"); }, 0, "mpeg4.m4v.yuv", Pictures::Exact,
     nullptr, Sound::None},
    // MPEG-2 video with MPEG audio, without and with B pictures.
    {"Mpeg2Mpa_TsFile", [](gs::TempDir&) { return File("ts_mpeg2_mpa.ts"); }, 0, "mpeg2.m2v.yuv", Pictures::Exact,
     "mpa.pcm", Sound::Mpa},
    {"Mpeg2BMpa_TsFile", [](gs::TempDir&) { return File("ts_mpeg2b_mpa.ts"); }, 0, "mpeg2b.m2v.yuv",
     Pictures::Exact, "mpa.pcm", Sound::Mpa},

    // Transport streams pushed with a media header naming their codecs.
    // The sound parameters from the header's fields where it has them, else
    // from the frames.
    {"Mpeg2Mpa_TsPushed",
     [](gs::TempDir&) { return Pushed(3, 2, 0x2000, "ts_mpeg2_mpa.ts", 2, 48000, 128000); }, 0, "mpeg2.m2v.yuv",
     Pictures::Exact, "mpa.pcm", Sound::Mpa},
    {"H264Mpa_TsPushed", [](gs::TempDir&) { return Pushed(3, 0x100, 0x2000, "ts_h264_mpa.ts"); }, 0, "h264.yuv",
     Pictures::Exact, "mpa.pcm", Sound::Mpa},
    {"H264Aac_TsPushed", [](gs::TempDir&) { return Pushed(3, 0x100, 0x2001, "ts_h264_aac.ts"); }, 0, "h264.yuv",
     Pictures::Exact, "aac.pcm", Sound::Aac},
    {"H264AacPesOfFrames_TsPushed", [](gs::TempDir&) { return Pushed(3, 0x100, 0x2001, "ts_h264_aac_pes.ts"); }, 0,
     "h264.yuv", Pictures::Exact, "aac.pcm", Sound::Aac},
    // Pushed behind a header with its bit rate, the same G.726 plays; of each
    // PES the decoder takes the whole blocks, as the audio decoders' calls
    // are defined (a tail shorter than a block is the end of that frame).
    {"H264G726_TsPushed", [](gs::TempDir&) { return Pushed(3, 0x100, 0x7260, "ts_h264_g726.ts", 1, 8000, 32000); },
     0, "h264.yuv", Pictures::Exact, "g726_ts_blocks.raw", Sound::G726},
    {"H264G711a_TsPushed",
     [](gs::TempDir&) { return Pushed(3, 0x100, 0x7111, "ts_h264_g711a.ts", 1, 8000, 64000); }, 0, "h264.yuv",
     Pictures::Exact, "g711a.pcm", Sound::Exact},
    {"H264G711u_TsPushed",
     [](gs::TempDir&) { return Pushed(3, 0x100, 0x7110, "ts_h264_g711u.ts", 1, 8000, 64000); }, 0, "h264.yuv",
     Pictures::Exact, "g711u.pcm", Sound::Exact},
    {"H264AacInterleaved_TsPushed",
     [](gs::TempDir&) { return Pushed(3, 0x100, 0x2001, "ts_h264_aac_interleaved.ts"); }, 0, "h264.yuv",
     Pictures::Exact, "aac.pcm", Sound::Aac},
    {"H264G711aInterleaved_TsPushed",
     [](gs::TempDir&) { return Pushed(3, 0x100, 0x7111, "ts_h264_g711a_interleaved.ts", 1, 8000, 64000); }, 0,
     "h264.yuv", Pictures::Exact, "g711a.pcm", Sound::Exact},
    {"Mpeg4_TsPushed", [](gs::TempDir&) { return Pushed(3, 3, 0, "ts_mpeg4.ts"); }, 0, "mpeg4.m4v.yuv",
     Pictures::Exact, nullptr, Sound::None},

    // The maker's program stream (stream map, company mark, audio descriptor).
    {"H264Mpa_MakersPsFile", [](gs::TempDir& d) { return MakersPs(d, H264Units()); }, 0, "h264.yuv",
     Pictures::Exact, "mpa32.pcm", Sound::Mpa},
    {"Mpeg2_MakersPsFile",
     [](gs::TempDir& d) { return MakersPs(d, Mpeg2Units(), 0x02, 2, false); }, 0,
     "mpeg2.m2v.yuv", Pictures::Exact, nullptr, Sound::None},
    {"Mpeg4_MakersPsFile",
     [](gs::TempDir& d) { return MakersPs(d, Mpeg4Units(), 0x10, 3, false); }, 0,
     "mpeg4.m4v.yuv", Pictures::Exact, nullptr, Sound::None},
    // The maker's program stream with G.711 (stream types 0x90, 0x91) and
    // G.723.1 (0x93), one coded block a PES.
    {"H264G711a_MakersPsFile",
     [](gs::TempDir& d) { return MakersPsSound(d, ReadFixture("g711a.raw"), 0x90, 0x7111, 320, 40, 64000); }, 0,
     "h264.yuv", Pictures::Exact, "g711a.pcm", Sound::Exact},
    {"H264G711u_MakersPsFile",
     [](gs::TempDir& d) { return MakersPsSound(d, ReadFixture("g711u.raw"), 0x91, 0x7110, 320, 40, 64000); }, 0,
     "h264.yuv", Pictures::Exact, "g711u.pcm", Sound::Exact},
    {"H264G7231_MakersPsFile",
     [](gs::TempDir& d) { return MakersPsSound(d, ReadFixture("g7231.tco"), 0x93, 0x7231, 96, 120, 6300); }, 0,
     "h264.yuv", Pictures::Exact, "g7231.pcm", Sound::Exact},
    {"H264G729_MakersPsFile", [](gs::TempDir& d) { return MakersPsSound(d, G729Coded(), 0x99, 0x7290, 52, 40, 8000); },
     0, "h264.yuv", Pictures::Exact, "bcg729", Sound::G729},
    {"H264G7221_MakersPsFile",
     [](gs::TempDir& d) { return MakersPsSound(d, G7221Coded(), 0x92, 0x7221, 80, 40, 16000, 16000); }, 0,
     "h264.yuv", Pictures::Exact, "siren", Sound::G7221},
    {"H264G726_MakersPsFile",
     [](gs::TempDir& d) { return MakersPsSound(d, ReadFixture("g726.raw"), 0x96, 0x7260, 160, 40, 32000); }, 0,
     "h264.yuv", Pictures::Exact, "g726.raw", Sound::G726},
    {"Orv264_MakersPsFile", [](gs::TempDir& d) { return Orv264MakersPs(d); }, 0, "orv264pbb.yuv", Pictures::Exact,
     nullptr, Sound::None},
    {"Mjpeg_MakersPsFile",
     [](gs::TempDir& d) { return MakersPs(d, JpegUnits(), 0xB1, 4, false); }, 0,
     "mjpeg.yuv", Pictures::Jpeg, nullptr, Sound::None},

    // The maker's program stream pushed behind its own media header.
    {"H264Mpa_MakersPsPushed", [](gs::TempDir& d) { return AsPushed(MakersPs(d, H264Units())); }, 0, "h264.yuv",
     Pictures::Exact, "mpa32.pcm", Sound::Mpa},
    {"Mpeg2_MakersPsPushed", [](gs::TempDir& d) { return AsPushed(MakersPs(d, Mpeg2Units(), 0x02, 2, false)); }, 0,
     "mpeg2.m2v.yuv", Pictures::Exact, nullptr, Sound::None},
    {"Mpeg4_MakersPsPushed", [](gs::TempDir& d) { return AsPushed(MakersPs(d, Mpeg4Units(), 0x10, 3, false)); }, 0,
     "mpeg4.m4v.yuv", Pictures::Exact, nullptr, Sound::None},
    {"Mjpeg_MakersPsPushed", [](gs::TempDir& d) { return AsPushed(MakersPs(d, JpegUnits(), 0xB1, 4, false)); }, 0,
     "mjpeg.yuv", Pictures::Jpeg, nullptr, Sound::None},
    {"Orv264_MakersPsPushed",
     [](gs::TempDir& d) {
         Input in = AsPushed(Orv264MakersPs(d));
         in.highQuality = true;
         return in;
     },
     0, "orv264pbb.yuv", Pictures::Exact, nullptr, Sound::None},
    {"H264G726_MakersPsPushed",
     [](gs::TempDir& d) { return AsPushed(MakersPsSound(d, ReadFixture("g726.raw"), 0x96, 0x7260, 160, 40, 32000)); },
     0, "h264.yuv", Pictures::Exact, "g726.raw", Sound::G726},

    // FFmpeg's program streams with a stream map added: MPEG-2 without and
    // with B pictures and MPEG audio, and x264's H.264, whose slices follow
    // three-byte start codes. The DVD muxer's audio packets cut MPEG audio
    // frames, which the splitter hands on a packet at a time: only the
    // pictures are compared.
    {"Mpeg2Mpa_PsFileMap", [](gs::TempDir&) { return File("ps_mpeg2_mpa_map.mpg"); }, 0, "mpeg2.m2v.yuv",
     Pictures::Exact, nullptr, Sound::None},
    {"Mpeg2BMpa_PsFileMap", [](gs::TempDir&) { return File("ps_mpeg2b_mpa_map.mpg"); }, 0, "mpeg2b.m2v.yuv",
     Pictures::Exact, nullptr, Sound::None},
    {"H264_PsFileMap", [](gs::TempDir&) { return File("ps_h264_map.mpg"); }, 0, "h264.yuv", Pictures::Exact,
     nullptr, Sound::None},
    // Program streams without a stream map (ffmpeg's -f mpeg and -f vob).
    {"Mpeg2Mpa_PsFileNoMap", [](gs::TempDir&) { return File("ps_mpeg2_mpa.mpg"); }, 16, nullptr, Pictures::None,
     nullptr, Sound::None},
    {"H264_PsFileNoMap", [](gs::TempDir&) { return File("ps_h264.vob"); }, 16, nullptr, Pictures::None, nullptr,
     Sound::None},
    {"Mpeg4_PsFileNoMap", [](gs::TempDir&) { return File("ps_mpeg4.vob"); }, 16, nullptr, Pictures::None, nullptr,
     Sound::None},
    // Pushed without a header, the stream probe finds no program stream in it:
    // the port stays in probing and does not play.
    {"Mpeg2Mpa_PsPushedNoMap", [](gs::TempDir&) { return Headerless("ps_mpeg2_mpa.mpg"); }, 0, nullptr,
     Pictures::None, nullptr, Sound::None},

    // RTP from ffmpeg, opened by its session description.
    {"H264Aac_Rtp", [](gs::TempDir&) { return Rtp("rtp_h264_aac"); }, 0, "h264.yuv", Pictures::Exact, "aac.pcm",
     Sound::Aac},
    // RTP recordings: played as pushed streams; a file of system format 4 is refused.
    {"H264Aac_RtpRecordingPushed", [](gs::TempDir& d) { return RtpRecording(d, "rtp_h264_aac", false); }, 0,
     "h264.yuv", Pictures::Exact, "aac.pcm", Sound::Aac},
    {"H264Aac_RtpRecordingFile", [](gs::TempDir& d) { return RtpRecording(d, "rtp_h264_aac", true); }, 16, nullptr,
     Pictures::None, nullptr, Sound::None},
    {"Mpeg4_Rtp", [](gs::TempDir&) { return Rtp("rtp_mpeg4"); }, 0, "mpeg4.m4v.yuv", Pictures::Exact, nullptr,
     Sound::None},
    {"H264Mpa_Rtp", [](gs::TempDir&) { return Rtp("rtp_h264_mpa"); }, 0, "h264.yuv", Pictures::Exact, "mpa.pcm",
     Sound::Mpa},
    // MPEG-2 video is sent as payload 32 (MPV), which the session parser and
    // the RTP splitter do not name: the header gets no codec, the stream opens
    // and the splitter refuses its data, so it plays to its end without a picture.
    {"Mpeg2_Rtp", [](gs::TempDir&) { return Rtp("rtp_mpeg2"); }, 0, nullptr, Pictures::None, nullptr,
     Sound::None},
    // Its recording's header, made from that description, names no codec: the
    // RTP splitter takes nothing of it, and it plays to its end without a picture.
    {"Mpeg2_RtpRecordingPushed", [](gs::TempDir& d) { return RtpRecording(d, "rtp_mpeg2", false); }, 0, nullptr,
     Pictures::None, nullptr, Sound::None},
    {"Mpeg4_RtpRecordingPushed", [](gs::TempDir& d) { return RtpRecording(d, "rtp_mpeg4", false); }, 0,
     "mpeg4.m4v.yuv", Pictures::Exact, nullptr, Sound::None},
    {"Mjpeg_RtpRecordingPushed", [](gs::TempDir& d) { return RtpRecording(d, "rtp_mjpeg", false); }, 0,
     "mjpeg.yuv", Pictures::Jpeg, nullptr, Sound::None},
    {"Mjpeg_Rtp", [](gs::TempDir&) { return Rtp("rtp_mjpeg"); }, 0, "mjpeg.yuv", Pictures::Jpeg, nullptr,
     Sound::None},
};

// ---- playing a cell ----

struct Seen {
    std::mutex mx;
    std::condition_variable cv;
    std::vector<Bytes> pictures;   // YV12
    Bytes pcm;
    int rate = 0;                  // as the PCM blocks report it
    bool ended = false;
};

void OnDecode(int, char* data, int length, VCX_FRAME_INFO* info, void* user, int)
{
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->mx);
    if (info->nType == 3 && length == info->nWidth * info->nHeight * 3 / 2 && info->nWidth == kWidth &&
        info->nHeight == kHeight)
        s->pictures.emplace_back(data, data + length);
    else if (info->nType == 101) {
        s->pcm.insert(s->pcm.end(), data, data + length);
        s->rate = info->nFrameRate;  // the PCM record carries the rate here
    }
}

void OnEnd(int, void* user)
{
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->mx);
    s->ended = true;
    s->cv.notify_all();
}

bool Feed(int port, const char* data, size_t length)
{
    for (int tries = 0; !Vcx_InputData(port, data, unsigned(length)); ++tries) {
        if (Vcx_GetLastError(port) != 11 || tries > 5000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Opens what the cell made; false with the port's error when refused.
bool Open(int port, const Input& in)
{
    if (!in.file.empty())
        return Vcx_OpenFile(port, in.file.c_str()) == 1;
    if (!Vcx_SetStreamOpenMode(port, STREAME_FILE))
        return false;
    if (in.pushed)
        return Vcx_OpenStream(port, reinterpret_cast<const char*>(in.header.data()), unsigned(in.header.size()),
                              1 << 20) == 1;
    _VCX_SESSION_INFO_ session{1, int32_t(in.sdp.size()), const_cast<uint8_t*>(in.sdp.data())};
    return Vcx_OpenStreamAdvanced(port, 1, &session, 1 << 20) == 1;
}

void FeedAll(int port, const Input& in)
{
    if (in.packets.empty()) {
        for (size_t at = 0; at < in.data.size(); at += 4096)
            ASSERT_TRUE(Feed(port, reinterpret_cast<const char*>(in.data.data() + at),
                             std::min<size_t>(4096, in.data.size() - at)));
    } else {
        for (const Bytes& p : in.packets)
            ASSERT_TRUE(Feed(port, reinterpret_cast<const char*>(p.data()), p.size()));
    }
    ASSERT_EQ(Vcx_InputData(port, nullptr, 0xFFFFFFFFu), 1) << Vcx_GetLastError(port);
}

// YV12 from the engine against FFmpeg's yuv420p (U before V).
void ComparePicture(const Bytes& ours, const Bytes& ref, size_t index, Pictures how)
{
    const size_t ys = size_t(kWidth) * kHeight, cs = ys / 4;
    ASSERT_EQ(ours.size(), ys + 2 * cs);
    Bytes reordered(ref.begin() + long(index * (ys + 2 * cs)), ref.begin() + long((index + 1) * (ys + 2 * cs)));
    std::rotate(reordered.begin() + long(ys), reordered.begin() + long(ys + cs), reordered.end());
    if (how == Pictures::Exact) {
        EXPECT_TRUE(ours == reordered) << "picture " << index;
        return;
    }
    // The motion-JPEG decoder's tolerance against FFmpeg.
    int worst = 0;
    double sum = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        int d = std::abs(int(ours[i]) - int(reordered[i]));
        worst = std::max(worst, d);
        sum += d;
    }
    EXPECT_LE(worst, 2) << "picture " << index;
    EXPECT_LT(sum / double(ours.size()), 0.5) << "picture " << index;
}

// The sound from its first sample; the engine may hold back the last frame
// (it waits for a next one), and the maker's program stream carries sound up
// to its last picture only, so a short tail is allowed.
void CompareSound(const Bytes& ours, const Bytes& ref, Sound how)
{
    ASSERT_GT(ours.size(), ref.size() * 3 / 4);
    ASSERT_LE(ours.size(), ref.size());
    if (how == Sound::Exact) {
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ref.begin()));
        return;
    }
    if (how == Sound::G726) {
        const int16_t* a = reinterpret_cast<const int16_t*>(ours.data());
        const int16_t* b = reinterpret_cast<const int16_t*>(ref.data());
        size_t differ = 0;
        for (size_t i = 0; i < ours.size() / 2; ++i)
            differ += int16_t(uint16_t(a[i]) << 1) != b[i];
        EXPECT_EQ(differ, 0u);
        return;
    }
    const int16_t* a = reinterpret_cast<const int16_t*>(ours.data());
    const int16_t* b = reinterpret_cast<const int16_t*>(ref.data());
    const size_t n = ours.size() / 2;
    if (how == Sound::G729 || how == Sound::G7221) {
        double sig = 0, err = 0;
        for (size_t i = 0; i < n; ++i) {
            sig += double(b[i]) * b[i];
            err += double(a[i] - b[i]) * (a[i] - b[i]);
        }
        EXPECT_GT(10 * std::log10(sig / std::max(err, 1.0)), how == Sound::G7221 ? 50.0 : 25.0);
        return;
    }
    int peak = 0;
    double err = 0;
    for (size_t i = 0; i < n; ++i) {
        int d = std::abs(int(a[i]) - int(b[i]));
        peak = std::max(peak, d);
        err += double(d) * d;
    }
    EXPECT_LE(peak, how == Sound::Aac ? 14 : 8);
    EXPECT_LE(std::sqrt(err / double(n)), 1.0);
}

// The sample rate and channels of a cell's sound, by its reference.
struct SoundFormat {
    int rate, channels;
};
SoundFormat FormatOf(const std::string& sound)
{
    if (sound == "siren")
        return {16000, 1};
    if (sound.rfind("mpa32", 0) == 0)
        return {32000, 1};
    if (sound.rfind("mpa", 0) == 0)
        return {48000, 2};
    if (sound.rfind("aac", 0) == 0)
        return {44100, 2};
    return {8000, 1};  // the speech codecs
}

class CodecByContainer : public testing::TestWithParam<Cell> {};

TEST_P(CodecByContainer, PlaysOrIsRefused)
{
    const Cell& c = GetParam();
    gs::TempDir dir;
    const Input in = c.make(dir);
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    Seen seen;
    ASSERT_EQ(Vcx_SetDecCBStream(port, 3), 1);
    ASSERT_EQ(Vcx_SetDecCallBackExMend(port, OnDecode, nullptr, 0, &seen), 1);
    ASSERT_EQ(Vcx_SetFileEndCallback(port, OnEnd, &seen), 1);

    if (c.refusal) {
        EXPECT_FALSE(Open(port, in));
        EXPECT_EQ(Vcx_GetLastError(port), c.refusal);
        EXPECT_EQ(Vcx_Play(port, 0), 0);
        EXPECT_EQ(Vcx_FreePort(port), 1);
        return;
    }

    ASSERT_TRUE(Open(port, in)) << Vcx_GetLastError(port);
    if (in.highQuality) {
        ASSERT_EQ(Vcx_SetPicQuality(port, 1), 1);
    }
    if (in.probing) {
        // Nothing to play yet: neither play nor the data may start a picture.
        Vcx_Play(port, 0);
        FeedAll(port, in);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(Vcx_CloseStream(port), 1);
        EXPECT_EQ(Vcx_FreePort(port), 1);
        std::lock_guard<std::mutex> lock(seen.mx);
        EXPECT_TRUE(seen.pictures.empty());
        EXPECT_TRUE(seen.pcm.empty());
        return;
    }
    if (c.soundRefusal) {
        EXPECT_EQ(Vcx_PlaySoundShare(port), 0);
        EXPECT_EQ(Vcx_GetLastError(port), c.soundRefusal);
    }
    if (c.sound || c.soundCompare == Sound::Silent) {
        ASSERT_EQ(Vcx_PlaySoundShare(port), 1) << Vcx_GetLastError(port);
        ASSERT_EQ(Vcx_SetVolume(port, 0xFFFF), 1);
    }
    const size_t teeBefore = gs::ReadFile(g_tee).size();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    if (in.file.empty())
        FeedAll(port, in);
    {
        std::unique_lock<std::mutex> lock(seen.mx);
        EXPECT_TRUE(seen.cv.wait_for(lock, std::chrono::seconds(60), [&] { return seen.ended; }));
    }
    // What reached the sound device, at full volume, is what was decoded.
    Bytes played;
    double playedIn = 0;  // seconds from play until the tee held all of it
    for (int i = 0; c.sound && i < 500; ++i) {
        Bytes tee = gs::ReadFile(g_tee);
        played.assign(tee.begin() + long(std::min(teeBefore, tee.size())), tee.end());
        playedIn = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::lock_guard<std::mutex> lock(seen.mx);
        if (played.size() >= seen.pcm.size())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(in.file.empty() ? Vcx_CloseStream(port) : Vcx_CloseFile(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);

    std::lock_guard<std::mutex> lock(seen.mx);
    if (c.pictures) {
        const Bytes ref = ReadFixture(c.pictures);
        const size_t frames = ref.size() / (size_t(kWidth) * kHeight * 3 / 2);
        ASSERT_EQ(frames, size_t(kFrames));
        EXPECT_EQ(seen.pictures.size(), frames);
        for (size_t i = 0; i < std::min(frames, seen.pictures.size()); ++i)
            ComparePicture(seen.pictures[i], ref, i, c.compare);
    } else {
        EXPECT_TRUE(seen.pictures.empty());
    }
    if (c.soundCompare == Sound::Silent) {
        EXPECT_TRUE(seen.pcm.empty());
        EXPECT_TRUE(played.empty());
    } else if (c.sound) {
        Bytes ref;
        if (c.soundCompare == Sound::G729)
            G729Blocks(&ref);
        else if (c.soundCompare == Sound::G7221)
            ref = SirenDecode(G7221Coded());
        else if (c.soundCompare == Sound::G726)
            ref = G726From(ReadFixture(c.sound), seen.pcm);
        else if (in.soundSkipped == 0)
            ref = ReadFixture(c.sound);
        else {
            // FFmpeg's decode from the first frame the splitter passes on.
            std::string from = c.sound;
            from.insert(from.rfind('.'), "_from" + std::to_string(in.soundSkipped));
            ref = ReadFixture(from);
            ASSERT_FALSE(ref.empty()) << "the fixture has no decode from frame " << in.soundSkipped + 1;
        }
        CompareSound(seen.pcm, ref, c.soundCompare);
        EXPECT_TRUE(played == seen.pcm) << played.size() << " bytes played of " << seen.pcm.size();
        // At the rate the sound has, and at its pace: the device takes it no
        // faster than real time (the tee leads by the block being played at
        // most), and a loaded machine is allowed to be late.
        const SoundFormat f = FormatOf(c.sound);
        EXPECT_EQ(seen.rate, f.rate);
        const double seconds = double(played.size()) / (2.0 * f.channels * f.rate);
        EXPECT_GE(playedIn, seconds * 0.6) << seconds << " s of sound";
        EXPECT_LE(playedIn, seconds * 4 + 20) << seconds << " s of sound";
    } else {
        EXPECT_TRUE(seen.pcm.empty());
    }
}

// x264's H.264 in FFmpeg's program stream (a map added), 15 s with one key
// picture every 10 s: the IDR slices follow three-byte start codes. The
// file lists its time (the last picture 14.96 s after the first, whole
// seconds as for every file) and all its 375 pictures, and plays each.
TEST(ThreeByteStartCodes, ProgramStreamListsItsDurationAndPlaysEveryPicture)
{
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    Seen seen;
    static std::atomic<bool> indexed;
    indexed = false;
    ASSERT_EQ(Vcx_SetDecCBStream(port, 1), 1);
    ASSERT_EQ(Vcx_SetDecCallBackExMend(port, OnDecode, nullptr, 0, &seen), 1);
    ASSERT_EQ(Vcx_SetFileEndCallback(port, OnEnd, &seen), 1);
    ASSERT_EQ(Vcx_SetFileRefCallBack(port, [](int, void*) { indexed = true; }, nullptr), 1);
    ASSERT_EQ(Vcx_OpenFile(port, Fixture("ps_h264_long_map.mpg").c_str()), 1) << Vcx_GetLastError(port);
    for (int i = 0; i < 3000 && !indexed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(indexed);
    EXPECT_EQ(Vcx_GetFileTime(port), 14);
    EXPECT_EQ(Vcx_GetFileTotalFrames(port), 375);
    ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    for (int i = 0; i < 4; ++i)
        Vcx_Fast(port);
    {
        std::unique_lock<std::mutex> lock(seen.mx);
        EXPECT_TRUE(seen.cv.wait_for(lock, std::chrono::seconds(60), [&] { return seen.ended; }));
    }
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_CloseFile(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);
    std::lock_guard<std::mutex> lock(seen.mx);
    const Bytes ref = ReadFixture("h264_long.yuv");
    const size_t frames = ref.size() / (size_t(kWidth) * kHeight * 3 / 2);
    ASSERT_EQ(frames, 375u);
    EXPECT_EQ(seen.pictures.size(), frames);
    for (size_t i = 0; i < std::min(frames, seen.pictures.size()); ++i)
        ComparePicture(seen.pictures[i], ref, i, Pictures::Exact);
}

INSTANTIATE_TEST_SUITE_P(Matrix, CodecByContainer, testing::ValuesIn(kCells),
                         [](const testing::TestParamInfo<Cell>& i) { return std::string(i.param.name); });

}  // namespace
