// The packet parser on program streams from the test writer and on FFmpeg's
// transport stream: units, resynchronisation, tables and descriptors.
#include <gtest/gtest.h>

#include <cstring>

#include "PstsSupport.h"
#include "splitter/PsDemux.h"

namespace {
using pst::Bytes;

struct Unit {
    uint32_t index, type, pts, dts;
    Bytes data;
    bool extra;
    PSDMX_UNIT_EXTRA ex;
    PSDMX_STREAM_DESC sd;
    PSDMX_PROGRAM_DESC pd;
};

struct Parser {
    Bytes mem;
    PSDMX_CONTEXT* ctx = nullptr;
    std::vector<Unit> units;
    std::vector<uint32_t> results;

    explicit Parser(uint32_t kind, uint32_t programs = 10, uint32_t streams = 20, bool callback = false)
    {
        PSDMX_PARAM p{};
        p.nKind = kind;
        p.nPrograms = programs;
        p.nStreams = streams;
        if (callback) {
            p.pfnUnit = [](PSDMX_UNIT* u, void* user) { static_cast<Parser*>(user)->Keep(u); };
            p.pUser = this;
        }
        EXPECT_EQ(PSDMX_GetMemSize(&p), 0u);
        mem.resize(p.nMemSize);
        p.pMemory = mem.data();
        EXPECT_EQ(PSDMX_Create(&p, &ctx), 0u);
    }
    void Keep(const PSDMX_UNIT* u)
    {
        Unit k{u->nIndex, u->nStreamType, u->nPts, u->nDts, Bytes(u->pData, u->pData + u->nLength), u->pExtra != nullptr,
               {}, {}, {}};
        if (u->pExtra) {
            k.ex = *u->pExtra;
            k.sd = *u->pExtra->pStreamDesc;
            k.pd = *u->pExtra->pProgramDesc;
        }
        units.push_back(k);
    }
    // One packet per call until the parser wants more; the bytes left.
    size_t Run(const Bytes& b)
    {
        size_t off = 0;
        for (int guard = 0; guard < 100000; ++guard) {
            PSDMX_CURSOR c{b.data() + off, (uint32_t)(b.size() - off), 0, nullptr};
            uint32_t r = PSDMX_InputData(&c, ctx);
            results.push_back(r);
            if (c.pUnit)
                Keep(c.pUnit);
            size_t used = c.nBytes - c.nLeft;
            off += used;
            if (used == 0)
                break;
        }
        return b.size() - off;
    }
};

Bytes SomePs(bool mark, Bytes* videoPayload = nullptr)
{
    Bytes pd;
    if (mark)
        pst::Append(pd, pst::DateDescriptor(pst::Date{}, 2));
    Bytes vd = pst::VideoDescriptor(352, 288, 2, 1, 3600);
    pst::Append(vd, pst::DisplayDescriptor(1, 2, 704, 576));
    Bytes ps = pst::PackHeader(90000, 7);
    pst::Append(ps, pst::ProgramStreamMap(pd, {{0x1B, 0xE0, vd}, {0x90, 0xC0, pst::AudioDescriptor(1, 8000, 64000)},
                                               {0x00, 0xBF, {}}}));
    Bytes v(300);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (uint8_t)(i * 7 + 1);
    if (videoPayload)
        *videoPayload = v;
    pst::Append(ps, pst::Pes(0xE0, 90000, v.data(), v.size(), 0xFE));
    Bytes a(160, 0xD5);
    pst::Append(ps, pst::Pes(0xC0, 91800, a.data(), a.size(), 0xFF, 1));
    Bytes p = {1, 2, 3, 4};
    pst::Append(ps, pst::Pes(0xBF, -1, p.data(), p.size(), 0xFE));
    Bytes end = {0, 0, 1, 0xB9};
    pst::Append(ps, end);
    return ps;
}

TEST(PsDemux, ProgramStreamUnitsWithDescriptors)
{
    Bytes video;
    Parser p(PSDMX_KIND_PS);
    EXPECT_EQ(p.Run(SomePs(true, &video)), 0u);
    ASSERT_EQ(p.units.size(), 3u);
    const Unit& v = p.units[0];
    EXPECT_EQ(v.type, 0x1Bu);
    EXPECT_EQ(v.index, 0u);
    EXPECT_EQ(v.pts, 45000u);
    EXPECT_EQ(v.dts, 0xFFFFFFFFu);
    EXPECT_EQ(v.data, video);
    ASSERT_TRUE(v.extra);
    EXPECT_EQ(v.ex.nEndOfFrame, 1u);
    EXPECT_EQ(v.sd.nFirst, 7u); // the pack header's program number
    EXPECT_EQ(v.sd.nWidth, 352u);
    EXPECT_EQ(v.sd.nHeight, 288u);
    EXPECT_EQ(v.sd.nBCount, 2u);
    EXPECT_EQ(v.sd.nInterlace, 1u);
    EXPECT_FLOAT_EQ(v.sd.fFrameRate, 25.0f);
    EXPECT_EQ(v.sd.nFlags, (uint32_t)PSDMX_DESC_DISPLAY);
    EXPECT_EQ(v.sd.dwValues[2], 704u);
    EXPECT_EQ(v.pd.nYear, 2014u);
    EXPECT_EQ(v.pd.nMillisecond, 769u);
    EXPECT_EQ(v.pd.nEncryptKind, 2u);
    EXPECT_EQ(p.ctx->pPrograms[0].nClock, 45000u);

    const Unit& a = p.units[1];
    EXPECT_EQ(a.type, 0x90u);
    EXPECT_EQ(a.index, 1u);
    EXPECT_EQ(a.ex.nEndOfFrame, 0u);
    EXPECT_EQ(a.ex.nScrambling, 1u);
    EXPECT_EQ(a.sd.nFirst, 1u);
    EXPECT_EQ(a.sd.nHeight, 8000u);
    EXPECT_EQ(a.sd.nInterlace, 64000u);

    // Private stream 2 carries the time stamp of the last PES before it.
    const Unit& b = p.units[2];
    EXPECT_EQ(b.type, 0xBFu);
    EXPECT_EQ(b.pts, 45900u);
    EXPECT_EQ(b.data, (Bytes{1, 2, 3, 4}));
}

TEST(PsDemux, MakersDescriptorsNeedTheCompanyMark)
{
    Parser p(PSDMX_KIND_PS);
    p.Run(SomePs(false));
    ASSERT_EQ(p.units.size(), 3u);
    for (const Unit& u : p.units)
        EXPECT_FALSE(u.extra);
    EXPECT_EQ(p.ctx->pPrograms[0].pStreams[0].stDesc.nWidth, 0u);
}

TEST(PsDemux, CutPesGarbageAndPesBeforeTheMap)
{
    Bytes ps = SomePs(true);
    // Up to the middle of the video PES: the pack and map go, the PES waits.
    size_t pes = 0;
    while (!(ps[pes] == 0 && ps[pes + 1] == 0 && ps[pes + 2] == 1 && ps[pes + 3] == 0xE0))
        ++pes;
    Bytes cut(ps.begin(), ps.begin() + pes + 100);
    Parser p(PSDMX_KIND_PS);
    EXPECT_EQ(p.Run(cut), 100u);
    EXPECT_TRUE(p.units.empty());

    Bytes junk = {'n', 'o', 'i', 's', 'e', 0, 0, 1, 0x20, 0};
    junk.insert(junk.end(), ps.begin(), ps.end());
    Parser q(PSDMX_KIND_PS);
    PSDMX_CURSOR c{junk.data(), (uint32_t)junk.size(), 0, nullptr};
    EXPECT_EQ(PSDMX_InputData(&c, q.ctx), 1u);
    EXPECT_EQ(c.nBytes - c.nLeft, 10u + 20u); // the junk and the pack header
    EXPECT_EQ(q.Run(Bytes(junk.begin() + 30, junk.end())), 0u);
    EXPECT_EQ(q.units.size(), 3u);

    // PES packets of streams no map announced yield nothing.
    Bytes early = pst::PackHeader(0);
    Bytes d(50, 1);
    pst::Append(early, pst::Pes(0xE0, 0, d.data(), d.size()));
    Parser r(PSDMX_KIND_PS);
    EXPECT_EQ(r.Run(early), 0u);
    EXPECT_TRUE(r.units.empty());

    // Nothing but garbage: three bytes are kept for the next call.
    Bytes noise(100, 0x55);
    Parser s(PSDMX_KIND_PS);
    PSDMX_CURSOR n{noise.data(), 100, 0, nullptr};
    EXPECT_EQ(PSDMX_InputData(&n, s.ctx), 1u);
    EXPECT_EQ(n.nLeft, 3u);
}

TEST(PsDemux, CallbackTakesEveryPacket)
{
    Parser p(PSDMX_KIND_PS, 1, 20, true);
    Bytes ps = SomePs(true);
    PSDMX_CURSOR c{ps.data(), (uint32_t)ps.size(), 0, nullptr};
    EXPECT_EQ(PSDMX_InputData(&c, p.ctx), 0u);
    EXPECT_EQ(c.nLeft, 0u);
    EXPECT_EQ(p.units.size(), 3u);
}

TEST(PsDemux, TransportStreamOfFfmpegAndAResync)
{
    Bytes ts = pst::ReadFile(pst::Fixture("h264.ts"));
    std::vector<pst::Packet> pk = pst::ReadPackets("h264_ts_packets.csv", nullptr, nullptr);
    ASSERT_EQ(ts.size() % 188, 0u);
    Parser p(PSDMX_KIND_TS);
    EXPECT_EQ(p.Run(ts), 0u);
    for (uint32_t r : p.results)
        EXPECT_EQ(r, 0u);
    // Each PES start carries its time stamp; video and audio PES in order.
    std::vector<uint32_t> starts[2];
    uint32_t last[2] = {0, 0};
    for (const Unit& u : p.units) {
        int s = u.type == 0x1B ? 0 : 1;
        if (starts[s].empty() || u.pts != last[s])
            starts[s].push_back(u.pts);
        last[s] = u.pts;
    }
    std::vector<uint32_t> want[2];
    for (const pst::Packet& k : pk)
        want[k.stream].push_back((uint32_t)(k.pts >> 1));
    EXPECT_EQ(starts[0], want[0]);
    EXPECT_EQ(starts[1], want[1]);
    EXPECT_EQ(p.ctx->pPrograms[0].nNumber, 1u);
    EXPECT_EQ(p.ctx->pPrograms[0].nKnown, 2u);

    // A broken sync byte: the parser steps to the next sync pair.
    Bytes bad = ts;
    bad[188 * 20] = 0x46;
    Parser q(PSDMX_KIND_TS);
    q.Run(bad);
    size_t resyncs = 0;
    for (uint32_t r : q.results)
        resyncs += r == 1;
    EXPECT_EQ(resyncs, 1u);
    EXPECT_GE(q.units.size() + 1, p.units.size());
}

Bytes TsPacket(uint16_t pid, bool start, const Bytes& payload)
{
    Bytes b = {0x47, (uint8_t)((start ? 0x40 : 0) | (pid >> 8)), (uint8_t)pid, 0x10};
    if (start)
        b.push_back(0);
    pst::Append(b, payload);
    b.resize(188, 0xFF);
    return b;
}

TEST(PsDemux, PatKeepsTheFirstPrograms)
{
    Bytes sec = {0x00, 0xB0, 0, 0x00, 0x01, 0xC1, 0, 0};
    for (uint16_t n = 1; n <= 12; ++n) {
        uint16_t pid = (uint16_t)(0x100 + n);
        Bytes e = {(uint8_t)(n >> 8), (uint8_t)n, (uint8_t)(0xE0 | (pid >> 8)), (uint8_t)pid};
        pst::Append(sec, e);
    }
    uint16_t len = (uint16_t)(sec.size() - 3 + 4);
    sec[1] = (uint8_t)(0xB0 | (len >> 8));
    sec[2] = (uint8_t)len;
    pst::Append(sec, Bytes{0, 0, 0, 0});
    Parser p(PSDMX_KIND_TS);
    p.Run(TsPacket(0, true, sec));
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(p.ctx->pPrograms[i].nNumber, i + 1);
        EXPECT_EQ(p.ctx->pPrograms[i].nPmtPid, 0x101 + i);
    }
    // A pointer field running past the packet is broken.
    Bytes ptr = TsPacket(0, true, {});
    ptr[4] = 200;
    Parser q(PSDMX_KIND_TS);
    Bytes two = ptr;
    pst::Append(two, TsPacket(0x1FFF, false, {}));
    pst::Append(two, TsPacket(0x1FFF, false, {}));
    PSDMX_CURSOR c{two.data(), (uint32_t)two.size(), 0, nullptr};
    EXPECT_EQ(PSDMX_InputData(&c, q.ctx), 1u);
    EXPECT_EQ(c.nLeft, 188u);
}

TEST(PsDemux, BadParameters)
{
    PSDMX_PARAM p{};
    EXPECT_EQ(PSDMX_GetMemSize(nullptr), 0x80000001u);
    p.nKind = 0x1234;
    p.nPrograms = p.nStreams = 1;
    EXPECT_EQ(PSDMX_GetMemSize(&p), 0x80000001u);
    p.nKind = PSDMX_KIND_TS;
    p.nStreams = 66;
    EXPECT_EQ(PSDMX_GetMemSize(&p), 0x80000001u);
    p.nStreams = 65;
    p.nPrograms = 0;
    EXPECT_EQ(PSDMX_GetMemSize(&p), 0x80000001u);
    p.nKind = PSDMX_KIND_PS;
    EXPECT_EQ(PSDMX_GetMemSize(&p), 0u);
    EXPECT_EQ(p.nPrograms, 1u);
    PSDMX_CONTEXT* ctx = nullptr;
    EXPECT_EQ(PSDMX_Create(&p, &ctx), 0x80000001u);
    PSDMX_CURSOR c{};
    EXPECT_EQ(PSDMX_InputData(&c, nullptr), 0x80000000u);
}
} // namespace
