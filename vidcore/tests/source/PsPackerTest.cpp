// The program-stream packer: its CRC, header layout and PES cutting, and
// FFmpeg reading what it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "RecordingFiles.h"
#include "demux/ProgramDescriptors.h"
#include "source/PsPacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Packer {
    PSMUX_MEM mem{};
    std::vector<uint8_t> state;
    void* h = nullptr;
    explicit Packer(const PSMUX_PARAM& p)
    {
        EXPECT_EQ(PSMUX_GetMemSize(&mem), PSMUX_OK);
        state.resize(mem.nSize);
        mem.pMem = state.data();
        mem.stParam = p;
        EXPECT_EQ(PSMUX_Create(&mem, &h), PSMUX_OK);
    }
    uint32_t Pack(PSMUX_FRAME& f, Bytes& out, uint32_t capacity = 1 << 19)
    {
        out.assign(capacity, 0);
        f.pOut = out.data();
        f.nOutCapacity = capacity;
        uint32_t r = PSMUX_PackFrame(h, &f);
        out.resize(f.nOutLength);
        return r;
    }
};

PSMUX_PARAM Params(uint32_t flags = 29, uint32_t maxPes = 5120, uint32_t seq = 1)
{
    PSMUX_PARAM p{};
    p.nStreamMask = 7;
    p.nMaxPesSize = maxPes;
    p.nVideoType = 0x1B;
    p.nAudioType = 0x03;
    p.nPrivateType = 0xBF;
    p.nDescFlags = flags;
    p.nSeqOption = seq;
    p.nVersion = 0x5144;
    p.nYear = 2013;
    p.nMonth = 11;
    p.nDay = 21;
    p.nWidth = 96;
    p.nHeight = 64;
    p.nCodeE = 2;
    p.nFlagF = 1;
    p.nFrameDuration = 3600;
    p.nWidth44 = 96;
    p.nHeight44 = 64;
    p.nSampleRate = 32000;
    p.nBitRate = 64000;
    return p;
}

PSMUX_FRAME Frame(uint32_t kind, const Bytes& data, uint32_t pts = 45000)
{
    PSMUX_FRAME f{};
    f.nKind = kind;
    f.bFirstPiece = f.bLastPiece = f.bFrameStart = f.bFrameEnd = 1;
    f.bKey = kind == 3;
    f.nScr = f.nPts = pts;
    f.nSequence = 0x01020304;
    f.pData = data.data();
    f.nLength = (uint32_t)data.size();
    f.nMark = 0x5A51;
    f.nYear = 2014;
    f.nMonth = 4;
    f.nDay = 30;
    f.nHour = 11;
    f.nMinute = 5;
    f.nSecond = 57;
    f.nMillisecond = 769;
    return f;
}

uint32_t BE16(const uint8_t* p) { return ((uint32_t)p[0] << 8) | p[1]; }
uint64_t ReadPts(const uint8_t* p)
{
    return ((uint64_t)(p[0] >> 1 & 7) << 30) | ((uint64_t)p[1] << 22) | ((uint64_t)(p[2] >> 1) << 15) |
           ((uint64_t)p[3] << 7) | (p[4] >> 1);
}

struct Pes {
    uint8_t id;
    uint32_t size, payload;
    int64_t pts;
    uint8_t flags6, lastStuff;
};
// Walks packer output; pack, system header and map are returned by offset.
std::vector<Pes> WalkPes(const Bytes& b, std::map<uint8_t, size_t>* headers = nullptr)
{
    std::vector<Pes> v;
    size_t i = 0;
    while (i + 6 <= b.size()) {
        EXPECT_EQ(BE16(&b[i]), 0u);
        EXPECT_EQ(b[i + 2], 1);
        uint8_t id = b[i + 3];
        if (id == 0xBA) {
            if (headers)
                (*headers)[id] = i;
            i += 14 + (b[i + 13] & 7);
            continue;
        }
        uint32_t len = BE16(&b[i + 4]);
        if (headers && (id == 0xBB || id == 0xBC))
            (*headers)[id] = i;
        if (id >= 0xBD && id != 0xBE && id != 0xBF && id != 0xBC && id != 0xBB) {
            Pes p{id, len + 6, len + 6 - 9 - b[i + 8], -1, b[i + 6], b[i + 8 + b[i + 8]]};
            if (b[i + 7] & 0x80)
                p.pts = (int64_t)ReadPts(&b[i + 9]);
            v.push_back(p);
        }
        i += len + 6;
    }
    EXPECT_EQ(i, b.size());
    return v;
}

TEST(PsPacker, Crc32OfTheCheckString)
{
    const char* s = "123456789";
    uint32_t r = PSMUX_Crc32(reinterpret_cast<const uint8_t*>(s), 9);
    // Byte-reversed: least significant byte first gives the stream's order.
    EXPECT_EQ(__builtin_bswap32(r), 0x0376E6E7u);
    uint8_t stored[4] = {(uint8_t)r, (uint8_t)(r >> 8), (uint8_t)(r >> 16), (uint8_t)(r >> 24)};
    const uint8_t expect[4] = {0x03, 0x76, 0xE6, 0xE7};
    EXPECT_EQ(std::memcmp(stored, expect, 4), 0);
}

TEST(PsPacker, KeyFrameHeadersAndMap)
{
    Packer pk(Params());
    EXPECT_EQ(pk.mem.nSize, 152u);
    Bytes data(100, 0x55), out;
    PSMUX_FRAME f = Frame(3, data, 0x9ABCDEF1);
    ASSERT_EQ(pk.Pack(f, out), PSMUX_OK);
    std::map<uint8_t, size_t> at;
    auto pes = WalkPes(out, &at);
    ASSERT_EQ(at.count(0xBA) + at.count(0xBB) + at.count(0xBC), 3u);
    EXPECT_EQ(at[0xBA], 0u);
    EXPECT_EQ(at[0xBB], 20u);
    EXPECT_EQ(at[0xBC], 44u);
    // Pack header: SCR = 2 * v, sequence number in the stuffing, mux rate 1.
    const uint8_t* ph = &out[0];
    uint64_t v = 0x9ABCDEF1ull * 2 & 0x1FFFFFFFFull;
    uint64_t scr = ((uint64_t)(ph[4] >> 3 & 7) << 30) | ((uint64_t)(ph[4] & 3) << 28) | ((uint64_t)ph[5] << 20) |
                   ((uint64_t)(ph[6] >> 3) << 15) | ((uint64_t)(ph[6] & 3) << 13) | ((uint64_t)ph[7] << 5) |
                   (ph[8] >> 3);
    EXPECT_EQ(scr, v);
    EXPECT_EQ(ph[13], 0xFE);
    EXPECT_EQ(ph[16], 1);
    EXPECT_EQ(ph[19], 4);
    EXPECT_EQ((ph[10] << 14) | (ph[11] << 6) | (ph[12] >> 2), 1);
    // System header and its four entries.
    const uint8_t sys[] = {0, 0, 1, 0xBB, 0, 0x12, 0x80, 0, 3, 4, 0xE1, 0x7F,
                           0xE0, 0xE0, 0x80, 0xC0, 0xC0, 0x08, 0xBD, 0xE0, 0x80, 0xBF, 0xE0, 0x80};
    EXPECT_EQ(std::memcmp(&out[20], sys, sizeof(sys)), 0);
    // Map: program info 16 (0x40), video entry 0x42 + 0x44, audio 0x43, CRC.
    const uint8_t* m = &out[44];
    uint32_t mlen = BE16(m + 4) + 6;
    EXPECT_EQ(m[6], 0xE0);
    ASSERT_EQ(BE16(m + 8), 16u);
    DESC_STATE st{};
    EXPECT_EQ(WalkProgramDescriptors(m + 10, 16, DESC_MARK_GATES, &st), 0);
    EXPECT_EQ(st.nCompanyMark, 1);
    EXPECT_EQ(st.stDate.nYear, 2014u);
    EXPECT_EQ(st.stDate.nDay, 30u);
    EXPECT_EQ(st.stDate.nMinute, 5u);
    EXPECT_EQ(st.stDate.nSecond, 57u);
    EXPECT_EQ(st.stDate.nMillisecond, 769u);
    const uint8_t* es = m + 26;
    uint32_t esLen = BE16(es);
    EXPECT_EQ(esLen, 4u + 28 + 4 + 12 + 4);
    EXPECT_EQ(es[2], 0x1B);
    EXPECT_EQ(es[3], 0xE0);
    ASSERT_EQ(BE16(es + 4), 28u);
    DESC_STATE vs{};
    EXPECT_EQ(WalkProgramDescriptors(es + 6, 28, DESC_MARK_GATES, &vs), 0);
    EXPECT_EQ(es[6], 0x42);
    EXPECT_EQ(es[22], 0x44);
    EXPECT_EQ(vs.stVideo.nWidth, 96u);
    EXPECT_EQ(vs.stVideo.nHeight, 64u);
    EXPECT_EQ(vs.stVideo.nInterval, 3600u);
    EXPECT_EQ(vs.bDisplay, 1);
    EXPECT_EQ(vs.stDisplay.nWidth, 96u);
    const uint8_t* au = es + 34;
    EXPECT_EQ(au[0], 0x03);
    EXPECT_EQ(au[1], 0xC0);
    ASSERT_EQ(BE16(au + 2), 12u);
    DESC_STATE as{};
    EXPECT_EQ(WalkProgramDescriptors(au + 4, 12, DESC_MARK_GATES, &as), 0);
    EXPECT_EQ(as.stAudio.nSampleRate, 32000u);
    EXPECT_EQ(as.stAudio.nBitRate, 64000u);
    EXPECT_EQ(as.stAudio.nChannels, 1u);
    const uint8_t* pr = au + 16;
    const uint8_t priv[] = {0xBF, 0xBD, 0, 0};
    EXPECT_EQ(std::memcmp(pr, priv, 4), 0);
    EXPECT_EQ(pr + 4 + 4, m + mlen);
    // The CRC over the whole map, its own four bytes included, is zero.
    uint32_t whole = PSMUX_Crc32(m, mlen);
    EXPECT_EQ(whole, 0u);
    // One PES, a multiple of 4, PTS of 2 * t, frame-start and end bits clear.
    ASSERT_EQ(pes.size(), 1u);
    EXPECT_EQ(pes[0].id, 0xE0);
    EXPECT_EQ(pes[0].size % 4, 0u);
    EXPECT_EQ(pes[0].payload, 100u);
    EXPECT_EQ(pes[0].pts, (int64_t)v);
    EXPECT_EQ(pes[0].flags6, 0x80 | 0x08 | 0x04);
    EXPECT_EQ(pes[0].lastStuff, 0xF8);
    // The map version counts on.
    ASSERT_EQ(pk.Pack(f, out), PSMUX_OK);
    EXPECT_EQ(out[44 + 6], 0xE1);
}

TEST(PsPacker, LongPayloadIsCutAtTheMaximum)
{
    struct Case {
        uint32_t maxPes, length;
        std::vector<uint32_t> sizes;
    } cases[] = {
        {5120, 12000, {5120, 5120, 1800}},
        {5122, 12000, {5120, 5120, 1800}},
        {70000, 70000, {65496, 4532}},
        {5120, 5104, {5120}},
        {5120, 5105, {5120, 12}},
        {5120, 0, {16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Packer pk(Params(29, c.maxPes, 0));
        Bytes data(c.length), out;
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = (uint8_t)(i * 7);
        PSMUX_FRAME f = Frame(1, data);
        f.bKey = 0;
        ASSERT_EQ(pk.Pack(f, out), PSMUX_OK);
        auto pes = WalkPes(out);
        ASSERT_EQ(pes.size(), c.sizes.size());
        Bytes joined;
        size_t pos = 20;  // behind the pack header
        for (size_t i = 0; i < pes.size(); ++i) {
            EXPECT_EQ(pes[i].size, c.sizes[i]);
            EXPECT_EQ(pes[i].size % 4, 0u);
            EXPECT_EQ(pes[i].pts >= 0, i == 0);
            // Without the sequence option the stuffing is all 0xFF.
            EXPECT_EQ(pes[i].lastStuff, 0xFF);
            joined.insert(joined.end(), out.begin() + pos + pes[i].size - pes[i].payload,
                          out.begin() + pos + pes[i].size);
            pos += pes[i].size;
        }
        EXPECT_EQ(joined, data);
    }
}

TEST(PsPacker, AudioPiecesAndRefusals)
{
    Packer pk(Params());
    Bytes data(288, 0xAA), out;
    PSMUX_FRAME a = Frame(4, data);
    ASSERT_EQ(pk.Pack(a, out), PSMUX_OK);
    auto pes = WalkPes(out);
    ASSERT_EQ(pes.size(), 1u);
    EXPECT_EQ(out[3], 0xC0);
    // A continuation piece without frame end keeps the boundary bits set.
    PSMUX_FRAME c = Frame(0, data);
    c.bFirstPiece = 0;
    c.bFrameStart = 0;
    c.bFrameEnd = 0;
    ASSERT_EQ(pk.Pack(c, out), PSMUX_OK);
    pes = WalkPes(out);
    ASSERT_EQ(pes.size(), 1u);
    EXPECT_EQ(out[3], 0xE0);
    EXPECT_EQ(pes[0].pts, -1);
    EXPECT_EQ(pes[0].lastStuff, 0xFF);
    EXPECT_EQ(pes[0].flags6, 0x80);

    PSMUX_FRAME k = Frame(3, data);
    EXPECT_EQ(pk.Pack(k, out, 19), PSMUX_ERR_OVERFLOW);
    EXPECT_EQ(pk.Pack(k, out, 100), PSMUX_ERR_OVERFLOW);
    EXPECT_EQ(pk.Pack(k, out, 300), PSMUX_ERR_OVERFLOW);
    PSMUX_FRAME bad = Frame(6, data);
    EXPECT_EQ(pk.Pack(bad, out), PSMUX_ERR_KIND);
    EXPECT_EQ(PSMUX_PackFrame(nullptr, &k), PSMUX_ERR_NULL);
    EXPECT_EQ(PSMUX_GetMemSize(nullptr), PSMUX_ERR_NULL);
    EXPECT_EQ(PSMUX_SetParams(pk.h, nullptr), PSMUX_ERR_NULL);
}

std::string Shell(const std::string& cmd)
{
    std::string s;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            s.append(buf, n);
        pclose(f);
    }
    return s;
}

std::vector<std::string> Md5s(const std::string& framemd5)
{
    std::vector<std::string> v;
    size_t pos = 0;
    while (pos < framemd5.size()) {
        size_t end = framemd5.find('\n', pos);
        std::string line = framemd5.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? framemd5.size() : end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        v.push_back(line.substr(line.rfind(',') + 1));
    }
    return v;
}

// Display index of each access unit in decode order (no pyramid).
std::vector<uint32_t> DisplayOrder(const std::vector<gs::AccessUnit>& aus)
{
    std::vector<uint32_t> d(aus.size());
    for (size_t i = 0; i < aus.size(); ++i) {
        if (aus[i].type == 'B') {
            d[i] = (uint32_t)i - 1;
            continue;
        }
        size_t k = 0;
        while (i + 1 + k < aus.size() && aus[i + 1 + k].type == 'B')
            ++k;
        d[i] = (uint32_t)(i + k);
    }
    return d;
}

TEST(PsPacker, FfmpegReadsAndDecodesThePackedStream)
{
    std::string dir = std::string(SUITE_TEST_BIN_DIR) + "/packer_ff";
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::string ps = dir + "/packed.mpg", es = gs::GroupFixture("clip.264");
    auto aus = gs::ClipUnits();
    ASSERT_GT(aus.size(), 20u);
    auto display = DisplayOrder(aus);

    Packer pk(Params(29, 5120, 1));
    Bytes file, out;
    const uint32_t base = 45000;
    std::vector<int64_t> videoPts, audioPts;
    Bytes audio(288);
    audio[0] = 0xFF;
    audio[1] = 0xFD;  // MPEG-1 layer II, no CRC
    audio[2] = 0x48;  // 64 kbit/s, 32 kHz
    audio[3] = 0xC4;  // mono
    uint32_t audioTime = 0;
    for (size_t i = 0; i < aus.size(); ++i) {
        uint32_t kind = aus[i].idr ? 3 : 1;
        uint32_t t = base + display[i] * 1800;
        PSMUX_FRAME f = Frame(kind, aus[i].bytes, t);
        f.nScr = base + (uint32_t)i * 1800 - 900;
        // Recorders' frame counters run high; a number whose bytes end in
        // 00 00 01 would look like a start code to a reader that does not
        // skip pack stuffing.
        f.nSequence = 5000 + (uint32_t)i;
        ASSERT_EQ(pk.Pack(f, out), PSMUX_OK);
        file.insert(file.end(), out.begin(), out.end());
        videoPts.push_back(2 * (int64_t)t);
        while (audioTime <= i * 40) {
            PSMUX_FRAME a = Frame(4, audio, base + audioTime * 45);
            ASSERT_EQ(pk.Pack(a, out), PSMUX_OK);
            file.insert(file.end(), out.begin(), out.end());
            audioPts.push_back(2 * (int64_t)(base + audioTime * 45));
            audioTime += 36;
        }
    }
    ASSERT_TRUE(gs::WriteFileBytes(ps, file));

    std::string streams = Shell("ffprobe -v error -show_entries stream=index,id,codec_name -of csv=p=0 '" + ps + "'");
    EXPECT_NE(streams.find("h264,0x1e0"), std::string::npos) << streams;
    EXPECT_NE(streams.find("mp2,0x1c0"), std::string::npos) << streams;
    std::string pk1 = Shell("ffprobe -v error -show_entries stream=index,id -of csv=p=0 '" + ps + "'");
    int videoIndex = pk1.find("0,0x1e0") != std::string::npos ? 0 : 1;

    std::string rows = Shell("ffprobe -v error -show_packets -show_entries packet=stream_index,pts -of csv=p=0 '" +
                           ps + "'");
    std::vector<int64_t> gotV, gotA;
    size_t pos = 0;
    while (pos < rows.size()) {
        size_t end = rows.find('\n', pos);
        std::string line = rows.substr(pos, end - pos);
        pos = end == std::string::npos ? rows.size() : end + 1;
        int idx;
        long long pts;
        if (std::sscanf(line.c_str(), "%d,%lld", &idx, &pts) == 2)
            (idx == videoIndex ? gotV : gotA).push_back(pts);
    }
    EXPECT_EQ(gotV, videoPts);
    EXPECT_EQ(gotA, audioPts);

    auto ref = Md5s(Shell("ffmpeg -nostdin -v error -i '" + es + "' -map 0:v -f framemd5 -"));
    auto got = Md5s(Shell("ffmpeg -nostdin -v error -i '" + ps + "' -map 0:v -fps_mode passthrough -f framemd5 -"));
    ASSERT_EQ(ref.size(), aus.size());
    EXPECT_EQ(got, ref);
}

} // namespace
