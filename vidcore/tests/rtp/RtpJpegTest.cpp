// RFC 2435 JPEG: pictures made by cjpeg are cut into RTP/JPEG packets by a
// test packetiser (scan data only, tables by Q or in band), reassembled by
// the RTP splitter, and the rebuilt pictures decode with djpeg exactly as the
// originals do. cjpeg's own tables prove the scaled quantisation tables and
// the Huffman tables of the rebuilt header.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FrameCollector.h"
#include "RtpTestPackets.h"
#include "graph/ErrorCodes.h"
#include "graph/Splitter.h"
#include "splitter/RtpJpegHeader.h"
#include "splitter/RtpSplitter.h"

using rtpt::Bytes;

namespace {

std::string Fixture(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/rtp/" + name; }

struct Jpeg {
    uint32_t width = 0, height = 0, sampling = 0;
    Bytes tables[2];   // 64 values each, zig-zag order
    Bytes huffman;     // the DHT segments, in file order
    Bytes scan;        // entropy-coded data, end-of-image marker left out
};

Jpeg Parse(const Bytes& f)
{
    Jpeg j;
    size_t i = 2;
    while (i + 4 <= f.size()) {
        EXPECT_EQ(f[i], 0xFF);
        uint8_t m = f[i + 1];
        uint32_t len = (f[i + 2] << 8) | f[i + 3];
        const uint8_t* seg = f.data() + i + 4;
        if (m == 0xDB) {
            for (uint32_t k = 0; k + 65 <= len - 2; k += 65)
                j.tables[seg[k] & 15].assign(seg + k + 1, seg + k + 65);
        } else if (m == 0xC4) {
            j.huffman.insert(j.huffman.end(), f.begin() + i, f.begin() + i + 2 + len);
        } else if (m == 0xC0) {
            j.height = (seg[1] << 8) | seg[2];
            j.width = (seg[3] << 8) | seg[4];
            j.sampling = seg[7];
        } else if (m == 0xDA) {
            size_t start = i + 2 + len;
            j.scan.assign(f.begin() + start, f.end() - 2); // up to FF D9
            break;
        }
        i += 2 + len;
    }
    return j;
}

// RTP/JPEG packets of one picture: fragments of `size` scan bytes; Q 128 and
// above carry the tables in the first packet.
std::vector<rtpt::Packet> Packetise(const Jpeg& j, uint32_t q, uint32_t seq, uint32_t ts, size_t size = 400)
{
    std::vector<rtpt::Packet> v;
    uint32_t type = j.sampling == 0x21 ? 0 : 1;
    for (size_t off = 0; off < j.scan.size(); off += size) {
        rtpt::Packet p;
        p.pt = 26;
        p.seq = seq++;
        p.ts = ts;
        p.payload = {0, (uint8_t)(off >> 16), (uint8_t)(off >> 8), (uint8_t)off, (uint8_t)type, (uint8_t)q,
                     (uint8_t)(j.width / 8), (uint8_t)(j.height / 8)};
        if (off == 0 && q >= 128) {
            p.payload.insert(p.payload.end(), {0, 0, 0, 128});
            p.payload.insert(p.payload.end(), j.tables[0].begin(), j.tables[0].end());
            p.payload.insert(p.payload.end(), j.tables[1].begin(), j.tables[1].end());
        }
        size_t n = std::min(size, j.scan.size() - off);
        p.payload.insert(p.payload.end(), j.scan.begin() + off, j.scan.begin() + off + n);
        p.marker = off + n == j.scan.size();
        v.push_back(p);
    }
    return v;
}

struct Rig {
    CSplitter module{nullptr, 0};
    gs::CFrameCollector sink;
    CRTPSplitter sp{&module, 0, 0};
    Rig()
    {
        module.SetNextModule(&sink);
        Bytes h = rtpt::HeaderRecord(4, 0);
        uint32_t left = 0;
        sp.InputData(h.data(), (uint32_t)h.size(), &left);
    }
    void Send(const std::vector<rtpt::Packet>& packets)
    {
        for (const rtpt::Packet& p : packets) {
            Bytes r = rtpt::Record(p);
            uint32_t left = 0;
            sp.InputData(r.data(), (uint32_t)r.size(), &left);
            EXPECT_EQ(left, 0u);
            sp.ProcessStream();
        }
    }
};

// djpeg's decode of a picture, as bytes.
Bytes Decode(const Bytes& jpeg, const std::string& tag)
{
    std::string in = Fixture("rebuilt_" + tag + ".jpg"), out = Fixture("rebuilt_" + tag + ".ppm");
    FILE* f = std::fopen(in.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f)
        return {};
    std::fwrite(jpeg.data(), 1, jpeg.size(), f);
    std::fclose(f);
    std::string cmd = "djpeg -outfile '" + out + "' '" + in + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return rtpt::ReadFile(out);
}

} // namespace

TEST(RtpJpeg, TablesOfTheHeaderAreThoseOfTheStandard)
{
    for (int q : {1, 25, 50, 75, 99}) {
        Jpeg j = Parse(rtpt::ReadFile(Fixture("j420_q" + std::to_string(q) + ".jpg")));
        uint8_t l[64], c[64];
        RtpJpegScaledTables(q, l, c);
        EXPECT_EQ(j.tables[0], Bytes(l, l + 64)) << q;
        EXPECT_EQ(j.tables[1], Bytes(c, c + 64)) << q;
        RTP_JPEG_FRAME fr{1, j.width, j.height, 0, {l, c}, {0, 0}};
        uint8_t h[RTP_JPEG_MAX_HEADER_SIZE];
        ASSERT_EQ(RtpJpegWriteHeader(fr, h, sizeof(h)), 618u);
        EXPECT_EQ(Bytes(h + 172, h + 604), j.huffman) << q;
    }
}

TEST(RtpJpeg, RebuiltPicturesDecodeAsTheOriginals)
{
    struct Case {
        const char* file;
        uint32_t q;      // the Q sent; 128 and above: tables in band
        const char* ref;
    } cases[] = {
        {"j420_q1.jpg", 1, "j420_q1.ppm"},   {"j420_q50.jpg", 50, "j420_q50.ppm"},
        {"j420_q99.jpg", 99, "j420_q99.ppm"}, {"j422_q60.jpg", 60, "j422_q60.ppm"},
        {"j420_q75.jpg", 255, "j420_q75.ppm"}, {"j422_q60.jpg", 130, "j422_q60.ppm"},
    };
    for (const Case& c : cases) {
        Jpeg j = Parse(rtpt::ReadFile(Fixture(c.file)));
        ASSERT_FALSE(j.scan.empty()) << c.file;
        Rig r;
        r.Send(Packetise(j, c.q, 1, 9000));
        // A second picture of the same Q: with Q 128..254 its tables are not resent.
        std::vector<rtpt::Packet> again = Packetise(j, c.q, 100, 12600);
        if (c.q >= 128 && c.q != 255) {
            again[0].payload.erase(again[0].payload.begin() + 8 + 4, again[0].payload.begin() + 8 + 4 + 128);
            again[0].payload[8 + 3] = 0;
        }
        r.Send(again);
        auto v = r.sink.Of(0);
        ASSERT_EQ(v.size(), 2u) << c.file;
        Bytes ref = rtpt::ReadFile(Fixture(c.ref));
        for (size_t k = 0; k < v.size(); ++k) {
            EXPECT_EQ(v[k]->video.stVideoPara.nFrameType, 0x1001);
            Bytes jpeg(v[k]->data.begin() + 20, v[k]->data.end());
            EXPECT_EQ(Decode(jpeg, std::to_string(c.q) + "_" + std::to_string(k)), ref) << c.file << " " << c.q;
        }
    }
}
