// The RTP payload reassembler on hand-built packets: header checks, sequence
// and loss, H.264 packetisations, JPEG header rebuild, AAC, the maker's
// private packets and descriptors.
#include <gtest/gtest.h>

#include <memory>

#include "RtpTestPackets.h"
#include "splitter/RtpDemux.h"
#include "splitter/RtpJpegHeader.h"

using rtpt::Bytes;
using rtpt::Packet;

namespace {

struct Unit {
    RTPDMX_UNIT u;
    Bytes data;
    bool hasDesc = false;
    RTPDMX_GLOBAL_DESC global{};
    RTPDMX_STREAM_DESC stream{};
};

struct Demux {
    RTPDMX_PARAM param{};
    std::unique_ptr<uint8_t[]> mem;
    RTPDMX_CONTEXT* ctx = nullptr;
    std::vector<Unit> units;

    explicit Demux(std::vector<RTPDMX_STREAM_PARAM> streams, bool callback = true)
    {
        for (size_t i = 0; i < streams.size(); ++i)
            param.stStreams[i] = streams[i];
        param.nStreamCount = (uint32_t)streams.size();
        if (callback) {
            param.pfnUnit = [](const RTPDMX_UNIT* u, void* user) {
                Unit x;
                x.u = *u;
                x.data.assign(u->pData, u->pData + u->nLength);
                if (u->pDesc) {
                    x.hasDesc = true;
                    x.global = *u->pDesc->pGlobal;
                    if (u->pDesc->pStream)
                        x.stream = *u->pDesc->pStream;
                }
                static_cast<Demux*>(user)->units.push_back(x);
            };
            param.pUser = this;
        }
        EXPECT_EQ(RTPDMX_GetMemSize(&param), 0u);
        mem.reset(new uint8_t[param.nWorkMemSize]);
        param.pWorkMem = mem.get();
        EXPECT_EQ(RTPDMX_Create(&param, &ctx), 0u);
    }
    // Feeds records; returns InputData's result, *left the bytes not used.
    uint32_t Feed(Bytes records, uint32_t* left = nullptr)
    {
        RTPDMX_CURSOR c{records.data(), (uint32_t)records.size(), 0, nullptr};
        uint32_t r = RTPDMX_InputData(&c, ctx);
        if (left)
            *left = c.nLeft;
        return r;
    }
    uint32_t Packet1(const Packet& p) { return Feed(rtpt::Record(p)); }
    uint32_t Last() const { return RTPDMX_GetLastPacketResult(ctx); }
};

const RTPDMX_STREAM_PARAM kH264{RTP_NAME_H264, 96, 90000};
const RTPDMX_STREAM_PARAM kPcmu{RTP_NAME_PCMU, 0, 8000};
const RTPDMX_STREAM_PARAM kJpeg{RTP_NAME_JPEG, 26, 90000};
const RTPDMX_STREAM_PARAM kAac{RTP_NAME_AAC, 97, 44100};

Packet H264(uint32_t seq, Bytes payload, bool marker = false, uint32_t ts = 9000)
{
    Packet p;
    p.pt = 96;
    p.seq = seq;
    p.ts = ts;
    p.marker = marker;
    p.payload = std::move(payload);
    return p;
}

} // namespace

TEST(RtpDemux, CreationChecksItsArguments)
{
    RTPDMX_PARAM p{};
    EXPECT_EQ(RTPDMX_GetMemSize(nullptr), 0x80000001u);
    p.nStreamCount = 3;
    EXPECT_EQ(RTPDMX_GetMemSize(&p), 0x80000001u);
    p.nStreamCount = 1;
    p.stStreams[0] = kH264;
    ASSERT_EQ(RTPDMX_GetMemSize(&p), 0u);
    uint32_t plain = p.nWorkMemSize;
    p.stStreams[0] = kJpeg;
    ASSERT_EQ(RTPDMX_GetMemSize(&p), 0u);
    EXPECT_EQ(p.nWorkMemSize, plain + 65536u);
    RTPDMX_CONTEXT* ctx = nullptr;
    EXPECT_EQ(RTPDMX_Create(&p, &ctx), 0x80000001u); // no work memory
    RTPDMX_CURSOR c{};
    EXPECT_EQ(RTPDMX_InputData(nullptr, nullptr), 0x80000000u);
    Demux d({kH264});
    EXPECT_EQ(RTPDMX_InputData(&c, d.ctx), 0x80000001u);
}

TEST(RtpDemux, MalformedHeadersAreRefusedAndConsumed)
{
    struct Case {
        const char* what;
        Bytes packet;
        uint32_t result;
    };
    Packet ok = H264(1, {0x65, 1, 2, 3});
    Bytes good = rtpt::Build(ok);
    Bytes version = good;
    version[0] = (uint8_t)((version[0] & 0x3F) | 0x40);
    Packet pad = ok;
    pad.padding = 4;
    Bytes badPad = rtpt::Build(pad);
    badPad.back() = 200; // more padding than packet
    Packet cs = ok;
    cs.csrcCount = 3;
    Bytes shortCsrc = rtpt::Build(cs);
    shortCsrc.resize(12 + 8); // two of three CSRCs
    Packet ext = ok;
    ext.extension = true;
    ext.profile = 0xBEDE;
    ext.extData = Bytes(8, 0);
    Bytes longExt = rtpt::Build(ext);
    longExt[15] = 40; // 160 bytes claimed
    Bytes shortExt = Bytes(good.begin(), good.begin() + 12);
    shortExt[0] |= 0x10;
    shortExt.push_back(0);
    shortExt.push_back(0);
    Case cases[] = {
        {"under 12 bytes", Bytes(good.begin(), good.begin() + 11), 0x80000001},
        {"version 1", version, 0x80000002},
        {"padding beyond the packet", badPad, 0x80000003},
        {"CSRC list cut", shortCsrc, 0x80000001},
        {"extension header cut", shortExt, 0x80000001},
        {"extension beyond the packet", longExt, 0x80000003},
    };
    for (const Case& c : cases) {
        Demux d({kH264});
        uint32_t left = 99;
        EXPECT_EQ(d.Feed(rtpt::Record(c.packet), &left), 1u) << c.what;
        EXPECT_EQ(left, 0u) << c.what;
        EXPECT_EQ(d.Last(), c.result) << c.what;
        EXPECT_TRUE(d.units.empty()) << c.what;
    }
    // Padding and CSRCs that fit are taken off the payload.
    Packet both = ok;
    both.padding = 3;
    both.csrcCount = 2;
    Demux d({kH264});
    EXPECT_EQ(d.Packet1(both), 0u);
    ASSERT_EQ(d.units.size(), 1u);
    EXPECT_EQ(d.units[0].data, (Bytes{0x65, 1, 2, 3}));
}

TEST(RtpDemux, IncompleteAndImpossibleRecords)
{
    Demux d({kH264});
    Bytes rec = rtpt::Record(H264(1, {0x65, 1}));
    Bytes cut(rec.begin(), rec.end() - 1);
    uint32_t left = 0;
    EXPECT_EQ(d.Feed(cut, &left), 0u);
    EXPECT_EQ(left, (uint32_t)cut.size());
    EXPECT_TRUE(d.units.empty());
    // A length word no RTP packet can have is skipped with a failure.
    Bytes bogus = {0xFF, 0xFF, 0x01, 0x00, 0x80};
    Demux e({kH264});
    EXPECT_EQ(e.Feed(bogus, &left), 1u);
    EXPECT_EQ(left, 1u);
}

TEST(RtpDemux, SequenceAndLoss)
{
    {
        // The expected number starts at 0 and is counted up before the check.
        Demux d({kH264});
        EXPECT_EQ(d.Packet1(H264(1, {0x41, 1})), 0u);
        Demux e({kH264});
        EXPECT_EQ(e.Packet1(H264(7, {0x41, 1})), 1u);
        EXPECT_EQ(e.Packet1(H264(8, {0x41, 1})), 0u);
    }
    {
        Demux d({kH264});
        d.Packet1(H264(65534, {0x41, 1}));
        EXPECT_EQ(d.Packet1(H264(65535, {0x41, 1})), 0u);
        EXPECT_EQ(d.Packet1(H264(0, {0x41, 1})), 0u); // wraps in order
        EXPECT_EQ(d.Packet1(H264(1, {0x41, 1})), 0u);
        EXPECT_EQ(d.Packet1(H264(3, {0x41, 1})), 1u);
    }
    {
        // An audio jump leaves the flag alone; the next packet in sequence
        // clears it. The call that saw the loss alone reports it.
        Demux d({kH264, kPcmu});
        Packet a;
        a.pt = 0;
        a.payload = {1, 2, 3};
        a.seq = 1;
        EXPECT_EQ(d.Packet1(a), 0u);
        a.seq = 50;
        EXPECT_EQ(d.Packet1(a), 0u);
        EXPECT_FALSE(RTPDMX_IsLossFlagSet(d.ctx));
        EXPECT_EQ(d.Packet1(H264(5, {0x41, 1})), 1u);
        a.seq = 60;
        EXPECT_EQ(d.Packet1(a), 0u);
        EXPECT_TRUE(RTPDMX_IsLossFlagSet(d.ctx));
        a.seq = 61;
        EXPECT_EQ(d.Packet1(a), 0u);
        EXPECT_FALSE(RTPDMX_IsLossFlagSet(d.ctx));
        // Unknown payload types do not touch it.
        EXPECT_EQ(d.Packet1(H264(9, {0x41, 1})), 1u);
        Packet other = a;
        other.pt = 33;
        EXPECT_EQ(d.Packet1(other), 0u);
        EXPECT_TRUE(RTPDMX_IsLossFlagSet(d.ctx));
    }
}

TEST(RtpDemux, H264Packetisations)
{
    Demux d({kH264});
    // Single NAL unit.
    d.Packet1(H264(1, {0x67, 0x42, 0x00}));
    ASSERT_EQ(d.units.size(), 1u);
    EXPECT_EQ(d.units[0].data, (Bytes{0x67, 0x42, 0x00}));
    EXPECT_TRUE(d.units[0].u.bStart && d.units[0].u.bEnd);
    EXPECT_EQ(d.units[0].u.nTimeStamp, 9000u);
    d.units.clear();
    // STAP-A: every unit reaches the callback.
    d.Packet1(H264(2, {0x18, 0, 2, 0x67, 0x42, 0, 1, 0x68, 0, 3, 0x06, 5, 6}));
    ASSERT_EQ(d.units.size(), 3u);
    EXPECT_EQ(d.units[0].data, (Bytes{0x67, 0x42}));
    EXPECT_EQ(d.units[1].data, (Bytes{0x68}));
    EXPECT_EQ(d.units[2].data, (Bytes{0x06, 5, 6}));
    d.units.clear();
    // A STAP-A size beyond the packet fails it.
    EXPECT_EQ(d.Packet1(H264(3, {0x18, 0, 9, 0x67})), 1u);
    EXPECT_EQ(d.Last(), 0x80000001u);
    d.units.clear();
    // FU-A: the start rebuilds the NAL header from indicator and FU header.
    d.Packet1(H264(4, {0x7C, 0x85, 0xAA, 0xBB}));
    d.Packet1(H264(5, {0x7C, 0x05, 0xCC}));
    d.Packet1(H264(6, {0x7C, 0x45, 0xDD}, true));
    ASSERT_EQ(d.units.size(), 3u);
    EXPECT_EQ(d.units[0].data, (Bytes{0x65, 0xAA, 0xBB}));
    EXPECT_TRUE(d.units[0].u.bStart);
    EXPECT_FALSE(d.units[0].u.bEnd);
    EXPECT_EQ(d.units[1].data, (Bytes{0xCC}));
    EXPECT_FALSE(d.units[1].u.bStart || d.units[1].u.bEnd);
    EXPECT_EQ(d.units[2].data, (Bytes{0xDD}));
    EXPECT_TRUE(d.units[2].u.bEnd && d.units[2].u.bMarker);
    d.units.clear();
    // FU-B: the header goes in front of the bytes after the decoding order number.
    d.Packet1(H264(7, {0x7D, 0x81, 0x12, 0x34, 0xEE}));
    ASSERT_EQ(d.units.size(), 1u);
    EXPECT_EQ(d.units[0].data, (Bytes{0x61, 0xEE}));
    d.units.clear();
    // Types 0 and 30 carry nothing; an empty payload fails.
    EXPECT_EQ(d.Packet1(H264(8, {0x1E, 1})), 0u);
    EXPECT_TRUE(d.units.empty());
    EXPECT_EQ(d.Packet1(H264(9, {})), 1u);
}

TEST(RtpDemux, EncryptedFragmentsKeepOnlyTheirPayload)
{
    Demux d({kH264});
    Packet p = H264(1, {0x7C, 0x85, 0xAA, 0xBB});
    p.extension = true;
    p.profile = 0x4000;
    p.extData = {0x80, 0, 0, 0, 0, 0x20, 0, 0};
    d.Packet1(p);
    ASSERT_EQ(d.units.size(), 1u);
    EXPECT_EQ(d.units[0].data, (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(d.units[0].u.nEncryptMode, 2u);
    // A single NAL unit loses its first byte.
    p = H264(2, {0x65, 1, 2});
    p.extension = true;
    p.profile = 0x4000;
    p.extData = {0x80, 0, 0, 0, 0, 0x30, 0, 0};
    d.Packet1(p);
    ASSERT_EQ(d.units.size(), 2u);
    EXPECT_EQ(d.units[1].data, (Bytes{1, 2}));
    EXPECT_EQ(d.units[1].u.nEncryptMode, 3u);
}

TEST(RtpDemux, WithoutCallbackOnlyTheLastUnitIsKept)
{
    Demux d({kH264}, false);
    Bytes rec = rtpt::Cat({rtpt::Record(H264(1, {0x18, 0, 1, 0x67, 0, 1, 0x68})), rtpt::Record(H264(2, {0x65, 9}))});
    RTPDMX_CURSOR c{rec.data(), (uint32_t)rec.size(), 0, nullptr};
    RTPDMX_InputData(&c, d.ctx);
    ASSERT_NE(c.pUnit, nullptr);
    EXPECT_EQ(c.pUnit->nLength, 1u);
    EXPECT_EQ(c.pUnit->pData[0], 0x68);
    EXPECT_EQ(c.nLeft, rec.size() - (4 + 12 + 7)); // one record per call
}

TEST(RtpDemux, AacWithOneAuHeader)
{
    Demux d({kAac});
    Packet p;
    p.pt = 97;
    p.seq = 1;
    p.payload = {0x00, 0x10, 0x00, 0x18, 7, 7, 7};
    EXPECT_EQ(d.Packet1(p), 0u);
    ASSERT_EQ(d.units.size(), 1u);
    EXPECT_EQ(d.units[0].data, (Bytes{7, 7, 7}));
    struct Case {
        Bytes payload;
        uint32_t result;
    } bad[] = {
        {{0x00, 0x20, 0x00, 0x18, 0x00, 0x18, 7, 7, 7}, 0x80000003}, // two AU headers
        {{0x00, 0x10, 0x00, 0x20, 7, 7, 7}, 0x80000003},             // size not the rest
        {{0x00, 0x10, 0x00}, 0x80000001},
    };
    for (const Case& c : bad) {
        p.seq++;
        p.payload = c.payload;
        EXPECT_EQ(d.Packet1(p), 1u);
        EXPECT_EQ(d.Last(), c.result);
    }
}

TEST(RtpDemux, JpegHeaderRebuild)
{
    Demux d({kJpeg});
    Packet p;
    p.pt = 26;
    p.seq = 1;
    p.ts = 3000;
    // type 1, Q 50, 320 x 240
    p.payload = {0, 0, 0, 0, 1, 50, 40, 30, 0x11, 0x22};
    EXPECT_EQ(d.Packet1(p), 0u);
    ASSERT_EQ(d.units.size(), 1u);
    const Bytes& j = d.units[0].data;
    ASSERT_EQ(j.size(), 618u + 2);
    EXPECT_EQ(j[0], 0xFF);
    EXPECT_EQ(j[1], 0xD8);
    EXPECT_EQ(std::string(j.begin() + 6, j.begin() + 15), "Corvantis");
    EXPECT_EQ(j[15], 0xFF);
    EXPECT_EQ(j[16], 0xDB);
    EXPECT_EQ(j[19], 0);
    EXPECT_EQ(j[84 + 4], 1);
    EXPECT_EQ(j[153 + 1], 0xC0);
    EXPECT_EQ((j[158] << 8) | j[159], 240);
    EXPECT_EQ((j[160] << 8) | j[161], 320);
    EXPECT_EQ(j[164], 0x22);
    EXPECT_EQ(j[172 + 1], 0xC4);
    EXPECT_EQ(j[205 + 4], 0x10);
    EXPECT_EQ(j[388 + 4], 0x01);
    EXPECT_EQ(j[421 + 4], 0x11);
    EXPECT_EQ(j[604 + 1], 0xDA);
    EXPECT_EQ(j[618], 0x11);
    // Q 50 gives Annex K's tables: first values 16 (luma) and 17 (chroma).
    EXPECT_EQ(j[20], 16);
    EXPECT_EQ(j[89], 17);
    // A later fragment is its data alone.
    p.seq = 2;
    p.payload = {0, 0, 0, 2, 1, 50, 40, 30, 0x33};
    d.Packet1(p);
    ASSERT_EQ(d.units.size(), 2u);
    EXPECT_EQ(d.units[1].data, (Bytes{0x33}));
    // Type 0 samples chrominance horizontally only.
    p.seq = 3;
    p.payload = {0, 0, 0, 0, 0, 50, 40, 30, 0x11};
    d.Packet1(p);
    EXPECT_EQ(d.units[2].data[164], 0x21);
}

TEST(RtpDemux, JpegFirstFragmentLimit)
{
    for (uint32_t extra : {0u, 1u}) {
        Demux d({kJpeg});
        Packet p;
        p.pt = 26;
        p.seq = 1;
        p.payload = {0, 0, 0, 0, 1, 75, 8, 8};
        p.payload.resize(64926 + extra, 0x5A); // 8-byte header and data
        uint32_t r = d.Packet1(p);
        if (extra == 0) {
            EXPECT_EQ(r, 0u);
            ASSERT_EQ(d.units.size(), 1u);
            EXPECT_EQ(d.units[0].data.size(), 65536u);
        } else {
            EXPECT_EQ(r, 1u);
            EXPECT_EQ(d.Last(), 0x80000004u);
            EXPECT_TRUE(d.units.empty());
        }
    }
}

TEST(RtpDemux, JpegQuantisationScaling)
{
    uint8_t l[64], c[64], l2[64], c2[64];
    RtpJpegScaledTables(100, l, c);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(l[i] == 1 && c[i] == 1);
    RtpJpegScaledTables(1, l, c);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(l[i] == 255 && c[i] == 255);
    RtpJpegScaledTables(0, l2, c2);
    EXPECT_EQ(0, std::memcmp(l, l2, 64));
    RtpJpegScaledTables(50, l, c);
    // Zig-zag order: the natural (0,1) entry 11 comes second, (1,0) 12 third.
    EXPECT_EQ(l[1], 11);
    EXPECT_EQ(l[2], 12);
    EXPECT_EQ(l[63], 99);
    EXPECT_EQ(c[1], 18);
    RtpJpegScaledTables(25, l, c);
    EXPECT_EQ(l[0], 32);       // S = 200: 16 * 2
    RtpJpegScaledTables(75, l, c);
    EXPECT_EQ(l[0], 8);        // S = 50: (16 * 50 + 50) / 100
    EXPECT_EQ(l[1], 6);        // (11 * 50 + 50) / 100
}

TEST(RtpDemux, JpegInBandTables)
{
    Demux d({kJpeg});
    Packet p;
    p.pt = 26;
    p.seq = 1;
    p.payload = {0, 0, 0, 0, 1, 200, 2, 2, 0, 0, 0, 128};
    for (int i = 0; i < 128; ++i)
        p.payload.push_back((uint8_t)(i + 1));
    p.payload.push_back(0x77);
    EXPECT_EQ(d.Packet1(p), 0u);
    ASSERT_EQ(d.units.size(), 1u);
    const Bytes& j = d.units[0].data;
    ASSERT_EQ(j.size(), 619u);
    EXPECT_EQ(j[20], 1);
    EXPECT_EQ(j[83], 64);
    EXPECT_EQ(j[89], 65);
    EXPECT_EQ(j[152], 128);
    EXPECT_EQ(j[618], 0x77); // the tables are not payload
    // The same Q with length 0 reuses them; another Q without tables fails.
    p.seq = 2;
    p.payload = {0, 0, 0, 0, 1, 200, 2, 2, 0, 0, 0, 0, 0x78};
    EXPECT_EQ(d.Packet1(p), 0u);
    ASSERT_EQ(d.units.size(), 2u);
    EXPECT_EQ(d.units[1].data[20], 1);
    EXPECT_EQ(d.units[1].data[618], 0x78);
    p.seq = 3;
    p.payload = {0, 0, 0, 0, 1, 201, 2, 2, 0, 0, 0, 0, 0x79};
    EXPECT_EQ(d.Packet1(p), 1u);
    EXPECT_EQ(d.Last(), 0x80000003u);
    // Fragments of the refused frame go with it.
    p.seq = 4;
    p.payload = {0, 0, 0, 8, 1, 201, 2, 2, 0x80};
    EXPECT_EQ(d.Packet1(p), 0u);
    EXPECT_EQ(d.units.size(), 2u);
    // Tables shorter than the precision asks for.
    p.seq = 5;
    p.ts = 100;
    p.payload = {0, 0, 0, 0, 1, 255, 2, 2, 0, 1, 0, 128};
    p.payload.resize(p.payload.size() + 128, 1);
    EXPECT_EQ(d.Packet1(p), 1u);
    EXPECT_EQ(d.Last(), 0x80000003u);
}

// ffmpeg sends the one table of a picture whose components share it: 64
// bytes of 8-bit values stand for both; 16-bit values alone do not.
TEST(RtpDemux, JpegOneInBandTableServesBothComponents)
{
    Demux d({kJpeg});
    Packet p;
    p.pt = 26;
    p.seq = 1;
    p.payload = {0, 0, 0, 0, 1, 255, 2, 2, 0, 0, 0, 64};
    for (int i = 0; i < 64; ++i)
        p.payload.push_back((uint8_t)(i + 1));
    p.payload.push_back(0x77);
    EXPECT_EQ(d.Packet1(p), 0u);
    ASSERT_EQ(d.units.size(), 1u);
    const Bytes& j = d.units[0].data;
    ASSERT_EQ(j.size(), 619u);
    EXPECT_EQ(j[20], 1);
    EXPECT_EQ(j[83], 64);
    EXPECT_EQ(j[89], 1);
    EXPECT_EQ(j[152], 64);
    EXPECT_EQ(j[618], 0x77);
    p.seq = 2;
    p.ts = 100;
    p.payload = {0, 0, 0, 0, 1, 255, 2, 2, 0, 3, 0, 128};
    p.payload.resize(p.payload.size() + 129, 1);
    EXPECT_EQ(d.Packet1(p), 1u);
    EXPECT_EQ(d.Last(), 0x80000003u);
}

TEST(RtpDemux, JpegRestartHeader)
{
    Demux d({kJpeg});
    Packet p;
    p.pt = 26;
    p.seq = 1;
    p.payload = {0, 0, 0, 0, 65, 50, 2, 2, 0x00, 0x04, 0xC0, 0x00, 0x55};
    d.Packet1(p);
    ASSERT_EQ(d.units.size(), 1u);
    const Bytes& j = d.units[0].data;
    ASSERT_EQ(j.size(), 618u + 6 + 1);
    EXPECT_EQ(j[153], 0xFF);
    EXPECT_EQ(j[154], 0xDD);
    EXPECT_EQ(j[158], 4);
    EXPECT_EQ(j.back(), 0x55);
    // An unknown sampling type yields nothing.
    p.seq = 2;
    p.ts = 5;
    p.payload = {0, 0, 0, 0, 3, 50, 2, 2, 0x55};
    EXPECT_EQ(d.Packet1(p), 1u);
    EXPECT_EQ(d.units.size(), 1u);
}

namespace {
Packet Private(uint32_t profile, Bytes ext, uint32_t ts = 90000)
{
    Packet p;
    p.pt = 112;
    p.ts = ts;
    p.extension = true;
    p.profile = profile;
    while (ext.size() % 4)
        ext.push_back(0);
    p.extData = ext;
    return p;
}
// Descriptor 0x40 for a date, with the 3-bit code.
Bytes DateDescriptor(uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s, uint32_t ms, uint32_t code)
{
    Bytes b = {0x40, 14, 0x5A, 0x51, 0, 0, (uint8_t)(y - 2000)};
    b.push_back((uint8_t)((mo << 4) | (d >> 1)));
    b.push_back((uint8_t)(((d & 1) << 7) | (h << 2) | (mi >> 4)));
    b.push_back((uint8_t)(((mi & 15) << 4) | (s >> 2)));
    b.push_back((uint8_t)(((s & 3) << 6) | (ms >> 5)));
    b.push_back((uint8_t)(((ms & 31) << 3) | code));
    b.resize(16, 0);
    return b;
}
Bytes VideoDescriptor(uint16_t w, uint16_t h, uint32_t period, uint8_t byte10)
{
    Bytes b = {0x42, 14, 0, 0, 0, 0, (uint8_t)(w >> 8), (uint8_t)w, (uint8_t)(h >> 8), (uint8_t)h, byte10, 0xA0, 0};
    b.push_back((uint8_t)(period >> 15));
    b.push_back((uint8_t)(period >> 7));
    b.push_back((uint8_t)(period << 1));
    return b;
}
} // namespace

TEST(RtpDemux, PrivatePacketsAndDescriptors)
{
    Demux d({kH264, kPcmu});
    // Profile 6 carries nothing; profile 3 is private data.
    d.Packet1(Private(6, {1, 2, 3, 4}));
    EXPECT_TRUE(d.units.empty());
    d.Packet1(Private(3, {9, 8, 7, 6, 5, 4, 3, 2}));
    ASSERT_EQ(d.units.size(), 1u);
    EXPECT_EQ(d.units[0].u.nStream, 2u);
    EXPECT_EQ(d.units[0].u.nPayloadName, 3u);
    EXPECT_EQ(d.units[0].data.size(), 8u);
    EXPECT_TRUE(d.units[0].u.bMarker);
    EXPECT_FALSE(d.units[0].hasDesc);
    d.units.clear();

    // 0x42 before any 0x40/0x41 is passed over.
    d.Packet1(Private(1, VideoDescriptor(704, 576, 3600, 0xC0)));
    d.Packet1(H264(1, {0x65, 0}));
    ASSERT_EQ(d.units.size(), 1u);
    EXPECT_FALSE(d.units[0].hasDesc);
    d.units.clear();

    Bytes list = DateDescriptor(2014, 4, 30, 11, 5, 57, 769, 5);
    Bytes v = VideoDescriptor(704, 576, 3600, 0xC0);
    list.insert(list.end(), v.begin(), v.end());
    Bytes a = {0x43, 10, 0, 0, 1, 0, 0x7D, 0x00, 0x00, 0xFA, 0x00, 0};
    list.insert(list.end(), a.begin(), a.end());
    Bytes ds = {0x44, 10, 0x02, 0xC0, 0x81, 0x02, 0x01, 0xE0, 0x00, 0x10, 0, 0};
    list.insert(list.end(), ds.begin(), ds.end());
    Bytes tail = {0x99, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    list.insert(list.end(), tail.begin(), tail.end());
    EXPECT_EQ(d.Packet1(Private(1, list)), 0u);
    // The unknown tag with 12 bytes left becomes private data of the profile.
    ASSERT_EQ(d.units.size(), 1u);
    EXPECT_EQ(d.units[0].u.nPayloadName, 1u);
    EXPECT_EQ(d.units[0].data.size() >= 12, true);
    d.units.clear();

    d.Packet1(H264(2, {0x65, 0}));
    ASSERT_EQ(d.units.size(), 1u);
    const Unit& u = d.units[0];
    ASSERT_TRUE(u.hasDesc);
    EXPECT_EQ(u.global.wYear, 2014);
    EXPECT_EQ(u.global.wMonth, 4);
    EXPECT_EQ(u.global.wDay, 30);
    EXPECT_EQ(u.global.wHour, 11);
    EXPECT_EQ(u.global.wMinute, 5);
    EXPECT_EQ(u.global.wSecond, 57);
    EXPECT_EQ(u.global.wMilliseconds, 769);
    EXPECT_EQ(u.global.nCode, 5u);
    EXPECT_EQ(u.stream.nFirst, -1);
    EXPECT_EQ(u.stream.nWidth, 704);
    EXPECT_EQ(u.stream.nHeight, 576);
    EXPECT_EQ(u.stream.nInterlace, 1u);
    EXPECT_EQ(u.stream.nBCount, 2u);
    EXPECT_EQ(u.stream.nField3, 5u);
    EXPECT_FLOAT_EQ(u.stream.fFrameRate, 25.0f);
    EXPECT_EQ(u.stream.nFlags, RTPDMX_DESC_DISPLAY_SIZE);
    EXPECT_EQ(u.stream.dwDisplay[0], 0x02C0u);
    EXPECT_EQ(u.stream.dwDisplay[1], (0x01u << 7) | 0x01u);
    EXPECT_EQ(u.stream.dwDisplay[2], 0x01E0u);
    d.units.clear();
    Packet au;
    au.pt = 0;
    au.seq = 1;
    au.payload = {1};
    d.Packet1(au);
    ASSERT_EQ(d.units.size(), 1u);
    EXPECT_EQ(d.units[0].stream.nChannels, 2);
    EXPECT_EQ(d.units[0].stream.nSampleRate, 8000);
    EXPECT_EQ(d.units[0].stream.nBitRate, 16000);

    // A list that runs past its end fails the packet.
    EXPECT_EQ(d.Packet1(Private(2, {0x45, 30, 0, 0})), 1u);
    EXPECT_EQ(d.Last(), 0x80000003u);
    EXPECT_EQ(d.Packet1(Private(2, {0x99, 2, 0, 0})), 1u);
    EXPECT_EQ(d.Last(), 0x80000003u);
}

TEST(RtpDemux, PeekTellsTheFrameOfTheNextPacket)
{
    Demux d({kH264, kPcmu});
    uint32_t name = 0, ts = 0;
    Bytes v = rtpt::Record(H264(1, {0x65}, false, 1234));
    EXPECT_EQ(RTPDMX_PeekPacket(d.ctx, v.data(), (uint32_t)v.size(), &name, &ts), 1);
    EXPECT_EQ(name, (uint32_t)RTP_NAME_H264);
    EXPECT_EQ(ts, 1234u);
    EXPECT_EQ(RTPDMX_PeekPacket(d.ctx, v.data(), (uint32_t)v.size() - 1, &name, &ts), 0);
    Bytes p = rtpt::Record(Private(4, {1, 2, 3, 4, 5, 6, 7, 8}, 77));
    EXPECT_EQ(RTPDMX_PeekPacket(d.ctx, p.data(), (uint32_t)p.size(), &name, &ts), 1);
    EXPECT_EQ(name, 4u);
    Packet other = H264(1, {0x65});
    other.pt = 50;
    Bytes o = rtpt::Record(other);
    EXPECT_EQ(RTPDMX_PeekPacket(d.ctx, o.data(), (uint32_t)o.size(), &name, &ts), 0);
    EXPECT_TRUE(d.units.empty()); // nothing parsed
}
