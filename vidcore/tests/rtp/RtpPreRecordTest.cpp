// Pre-record on a pushed RTP stream (H.264 and AAC that ffmpeg sent on
// loopback): the media header first, then program-stream pieces that
// concatenate into a file FFmpeg reads, whose video PES packets carry the
// clip's NAL units in order with a PTS on each picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "FrameCollector.h"
#include "PsRecordingWriter.h"
#include "RtpTestPackets.h"
#include "graph/ErrorCodes.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "player/SessionDescription.h"

using rtpt::Bytes;

namespace {

std::string Fixture(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/rtp/" + name; }

struct Pieces {
    std::mutex m;
    std::vector<uint32_t> types, lengths;
    Bytes stream;
    size_t videos = 0;
    static void On(void*, QD_RECORD_DATA_INFO* info, void* user, int32_t)
    {
        Pieces* p = static_cast<Pieces*>(user);
        std::lock_guard<std::mutex> lock(p->m);
        p->types.push_back(info->nType);
        p->lengths.push_back(info->nLength);
        if (info->nType >= 2)
            p->stream.insert(p->stream.end(), info->pData, info->pData + info->nLength);
        p->videos += info->nType == 2;
    }
    size_t Videos()
    {
        std::lock_guard<std::mutex> lock(m);
        return videos;
    }
};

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

// NAL units of an Annex B stream, without their start codes.
std::vector<Bytes> NalUnits(const Bytes& b)
{
    std::vector<Bytes> v;
    size_t i = 0, start = std::string::npos;
    while (i + 3 <= b.size()) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
            if (start != std::string::npos) {
                size_t end = i;
                while (end > start && b[end - 1] == 0)
                    --end;
                v.emplace_back(b.begin() + start, b.begin() + end);
            }
            start = i += 3;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos)
        v.emplace_back(b.begin() + start, b.end());
    return v;
}

// The video payload of a program stream and the PTS values (in 90 kHz) of
// its video PES packets that carry one.
Bytes VideoOfProgramStream(const Bytes& d, std::vector<uint64_t>* pts)
{
    Bytes es;
    size_t i = 0;
    while (i + 6 <= d.size()) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1) {
            ++i;
            continue;
        }
        uint8_t id = d[i + 3];
        if (id == 0xBA) {
            i += 14 + (d[i + 13] & 7);
            continue;
        }
        size_t len = (size_t)(d[i + 4] << 8 | d[i + 5]);
        if (id == 0xE0 && i + 6 + len <= d.size()) {
            const uint8_t* h = &d[i];
            if (h[7] & 0x80)
                pts->push_back(((uint64_t)(h[9] >> 1 & 7) << 30) | ((uint64_t)h[10] << 22) |
                               ((uint64_t)(h[11] >> 1) << 15) | ((uint64_t)h[12] << 7) | (h[13] >> 1));
            es.insert(es.end(), h + 9 + h[8], h + 6 + len);
        }
        i += 6 + len;
    }
    return es;
}

} // namespace

TEST(RtpPreRecord, PushedStreamRepackagesIntoProgramStreamPieces)
{
    CSource src{nullptr, 0};
    CSplitter spl{nullptr, 0};
    gs::CFrameCollector sink;
    src.SetNextModule(&spl);
    spl.SetNextModule(&sink);
    Bytes sdp = rtpt::ReadFile(Fixture("va.sdp"));
    SDP_SESSION s;
    ASSERT_EQ(ParseSdp(reinterpret_cast<const char*>(sdp.data()), (uint32_t)sdp.size(), &s), QD_OK);
    uint8_t header[40] = {};
    BuildHeaderFromSession(s, header);
    uint32_t n = 0;
    QD_STREAM_DATA open{0, 40, header};
    ASSERT_EQ(src.OpenStream(&open, &n), QD_OK);

    STREAM_AUDIO_INFO audio{0x2001, 2, 16, 44100, 64000, 0, nullptr, nullptr};
    STREAM_INFO info{};
    info.nSystemFormat = SYSTEM_FORMAT_RTP;
    info.nAudioCount = 1;
    info.pAudio[0] = &audio;
    ASSERT_EQ(spl.SetPreRecord(1, &info), QD_OK);
    Pieces got;
    ASSERT_EQ(spl.RegisterPreRecordCB(reinterpret_cast<QD_CALLBACK>(&Pieces::On), &got, 0, 0), QD_OK);

    auto drive = [&] {
        for (int guard = 0; guard < 1000; ++guard) {
            // The queued path is the one that hands frames to pre-record.
            uint32_t r = src.ReadData(0);
            spl.Split();
            while (spl.OutputFrame() == QD_OK) {
            }
            if (r == QD_ERR_NEED_DATA || r == QD_ERR_STREAM_END)
                break;
        }
    };
    for (Bytes& p : rtpt::ReadRecords(Fixture("va.rtp"))) {
        QD_STREAM_DATA d{1, (int32_t)p.size(), p.data()};
        ASSERT_EQ(src.InputData(&d, 0), QD_OK);
        drive();
        // The pre-record thread keeps up before more comes, so its queue
        // never overflows; the newest frame may wait for the next.
        const size_t cut = sink.Of(0).size();
        for (int i = 0; i < 5000 && got.Videos() + 1 < cut; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QD_STREAM_DATA end{1, -1, nullptr};
    src.InputData(&end, 0);
    drive();
    const size_t frames = sink.Of(0).size();
    ASSERT_GT(frames, 20u);
    for (int i = 0; i < 10000 && got.Videos() < frames; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(spl.SetPreRecord(0, nullptr), QD_OK);

    ASSERT_GT(got.types.size(), 2u);
    EXPECT_EQ(got.types[0], 1u);
    EXPECT_EQ(got.lengths[0], 40u);
    EXPECT_EQ(got.types[1], 2u);
    for (uint32_t t : got.types)
        EXPECT_TRUE(t >= 1 && t <= 4) << t;
    EXPECT_GE(got.videos + 1, frames);

    std::string dir = std::string(SUITE_TEST_BIN_DIR) + "/prerecord_rtp";
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::string path = dir + "/va_prerecord.mpg";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(got.stream.data(), 1, got.stream.size(), f);
    std::fclose(f);
    std::string streams = Shell("ffprobe -v error -show_entries stream=id,codec_name -of csv=p=0 '" + path + "'");
    EXPECT_NE(streams.find("h264,0x1e0"), std::string::npos) << streams;
    // FFmpeg decodes it to the pictures of the clip (the pack stuffing made
    // plain first: FFmpeg's reader misses the PES packet behind frame number 1).
    const std::string plain = dir + "/va_prerecord_plain.mpg";
    ASSERT_TRUE(gs::WriteFileBytes(plain, gs::WithPlainPackStuffing(got.stream)));
    auto md5s = [](const std::string& out) {
        std::vector<std::string> v;
        size_t pos = 0;
        while ((pos = out.find('\n', pos)) != std::string::npos) {
            size_t start = out.rfind(' ', pos);
            if (start != std::string::npos && pos - start == 33)
                v.push_back(out.substr(start + 1, 32));
            ++pos;
        }
        return v;
    };
    const std::vector<std::string> ours =
        md5s(Shell("ffmpeg -nostdin -v error -i '" + plain + "' -map 0:v -vsync passthrough -f framemd5 -"));
    const std::vector<std::string> ref =
        md5s(Shell("ffmpeg -nostdin -v error -i '" + Fixture("v.264") + "' -f framemd5 -"));
    ASSERT_GE(ours.size() + 1, got.videos);
    ASSERT_LE(ours.size(), ref.size());
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ref.begin()));

    std::vector<uint64_t> pts;
    std::vector<Bytes> nals = NalUnits(VideoOfProgramStream(got.stream, &pts));
    std::vector<Bytes> refNals = NalUnits(rtpt::ReadFile(Fixture("v.264")));
    ASSERT_GE(nals.size(), got.videos);
    ASSERT_LE(nals.size(), refNals.size());
    EXPECT_TRUE(std::equal(nals.begin(), nals.end(), refNals.begin()));
    ASSERT_EQ(pts.size(), got.videos);
    for (size_t i = 1; i < pts.size(); ++i)
        EXPECT_EQ(pts[i] - pts[i - 1], 3600u) << i;
}
