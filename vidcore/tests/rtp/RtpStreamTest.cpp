// RTP that ffmpeg sent on loopback (H.264 with AAC, G.711 mu-law, G.711
// A-law), opened with the media header built from ffmpeg's session
// description, pushed one bare packet at a time through the stream source
// and cut by the RTP splitter: the access units are those ffprobe reads
// from the clips, on each payload's clock.
#include <gtest/gtest.h>

#include <string>

#include "FrameCollector.h"
#include "RtpTestPackets.h"
#include "graph/ErrorCodes.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "player/SessionDescription.h"
#include "splitter/ByteOrder.h"
#include "splitter/RtpHeaderParams.h"
#include "splitter/RtpSplitter.h"

using rtpt::Bytes;

namespace {

std::string Fixture(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/rtp/" + name; }

struct Chain {
    CSource src{nullptr, 0};
    CSplitter spl{nullptr, 0};
    gs::CFrameCollector sink;
    uint8_t header[40] = {};
    Chain()
    {
        src.SetNextModule(&spl);
        spl.SetNextModule(&sink);
    }
    uint32_t Open(const std::string& sdpFile)
    {
        Bytes sdp = rtpt::ReadFile(Fixture(sdpFile));
        SDP_SESSION s;
        EXPECT_EQ(ParseSdp(reinterpret_cast<const char*>(sdp.data()), (uint32_t)sdp.size(), &s), QD_OK);
        BuildHeaderFromSession(s, header);
        uint32_t n = 0;
        QD_STREAM_DATA d{0, 40, header};
        return src.OpenStream(&d, &n);
    }
    void Drive(bool queued)
    {
        for (int guard = 0; guard < 1000; ++guard) {
            uint32_t r = src.ReadData(0);
            if (queued) {
                spl.Split();
                while (spl.OutputFrame() == QD_OK) {
                }
            } else {
                spl.ProcessStream();
            }
            if (r == QD_ERR_NEED_DATA || r == QD_ERR_STREAM_END)
                break;
        }
    }
    // Every packet as one input, as a caller hands on what the network gave.
    void Run(const std::string& rtpFile, bool queued = false)
    {
        for (Bytes& p : rtpt::ReadRecords(Fixture(rtpFile))) {
            QD_STREAM_DATA d{1, (int32_t)p.size(), p.data()};
            ASSERT_EQ(src.InputData(&d, 0), QD_OK);
            Drive(queued);
        }
        QD_STREAM_DATA end{1, -1, nullptr};
        src.InputData(&end, 0);
        Drive(queued);
    }
};

// ffprobe's packets with every start code in its 4-byte form, as the
// reassembler writes them.
Bytes LongStartCodes(const Bytes& in)
{
    Bytes out;
    for (size_t i = 0; i < in.size(); ++i) {
        bool three = i + 3 <= in.size() && in[i] == 0 && in[i + 1] == 0 && in[i + 2] == 1 &&
                     (i == 0 || in[i - 1] != 0);
        if (three)
            out.push_back(0);
        out.push_back(in[i]);
    }
    return out;
}

} // namespace

TEST(RtpStream, H264AndAacFromFfmpeg)
{
    for (bool queued : {false, true}) {
        Chain c;
        ASSERT_EQ(c.Open("va.sdp"), QD_OK);
        EXPECT_EQ(ReadLE16(c.header + 10), 0x100);
        EXPECT_EQ(ReadLE16(c.header + 12), 0x2001);
        EXPECT_EQ(c.header[14], 2);
        EXPECT_EQ(ReadLE32(c.header + 16), 44100u);
        RTP_HEADER_PARAMS p{};
        ASSERT_TRUE(ReadRtpHeaderParams(c.header, &p));
        EXPECT_EQ(p.nVideoPayloadType, 96u);
        EXPECT_EQ(p.nAudioPayloadType, 97u);
        c.Run("va.rtp", queued);

        std::vector<Bytes> au = rtpt::ReadRecords(Fixture("v.264.pkts"));
        auto v = c.sink.Of(0);
        ASSERT_EQ(v.size(), au.size()) << queued;
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i]->mediaType, 0x100);
            EXPECT_EQ(Bytes(v[i]->data.begin() + 20, v[i]->data.end()), LongStartCodes(au[i])) << i;
            EXPECT_EQ(v[i]->video.stVideoPara.nTimeStamp, 40 * i) << i;
            EXPECT_EQ(v[i]->video.stVideoPara.nFrameType, i % 10 == 0 ? 0x1001 : 0x1003) << i;
        }
        EXPECT_EQ(v[0]->video.stVideoPara.nWidth, 160);

        // AAC from the first key frame on: one access unit a packet, each
        // behind an ADTS header, at 1024 samples of 44.1 kHz apart.
        std::vector<Bytes> aac = rtpt::ReadRecords(Fixture("a.m4a.pkts"));
        auto a = c.sink.Of(1);
        ASSERT_GE(a.size() + 3, aac.size());
        size_t first = 0;
        Bytes a0(a[0]->data.begin() + 7, a[0]->data.end());
        while (first < aac.size() && aac[first] != a0)
            ++first;
        ASSERT_LT(first, aac.size());
        // Every AAC packet ffmpeg sent from there on (it leaves the clip's
        // last access unit unsent) is a frame.
        size_t sent = 0;
        for (const Bytes& p : rtpt::ReadRecords(Fixture("va.rtp")))
            sent += p.size() > 12 && (p[1] & 0x7F) == 97;
        ASSERT_EQ(a.size(), sent - first);
        for (size_t i = 0; i < a.size(); ++i) {
            const Bytes& f = a[i]->data;
            ASSERT_GT(f.size(), 7u);
            EXPECT_EQ(Bytes(f.begin() + 7, f.end()), aac[first + i]) << i;
            EXPECT_EQ(f[0], 0xFF);
            EXPECT_EQ(f[2], (4 << 2) | 0x40); // 44.1 kHz, AAC LC
            EXPECT_EQ((f[3] >> 6), 2);        // two channels
            uint32_t len = ((f[3] & 3u) << 11) | (f[4] << 3) | (f[5] >> 5);
            EXPECT_EQ(len, f.size());
            EXPECT_EQ(a[i]->audio.nTimeStamp, (uint32_t)(i * 1024 * 1000 / 44100)) << i;
            EXPECT_EQ(a[i]->audio.nSampleRate, 44100);
        }
    }
}

TEST(RtpStream, G711FromFfmpeg)
{
    struct Case {
        const char* sdp;
        const char* rtp;
        const char* pkts;
        uint16_t codec;
    } cases[] = {
        {"u.sdp", "u.rtp", "u.wav.pkts", 0x7110},
        {"al.sdp", "al.rtp", "al.wav.pkts", 0x7111},
    };
    for (const Case& k : cases) {
        Chain c;
        ASSERT_EQ(c.Open(k.sdp), QD_OK);
        EXPECT_EQ(ReadLE16(c.header + 10), 0);
        EXPECT_EQ(ReadLE16(c.header + 12), k.codec);
        c.Run(k.rtp);
        Bytes all;
        for (const Bytes& p : rtpt::ReadRecords(Fixture(k.pkts)))
            all.insert(all.end(), p.begin(), p.end());
        std::vector<Bytes> packets = rtpt::ReadRecords(Fixture(k.rtp));
        ASSERT_FALSE(packets.empty());
        // The last packet's frame waits for a next time stamp that never comes.
        size_t pending = packets.back().size() - 12;
        Bytes got;
        auto a = c.sink.Of(1);
        ASSERT_FALSE(a.empty());
        for (const auto* f : a) {
            EXPECT_EQ(f->mediaType, k.codec);
            // One byte a sample at 8 kHz: the time is the bytes before it / 8.
            EXPECT_EQ(f->audio.nTimeStamp, (uint32_t)(got.size() / 8)) << k.sdp;
            got.insert(got.end(), f->data.begin(), f->data.end());
        }
        ASSERT_EQ(got.size() + pending, all.size()) << k.sdp;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << k.sdp;
    }
}

TEST(RtpStream, MpegAudioFromFfmpeg)
{
    Chain c;
    ASSERT_EQ(c.Open("m.sdp"), QD_OK);
    EXPECT_EQ(ReadLE16(c.header + 12), 0x2000);
    EXPECT_EQ(ReadLE32(c.header + 16), 0u); // the description has no sample rate
    c.Run("m.rtp");
    Bytes all;
    for (const Bytes& p : rtpt::ReadRecords(Fixture("m.mp2.pkts")))
        all.insert(all.end(), p.begin(), p.end());
    auto a = c.sink.Of(1);
    ASSERT_FALSE(a.empty());
    Bytes got;
    for (const auto* f : a) {
        // 1152 samples of 48 kHz a frame, on the 90 kHz clock of RFC 3551.
        EXPECT_EQ(f->audio.nTimeStamp, (uint32_t)(got.size() / 384 * 24));
        EXPECT_EQ(f->audio.nSampleRate, 48000);
        EXPECT_EQ(f->audio.nChannels, 2);
        EXPECT_EQ(f->audio.nBitRate, 128000);
        got.insert(got.end(), f->data.begin(), f->data.end());
    }
    // All ffmpeg sent, but the last packet: it waits for a next time stamp.
    size_t sent = 0, last = 0;
    for (const Bytes& p : rtpt::ReadRecords(Fixture("m.rtp"))) {
        last = p.size() - 12 - 4;
        sent += last;
    }
    ASSERT_EQ(got.size(), sent - last);
    ASSERT_LE(got.size(), all.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin()));
}

TEST(RtpStream, MutatedAndCutPacketsRunClean)
{
    std::vector<Bytes> packets = rtpt::ReadRecords(Fixture("va.rtp"));
    ASSERT_FALSE(packets.empty());
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 24; ++round) {
        CSplitter module{nullptr, 0};
        gs::CFrameCollector sink;
        module.SetNextModule(&sink);
        // Both stream kinds the splitter rebuilds most in: H.264 with AAC, and JPEG.
        uint16_t video = round % 3 == 2 ? 4 : 0x100;
        Bytes stream = rtpt::HeaderRecord(video, 0x2001, 2, 44100);
        for (const Bytes& p0 : packets) {
            Bytes p = p0;
            if (video == 4 && p.size() > 20 && (p[1] & 0x7F) == 96) {
                p[1] = (uint8_t)((p[1] & 0x80) | 26); // H.264 payloads read as JPEG
                p[12] = 0;
                p[13] = (uint8_t)(next() & 1);
            }
            uint32_t r = next() % 8;
            if (r == 0 && !p.empty())
                p[next() % p.size()] ^= (uint8_t)(1u << (next() % 8));
            else if (r == 1 && !p.empty())
                p.resize(next() % p.size());
            else if (r == 2 && p.size() > 16)
                p[12 + next() % 4] = (uint8_t)next();
            Bytes rec = rtpt::Record(p);
            if (next() % 50 == 0)
                rec[next() % 4] = (uint8_t)next(); // a broken length word
            stream.insert(stream.end(), rec.begin(), rec.end());
        }
        CRTPSplitter sp(&module, 0, 0);
        size_t pos = 0;
        bool whole = false;
        for (int guard = 0; guard < 100000 && pos < stream.size(); ++guard) {
            size_t chunk = whole ? stream.size() - pos : std::min<size_t>(stream.size() - pos, 1 + next() % 3000);
            uint32_t left = 0;
            uint32_t r = sp.InputData(stream.data() + pos, (uint32_t)chunk, &left);
            ASSERT_LE(left, chunk);
            if (round % 2)
                sp.ProcessStream();
            else {
                sp.Split();
                while (sp.OutputFrame() == QD_OK) {
                }
            }
            size_t used = chunk - left;
            if (used == 0 && r == QD_ERR_NEED_DATA) {
                // Not a whole record: offer all that is left, then give up.
                if (whole)
                    break;
                whole = true;
                continue;
            }
            whole = false;
            pos += used;
        }
    }
}
