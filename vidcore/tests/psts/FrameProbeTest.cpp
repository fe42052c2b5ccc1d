// The frame parameter probe and the elementary-stream classifier on frames
// made by FFmpeg and x264, on hand-made headers, and cut short.
#include <gtest/gtest.h>

#include "PstsSupport.h"
#include "graph/ErrorCodes.h"
#include "source/FrameProbe.h"
#include "splitter/EsFrameInfo.h"

namespace {
using pst::Bytes;

// MSB-first bits for hand-made headers.
struct BitWriter {
    Bytes b;
    int used = 8;
    void Put(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (used == 8) {
                b.push_back(0);
                used = 0;
            }
            b.back() |= (uint8_t)(((v >> i) & 1) << (7 - used));
            ++used;
        }
    }
    void Ue(uint32_t v)
    {
        uint32_t x = v + 1;
        int bits = 0;
        for (uint32_t t = x; t; t >>= 1)
            ++bits;
        Put(0, bits - 1);
        Put(x, bits);
    }
};

std::vector<pst::Packet> H264Packets()
{
    std::vector<pst::Packet> v;
    for (pst::Packet& p : pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", nullptr))
        if (p.stream == 0)
            v.push_back(p);
    return v;
}

// The NAL unit of a type behind its 4-byte start code, up to the next code.
Bytes NalOf(const Bytes& au, int type)
{
    for (size_t i = 0; i + 4 < au.size(); ++i) {
        if (au[i] || au[i + 1] || au[i + 2] != 1 || (au[i + 3] & 0x1F) != type)
            continue;
        size_t e = i + 3;
        while (e + 3 <= au.size() && !(au[e] == 0 && au[e + 1] == 0 && au[e + 2] == 1))
            ++e;
        if (e + 3 > au.size())
            e = au.size();
        Bytes n = {0, 0, 0, 1};
        n.insert(n.end(), au.begin() + i + 3, au.begin() + e);
        while (n.size() > 5 && n.back() == 0)
            n.pop_back();
        return n;
    }
    return {};
}

uint32_t Probe(uint32_t codec, const Bytes& b, FRAME_PROBE_INFO* info)
{
    *info = FRAME_PROBE_INFO{};
    return ProbeFrameInfo(codec, b.data(), (uint32_t)b.size(), info);
}

TEST(FrameProbe, H264AccessUnitsOfFfmpeg)
{
    std::vector<pst::Packet> v = H264Packets();
    ASSERT_GE(v.size(), 12u);
    FRAME_PROBE_INFO info;
    for (const pst::Packet& p : v) {
        ASSERT_EQ(Probe(0x100, p.data, &info), QD_OK);
        EXPECT_EQ(info.wFrameType, p.key ? FRAME_TYPE_KEY : FRAME_TYPE_P);
        // Only key frames carry the sequence parameter set.
        EXPECT_EQ(info.wWidth, p.key ? 96 : 0);
        EXPECT_EQ(info.wHeight, p.key ? 64 : 0);
        EXPECT_EQ(info.wInterlaced, 0);
    }
    Bytes sps = NalOf(v[0].data, 7);
    ASSERT_FALSE(sps.empty());
    uint32_t w = 0, h = 0, il = 9;
    EXPECT_EQ(ProbeH264SequenceSize(sps.data() + 5, (uint32_t)sps.size() - 5, &w, &h, &il), 1);
    EXPECT_EQ(w, 96u);
    EXPECT_EQ(h, 64u);
    EXPECT_EQ(il, 0u);
    EXPECT_EQ(ProbeH264NalClass(v[0].data.data(), (uint32_t)v[0].data.size()), 6); // the muxer's delimiter
    EXPECT_EQ(ProbeH264NalClass(sps.data(), (uint32_t)sps.size()), 5);
}

TEST(FrameProbe, H264FieldsDoubleTheHeight)
{
    Bytes f = pst::ReadFile(pst::Fixture("fields.264"));
    ASSERT_GT(f.size(), 5u);
    FRAME_PROBE_INFO info;
    ASSERT_EQ(Probe(0x100, f, &info), QD_OK);
    EXPECT_EQ(info.wWidth, 96);
    EXPECT_EQ(info.wHeight, 64);
    EXPECT_EQ(info.wInterlaced, 1);
    ES_FRAME_INFO es{};
    ASSERT_EQ(ParseEsFrameInfo(0x1B, f.data(), (uint32_t)f.size(), &es), QD_OK);
    EXPECT_EQ(es.wHeight, 64);
    EXPECT_EQ(es.wInterlace, 1);
    Bytes sps = NalOf(f, 7);
    uint32_t w = 0, h = 0, il = 0;
    ASSERT_EQ(ProbeH264SequenceSize(sps.data() + 5, (uint32_t)sps.size() - 5, &w, &h, &il), 1);
    EXPECT_EQ(h, 64u);
    EXPECT_EQ(il, 1u);
}

TEST(FrameProbe, H264HandMadeSlices)
{
    // first_mb_in_slice 0, then the slice type.
    struct {
        uint32_t sliceType;
        uint32_t result;
        uint16_t type;
    } cases[] = {{0, QD_OK, FRAME_TYPE_P}, {6, QD_OK, FRAME_TYPE_B}, {7, QD_OK, FRAME_TYPE_KEY},
                 {3, QD_ERR_NOT_SUPPORTED, 0}, {8, QD_ERR_NOT_SUPPORTED, 0}};
    for (const auto& c : cases) {
        BitWriter bw;
        bw.Ue(0);
        bw.Ue(c.sliceType);
        bw.Put(0xFFFF, 16);
        Bytes nal = {0, 0, 0, 1, 0x41};
        pst::Append(nal, bw.b);
        FRAME_PROBE_INFO info;
        EXPECT_EQ(Probe(0x100, nal, &info), c.result) << c.sliceType;
        EXPECT_EQ(info.wFrameType, c.type) << c.sliceType;
    }
    FRAME_PROBE_INFO info;
    // Either form of the start code opens a frame; anything shorter does not.
    EXPECT_EQ(Probe(0x100, Bytes{0, 0, 1, 0x65, 0x88}, &info), QD_OK);
    EXPECT_EQ(info.wFrameType, FRAME_TYPE_KEY);
    EXPECT_EQ(Probe(0x100, Bytes{0, 1, 0x65, 0x88, 0x80}, &info), QD_ERR_PARAM);
    EXPECT_EQ(Probe(0x100, Bytes{0, 0, 0, 1, 0x68, 0xEE}, &info), QD_ERR_NOT_SUPPORTED);
    // A slice header cut off inside its Exp-Golomb code.
    EXPECT_EQ(Probe(0x100, Bytes{0, 0, 0, 1, 0x41, 0x00}, &info), QD_ERR_PARAM);
}

TEST(FrameProbe, Mpeg2PicturesOfFfmpeg)
{
    std::vector<pst::Packet> v = pst::ReadPackets("mpeg2_ts_packets.csv", "mpeg2_ts_video.es", nullptr);
    ASSERT_GE(v.size(), 10u);
    int seen[3] = {0, 0, 0};
    for (const pst::Packet& p : v) {
        FRAME_PROBE_INFO info;
        ASSERT_EQ(Probe(2, p.data, &info), QD_OK);
        char t = pst::PictureType("mpeg2_ts_types.csv", p.pts);
        uint16_t want = t == 'I' ? FRAME_TYPE_KEY : t == 'P' ? FRAME_TYPE_P : FRAME_TYPE_B;
        EXPECT_EQ(info.wFrameType, want) << p.pts;
        seen[want == FRAME_TYPE_KEY ? 0 : want == FRAME_TYPE_P ? 1 : 2]++;
        if (t == 'I') {
            EXPECT_EQ(info.wWidth, 96);
            EXPECT_EQ(info.wHeight, 64);
            // Without the sequence header in front: still I, size as it was.
            size_t pic = 0;
            while (pic + 4 < p.data.size() && !(p.data[pic] == 0 && p.data[pic + 1] == 0 &&
                                                p.data[pic + 2] == 1 && p.data[pic + 3] == 0))
                ++pic;
            Bytes bare(p.data.begin() + pic, p.data.end());
            FRAME_PROBE_INFO keep{352, 288, 0, 0};
            ASSERT_EQ(ProbeFrameInfo(2, bare.data(), (uint32_t)bare.size(), &keep), QD_OK);
            EXPECT_EQ(keep.wFrameType, FRAME_TYPE_KEY);
            EXPECT_EQ(keep.wWidth, 352);
            EXPECT_EQ(keep.wHeight, 288);
        }
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

// Frames of an m4v file, cut at each video object plane.
std::vector<Bytes> Mpeg4Frames()
{
    Bytes m = pst::ReadFile(pst::Fixture("clip.m4v"));
    std::vector<size_t> vops;
    for (size_t i = 0; i + 4 <= m.size(); ++i)
        if (m[i] == 0 && m[i + 1] == 0 && m[i + 2] == 1 && m[i + 3] == 0xB6)
            vops.push_back(i);
    std::vector<Bytes> f;
    size_t start = 0;
    for (size_t k = 0; k < vops.size(); ++k) {
        size_t end = k + 1 < vops.size() ? vops[k + 1] : m.size();
        f.emplace_back(m.begin() + start, m.begin() + end);
        start = end;
    }
    return f;
}

Bytes Vol(uint32_t width, uint32_t height)
{
    BitWriter bw;
    bw.Put(0x00000120, 32);
    bw.Put(0, 1);
    bw.Put(1, 8);
    bw.Put(0, 1);
    bw.Put(1, 4);
    bw.Put(0, 1);
    bw.Put(0, 2);
    bw.Put(1, 1);
    bw.Put(25, 16);
    bw.Put(1, 1);
    bw.Put(1, 1);   // fixed rate, 5 bits of increment
    bw.Put(1, 5);
    bw.Put(1, 1);
    bw.Put(width, 13);
    bw.Put(1, 1);
    bw.Put(height, 13);
    bw.Put(1, 1);
    bw.Put(0, 1);
    bw.Put(0xFF, 8);
    return bw.b;
}

TEST(FrameProbe, Mpeg4PlanesAndLayers)
{
    std::vector<Bytes> f = Mpeg4Frames();
    ASSERT_GE(f.size(), 2u);
    FRAME_PROBE_INFO info;
    ASSERT_EQ(Probe(3, f[0], &info), QD_OK);
    EXPECT_EQ(info.wFrameType, FRAME_TYPE_KEY);
    EXPECT_EQ(info.wWidth, 96);
    EXPECT_EQ(info.wHeight, 64);
    ASSERT_EQ(Probe(3, f[1], &info), QD_OK);
    EXPECT_EQ(info.wFrameType, FRAME_TYPE_P);
    EXPECT_EQ(ProbeMpeg4StartCodeClass(f[0].data(), (uint32_t)f[0].size()), 5);
    EXPECT_EQ(ProbeMpeg4StartCodeClass(f[1].data(), (uint32_t)f[1].size()), 2);

    size_t vop = 0;
    while (!(f[0][vop] == 0 && f[0][vop + 1] == 0 && f[0][vop + 2] == 1 && f[0][vop + 3] == 0xB6))
        ++vop;
    Bytes headers(f[0].begin(), f[0].begin() + vop);
    EXPECT_EQ(Probe(3, headers, &info), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(Probe(3, Vol(16, 16), &info), QD_ERR_PARAM);
    ASSERT_EQ(Probe(3, Vol(320, 240), &info), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(info.wWidth, 320);

    ES_FRAME_INFO es{};
    Bytes vol = Vol(320, 240);
    pst::Append(vol, Bytes{0, 0, 1, 0xB6, 0x50, 0});
    ASSERT_EQ(ParseEsFrameInfo(0x10, vol.data(), (uint32_t)vol.size(), &es), QD_OK);
    EXPECT_EQ(es.wKind, ES_KIND_PREDICTED);
    EXPECT_EQ(es.wWidth, 320);
    EXPECT_FLOAT_EQ(es.fFrameRate, 25.0f);
    Bytes small = Vol(16, 16);
    EXPECT_EQ(ParseEsFrameInfo(0x10, small.data(), (uint32_t)small.size(), &es), QD_ERR_FILE_END);
}

TEST(FrameProbe, MakersCodecAndMotionJpeg)
{
    FRAME_PROBE_INFO info;
    Bytes b19(19, 0), b20(20, 0);
    b19[0] = b20[0] = 0x05;
    b19[1] = b20[1] = 0x10;
    EXPECT_EQ(Probe(1, b19, &info), QD_ERR_PARAM);
    ASSERT_EQ(Probe(1, b20, &info), QD_OK);
    EXPECT_EQ(info.wFrameType, FRAME_TYPE_B);
    b20[0] = 0x06;
    EXPECT_EQ(Probe(1, b20, &info), QD_ERR_NOT_SUPPORTED);
    ASSERT_EQ(Probe(4, Bytes{0xFF, 0xD8}, &info), QD_OK);
    EXPECT_EQ(info.wFrameType, FRAME_TYPE_KEY);
    EXPECT_EQ(Probe(5, b20, &info), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(ProbeFrameInfo(0x100, nullptr, 5, &info), QD_ERR_PARAM);
    EXPECT_EQ(ProbeFrameInfo(0x100, b20.data(), 0, &info), QD_ERR_PARAM);

    ES_FRAME_INFO es{};
    EXPECT_EQ(ParseEsFrameInfo(0xB0, b19.data(), 19, &es), QD_ERR_FILE_END);
    b20[0] = 0x03;
    ASSERT_EQ(ParseEsFrameInfo(0xB0, b20.data(), 20, &es), QD_OK);
    EXPECT_EQ(es.wKind, ES_KIND_KEY);
    ASSERT_EQ(ParseEsFrameInfo(0xB1, b20.data(), 20, &es), QD_OK);
    EXPECT_EQ(es.wKind, ES_KIND_KEY);
    // MPEG-2 wants its own start codes: the sequence header gives size and
    // rate, the picture header's coding type the kind.
    EXPECT_EQ(ParseEsFrameInfo(0x02, b20.data(), 20, &es), QD_ERR_FILE_END);
    const struct {
        uint8_t coding;
        uint32_t result;
        uint16_t kind;
    } pictures[] = {{1, QD_OK, ES_KIND_KEY}, {2, QD_OK, ES_KIND_PREDICTED}, {3, QD_OK, ES_KIND_BIDIRECTIONAL},
                    {4, QD_ERR_NEED_DATA, 0}};
    for (const auto& c : pictures) {
        es = ES_FRAME_INFO{};
        const Bytes m2 = {0, 0, 1, 0xB3, 0x06, 0x00, 0x40, 0x33, 0xFF, 0xFF, 0xE0, 0x18,
                          0, 0, 1, 0x00, 0x00, uint8_t(c.coding << 3), 0xFF, 0xF8};
        EXPECT_EQ(ParseEsFrameInfo(0x02, m2.data(), uint32_t(m2.size()), &es), c.result) << int(c.coding);
        EXPECT_EQ(es.wKind, c.kind);
        EXPECT_EQ(es.wWidth, 96);
        EXPECT_EQ(es.wHeight, 64);
        EXPECT_FLOAT_EQ(es.fFrameRate, 25.0f);
    }
}

TEST(EsFrameInfo, H264KindsSizeAndRate)
{
    std::vector<pst::Packet> v = H264Packets();
    ASSERT_GE(v.size(), 2u);
    ES_FRAME_INFO es{};
    ASSERT_EQ(ParseEsFrameInfo(0x1B, v[0].data.data(), (uint32_t)v[0].data.size(), &es), QD_OK);
    EXPECT_EQ(es.wKind, ES_KIND_KEY);
    EXPECT_EQ(es.wWidth, 96);
    EXPECT_EQ(es.wHeight, 64);
    EXPECT_FLOAT_EQ(es.fFrameRate, 25.0f);
    es = ES_FRAME_INFO{};
    ASSERT_EQ(ParseEsFrameInfo(0x1B, v[1].data.data(), (uint32_t)v[1].data.size(), &es), QD_OK);
    EXPECT_EQ(es.wKind, ES_KIND_PREDICTED);
    EXPECT_EQ(es.wWidth, 0);

    Bytes sps = NalOf(v[0].data, 7);
    es = ES_FRAME_INFO{};
    EXPECT_EQ(ParseEsFrameInfo(0x1B, sps.data(), (uint32_t)sps.size(), &es), QD_ERR_NEED_DATA);
    EXPECT_EQ(es.wWidth, 96);
    EXPECT_EQ(es.wHeight, 64);
    Bytes idr = NalOf(v[0].data, 5), two = idr;
    pst::Append(two, idr);
    ASSERT_EQ(ParseEsFrameInfo(0x1B, two.data(), (uint32_t)two.size(), &es), QD_OK);
    EXPECT_EQ(es.wKind, ES_KIND_KEY);
    // Behind a three-byte start code as well; not behind a shorter run.
    es = ES_FRAME_INFO{};
    ASSERT_EQ(ParseEsFrameInfo(0x1B, two.data() + 1, (uint32_t)two.size() - 1, &es), QD_OK);
    EXPECT_EQ(es.wKind, ES_KIND_KEY);
    EXPECT_EQ(ParseEsFrameInfo(0x1B, two.data() + 2, (uint32_t)two.size() - 2, &es), QD_ERR_FILE_END);
}

TEST(FrameProbe, HelpersAndCutFrames)
{
    Bytes e = {0, 0, 3, 1, 0, 0, 3, 0, 0, 0, 3};
    EXPECT_EQ(RemoveEmulationBytes(e.data(), (uint32_t)e.size()), 3u);
    EXPECT_EQ(e[2], 1);
    EXPECT_EQ(e[5], 0);

    // Every prefix of real frames, in buffers of exactly that size.
    std::vector<Bytes> frames = {H264Packets()[0].data, H264Packets()[1].data, Mpeg4Frames()[0]};
    for (size_t k = 0; k < frames.size(); ++k) {
        uint32_t codec = k < 2 ? 0x100 : 3;
        uint32_t type = k < 2 ? 0x1B : 0x10;
        for (size_t n = 1; n <= frames[k].size(); ++n) {
            Bytes cut(frames[k].begin(), frames[k].begin() + n);
            FRAME_PROBE_INFO info{};
            ProbeFrameInfo(codec, cut.data(), (uint32_t)n, &info);
            ES_FRAME_INFO es{};
            ParseEsFrameInfo(type, cut.data(), (uint32_t)n, &es);
            ProbeH264NalClass(cut.data(), (uint32_t)n);
            ProbeMpeg4StartCodeClass(cut.data(), (uint32_t)n);
            uint32_t w, h, i;
            ProbeH264SequenceSize(cut.data(), (uint32_t)n, &w, &h, &i);
        }
    }
}
} // namespace
