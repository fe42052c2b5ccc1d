// Transport-stream recordings made by FFmpeg, opened through the file
// manager and through a port: the index, the time span and the frame count
// against ffprobe, locating by time, and playing to the end.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "VcxApi.h"
#include "source/FileManager.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/psfiles/" + name; }

struct VideoPacket {
    int64_t pts;
    int64_t pos;
    bool key;
};

struct Probe {
    std::vector<VideoPacket> video;  // in file order
    std::vector<int64_t> positions;  // of every packet, any stream
    uint32_t pictures = 0;
};

Probe ReadProbe(const std::string& base)
{
    Probe p;
    std::ifstream v(Fixture(base + "_video.csv"));
    std::string line;
    while (std::getline(v, line)) {
        VideoPacket k{};
        char flags[8] = {};
        long long pts = 0, pos = 0;
        if (std::sscanf(line.c_str(), "%lld,%lld,%7s", &pts, &pos, flags) == 3) {
            k.pts = pts;
            k.pos = pos;
            k.key = flags[0] == 'K';
            p.video.push_back(k);
        }
    }
    std::ifstream a(Fixture(base + "_pos.csv"));
    while (std::getline(a, line))
        p.positions.push_back(std::stoll(line));
    std::ifstream c(Fixture(base + "_count.txt"));
    c >> p.pictures;
    return p;
}

struct IndexWait {
    std::mutex mx;
    std::condition_variable cv;
    bool done = false;
    int revised = 0;
};

int OnIndex(void*, const char* text, void* user)
{
    IndexWait* w = static_cast<IndexWait*>(user);
    std::lock_guard<std::mutex> lock(w->mx);
    if (std::string(text) == "Index createdone!!")
        w->done = true;
    else
        ++w->revised;
    w->cv.notify_all();
    return 0;
}

int64_t FirstKeyPts(const Probe& p)
{
    for (const VideoPacket& k : p.video)
        if (k.key)
            return k.pts;
    return -1;
}

TEST(TsFile, IndexSpanAndCountMatchFfprobe)
{
    Probe probe = ReadProbe("h264");
    ASSERT_GT(probe.pictures, 0u);
    int64_t first = FirstKeyPts(probe);
    int64_t maxPts = 0;
    for (const VideoPacket& k : probe.video)
        maxPts = std::max(maxPts, k.pts);

    FM_HANDLE fm = nullptr;
    ASSERT_EQ(FM_Create(&fm), FM_OK);
    STREAM_INFO info{};
    ASSERT_EQ(FM_Open(fm, Fixture("h264.ts").c_str(), &info), FM_OK);
    EXPECT_EQ(info.nSystemFormat, 3u);
    EXPECT_EQ(info.nWidth, 96u);
    EXPECT_EQ(info.nHeight, 64u);
    // The tables in front of the first key frame belong to it.
    EXPECT_LE(info.nDataOffset, 188u * 2);
    ASSERT_NE(info.pVideo[0], nullptr);
    const STREAM_VIDEO_INFO& v = *info.pVideo[0];
    EXPECT_EQ(v.nStartTimeLow, (uint32_t)(first / 90));
    // The span runs to the last picture shown, not the last key frame.
    EXPECT_EQ(v.nEndTimeLow - v.nStartTimeLow, (uint32_t)((maxPts - first) / 90));
    EXPECT_EQ(v.nFirstFrameLow, 0xFFFFFFFFu);
    EXPECT_NE(info.pAudio[0]->nCodec, 0u) << "audio was seen";
    EXPECT_EQ(v.nCodec, 0x100u);

    uint32_t fl, fh, ll, lh;
    ASSERT_EQ(FM_FixFrameRange(fm, &fl, &fh, &ll, &lh), 0u);
    EXPECT_EQ(fl, 0xFFFFFFFFu) << "before indexing";
    KEY_FRAME_NODE node{};
    uint32_t count = 0;
    EXPECT_EQ(FM_GetIndex(fm, &node, &count), 0x80000000u);

    IndexWait w;
    ASSERT_EQ(FM_SetIndexCallback(fm, FM_CB_INDEX, OnIndex, &w), FM_OK);
    {
        std::unique_lock<std::mutex> lock(w.mx);
        ASSERT_TRUE(w.cv.wait_for(lock, std::chrono::seconds(20), [&] { return w.done; }));
        EXPECT_EQ(w.revised, 0) << "B pictures shown before their key frame are no revision";
    }
    ASSERT_EQ(FM_FixFrameRange(fm, &fl, &fh, &ll, &lh), 0u);
    EXPECT_EQ(fl, 1u);
    EXPECT_EQ(ll, probe.pictures);
    EXPECT_EQ(fh | lh, 0u);

    ASSERT_EQ(FM_GetIndex(fm, &node, &count), 0u);
    std::vector<const VideoPacket*> keys;
    for (const VideoPacket& k : probe.video)
        if (k.key)
            keys.push_back(&k);
    ASSERT_EQ(count, keys.size());
    const KEY_FRAME_NODE* n = &node;
    uint32_t picture = 0;
    for (size_t i = 0; i < keys.size() && n; ++i, n = n->pNext) {
        SCOPED_TRACE(i);
        EXPECT_EQ(n->nTimeLow, (uint32_t)((keys[i]->pts - first) / 90));
        // On the packet after the frame before the key frame, at the latest
        // on the key frame's own first packet.
        int64_t before = -1;
        for (int64_t pos : probe.positions)
            if (pos < keys[i]->pos)
                before = std::max(before, pos);
        EXPECT_GT((int64_t)n->nOffsetLow, before);
        EXPECT_LE((int64_t)n->nOffsetLow, keys[i]->pos);
        EXPECT_EQ(n->nOffsetLow % 188, 0u);
        // Frame numbers count pictures in file order from 1.
        while (picture < probe.video.size() && &probe.video[picture] != keys[i])
            ++picture;
        EXPECT_EQ(n->nFrameLow, picture + 1);
    }
    EXPECT_EQ(n, nullptr);

    // Locating by time lands on the key frame at or before it.
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(info.nDataOffset, node.nOffsetLow);
    uint32_t t1 = (uint32_t)((keys[1]->pts - first) / 90), t2 = (uint32_t)((keys[2]->pts - first) / 90);
    KEY_FRAME_NODE found{};
    ASSERT_EQ(FM_LocateFrame(fm, 1, nullptr, 0, 0, 0, (t1 + t2) / 2, &found), 0u);
    EXPECT_EQ(found.nTimeLow, t1);
    EXPECT_EQ(found.nOffsetLow, node.pNext->nOffsetLow);
    EXPECT_EQ(FM_LocateFrame(fm, 0, nullptr, 0, 1, 0, 0, &found), 0x80000006u) << "no frame-number search";
    EXPECT_EQ(FM_LocateFrame(fm, 2, nullptr, 0, 0, 0, 0, &found), 0x80000006u);
    FM_Destroy(fm);
}

TEST(TsFile, DemultiplexerDeliversEveryPictureAsPacketsOfTheFile)
{
    Probe probe = ReadProbe("h264");
    FM_HANDLE fm = nullptr;
    ASSERT_EQ(FM_Create(&fm), FM_OK);
    STREAM_INFO info{};
    ASSERT_EQ(FM_Open(fm, Fixture("h264.ts").c_str(), &info), FM_OK);
    DEMUX_FRAME_INFO f{};
    std::vector<uint32_t> times;
    uint32_t keys = 0, audio = 0, beforeKey = 0;
    uint64_t bytes = 0;
    ASSERT_EQ(FM_ReadFrame(fm, &f), FM_OK);
    EXPECT_EQ(f.nKind, 0u);
    EXPECT_EQ(f.nLength, 40u);
    while (FM_ReadFrame(fm, &f) == FM_OK) {
        bytes += f.nLength;
        if (f.nKind == 0x2000) {
            ++audio;
            continue;
        }
        ASSERT_TRUE(f.nKind == 0x1000 || f.nKind == 0x1001 || f.nKind == 0x1002) << std::hex << f.nKind;
        if (f.nKind == 0x1000)
            ++keys;
        if (!keys)
            ++beforeKey;
        times.push_back(f.nTimeLow);
    }
    EXPECT_EQ(beforeKey, 0u);
    // The frame collected last is handed out at the file's end.
    ASSERT_EQ(times.size(), probe.video.size());
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(times[i], (uint32_t)(probe.video[i].pts / 90)) << i;
    EXPECT_GT(audio, 0u);
    FM_Destroy(fm);
}

struct Played {
    std::mutex mx;
    std::condition_variable cv;
    bool indexed = false;
    bool ended = false;
    uint32_t pictures = 0;
};

void OnRef(int, void* user)
{
    Played* p = static_cast<Played*>(user);
    std::lock_guard<std::mutex> lock(p->mx);
    p->indexed = true;
    p->cv.notify_all();
}
void OnEnd(int, void* user)
{
    Played* p = static_cast<Played*>(user);
    std::lock_guard<std::mutex> lock(p->mx);
    p->ended = true;
    p->cv.notify_all();
}
void OnDecode(int, char*, int, VCX_FRAME_INFO* info, void* user, int)
{
    Played* p = static_cast<Played*>(user);
    std::lock_guard<std::mutex> lock(p->mx);
    if (info->nType != 101 && info->nWidth == 96)
        ++p->pictures;
}

void OpenAndPlay(const std::string& base, bool countPictures)
{
    Probe probe = ReadProbe(base);
    int64_t first = FirstKeyPts(probe);
    int64_t maxPts = 0;
    for (const VideoPacket& k : probe.video)
        maxPts = std::max(maxPts, k.pts);
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    Played p;
    ASSERT_EQ(Vcx_SetFileRefCallBack(port, OnRef, &p), 1);
    ASSERT_EQ(Vcx_SetFileEndCallback(port, OnEnd, &p), 1);
    ASSERT_EQ(Vcx_SetDecCBStream(port, 1), 1);
    ASSERT_EQ(Vcx_SetDecCallBackMend(port, OnDecode, &p), 1);
    ASSERT_EQ(Vcx_OpenFile(port, Fixture(base + ".ts").c_str()), 1) << Vcx_GetLastError(port);
    {
        std::unique_lock<std::mutex> lock(p.mx);
        ASSERT_TRUE(p.cv.wait_for(lock, std::chrono::seconds(20), [&] { return p.indexed; }));
    }
    EXPECT_EQ(Vcx_GetFileTotalFrames(port), (int)probe.pictures);
    EXPECT_EQ(Vcx_GetFileTime(port), (int)((maxPts - first) / 90000));

    // The key frame the index gives for a time between two key frames.
    std::vector<int64_t> keys;
    for (const VideoPacket& k : probe.video)
        if (k.key)
            keys.push_back(k.pts);
    ASSERT_GE(keys.size(), 2u);
    VCX_FRAME_POS pos{};
    uint32_t t1 = (uint32_t)((keys[1] - first) / 90);
    ASSERT_EQ(Vcx_GetKeyFramePos(port, t1 + 50, 2, &pos), 1) << Vcx_GetLastError(port);
    EXPECT_EQ((uint32_t)pos.nFrameTime, t1);

    ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    {
        std::unique_lock<std::mutex> lock(p.mx);
        ASSERT_TRUE(p.cv.wait_for(lock, std::chrono::seconds(30), [&] { return p.ended; }));
        if (countPictures) {
            EXPECT_GE(p.pictures + 2, probe.pictures) << "all pictures but the last few the decoder holds";
        }
    }
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_CloseFile(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);
}

TEST(TsFile, OpensAtAPortAndPlaysToTheEnd) { OpenAndPlay("h264", false); }

// A stream our decoder decodes today: every picture comes to the callback.
TEST(TsFile, PlayingDecodesEveryPicture) { OpenAndPlay("h264_cavlc", true); }

} // namespace
