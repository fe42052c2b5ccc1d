// Cut and mutated program and transport streams through the parser and the
// splitter, in buffers of exactly their size, so the sanitizers see any read
// beyond the input.
#include <gtest/gtest.h>

#include <random>

#include "PstsSupport.h"
#include "graph/ErrorCodes.h"
#include "splitter/PsDemux.h"

namespace {
using pst::Bytes;

Bytes MakerPsOfTheClip()
{
    std::vector<pst::Packet> pk = pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", "h264_ts_audio.es");
    Bytes pd = pst::DateDescriptor(pst::Date{});
    Bytes ps = pst::PackHeader(0, 1);
    pst::Append(ps, pst::ProgramStreamMap(pd, {{0x1B, 0xE0, pst::VideoDescriptor(96, 64, 2, 0, 3600)},
                                               {0x03, 0xC0, pst::AudioDescriptor(1, 32000, 64000)},
                                               {0x00, 0xBD, {}}}));
    int n = 0;
    for (const pst::Packet& p : pk) {
        if (n++ > 30)
            break;
        pst::AppendFrame(ps, p.stream == 0 ? 0xE0 : 0xC0, p.pts, p.data, true, (uint8_t)(n % 3), 300);
        if (p.stream == 0) {
            pst::AppendFrame(ps, 0xBD, p.pts, pst::PrivateFrame(3, 1, 5, Bytes(8, 1)), true);
            Bytes wm = pst::PrivateFrame(2, (uint16_t)(1 + n % 2), 0, Bytes(36, 7));
            wm[14] = 0;
            wm[15] = 32;
            pst::AppendFrame(ps, 0xBD, p.pts, wm, true);
            pst::AppendFrame(ps, 0xBD, p.pts, pst::PrivateFrame(7, (uint16_t)(n % 3), 0, Bytes(20, 3)), true);
        }
    }
    return ps;
}

void NoCallback() {}

void Split(uint32_t format, const Bytes& data, bool queued)
{
    pst::Rig rig(format);
    uint8_t key[16] = {1};
    rig.sp.SetDecryptKey(1, 128, key);
    rig.sp.RegisterWatermarkCB(&NoCallback, nullptr);
    rig.Feed(data, queued);
    // The same bytes cut one frame at a time.
    CMPEG2Splitter sp(nullptr, 0, format, 0);
    size_t off = 0;
    for (int guard = 0; guard < 100000 && off < data.size(); ++guard) {
        Bytes rest(data.begin() + off, data.end());
        uint32_t used = 0;
        SPLIT_INPUT in{rest.data(), (uint32_t)rest.size(), &used};
        SPLIT_OUTPUT out{};
        uint32_t r = sp.SplitFrame(&in, &out);
        if (out.pData) {
            ASSERT_GT(out.nLength, 0u);
        }
        if (used == 0 && r == QD_ERR_NEED_DATA)
            break;
        off += used;
    }
}

TEST(PstsFuzz, CutAndMutatedStreamsRunClean)
{
    Bytes ts = pst::ReadFile(pst::Fixture("h264.ts"));
    ts.resize(188 * 60);
    Bytes ps = MakerPsOfTheClip();
    std::mt19937 rng(1234);
    for (int round = 0; round < 120; ++round) {
        for (uint32_t format : {2u, 3u}) {
            Bytes b = format == 3 ? ts : ps;
            size_t cut = rng() % b.size();
            if (round % 2)
                b.resize(cut + 1);
            int flips = 1 + (int)(rng() % 20);
            for (int k = 0; k < flips; ++k) {
                size_t at = rng() % b.size();
                switch (rng() % 3) {
                case 0: b[at] = (uint8_t)rng(); break;
                case 1: b[at] ^= 0xFF; break;
                default: b[at] = 0; break;
                }
            }
            Split(format, b, round % 4 == 1);
        }
    }
}

TEST(PstsFuzz, ParserTakesEveryPrefix)
{
    Bytes ps = MakerPsOfTheClip();
    ps.resize(std::min<size_t>(ps.size(), 3000));
    Bytes ts = pst::ReadFile(pst::Fixture("h264.ts"));
    ts.resize(188 * 8);
    for (uint32_t kind : {(uint32_t)PSDMX_KIND_PS, (uint32_t)PSDMX_KIND_TS}) {
        const Bytes& src = kind == PSDMX_KIND_PS ? ps : ts;
        PSDMX_PARAM p{kind, nullptr, nullptr, 10, 20, 0, nullptr};
        ASSERT_EQ(PSDMX_GetMemSize(&p), 0u);
        Bytes mem(p.nMemSize);
        p.pMemory = mem.data();
        for (size_t n = 1; n <= src.size(); n += 7) {
            PSDMX_CONTEXT* ctx = nullptr;
            ASSERT_EQ(PSDMX_Create(&p, &ctx), 0u);
            Bytes b(src.begin(), src.begin() + n);
            size_t off = 0;
            for (int guard = 0; guard < 10000 && off < b.size(); ++guard) {
                PSDMX_CURSOR c{b.data() + off, (uint32_t)(b.size() - off), 0, nullptr};
                PSDMX_InputData(&c, ctx);
                if (c.pUnit) {
                    ASSERT_LE(c.pUnit->pData + c.pUnit->nLength, b.data() + b.size());
                }
                size_t used = c.nBytes - c.nLeft;
                if (used == 0)
                    break;
                off += used;
            }
        }
    }
}
} // namespace
