// Writes the maker's recordings of the probe corpus from the fixture's x264
// stream and MPEG audio: a group stream with G.711 u-law sound, and a
// program stream with MPEG audio, both behind their media header.
#include <algorithm>
#include <cstdio>
#include <string>

#include "EsPictures.h"
#include "GroupStreamWriter.h"
#include "Orv264Recording.h"
#include "PsRecordingWriter.h"
#include "RecordingFiles.h"
#include "speechcodec/G7221Codec.h"

namespace {

// A group stream of the access units (H.264 unless told) with a G.711 u-law
// group after every second video group.
gs::Recording GroupStreamWithSound(const std::vector<gs::AccessUnit>& aus, uint32_t width, uint32_t height,
                                   gs::BuiltStream* built, uint16_t videoCodec = 0x100)
{
    gs::BuildOptions opt = gs::RecordingOptions(5000, gs::kRecorderClock);
    opt.width = width;
    opt.height = height;
    *built = gs::BuildH264GroupStream(aus, opt);
    gs::Recording rec(gs::MakeZqwbHeader(1, videoCodec, 0x7110, 1, 16, 8000, 64000));
    const size_t n = built->groupOffsets.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t from = built->groupOffsets[i];
        const size_t to = i + 1 < n ? built->groupOffsets[i + 1] : built->stream.size();
        rec.AddBytes(gs::Bytes(built->stream.begin() + from, built->stream.begin() + to));
        if (i % 2 == 1)
            rec.AddAudioGroup(built->groups[i].clock, built->groups[i].absTime, 1, 640);
    }
    return rec;
}

// A speech codec's frames: bytes and length of each.
struct CodedAudio {
    uint16_t codec;
    uint32_t sampleRate, bitRate, frameBytes, frameMs;
    gs::Bytes bytes;
    // Frames of their own lengths (ADTS), when not of frameBytes each.
    std::vector<gs::Bytes> frames = {};
};

// A group stream of the access units with the coded sound in an audio group
// after every video group, each holding the frames that begin before the
// next picture.
gs::Recording GroupStreamWithCodedSound(const std::vector<gs::AccessUnit>& aus, const CodedAudio& a)
{
    gs::BuildOptions opt = gs::RecordingOptions(5000, gs::kRecorderClock);
    opt.width = 64;
    opt.height = 48;
    const gs::BuiltStream built = gs::BuildH264GroupStream(aus, opt);
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100, a.codec, 1, 16, a.sampleRate, a.bitRate));
    const size_t n = built.groupOffsets.size();
    const size_t frames = a.frames.empty() ? a.bytes.size() / a.frameBytes : a.frames.size();
    size_t next = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t from = built.groupOffsets[i];
        const size_t to = i + 1 < n ? built.groupOffsets[i + 1] : built.stream.size();
        rec.AddBytes(gs::Bytes(built.stream.begin() + from, built.stream.begin() + to));
        const uint32_t until = built.groups[i].Ms() - built.groups[0].Ms() + 40;
        gs::Block b;
        b.type = 0x1001;
        while (next < frames && next * a.frameMs < until) {
            if (a.frames.empty())
                b.data.insert(b.data.end(), a.bytes.begin() + next * a.frameBytes, a.bytes.begin() + (next + 1) * a.frameBytes);
            else
                b.data.insert(b.data.end(), a.frames[next].begin(), a.frames[next].end());
            ++next;
        }
        if (b.data.empty())
            continue;
        gs::Group g;
        g.standardWord = 0x1001;
        g.groupType = 0x1006;
        g.clock = built.groups[i].clock;
        g.absTime = built.groups[i].absTime;
        g.frameRate = 0;
        g.blocks.push_back(b);
        rec.AddGroup(g);
    }
    return rec;
}

// The frames of an ADTS stream, each with its header.
std::vector<gs::Bytes> AdtsFrames(const gs::Bytes& adts)
{
    std::vector<gs::Bytes> frames;
    for (size_t at = 0; at + 7 <= adts.size();) {
        const size_t len = (size_t)(adts[at + 3] & 3) << 11 | (size_t)adts[at + 4] << 3 | adts[at + 5] >> 5;
        if (adts[at] != 0xFF || len < 7 || at + len > adts.size())
            break;
        frames.emplace_back(adts.begin() + at, adts.begin() + at + len);
        at += len;
    }
    return frames;
}

// The PCM encoded by the speech-codec library's G.722.1 encoder at 16 kbit/s.
gs::Bytes EncodeG7221(const gs::Bytes& pcm)
{
    G7221_PARAM p{};
    p.nBitRate = 16000;
    G7221_GetEncMemSize(&p);
    std::vector<uint8_t> mem((size_t)p.nMemSize);
    p.pMem = mem.data();
    void* h = G7221_EncCreate(&p);
    gs::Bytes out;
    if (!h)
        return out;
    const size_t frames = pcm.size() / 640;
    out.resize(frames * 40);
    int32_t len = 0;
    if (G7221_Encode(h, pcm.data(), (int32_t)(frames * 640), out.data(), &len) != 1)
        len = 0;
    out.resize((size_t)len);
    return out;
}

// Display places from the picture types in decoding order: the B pictures
// after an anchor are shown before it.
std::vector<uint32_t> DisplayFromTypes(const std::vector<gs::AccessUnit>& aus)
{
    std::vector<uint32_t> at(aus.size());
    uint32_t next = 0;
    size_t anchor = aus.size();
    for (size_t i = 0; i < aus.size(); ++i) {
        if (aus[i].type == 'B') {
            at[i] = next++;
            continue;
        }
        if (anchor < aus.size())
            at[anchor] = next++;
        anchor = i;
    }
    if (anchor < aus.size())
        at[anchor] = next;
    return at;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    const std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(dir + "/small.264"));
    const gs::Bytes mp2 = gs::ReadFile(dir + "/small.mp2");
    const std::vector<gs::AccessUnit> bAus = gs::SplitAccessUnits(gs::ReadFile(dir + "/small_b.264"));
    if (aus.empty() || mp2.empty() || bAus.empty())
        return 1;

    gs::BuiltStream built;
    const gs::Recording rec = GroupStreamWithSound(aus, 64, 48, &built);
    const size_t n = built.groupOffsets.size();
    const std::vector<gs::AccessUnit> pushAus = gs::SplitAccessUnits(gs::ReadFile(dir + "/push.264"));
    gs::BuiltStream pushBuilt;
    const gs::Recording push = GroupStreamWithSound(pushAus, 160, 120, &pushBuilt);
    // The conversion source's pictures (160 x 120) in a group stream with G.711.
    const std::vector<gs::AccessUnit> srcAus = gs::SplitAccessUnits(gs::ReadFile(dir + "/src_group.264"));
    gs::BuiltStream srcBuilt;
    const gs::Recording srcGroup = GroupStreamWithSound(srcAus, 160, 120, &srcBuilt);

    // The same stream with every block marked as encrypted.
    gs::Bytes sealed = built.stream;
    for (size_t i = 0; i < n; ++i) {
        const size_t end = i + 1 < n ? built.groupOffsets[i + 1] : sealed.size();
        size_t pos = built.groupOffsets[i] + 48;
        while (pos + 20 <= end) {
            sealed[pos + 9] |= 0x01; // flags 0x100
            const uint32_t len = sealed[pos + 16] | sealed[pos + 17] << 8 | sealed[pos + 18] << 16 | (uint32_t)sealed[pos + 19] << 24;
            pos += 20 + len;
        }
    }
    gs::Recording encrypted(gs::MakeZqwbHeader(1, 0x100, 0, 0, 0, 0, 0));
    encrypted.AddBytes(gs::Bytes(sealed.begin() + built.groupOffsets[0], sealed.end()));

    gs::PsRecordingOptions ps;
    ps.width = 64;
    ps.height = 48;
    // The same pictures with B pictures: decoding order in the file, one
    // presentation time a picture.
    gs::BuiltStream bBuilt;
    const gs::Recording bRec = GroupStreamWithSound(bAus, 64, 48, &bBuilt);
    gs::PsRecordingOptions psB = ps;
    psB.bFrames = 2;
    psB.displayAt = DisplayFromTypes(bAus);
    bool ok = !pushAus.empty() && gs::WriteFileBytes(dir + "/maker_push.mp4", push.bytes()) &&
                    !srcAus.empty() && gs::WriteFileBytes(dir + "/src_group.mp4", srcGroup.bytes()) &&
                    gs::WriteFileBytes(dir + "/probe/maker_h264_g711u.mp4", rec.bytes()) &&
                    gs::WriteFileBytes(dir + "/maker_encrypted.mp4", encrypted.bytes()) &&
                    gs::WriteFileBytes(dir + "/probe/maker_h264_mp2.ps", gs::BuildPsRecording(aus, &mp2, ps)) &&
                    gs::WriteFileBytes(dir + "/maker_h264.ps", gs::BuildPsRecording(aus, nullptr, ps)) &&
                    !bBuilt.stream.empty() && gs::WriteFileBytes(dir + "/maker_h264b_g711u.mp4", bRec.bytes()) &&
                    gs::WriteFileBytes(dir + "/maker_h264b_mp2.ps", gs::BuildPsRecording(bAus, &mp2, psB));
    // The maker's speech codecs, each in a group stream and (where the
    // engine's program-stream reader names the codec) a program stream.
    const gs::Bytes g7221 = EncodeG7221(gs::ReadFile(dir + "/small_16k.pcm"));
    const CodedAudio speech[] = {
        {0x7221, 16000, 16000, 40, 20, g7221},
        {0x7262, 8000, 16000, 40, 20, gs::ReadFile(dir + "/small.g726")},
        {0x7231, 8000, 6300, 24, 30, gs::ReadFile(dir + "/small.g7231")},
        {0x7110, 8000, 64000, 320, 40, gs::ReadFile(dir + "/small.ul")},
        // AAC at 16 kHz, one frame of 1,024 samples (64 ms) at a time.
        {0x2001, 16000, 32000, 0, 64, {}, AdtsFrames(gs::ReadFile(dir + "/small.adts"))},
    };
    bool speechOk = gs::WriteFileBytes(dir + "/small.g7221", g7221);
    for (const CodedAudio& a : speech) {
        char name[64];
        std::snprintf(name, sizeof name, "/maker_h264_%x.mp4", (unsigned)a.codec);
        speechOk = speechOk && (a.bytes.size() >= 40 || a.frames.size() > 20) &&
                   gs::WriteFileBytes(dir + name, GroupStreamWithCodedSound(aus, a).bytes());
        if (a.codec == 0x7231 || a.codec == 0x2001)
            continue;
        gs::PsRecordingOptions o = ps;
        o.audioType = a.codec == 0x7221 ? 0x92 : a.codec == 0x7110 ? 0x91 : 0x98;
        o.audioCodec = a.codec;
        o.audioFrameBytes = a.frameBytes * 2;
        o.audioFrameMs = a.frameMs * 2;
        o.sampleRate = a.sampleRate;
        o.bitRate = a.bitRate;
        std::snprintf(name, sizeof name, "/maker_h264_%x.ps", (unsigned)a.codec);
        speechOk = speechOk && gs::WriteFileBytes(dir + name, gs::BuildPsRecording(aus, &a.bytes, o));
    }
    ok = ok && speechOk;
    // MPEG-4 Part 2 pictures of the same size: a group stream with G.711 and
    // the maker's program stream (stream type 0x10) with MPEG audio.
    const std::vector<gs::AccessUnit> m4v = gs::SplitMpeg4Pictures(gs::ReadFile(dir + "/small.m4v"));
    gs::BuiltStream m4vBuilt;
    const gs::Recording m4vRec = GroupStreamWithSound(m4v, 64, 48, &m4vBuilt, 3);
    gs::PsRecordingOptions psM4v = ps;
    psM4v.videoType = 0x10;
    psM4v.videoCodec = 3;
    ok = ok && m4v.size() == 50 && !m4vBuilt.stream.empty() &&
         gs::WriteFileBytes(dir + "/probe/maker_mpeg4_g711u.mp4", m4vRec.bytes()) &&
         gs::WriteFileBytes(dir + "/probe/maker_mpeg4_mp2.ps", gs::BuildPsRecording(m4v, &mp2, psM4v));
    // An RTP recording of ffmpeg's RTP output (H.264 and AAC): the media
    // header of system format 4, then the packets as they arrived.
    const gs::Bytes captured = gs::ReadFile(dir + "/ffmpeg_va.rtp");
    gs::Bytes rtp = gs::MakeZqwbHeader(4, 0x100, 0x2001, 1, 16, 16000, 32000);
    rtp.insert(rtp.end(), captured.begin(), captured.end());
    ok = ok && captured.size() > 1000 && gs::WriteFileBytes(dir + "/probe/maker_ffmpeg_h264_aac.rtp", rtp);
    // ORV264: the x264 stream of its coding subset converted frame by frame.
    const Orv264ConvertResult orv = ConvertX264ToOrv264(gs::ReadFile(dir + "/small_orv.264"));
    ok = ok && orv.ok && gs::WriteFileBytes(dir + "/maker_orv264.mp4", Orv264RecordingBytes(orv.frames, orv.width, orv.height, 100));
    if (!ok)
        std::fprintf(stderr, "cannot write the recordings into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
