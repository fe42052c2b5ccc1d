// The RTP splitter inside a splitter module with a collector behind it, fed
// hand-built packets.
#include <gtest/gtest.h>

#include "AesEncrypt.h"
#include "FrameCollector.h"
#include "RtpTestPackets.h"
#include "graph/ErrorCodes.h"
#include "graph/Splitter.h"
#include "splitter/BlockHeader.h"
#include "splitter/RtpHeaderParams.h"
#include "splitter/RtpSplitter.h"

using rtpt::Bytes;
using rtpt::Packet;

namespace {

struct Rig {
    CSplitter module{nullptr, 0};
    gs::CFrameCollector sink;
    CRTPSplitter sp{&module, 0, 0};
    Bytes pending;
    std::vector<uint32_t> results;

    Rig() { module.SetNextModule(&sink); }

    // Offers bytes as the stream source does, unused bytes again, and sends
    // each ready frame on (queued: through the frame queue).
    void Feed(const Bytes& b, bool queued = false)
    {
        pending.insert(pending.end(), b.begin(), b.end());
        for (int guard = 0; guard < 10000 && !pending.empty(); ++guard) {
            uint32_t left = 0;
            uint32_t r = sp.InputData(pending.data(), (uint32_t)pending.size(), &left);
            pending.erase(pending.begin(), pending.end() - left);
            results.push_back(r);
            if (queued) {
                sp.Split();
                while (sp.OutputFrame() != QD_ERR_NEED_DATA) {
                }
            } else {
                sp.ProcessStream();
            }
            if (r == QD_ERR_NEED_DATA)
                break;
        }
    }
};

// Slice headers: first_mb_in_slice 0, then slice_type 7 (I), 5 (P).
const Bytes kIdr = {0x65, 0x88, 0x84, 0x21, 0x10};
const Bytes kP = {0x41, 0x98, 0x42, 0x21};

Packet Video(uint32_t seq, uint32_t ts, Bytes payload, bool marker = true, uint32_t pt = 96)
{
    Packet p;
    p.pt = pt;
    p.seq = seq;
    p.ts = ts;
    p.marker = marker;
    p.payload = std::move(payload);
    return p;
}
Packet Audio(uint32_t pt, uint32_t seq, uint32_t ts, Bytes payload)
{
    Packet p = Video(seq, ts, std::move(payload), true, pt);
    return p;
}
Bytes Annexb(std::initializer_list<Bytes> nals)
{
    Bytes out;
    for (const Bytes& n : nals) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}
Bytes Body(const gs::CollectedFrame* f, uint32_t skip = BLOCK_HEADER_SIZE)
{
    return Bytes(f->data.begin() + skip, f->data.end());
}

} // namespace

TEST(RtpSplitter, MediaHeaderFirst)
{
    Rig r;
    uint32_t left = 7;
    Bytes junk(60, 0x11);
    EXPECT_EQ(r.sp.InputData(junk.data(), (uint32_t)junk.size(), &left), QD_ERR_PARAM);
    EXPECT_EQ(left, 0u);
    Bytes none = rtpt::HeaderRecord(0, 0);
    EXPECT_EQ(r.sp.InputData(none.data(), (uint32_t)none.size(), &left), QD_ERR_PARAM);
    Bytes ok = rtpt::HeaderRecord(0x100, 0);
    EXPECT_EQ(r.sp.InputData(ok.data(), (uint32_t)ok.size(), &left), QD_ERR_NEED_DATA);
    EXPECT_EQ(left, 0u);
    ASSERT_EQ(r.sp.GetStreamSet().nStreamCount, 1u);
    EXPECT_EQ(r.sp.GetStreamSet().stStreams[0].nPayloadName, (uint32_t)RTP_NAME_H264);
    Bytes empty;
    EXPECT_EQ(r.sp.InputData(ok.data(), 0, &left), QD_ERR_NEED_DATA);
    EXPECT_EQ(r.sp.InputData(nullptr, 4, &left), QD_ERR_PARAM);
}

TEST(RtpSplitter, FramesEndAtTheMarkerOrAtTheNextStamp)
{
    Rig r;
    r.Feed(rtpt::HeaderRecord(0x100, 0));
    Bytes first = rtpt::Record(Video(1, 9000, kIdr, false));
    Bytes second = rtpt::Record(Video(2, 12600, kP, true));
    Bytes both = rtpt::Cat({first, second});
    uint32_t left = 0;
    EXPECT_EQ(r.sp.InputData(both.data(), (uint32_t)both.size(), &left), QD_OK);
    EXPECT_TRUE(r.sp.IsFrameReady());
    EXPECT_EQ(left, (uint32_t)second.size()); // the next frame's packet waits
    EXPECT_EQ(r.sp.ProcessStream(), QD_OK);
    EXPECT_EQ(r.sp.InputData(second.data(), (uint32_t)second.size(), &left), QD_OK);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(r.sp.ProcessStream(), QD_OK);
    auto v = r.sink.Of(0);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]->mediaType, 0x100);
    EXPECT_EQ(Body(v[0]), Annexb({kIdr}));
    EXPECT_EQ(v[0]->video.stVideoPara.nFrameType, 0x1001);
    EXPECT_EQ(v[0]->video.stVideoPara.nTimeStamp, 0u);
    EXPECT_EQ(v[1]->video.stVideoPara.nFrameType, 0x1003);
    EXPECT_EQ(v[1]->video.stVideoPara.nTimeStamp, 40u);
    BLOCK_HEADER h;
    ReadBlockHeader(v[0]->data.data(), &h);
    EXPECT_EQ(h.wBlockType, 0x1003);
    EXPECT_EQ(h.dwFlags, 21u);
    EXPECT_EQ(h.dwLength, (uint32_t)(v[0]->data.size() - 20));
    ReadBlockHeader(v[1]->data.data(), &h);
    EXPECT_EQ(h.wBlockType, 0x1004);
}

TEST(RtpSplitter, AccessUnitsFromAggregatesAndFragments)
{
    Rig r;
    r.Feed(rtpt::HeaderRecord(0x100, 0));
    Bytes sps = {0x67, 0x42, 0x00, 0x0A}, pps = {0x68, 0xCE};
    Bytes stap = {0x18, 0, (uint8_t)sps.size()};
    stap.insert(stap.end(), sps.begin(), sps.end());
    stap.push_back(0);
    stap.push_back((uint8_t)pps.size());
    stap.insert(stap.end(), pps.begin(), pps.end());
    Bytes fu1 = {0x7C, 0x85, 0x88, 0x84};
    Bytes fu2 = {0x7C, 0x45, 0x21, 0x10};
    r.Feed(rtpt::Cat({rtpt::Record(Video(1, 100, stap, false)), rtpt::Record(Video(2, 100, fu1, false)),
                      rtpt::Record(Video(3, 100, fu2, true))}));
    auto v = r.sink.Of(0);
    ASSERT_EQ(v.size(), 1u);
    // Every NAL unit of the aggregate arrives.
    EXPECT_EQ(Body(v[0]), Annexb({sps, pps, kIdr}));
}

TEST(RtpSplitter, NothingBeforeTheFirstKeyFrameAndAfterALoss)
{
    Rig r;
    r.Feed(rtpt::HeaderRecord(0x100, 0x7110, 1, 8000));
    r.Feed(rtpt::Record(Video(1, 0, kP)));
    r.Feed(rtpt::Record(Audio(0, 1, 0, Bytes(160, 0xFF))));
    r.Feed(rtpt::Record(Audio(0, 2, 160, Bytes(160, 0xFF))));
    EXPECT_TRUE(r.sink.frames.empty());
    r.Feed(rtpt::Record(Video(2, 3600, kIdr)));
    r.Feed(rtpt::Record(Video(3, 7200, kP)));
    r.Feed(rtpt::Record(Video(5, 10800, kP))); // 4 lost
    r.Feed(rtpt::Record(Video(6, 14400, kP)));
    r.Feed(rtpt::Record(Video(7, 18000, kIdr)));
    auto v = r.sink.Of(0);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0]->video.stVideoPara.nFrameType, 0x1001);
    EXPECT_EQ(v[1]->video.stVideoPara.nFrameType, 0x1003);
    EXPECT_EQ(v[2]->video.stVideoPara.nFrameType, 0x1001);
    EXPECT_EQ(v[2]->video.stVideoPara.nTimeStamp, 160u);

    // Without the restart flag the frames after the loss go on.
    Rig k;
    k.sp.SetFlag(SPLIT_FLAG_RESYNC_KEY, 0);
    k.Feed(rtpt::HeaderRecord(0x100, 0));
    k.Feed(rtpt::Record(Video(1, 0, kIdr)));
    k.Feed(rtpt::Record(Video(3, 3600, kP)));
    EXPECT_EQ(k.sink.Of(0).size(), 2u);
}

TEST(RtpSplitter, AudioRunsOnEachPayloadsClock)
{
    struct Case {
        const char* what;
        uint16_t codec;
        uint32_t pt;
        uint32_t step;      // RTP ticks per packet
        uint32_t rate;      // header sample rate
        uint32_t ms;        // expected milliseconds per packet
        Bytes payload;
    } cases[] = {
        {"G.711 mu-law at 8 kHz", 0x7110, 0, 160, 8000, 20, Bytes(160, 0x55)},
        {"G.711 A-law at 8 kHz", 0x7111, 8, 320, 8000, 40, Bytes(320, 0x55)},
        {"MPEG audio at 90 kHz", 0x2000, 14, 2160, 48000, 24, {0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x64}},
        {"AAC at its sample rate", 0x2001, 104, 1024, 44100, 23, {0x00, 0x10, 0x00, 0x18, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Rig r;
        r.Feed(rtpt::HeaderRecord(0, c.codec, 2, c.rate));
        for (uint32_t i = 0; i < 3; ++i)
            r.Feed(rtpt::Record(Audio(c.pt, i + 1, 5000 + i * c.step, c.payload)));
        auto a = r.sink.Of(1);
        ASSERT_EQ(a.size(), 3u) << c.what; // no video stream: audio needs no key frame
        EXPECT_EQ(a[0]->mediaType, c.codec) << c.what;
        EXPECT_EQ(a[0]->audio.nTimeStamp, 0u) << c.what;
        EXPECT_EQ(a[2]->audio.nTimeStamp, 2 * c.ms) << c.what;
    }
}

TEST(RtpSplitter, AacGetsAnAdtsHeader)
{
    EXPECT_EQ(CRTPSplitter::SamplingIndex(44100), 4u);
    EXPECT_EQ(CRTPSplitter::SamplingIndex(8000), 11u);
    EXPECT_EQ(CRTPSplitter::SamplingIndex(12345), 8u);
    Rig r;
    r.Feed(rtpt::HeaderRecord(0, 0x2001, 2, 48000));
    r.Feed(rtpt::Record(Audio(104, 1, 0, {0x00, 0x10, 0x00, 0x18, 1, 2, 3})));
    auto a = r.sink.Of(1);
    ASSERT_EQ(a.size(), 1u);
    Bytes expect = {0xFF, 0xF9, (3 << 2) | 0x40, 0x80, 0x01, 0x5F, 0xFC, 1, 2, 3};
    EXPECT_EQ(a[0]->data, expect);
    EXPECT_EQ(a[0]->audio.nChannels, 2);
    EXPECT_EQ(a[0]->audio.nSampleRate, 48000);
    // Without channels or rate there is no ADTS header to write.
    Rig n;
    n.Feed(rtpt::HeaderRecord(0, 0x2001, 0, 0));
    n.Feed(rtpt::Record(Audio(104, 1, 0, {0x00, 0x10, 0x00, 0x18, 1, 2, 3})));
    EXPECT_TRUE(n.sink.frames.empty());
    ASSERT_GE(n.results.size(), 2u);
    EXPECT_EQ(n.results[1], QD_ERR_PARAM);
}

TEST(RtpSplitter, PayloadTypesFromTheHeader)
{
    Bytes rec = rtpt::HeaderRecord(0x100, 0x2001, 1, 16000);
    RTP_HEADER_PARAMS p{100, 97, 90000, 16000};
    WriteRtpHeaderParams(rec.data() + 4, p);
    Rig r;
    r.Feed(rec);
    r.Feed(rtpt::Record(Video(1, 0, kIdr, true, 96)));   // default type: not this stream
    r.Feed(rtpt::Record(Video(1, 0, kIdr, true, 100)));
    r.Feed(rtpt::Record(Audio(104, 1, 0, {0x00, 0x10, 0x00, 0x08, 9})));
    r.Feed(rtpt::Record(Audio(97, 1, 16000, {0x00, 0x10, 0x00, 0x08, 9})));
    EXPECT_EQ(r.sink.Of(0).size(), 1u);
    auto a = r.sink.Of(1);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]->data.size(), 8u);
}

TEST(RtpSplitter, JpegFramesAreKeyFrames)
{
    Rig r;
    r.Feed(rtpt::HeaderRecord(4, 0));
    for (uint32_t i = 0; i < 3; ++i) {
        Packet a = Video(2 * i + 1, i * 3600, {0, 0, 0, 0, 1, 60, 2, 2, 0xAB, 0xCD}, false, 26);
        Packet b = Video(2 * i + 2, i * 3600, {0, 0, 0, 2, 1, 60, 2, 2, 0xEF, 0xFF, 0xD9}, true, 26);
        r.Feed(rtpt::Cat({rtpt::Record(a), rtpt::Record(b)}));
    }
    auto v = r.sink.Of(0);
    ASSERT_EQ(v.size(), 3u);
    for (const auto* f : v) {
        EXPECT_EQ(f->video.stVideoPara.nFrameType, 0x1001);
        EXPECT_EQ(f->data.size(), 20u + 618 + 5);
        EXPECT_EQ(f->data[20], 0xFF);
        EXPECT_EQ(f->data[21], 0xD8);
    }
    EXPECT_EQ(v[2]->video.stVideoPara.nTimeStamp, 80u);
    // A frame without its end-of-image marker gets one.
    Rig e;
    e.Feed(rtpt::HeaderRecord(4, 0));
    e.Feed(rtpt::Record(Video(1, 0, {0, 0, 0, 0, 1, 60, 2, 2, 0xAB}, true, 26)));
    ASSERT_EQ(e.sink.Of(0).size(), 1u);
    const Bytes& d = e.sink.Of(0)[0]->data;
    EXPECT_EQ(d[d.size() - 3], 0xAB);
    EXPECT_EQ(d[d.size() - 2], 0xFF);
    EXPECT_EQ(d[d.size() - 1], 0xD9);
}

namespace {
Packet PrivatePacket(uint32_t profile, uint32_t ts, Bytes ext)
{
    Packet p;
    p.pt = 112;
    p.ts = ts;
    p.extension = true;
    p.profile = profile;
    p.extData = std::move(ext);
    return p;
}
} // namespace

TEST(RtpSplitter, PrivateDataWithoutItsHead)
{
    Rig r;
    r.Feed(rtpt::HeaderRecord(0x100, 0));
    r.Feed(rtpt::Record(Video(1, 90000, kIdr)));
    // Analysis data: sub-type 0x0102, value from bytes 3, 4, 6, 7.
    r.Feed(rtpt::Record(PrivatePacket(4, 90000 + 900, {0x01, 0x02, 0, 0xA1, 0xA2, 0, 0xA3, 0xA4, 'x', 'y', 'z', '!'})));
    // Motion grid: kept whole.
    r.Feed(rtpt::Record(PrivatePacket(8, 90000 + 1800, {1, 2, 3, 4})));
    // Shorter than the head: refused, nothing sent.
    r.Feed(rtpt::Record(PrivatePacket(3, 90000 + 2700, {1, 2, 3, 4})));
    auto p = r.sink.Of(2);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]->mediaType, 0xBDBF);
    EXPECT_EQ(p[0]->data, (Bytes{'x', 'y', 'z', '!'}));
    EXPECT_EQ(p[0]->priv.nKind, 4);
    EXPECT_EQ(p[0]->priv.nSubType, 0x0102);
    EXPECT_EQ((uint32_t)p[0]->priv.nValue, 0xA1A2A3A4u);
    EXPECT_EQ(p[0]->priv.nTimeStamp, 10u);
    EXPECT_EQ(p[1]->data, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(p[1]->priv.nKind, 8);
    EXPECT_EQ(p[1]->priv.nTimeStamp, 20u);
}

TEST(RtpSplitter, DescriptionsFillTheVideoRecord)
{
    Rig r;
    r.Feed(rtpt::HeaderRecord(0x100, 0));
    // 2012-02-28 23:59:59.960, a video descriptor with no frame period.
    Bytes list = {0x40, 14, 0x5A, 0x51, 0, 0, 12, (2 << 4) | (28 >> 1), (uint8_t)(((28 & 1) << 7) | (23 << 2) | (59 >> 4)),
                  (uint8_t)(((59 & 15) << 4) | (59 >> 2)), (uint8_t)(((59 & 3) << 6) | (960 >> 5)),
                  (uint8_t)((960 & 31) << 3), 0, 0, 0, 0};
    Bytes vd = {0x42, 14, 0, 0, 0, 0, 0x02, 0xC0, 0x02, 0x40, 0xC0, 0, 0, 0, 0, 0};
    list.insert(list.end(), vd.begin(), vd.end());
    r.Feed(rtpt::Record(PrivatePacket(1, 0, list)));
    r.Feed(rtpt::Record(Video(1, 0, kIdr)));
    r.Feed(rtpt::Record(Video(2, 3600, kP)));
    auto v = r.sink.Of(0);
    ASSERT_EQ(v.size(), 2u);
    const VIDEO_FRAME_INFO& a = v[0]->video;
    EXPECT_EQ(a.stVideoPara.nWidth, 704);
    EXPECT_EQ(a.stVideoPara.nHeight, 576);
    EXPECT_FLOAT_EQ(a.stVideoPara.fFrameRate, 25.0f);
    EXPECT_EQ(a.nInterlace, 1);
    EXPECT_EQ(a.nBCount, 2);
    EXPECT_EQ(a.stVideoPara.nFrameCounter, 0xFFFFFFFFu);
    EXPECT_EQ(a.stVideoPara.stAbsTime.wYear, 2012);
    EXPECT_EQ(a.stVideoPara.stAbsTime.wDay, 28);
    EXPECT_EQ(a.stVideoPara.stAbsTime.wMilliseconds, 960);
    const QD_SYSTEM_TIME& t = v[1]->video.stVideoPara.stAbsTime;
    EXPECT_EQ(t.wMonth, 2);
    EXPECT_EQ(t.wDay, 29);
    EXPECT_EQ(t.wHour, 0);
    EXPECT_EQ(t.wSecond, 0);
    EXPECT_EQ(t.wMilliseconds, 0);
}

TEST(RtpSplitter, AbsoluteTimeCarries)
{
    struct Case {
        QD_SYSTEM_TIME from;
        uint32_t ms;
        QD_SYSTEM_TIME to;
    } cases[] = {
        {{2012, 2, 0, 28, 23, 59, 59, 999}, 1, {2012, 2, 0, 29, 0, 0, 0, 0}},
        {{2013, 2, 0, 28, 23, 59, 59, 999}, 1, {2013, 3, 0, 1, 0, 0, 0, 0}},
        {{1900, 2, 0, 28, 23, 59, 59, 999}, 1, {1900, 3, 0, 1, 0, 0, 0, 0}},
        {{2000, 2, 0, 29, 23, 59, 59, 999}, 1, {2000, 3, 0, 1, 0, 0, 0, 0}},
        {{2014, 12, 0, 31, 23, 59, 59, 990}, 20, {2015, 1, 0, 1, 0, 0, 0, 10}},
        {{2014, 4, 0, 30, 23, 59, 58, 500}, 2600, {2014, 5, 0, 1, 0, 0, 1, 100}},
        {{2014, 13, 0, 31, 23, 59, 59, 999}, 1, {2014, 13, 0, 32, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        QD_SYSTEM_TIME t = c.from;
        CRTPSplitter::AdvanceTime(&t, c.ms);
        EXPECT_EQ(0, std::memcmp(&t, &c.to, sizeof(t)))
            << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour << ":" << t.wMinute << ":" << t.wSecond
            << "." << t.wMilliseconds;
    }
}

namespace {
struct Reports {
    std::vector<QD_ENCRYPT_INFO> got;
    static void Cb(void*, QD_ENCRYPT_INFO* info, void* user, int32_t) { static_cast<Reports*>(user)->got.push_back(*info); }
};
Packet Encrypted(uint32_t seq, uint32_t ts, Bytes nal, uint32_t mode)
{
    Packet p = Video(seq, ts, std::move(nal));
    p.extension = true;
    p.profile = 0x4000;
    p.extData = {0x80, 0, 0, 0, 0, (uint8_t)(mode << 4), 0, 0};
    return p;
}
} // namespace

TEST(RtpSplitter, EncryptionReports)
{
    for (uint32_t mode : {0u, 1u}) {
        Rig r;
        Reports rep;
        r.sp.RegisterEncryptTypeCB(mode, &Reports::Cb, &rep);
        r.Feed(rtpt::HeaderRecord(0x100, 0));
        uint32_t types[] = {0, 2, 0, 2};
        for (uint32_t i = 0; i < 4; ++i) {
            // With encryption the single NAL unit's first byte is left out.
            Bytes nal = kIdr;
            if (types[i])
                nal.insert(nal.begin(), 0x65);
            r.Feed(rtpt::Record(Encrypted(i + 1, i * 3600, nal, types[i])));
        }
        EXPECT_EQ(rep.got.size(), mode == 0 ? 3u : 1u) << mode;
        ASSERT_FALSE(rep.got.empty());
        EXPECT_EQ(rep.got[0].nVideoType, 2u);
    }
}

TEST(RtpSplitter, EncryptedH264IsDecrypted)
{
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Bytes nal = kIdr;
    nal.resize(40, 0x5C);
    for (int rounds : {10, 3}) {
        Bytes enc = nal;
        gs::AesEncrypt(enc.data(), rounds == 10 ? 32 : 16, key, rounds);
        Rig r;
        r.sp.SetDecryptKey(1, 128, key);
        r.Feed(rtpt::HeaderRecord(0x100, 0));
        Bytes payload = enc;
        payload.insert(payload.begin(), 0x65);
        r.Feed(rtpt::Record(Encrypted(1, 0, payload, rounds == 10 ? 2 : 1)));
        auto v = r.sink.Of(0);
        ASSERT_EQ(v.size(), 1u) << rounds;
        EXPECT_EQ(Body(v[0]), Annexb({nal})) << rounds;
    }
    Rig bad;
    EXPECT_EQ(bad.sp.SetDecryptKey(1, 256, key), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(bad.sp.SetDecryptKey(1, 128, nullptr), QD_ERR_PARAM);
    EXPECT_EQ(bad.sp.SetDecryptKey(7, 128, key), QD_ERR_NOT_SUPPORTED);
}

TEST(RtpSplitter, QueuedAndDirectOutputAgree)
{
    Bytes stream = rtpt::HeaderRecord(0x100, 0x7111, 1, 8000);
    for (uint32_t i = 0; i < 6; ++i) {
        stream = rtpt::Cat({stream, rtpt::Record(Video(i + 1, i * 3600, i % 3 ? kP : kIdr)),
                            rtpt::Record(Audio(8, i + 1, i * 320, Bytes(320, (uint8_t)i)))});
    }
    Rig direct, queued;
    direct.Feed(stream, false);
    queued.Feed(stream, true);
    ASSERT_EQ(direct.sink.frames.size(), queued.sink.frames.size());
    EXPECT_EQ(direct.sink.Of(0).size(), 6u);
    EXPECT_EQ(direct.sink.Of(1).size(), 6u);
    for (size_t i = 0; i < direct.sink.frames.size(); ++i) {
        EXPECT_EQ(direct.sink.frames[i].data, queued.sink.frames[i].data);
        EXPECT_EQ(direct.sink.frames[i].index, queued.sink.frames[i].index);
    }
    int32_t filled = -1, free = -1;
    EXPECT_EQ(queued.sp.GetDataNodeCount(&filled, &free), QD_OK);
    EXPECT_EQ(filled, 0);
    // Skipping a class removes it from both paths.
    Rig skip;
    skip.sp.SetFlag(SPLIT_FLAG_SKIP_AUDIO, 1);
    skip.Feed(stream, true);
    EXPECT_TRUE(skip.sink.Of(1).empty());
    EXPECT_EQ(skip.sink.Of(0).size(), 6u);
    // Without pictures there is no key frame for the sound to wait for.
    Rig noVideo;
    noVideo.sp.SetFlag(SPLIT_FLAG_SKIP_VIDEO, 1);
    noVideo.Feed(stream, false);
    EXPECT_TRUE(noVideo.sink.Of(0).empty());
    EXPECT_EQ(noVideo.sink.Of(1).size(), 6u);
}

TEST(RtpSplitter, SlotsOutsideTheDataPath)
{
    Rig r;
    EXPECT_EQ(r.sp.GetFlags(), 8u);
    EXPECT_EQ(r.sp.SetFlag(SPLIT_FLAG_ALL, 1), QD_OK);
    EXPECT_EQ(r.sp.GetFlags(), 0u);
    EXPECT_EQ(r.sp.SetFlag(9, 1), QD_ERR_NOT_SUPPORTED);
    SPLIT_INPUT in{};
    SPLIT_OUTPUT out{};
    EXPECT_EQ(r.sp.SplitFrame(&in, &out), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(r.sp.OutputFrame(), QD_ERR_NEED_DATA);
    EXPECT_EQ(r.sp.SetPreRecord(1, nullptr), QD_ERR_PARAM);
    r.sp.Release();
    EXPECT_EQ(r.sp.GetFlags(), 8u);
}
