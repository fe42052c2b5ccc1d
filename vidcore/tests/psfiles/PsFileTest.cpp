// Program-stream recordings packed at test time from x264 and FFmpeg
// elementary streams: one of the maker's (company mark, frame numbers in the
// pack headers, media header in front) and one without the company mark.
// Opened through the file manager and a port; index, span, frame count and
// the demultiplexer's frames against ffprobe's view of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "GroupStreamWriter.h"
#include "PsRecordingWriter.h"
#include "VcxApi.h"
#include "source/FileManager.h"
#include "source/PsPacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Fixture(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/psfiles/" + name; }

// Collects what the command writes to standard output. The exit status is dropped, so a command
// that cannot run gives an empty string, and the failure shows later in the counts taken from it.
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

// A newline at the very end adds no empty line, and a last line without one is kept: "a\nb\n" and
// "a\nb" both give a and b.
std::vector<std::string> Lines(const std::string& s)
{
    std::vector<std::string> v;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t end = s.find('\n', pos);
        v.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? s.size() : end + 1;
    }
    return v;
}

// BASE_PTS is in 90 kHz ticks, so 45000 is 500 ms. START_MS is the time of day 11:05:57.769 in
// milliseconds, 39957769.
enum : uint32_t { FIRST_NUMBER = 1000, BASE_PTS = 45000, START_MS = ((11 * 60 + 5) * 60 + 57) * 1000 + 769 };

struct Clock {
    uint32_t hour, minute, second, ms;
};
// Undoes the START_MS sum: 39957769 gives 11, 5, 57 and 769. The hour is not wrapped at 24.
Clock ClockAt(uint32_t ms) { return {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000}; }

// Packs the clip: a map before every IDR picture, audio frames in between.
// Each test writes its own file: tests run in parallel.
std::string MakeRecording(bool mark, const char* test)
{
    std::string dir = std::string(SUITE_TEST_BIN_DIR) + "/psfiles_ps";
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::string path = dir + "/" + test + (mark ? "_maker.mpg" : "_plain.mpg");
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(Fixture("ps.264")));
    Bytes audio = gs::ReadFile(Fixture("ps.mp2"));
    // A fatal assertion needs a void function, so these checks record a failure and the path is
    // returned all the same.
    EXPECT_GT(aus.size(), 20u);
    EXPECT_GT(audio.size(), 288u * 10);
    gs::PsRecordingOptions opt;
    opt.mark = mark;
    opt.firstNumber = FIRST_NUMBER;
    opt.basePts = BASE_PTS;
    opt.startMs = START_MS;
    Bytes file = gs::BuildPsRecording(aus, &audio, opt);
    EXPECT_FALSE(file.empty());
    EXPECT_TRUE(gs::WriteFileBytes(path, file));
    return path;
}

// pts is in 90 kHz ticks and pos is the packet's byte offset in the file.
struct VideoPacket {
    int64_t pts, pos;
    bool key;
};
// The reference values from ffprobe. keys holds indexes, not packets, because the index of a
// packet in video is also its picture number counted from 0, which the frame number checks build
// on.
struct Probe {
    std::vector<VideoPacket> video;  // in file order
    std::vector<int64_t> positions;  // of every packet
    uint32_t pictures = 0;
    int64_t firstKeyPts = -1, maxPts = 0;
    std::vector<size_t> keys;        // indexes into video
};

Probe ProbeFile(const std::string& path)
{
    Probe p;
    // A line counts when all three fields parse. A packet whose pts is not a number is dropped,
    // which then shows as a difference between video.size() and pictures.
    for (const std::string& l : Lines(Shell("ffprobe -v error -select_streams v -show_packets -show_entries "
                                            "packet=pts,pos,flags -of csv=p=0 '" + path + "'"))) {
        long long pts, pos;
        char flags[8] = {};
        if (std::sscanf(l.c_str(), "%lld,%lld,%7s", &pts, &pos, flags) == 3)
            p.video.push_back({pts, pos, flags[0] == 'K'});
    }
    // Takes the packets of every stream, audio too, since the packet just before a key frame may
    // be an audio one.
    for (const std::string& l :
         Lines(Shell("ffprobe -v error -show_packets -show_entries packet=pos -of csv=p=0 '" + path + "'")))
        if (!l.empty())
            p.positions.push_back(std::stoll(l));
    // -count_frames makes ffprobe decode the stream, so this counts pictures independently of the
    // packets listed above. Empty output gives 0.
    p.pictures = (uint32_t)std::atoi(Shell("ffprobe -v error -select_streams v -count_frames -show_entries "
                                           "stream=nb_read_frames -of csv=p=0 '" + path + "'").c_str());
    for (size_t i = 0; i < p.video.size(); ++i) {
        if (p.video[i].key) {
            p.keys.push_back(i);
            if (p.firstKeyPts < 0)
                p.firstKeyPts = p.video[i].pts;
        }
        // Taken over all packets because the picture shown last need not be the last in the file.
        p.maxPts = std::max(p.maxPts, p.video[i].pts);
    }
    return p;
}

// Shared between the index callback and the waiting test; mx guards both done and revised.
struct IndexWait {
    std::mutex mx;
    std::condition_variable cv;
    bool done = false;
    int revised = 0;
};

// The text must match to the letter, odd spelling included, to count as the end of the index. Any
// other message is counted in revised, which the test expects to stay 0.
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

void CheckFileManager(bool mark)
{
    std::string path = MakeRecording(mark, "index");
    Probe probe = ProbeFile(path);
    // One packet per picture, starting on a key frame, is what lets a packet's index stand for its
    // frame number below. Three key frames are needed because the lookups at the end use the
    // second and the one after it.
    ASSERT_EQ(probe.pictures, probe.video.size());
    ASSERT_GE(probe.keys.size(), 3u);
    ASSERT_EQ(probe.keys[0], 0u);
    const int64_t first = probe.firstKeyPts;

    FM_HANDLE fm = nullptr;
    ASSERT_EQ(FM_Create(&fm), FM_OK);
    STREAM_INFO info{};
    ASSERT_EQ(FM_Open(fm, path.c_str(), &info), FM_OK);
    EXPECT_EQ(info.nSystemFormat, 2u);
    // The marked file has a 40-byte media header in front of its first pack; the plain one starts
    // with the pack at 0.
    EXPECT_EQ(info.nDataOffset, mark ? 40u : 0u) << "the first key frame's pack header";
    EXPECT_EQ(info.nWidth, 96u);
    EXPECT_EQ(info.nHeight, 64u);
    const STREAM_VIDEO_INFO& v = *info.pVideo[0];
    const STREAM_AUDIO_INFO& a = *info.pAudio[0];
    EXPECT_EQ(v.nCodec, 0x100u);
    EXPECT_EQ(a.nCodec, 0x2000u);
    if (mark) {
        // Without the mark the audio values are the media header's; the
        // header made for a file without one knows no rate.
        EXPECT_EQ(a.nChannels, 1u);
        EXPECT_EQ(a.nSampleRate, 32000u);
    }
    // Dividing 90 kHz ticks by 90 gives milliseconds. This start time is the stream's own, while
    // the index further down counts from the first key frame.
    EXPECT_EQ(v.nStartTimeLow, (uint32_t)(first / 90));
    // The span runs to the last picture, a P picture after the last key frame.
    EXPECT_EQ(v.nEndTimeLow - v.nStartTimeLow, (uint32_t)((probe.maxPts - first) / 90));
    uint32_t fl = 0, fh = 0, ll = 0, lh = 0;
    // Asked before waiting for the index. The marked file already knows its range from its pack
    // headers; the plain one succeeds but has no first number yet.
    ASSERT_EQ(FM_FixFrameRange(fm, &fl, &fh, &ll, &lh), 0u);
    if (mark) {
        EXPECT_EQ(v.nFirstFrameLow, FIRST_NUMBER);
        // The last number is inclusive: 50 pictures from 1000 end at 1049.
        EXPECT_EQ(v.nLastFrameLow, FIRST_NUMBER + probe.pictures - 1);
        EXPECT_EQ(fl, FIRST_NUMBER);
        EXPECT_EQ(ll, FIRST_NUMBER + probe.pictures - 1);
        const QD_SYSTEM_TIME& s = *v.pStartAbsTime;
        EXPECT_EQ(s.wYear, 2014);
        EXPECT_EQ(s.wMonth, 4);
        EXPECT_EQ(s.wDay, 30);
        EXPECT_EQ((uint32_t)((s.wHour * 60 + s.wMinute) * 60 + s.wSecond) * 1000 + s.wMilliseconds, START_MS);
        // The last key frame's date, advanced by the P pictures after it.
        const QD_SYSTEM_TIME& e = *v.pEndAbsTime;
        // At 25 pictures a second each step is 40 ms, and n pictures make n - 1 steps: 25 pictures
        // end 960 ms after the start.
        EXPECT_EQ((uint32_t)((e.wHour * 60 + e.wMinute) * 60 + e.wSecond) * 1000 + e.wMilliseconds,
                  START_MS + 40 * (probe.pictures - 1));
    } else {
        EXPECT_EQ(v.nFirstFrameLow, 0xFFFFFFFFu);
        EXPECT_EQ(v.nLastFrameLow, 0xFFFFFFFFu);
        EXPECT_EQ(fl, 0xFFFFFFFFu) << "counted by the index";
    }

    IndexWait w;
    ASSERT_EQ(FM_SetIndexCallback(fm, FM_CB_INDEX, OnIndex, &w), FM_OK);
    {
        std::unique_lock<std::mutex> lock(w.mx);
        ASSERT_TRUE(w.cv.wait_for(lock, std::chrono::seconds(20), [&] { return w.done; }));
        EXPECT_EQ(w.revised, 0);
    }
    ASSERT_EQ(FM_FixFrameRange(fm, &fl, &fh, &ll, &lh), 0u);
    // Compared as a length, so that both kinds of file pass the same check whatever number they
    // start from.
    EXPECT_EQ(ll - fl + 1, probe.pictures);
    EXPECT_EQ(fh | lh, 0u);

    KEY_FRAME_NODE node{};
    uint32_t count = 0;
    // The first node is written into the caller's variable and the others hang off its pNext;
    // count covers them all.
    ASSERT_EQ(FM_GetIndex(fm, &node, &count), 0u);
    ASSERT_EQ(count, probe.keys.size());
    EXPECT_EQ(node.nOffsetLow, info.nDataOffset);
    const KEY_FRAME_NODE* n = &node;
    // Stops at the end of the shorter side. The null check after the loop then proves that the
    // list has no node beyond the last key frame.
    for (size_t i = 0; i < probe.keys.size() && n; ++i, n = n->pNext) {
        SCOPED_TRACE(i);
        const VideoPacket& k = probe.video[probe.keys[i]];
        EXPECT_EQ(n->nTimeLow, (uint32_t)((k.pts - first) / 90));
        // After the packet before the key frame, at the latest on the key frame.
        int64_t before = -1;
        // Finds the nearest packet start below the key frame. With no earlier packet, before stays
        // -1, so an offset of 0 still passes the strict comparison.
        for (int64_t pos : probe.positions)
            if (pos < k.pos)
                before = std::max(before, pos);
        EXPECT_GT((int64_t)n->nOffsetLow, before);
        EXPECT_LE((int64_t)n->nOffsetLow, k.pos);
        // The maker's numbers count from the first key frame at 0, the
        // others count pictures from 1.
        EXPECT_EQ(n->nFrameLow, (uint32_t)probe.keys[i] + (mark ? 0 : 1));
        if (mark) {
            // A key frame at picture 12 is 480 ms after the start, so 57.769 becomes second 58 and
            // 249 ms.
            Clock c = ClockAt(START_MS + 40 * (uint32_t)probe.keys[i]);
            EXPECT_EQ(n->pAbsTime->wSecond, c.second);
            EXPECT_EQ(n->pAbsTime->wMilliseconds, c.ms);
        }
    }
    EXPECT_EQ(n, nullptr);

    // Locating by time, frame number and date gives the key frame the index gives.
    const KEY_FRAME_NODE* second = node.pNext;
    // A time halfway between the second and third key frames must fall back to the second, not go
    // on to the next.
    uint32_t t1 = second->nTimeLow, t2 = second->pNext->nTimeLow;
    KEY_FRAME_NODE found{};
    ASSERT_EQ(FM_LocateFrame(fm, 1, nullptr, 0, 0, 0, (t1 + t2) / 2, &found), 0u);
    EXPECT_EQ(found.nOffsetLow, second->nOffsetLow);
    // Three pictures past the key frame is still inside its group, so the lookup by number falls
    // back in the same way.
    ASSERT_EQ(FM_LocateFrame(fm, 0, nullptr, 0, second->nFrameLow + 3, 0, 0, &found), 0u);
    EXPECT_EQ(found.nOffsetLow, second->nOffsetLow);
    if (mark) {
        // The second argument picks what to search by: 1 is the time, 0 the frame number and 2 the
        // date, which is tried on the marked file.
        ASSERT_EQ(FM_LocateFrame(fm, 2, second->pAbsTime, 0, 0, 0, 0, &found), 0u);
        EXPECT_EQ(found.nOffsetLow, second->nOffsetLow);
    }
    FM_Destroy(fm);
}

TEST(PsFile, MakersRecordingIndexSpanAndNumbersMatchFfprobe) { CheckFileManager(true); }
TEST(PsFile, RecordingWithoutCompanyMarkIndexSpanAndCountMatchFfprobe) { CheckFileManager(false); }

TEST(PsFile, DemultiplexerDeliversTheMakersFramesAsTheyStandInTheFile)
{
    std::string path = MakeRecording(true, "demux");
    Probe probe = ProbeFile(path);
    FM_HANDLE fm = nullptr;
    ASSERT_EQ(FM_Create(&fm), FM_OK);
    STREAM_INFO info{};
    ASSERT_EQ(FM_Open(fm, path.c_str(), &info), FM_OK);
    DEMUX_FRAME_INFO f{};
    // The first read gives the 40-byte media header as a frame of kind 0, before any packet of the
    // file.
    ASSERT_EQ(FM_ReadFrame(fm, &f), FM_OK);
    EXPECT_EQ(f.nKind, 0u);
    EXPECT_EQ(f.nLength, 40u);
    uint32_t video = 0, audio = 0;
    // The end of the file and a read error both end this loop, so the counts after it are what
    // catches a stop that came too early.
    while (FM_ReadFrame(fm, &f) == FM_OK) {
        // The checks below read the four bytes of a start code, 00 00 01 and an id.
        ASSERT_GE(f.nLength, 4u);
        EXPECT_EQ(f.pData[0] | f.pData[1], 0);
        EXPECT_EQ(f.pData[2], 1);
        // Audio frames start at their own packet, id 0xC0, and carry no frame number. They must
        // not advance video, which walks ffprobe's list in step with the frames read.
        if (f.nKind == 0x2000) {
            EXPECT_EQ(f.pData[3], 0xC0);
            EXPECT_EQ(f.nFrameNum, 0xFFFFFFFFu);
            ++audio;
            continue;
        }
        SCOPED_TRACE(video);
        ASSERT_LT(video, probe.video.size());
        bool key = probe.video[video].key;
        EXPECT_EQ(f.nKind, key ? 0x1000u : 0x1002u);
        // Key frames bring their pack header, system header and map.
        EXPECT_EQ(f.pData[3], 0xBA);
        EXPECT_EQ(f.nFrameNum, FIRST_NUMBER + video);
        // The full stream time, without the first key frame's time taken off as in the index.
        EXPECT_EQ(f.nTimeLow, (uint32_t)(probe.video[video].pts / 90));
        EXPECT_EQ(f.wWidth, 96);
        EXPECT_EQ(f.wHeight, 64);
        EXPECT_EQ(f.fFrameRate, 25.0f);
        EXPECT_EQ(f.nYear, 2014u);
        ++video;
    }
    // The last H.264 frame stays held until a next frame would end it.
    EXPECT_GE(video + 1, probe.pictures);
    // Without this, a demultiplexer that dropped all audio would still pass.
    EXPECT_GT(audio, 0u);
    FM_Destroy(fm);
}

// Filled by the callbacks below while the test waits on cv; mx guards every field.
struct Played {
    std::mutex mx;
    std::condition_variable cv;
    bool indexed = false, ended = false;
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
// Counts calls that are not of type 101 and have the clip's width of 96. There is no notify,
// because the test waits for the end of the file and reads the count afterwards.
void OnDecode(int, char*, int, VCX_FRAME_INFO* info, void* user, int)
{
    Played* p = static_cast<Played*>(user);
    std::lock_guard<std::mutex> lock(p->mx);
    if (info->nType != 101 && info->nWidth == 96)
        ++p->pictures;
}

void OpenAndPlay(bool mark)
{
    std::string path = MakeRecording(mark, "play");
    Probe probe = ProbeFile(path);
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    Played p;
    // The callbacks are set before the file is opened, so the news that the index is ready cannot
    // be missed.
    ASSERT_EQ(Vcx_SetFileRefCallBack(port, OnRef, &p), 1);
    ASSERT_EQ(Vcx_SetFileEndCallback(port, OnEnd, &p), 1);
    ASSERT_EQ(Vcx_SetDecCBStream(port, 1), 1);
    ASSERT_EQ(Vcx_SetDecCallBackMend(port, OnDecode, &p), 1);
    ASSERT_EQ(Vcx_OpenFile(port, path.c_str()), 1) << Vcx_GetLastError(port);
    {
        std::unique_lock<std::mutex> lock(p.mx);
        // The total number of frames and the key frame positions asked for next depend on the
        // finished index.
        ASSERT_TRUE(p.cv.wait_for(lock, std::chrono::seconds(20), [&] { return p.indexed; }));
    }
    EXPECT_EQ(Vcx_GetFileTotalFrames(port), (int)probe.pictures);
    // Whole seconds, with the fraction dropped: a span of 176400 ticks, 1.96 s, gives 1.
    EXPECT_EQ(Vcx_GetFileTime(port), (int)((probe.maxPts - probe.firstKeyPts) / 90000));
    uint32_t t1 = (uint32_t)((probe.video[probe.keys[1]].pts - probe.firstKeyPts) / 90);
    VCX_FRAME_POS pos{};
    // 50 ms past the second key frame is a little more than one picture, so the answer must be
    // that key frame's own time.
    ASSERT_EQ(Vcx_GetKeyFramePos(port, t1 + 50, 2, &pos), 1) << Vcx_GetLastError(port);
    EXPECT_EQ((uint32_t)pos.nFrameTime, t1);

    ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    {
        std::unique_lock<std::mutex> lock(p.mx);
        ASSERT_TRUE(p.cv.wait_for(lock, std::chrono::seconds(30), [&] { return p.ended; }));
        // Adding 2 on the left rather than subtracting on the right keeps the unsigned numbers
        // from wrapping when ffprobe counted fewer than two.
        EXPECT_GE(p.pictures + 2, probe.pictures) << "all pictures but the last few the decoder holds";
    }
    // The port is stopped, closed and freed while p still exists, since the registered callbacks
    // hold its address.
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_CloseFile(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);
}

TEST(PsFile, MakersRecordingOpensAtAPortAndPlaysToTheEnd) { OpenAndPlay(true); }
TEST(PsFile, RecordingWithoutCompanyMarkOpensAtAPortAndPlaysToTheEnd) { OpenAndPlay(false); }

} // namespace
