// Streams with B pictures opened at a port in decode-only mode: every picture
// the decode callback gets is FFmpeg's picture of the same place, in display
// order, and there are as many as FFmpeg decodes. Transport streams written
// by FFmpeg, program streams with a stream map from the engine's packer (with
// and without the maker's descriptors), the maker's group stream, and RTP;
// H.264, and MPEG-4 Part 2 and MPEG-2 on their paths. Seeks, steps and
// backward play over them, open groups included.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EsPictures.h"
#include "PsRecordingWriter.h"
#include "RecordingFiles.h"
#include "player/BackStepPool.h"
#include "VcxApi.h"

namespace {

constexpr int kW = 176, kH = 144;
constexpr size_t kPicture = kW * kH * 3 / 2;

std::string Fixture(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/bpic/" + name; }

struct Shown {
    std::string data;
    VCX_FRAME_INFO info;
};

struct Seen {
    std::mutex mx;
    std::condition_variable cv;
    bool ended = false;
    std::vector<Shown> pictures;
};

// The callback's pictures are YV12 (V before U); FFmpeg's are I420.
void OnDecode(int, char* buf, int size, VCX_FRAME_INFO* info, void* user, int) {
    Seen* s = static_cast<Seen*>(user);
    if (!info || info->nType != 3) return;
    std::string i420(buf, (size_t)size);
    if ((size_t)size == kPicture) {
        const size_t y = kW * kH, c = y / 4;
        i420.replace(y, c, buf + y + c, c);
        i420.replace(y + c, c, buf + y, c);
    }
    std::lock_guard<std::mutex> lock(s->mx);
    s->pictures.push_back({i420, *info});
}

void OnEnd(int, void* user) {
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->mx);
    s->ended = true;
    s->cv.notify_all();
}

// Opens an RTP stream by the session description FFmpeg wrote, pushes its
// packets one by one as the network gave them, ends it, and gives every
// picture.
std::vector<Shown> PushRtp(const std::string& sdpPath, const std::string& rtpPath) {
    Seen seen;
    int port = -1;
    EXPECT_EQ(Vcx_GetPort(&port), 1);
    EXPECT_EQ(Vcx_SetStreamOpenMode(port, STREAME_FILE), 1);
    EXPECT_EQ(Vcx_SetFileEndCallback(port, OnEnd, &seen), 1);
    EXPECT_EQ(Vcx_SetDecCallBackMend(port, OnDecode, &seen), 1);
    gs::Bytes sdp = gs::ReadFile(sdpPath);
    _VCX_SESSION_INFO_ session{1, int32_t(sdp.size()), sdp.data()};
    EXPECT_EQ(Vcx_OpenStreamAdvanced(port, 1, &session, 1 << 20), 1) << Vcx_GetLastError(port);
    EXPECT_EQ(Vcx_SetPicQuality(port, 1), 1);
    EXPECT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    const gs::Bytes rtp = gs::ReadFile(rtpPath);
    EXPECT_FALSE(rtp.empty()) << rtpPath;
    for (size_t at = 0; at + 4 <= rtp.size();) {
        const unsigned n = rtp[at] | rtp[at + 1] << 8 | rtp[at + 2] << 16 | (unsigned)rtp[at + 3] << 24;
        at += 4;
        if (n > rtp.size() - at) break;
        int tries = 0;
        while (!Vcx_InputData(port, reinterpret_cast<const char*>(rtp.data() + at), n) && ++tries < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_LT(tries, 5000) << "the stream takes no more data";
        at += n;
    }
    EXPECT_EQ(Vcx_InputData(port, nullptr, 0xFFFFFFFFu), 1);
    {
        std::unique_lock<std::mutex> lock(seen.mx);
        EXPECT_TRUE(seen.cv.wait_for(lock, std::chrono::seconds(60), [&] { return seen.ended; })) << rtpPath;
    }
    Vcx_Stop(port);
    Vcx_CloseStream(port);
    Vcx_FreePort(port);
    std::lock_guard<std::mutex> lock(seen.mx);
    return seen.pictures;
}

// Opens a stream by the media header given, pushes the bytes in pieces, ends
// it, and gives every picture.
std::vector<Shown> PushStream(const gs::Bytes& header, const gs::Bytes& data) {
    Seen seen;
    int port = -1;
    EXPECT_EQ(Vcx_GetPort(&port), 1);
    EXPECT_EQ(Vcx_SetStreamOpenMode(port, STREAME_FILE), 1);
    EXPECT_EQ(Vcx_SetFileEndCallback(port, OnEnd, &seen), 1);
    EXPECT_EQ(Vcx_SetDecCallBackMend(port, OnDecode, &seen), 1);
    EXPECT_EQ(Vcx_OpenStream(port, reinterpret_cast<const char*>(header.data()), (unsigned)header.size(), 1 << 20), 1)
        << Vcx_GetLastError(port);
    Vcx_SetPicQuality(port, 1);
    EXPECT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    EXPECT_FALSE(data.empty());
    for (size_t at = 0; at < data.size();) {
        const unsigned n = (unsigned)std::min<size_t>(4096, data.size() - at);
        int tries = 0;
        while (!Vcx_InputData(port, reinterpret_cast<const char*>(data.data() + at), n) && ++tries < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_LT(tries, 5000) << "the stream takes no more data";
        at += n;
    }
    EXPECT_EQ(Vcx_InputData(port, nullptr, 0xFFFFFFFFu), 1);
    {
        std::unique_lock<std::mutex> lock(seen.mx);
        EXPECT_TRUE(seen.cv.wait_for(lock, std::chrono::seconds(60), [&] { return seen.ended; }));
    }
    Vcx_Stop(port);
    Vcx_CloseStream(port);
    Vcx_FreePort(port);
    std::lock_guard<std::mutex> lock(seen.mx);
    return seen.pictures;
}

// Plays the file to its end, decoding only, and gives every picture.
std::vector<Shown> Play(const std::string& path) {
    Seen seen;
    int port = -1;
    EXPECT_EQ(Vcx_GetPort(&port), 1);
    EXPECT_EQ(Vcx_SetFileEndCallback(port, OnEnd, &seen), 1);
    EXPECT_EQ(Vcx_SetDecCallBackMend(port, OnDecode, &seen), 1);
    if (Vcx_OpenFile(port, path.c_str()) != 1) {
        ADD_FAILURE() << path << " does not open: " << Vcx_GetLastError(port);
        Vcx_FreePort(port);
        return {};
    }
    // High quality: non-reference B pictures are loop-filtered as well, as
    // FFmpeg does; the default leaves them unfiltered for speed.
    EXPECT_EQ(Vcx_SetPicQuality(port, 1), 1);
    EXPECT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    for (int i = 0; i < 4; ++i) Vcx_Fast(port);
    {
        std::unique_lock<std::mutex> lock(seen.mx);
        EXPECT_TRUE(seen.cv.wait_for(lock, std::chrono::seconds(60), [&] { return seen.ended; })) << path;
    }
    Vcx_Stop(port);
    Vcx_CloseFile(port);
    Vcx_FreePort(port);
    std::lock_guard<std::mutex> lock(seen.mx);
    return seen.pictures;
}

std::string ReadAll(const std::string& path) {
    gs::Bytes b = gs::ReadFile(path);
    return std::string(b.begin(), b.end());
}

// The pictures against FFmpeg's decode: same count, each equal, in order.
void ExpectFfmpegsPictures(const std::vector<Shown>& got, const std::string& yuvPath, const std::string& what) {
    const std::string want = ReadAll(yuvPath);
    ASSERT_FALSE(want.empty()) << yuvPath;
    const size_t frames = want.size() / kPicture;
    EXPECT_EQ(got.size(), frames) << what;
    size_t wrong = 0;
    for (size_t i = 0; i < got.size() && i < frames; ++i) {
        if (got[i].data != want.substr(i * kPicture, kPicture)) {
            if (wrong++ < 3) ADD_FAILURE() << what << ": picture " << i << " differs";
        }
    }
    EXPECT_EQ(wrong, 0u) << what;
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_GT(got[i].info.nStamp, got[i - 1].info.nStamp) << what << " picture " << i;
}

// Display places of the access units from the packets' time stamps.
std::vector<uint32_t> DisplayPlaces(const std::string& ptsPath) {
    std::vector<long long> pts;
    FILE* f = std::fopen(ptsPath.c_str(), "r");
    if (!f) return {};
    char line[256];
    while (std::fgets(line, sizeof line, f)) pts.push_back(std::atoll(line));
    std::fclose(f);
    long long low = pts.empty() ? 0 : pts[0];
    for (long long p : pts) low = std::min(low, p);
    std::vector<uint32_t> at;
    for (long long p : pts) at.push_back((uint32_t)((p - low) / 3600));
    return at;
}

const char* const kH264[] = {"b0", "b1", "b2", "b3", "defaults", "cqm"};

}  // namespace

TEST(BPictures, TransportStreamsFromFfmpegGiveFfmpegsPictures) {
    for (const char* name : kH264) {
        SCOPED_TRACE(name);
        std::vector<Shown> got = Play(Fixture(std::string(name) + ".ts"));
        ExpectFfmpegsPictures(got, Fixture(std::string(name) + ".yuv"), name);
        // Frames are counted where the stream numbers none.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].info.nFrameNum, (int)i) << name;
    }
}

TEST(BPictures, ProgramStreamsWithAStreamMapGiveFfmpegsPictures) {
    gs::TempDir dir;
    struct Case {
        const char* name;
        bool mark;       // the maker's descriptors
        uint32_t bFrames;  // what they announce
    } cases[] = {
        {"b1", false, 0}, {"b2", false, 0}, {"b3", false, 0}, {"defaults", false, 0}, {"cqm", false, 0},
        {"b1", true, 1},  {"b2", true, 2},  {"b0", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.mark ? " with the maker's descriptors" : " plain"));
        gs::PsRecordingOptions o;
        o.mark = c.mark;
        o.width = kW;
        o.height = kH;
        o.bFrames = c.bFrames;
        std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(Fixture(std::string(c.name) + ".264")));
        o.displayAt = DisplayPlaces(Fixture(std::string(c.name) + ".pts"));
        ASSERT_EQ(o.displayAt.size(), aus.size());
        gs::Bytes ps = gs::BuildPsRecording(aus, nullptr, o);
        ASSERT_FALSE(ps.empty());
        const std::string path = dir.File(std::string(c.name) + (c.mark ? "-mark" : "") + ".mpg");
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(ps.data(), 1, ps.size(), f);
        std::fclose(f);
        std::vector<Shown> got = Play(path);
        ExpectFfmpegsPictures(got, Fixture(std::string(c.name) + ".yuv"), path);
        // Numbered by the pack headers (a folded group by its P picture's),
        // or counted where nothing numbers them.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].info.nFrameNum, (int)i) << path;
    }
}

// FFmpeg's program stream of large pictures (with the stream map it does not
// write): pictures cut over many PES packets, not at their starts, play
// whole, each FFmpeg's picture.
TEST(BPictures, ProgramStreamFromFfmpegWithLargePicturesGivesFfmpegsPictures) {
    const std::vector<Shown> got = Play(Fixture("vob.mpg"));
    const std::string want = ReadAll(Fixture("vob.yuv"));
    const size_t y = 1280 * 720, c = y / 4, size = y * 3 / 2;
    ASSERT_EQ(want.size(), 12 * size);
    ASSERT_EQ(got.size(), 12u);
    for (size_t i = 0; i < got.size(); ++i) {
        const std::string& p = got[i].data;  // YV12 as the callback gives it
        ASSERT_EQ(p.size(), size) << i;
        EXPECT_TRUE(p.substr(0, y) + p.substr(y + c, c) + p.substr(y, c) == want.substr(i * size, size))
            << "picture " << i;
        if (i) EXPECT_GT(got[i].info.nStamp, got[i - 1].info.nStamp) << "picture " << i;
    }
}

// FFmpeg's program stream of small pictures (a stream map added): a PES
// packet holds several access units and one time stamp, of the first that
// starts in it. Every picture plays, in display order, B pyramids included,
// and with sound packs between a picture's packets.
TEST(BPictures, ProgramStreamFromFfmpegWithSeveralPicturesAPacketGivesFfmpegsPictures) {
    const struct {
        const char* file;
        const char* pictures;  // FFmpeg's decode
    } cases[] = {{"vob-defaults.mpg", "defaults"}, {"vob-b0.mpg", "b0"}, {"vob-sound.mpg", "defaults"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<Shown> got = Play(Fixture(c.file));
        ExpectFfmpegsPictures(got, Fixture(std::string(c.pictures) + ".yuv"), c.file);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].info.nFrameNum, (int)i) << c.file;
    }
}

TEST(BPictures, TheMakersGroupStreamGivesFfmpegsPictures) {
    gs::TempDir dir;
    for (const char* name : {"b0", "b1", "b2"}) {
        SCOPED_TRACE(name);
        std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(Fixture(std::string(name) + ".264")));
        gs::BuildOptions o = gs::RecordingOptions();
        o.width = kW;
        o.height = kH;
        gs::BuiltStream built = gs::BuildH264GroupStream(aus, o);
        ASSERT_FALSE(built.stream.empty());
        gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
        rec.AddStream(built);
        const std::string path = dir.File(std::string(name) + ".rec");
        ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
        std::vector<Shown> got = Play(path);
        ExpectFfmpegsPictures(got, Fixture(std::string(name) + ".yuv"), name);
        for (size_t i = 1; i < got.size(); ++i)
            EXPECT_EQ(got[i].info.nFrameNum, got[i - 1].info.nFrameNum + 1) << name << " picture " << i;
    }
}

TEST(BPictures, RtpFromFfmpegPushedAsAStreamGivesFfmpegsPictures) {
    for (const char* name : {"b2", "defaults"}) {
        SCOPED_TRACE(name);
        std::vector<Shown> got = PushRtp(Fixture(std::string(name) + ".sdp"), Fixture(std::string(name) + ".rtp"));
        ExpectFfmpegsPictures(got, Fixture(std::string(name) + ".yuv"), name);
        for (size_t i = 1; i < got.size(); ++i)
            EXPECT_EQ(got[i].info.nFrameNum, got[i - 1].info.nFrameNum + 1) << name << " picture " << i;
    }
}

// Streams with packets lost in the middle of their groups, B pictures'
// references among them, play to their end; what is shown keeps its order.
TEST(BPictures, DamagedStreamsPlayOnToTheirEnd) {
    gs::TempDir dir;
    for (const char* name : {"b3", "defaults"}) {
        SCOPED_TRACE(name);
        gs::Bytes ts = gs::ReadFile(Fixture(std::string(name) + ".ts"));
        ASSERT_GT(ts.size(), 188u * 100);
        const size_t packets = ts.size() / 188;
        // Runs of packets lost in the middle of each group: pictures and the
        // references of the B pictures behind them go missing.
        gs::Bytes cut;
        size_t at = 0;
        for (size_t from : {packets / 8, packets * 3 / 5}) {
            cut.insert(cut.end(), ts.begin() + (long)(at * 188), ts.begin() + (long)(from * 188));
            at = from + 12;
        }
        cut.insert(cut.end(), ts.begin() + (long)(at * 188), ts.end());
        const std::string path = dir.File(std::string(name) + "-cut.ts");
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(cut.data(), 1, cut.size(), f);
        std::fclose(f);
        std::vector<Shown> got = Play(path);
        // Decoding starts again at each key frame after a loss.
        EXPECT_GE(got.size(), 2u);
        EXPECT_LT(got.size(), 50u);
        for (size_t i = 1; i < got.size(); ++i)
            EXPECT_GT(got[i].info.nStamp, got[i - 1].info.nStamp) << "picture " << i;
    }
}

// The index of a transport stream with B pictures counts FFmpeg's frames.
TEST(BPictures, TransportStreamIndexCountsEveryPicture) {
    for (const char* name : {"b0", "b3", "defaults"}) {
        SCOPED_TRACE(name);
        int port = -1;
        ASSERT_EQ(Vcx_GetPort(&port), 1);
        ASSERT_EQ(Vcx_SetFileRefCallBack(port, [](int, void*) {}, nullptr), 1);
        ASSERT_EQ(Vcx_OpenFile(port, Fixture(std::string(name) + ".ts").c_str()), 1) << Vcx_GetLastError(port);
        VCX_FRAME_POS key{};
        for (int i = 0; i < 3000 && Vcx_GetKeyFramePos(port, 0, 2, &key) != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(Vcx_GetFileTotalFrames(port), 50);
        EXPECT_EQ(Vcx_CloseFile(port), 1);
        EXPECT_EQ(Vcx_FreePort(port), 1);
    }
}

namespace {

std::mutex g_shownMx;
std::string g_shown;

void OnDisplay(VCX_DISPLAY_INFO* d) {
    if (!d || d->nType != 3 || d->nBufLen != (int)kPicture) return;
    const size_t y = kW * kH, c = y / 4;
    std::string i420(d->pBuf, kPicture);
    i420.replace(y, c, d->pBuf + y + c, c);
    i420.replace(y + c, c, d->pBuf + y, c);
    std::lock_guard<std::mutex> lock(g_shownMx);
    g_shown = i420;
}

std::string LastShown() {
    std::lock_guard<std::mutex> lock(g_shownMx);
    return g_shown;
}

// Writes a program stream with a stream map (and the maker's descriptors when
// asked) of one of the fixtures' elementary streams.
std::string WritePs(gs::TempDir& dir, const std::string& name, bool mark, uint32_t bFrames) {
    gs::PsRecordingOptions o;
    o.mark = mark;
    o.width = kW;
    o.height = kH;
    o.bFrames = bFrames;
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(Fixture(name + ".264")));
    o.displayAt = DisplayPlaces(Fixture(name + ".pts"));
    EXPECT_EQ(o.displayAt.size(), aus.size());
    gs::Bytes ps = gs::BuildPsRecording(aus, nullptr, o);
    EXPECT_FALSE(ps.empty());
    const std::string path = dir.File(name + (mark ? "-mark" : "") + ".mpg");
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f);
    if (f) {
        std::fwrite(ps.data(), 1, ps.size(), f);
        std::fclose(f);
    }
    return path;
}

// The maker's group stream of one of the fixtures' elementary streams.
std::string WriteGroupStream(gs::TempDir& dir, const std::string& name) {
    gs::BuildOptions o = gs::RecordingOptions();
    o.width = kW;
    o.height = kH;
    gs::BuiltStream built = gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(Fixture(name + ".264"))), o);
    EXPECT_EQ(built.frames.size(), 50u);
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
    rec.AddStream(built);
    const std::string path = dir.File(name + ".rec");
    EXPECT_TRUE(gs::WriteRecordingFile(path, {&rec}));
    return path;
}

// The maker's group stream of FFmpeg's MPEG-4 with closed groups.
std::string WriteMpeg4GroupStream(gs::TempDir& dir) {
    gs::BuildOptions o = gs::RecordingOptions();
    o.width = kW;
    o.height = kH;
    gs::BuiltStream built = gs::BuildH264GroupStream(gs::SplitMpeg4Pictures(gs::ReadFile(Fixture("mpeg4cg.m4v"))), o);
    EXPECT_EQ(built.frames.size(), 50u);
    gs::Recording rec(gs::MakeZqwbHeader(1, 3));
    rec.AddStream(built);
    const std::string path = dir.File("mpeg4.rec");
    EXPECT_TRUE(gs::WriteRecordingFile(path, {&rec}));
    return path;
}

// Display places from the picture types in decoding order: the B pictures
// after an anchor are shown before it.
std::vector<uint32_t> DisplayFromTypes(const std::vector<gs::AccessUnit>& aus) {
    std::vector<uint32_t> at(aus.size());
    uint32_t next = 0;
    size_t anchor = aus.size();
    for (size_t i = 0; i < aus.size(); ++i) {
        if (aus[i].type == 'B') {
            at[i] = next++;
            continue;
        }
        if (anchor < aus.size()) at[anchor] = next++;
        anchor = i;
    }
    if (anchor < aus.size()) at[anchor] = next;
    return at;
}

// The maker's program stream (stream map, company mark, two B pictures
// announced) of FFmpeg's MPEG-4 or MPEG-2 elementary stream with closed groups.
std::string WriteMakersPs(gs::TempDir& dir, const std::string& name, bool mpeg4) {
    const gs::Bytes es = gs::ReadFile(Fixture(name + (mpeg4 ? ".m4v" : ".m2v")));
    std::vector<gs::AccessUnit> aus = mpeg4 ? gs::SplitMpeg4Pictures(es) : gs::SplitMpeg2Pictures(es);
    gs::PsRecordingOptions o;
    o.width = kW;
    o.height = kH;
    o.bFrames = 2;
    o.videoType = mpeg4 ? 0x10 : 0x02;
    o.videoCodec = mpeg4 ? 3 : 2;
    o.displayAt = DisplayFromTypes(aus);
    const std::string path = dir.File(name + ".mpg");
    EXPECT_TRUE(gs::WriteFileBytes(path, gs::BuildPsRecording(aus, nullptr, o)));
    return path;
}

// A file opened at a port with its index built, playing and paused on its
// first picture.
struct PausedFile {
    int port = -1;
    bool ok = false;
    explicit PausedFile(const std::string& path, int frames = 50) {
        {
            std::lock_guard<std::mutex> lock(g_shownMx);
            g_shown.clear();
        }
        EXPECT_EQ(Vcx_GetPort(&port), 1);
        EXPECT_EQ(Vcx_SetFileRefCallBack(port, [](int, void*) {}, nullptr), 1);
        EXPECT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplay, nullptr), 1);
        if (Vcx_OpenFile(port, path.c_str()) != 1) {
            ADD_FAILURE() << path << " does not open: " << Vcx_GetLastError(port);
            return;
        }
        Vcx_SetPicQuality(port, 1);  // H.264 only
        VCX_FRAME_POS key{};
        for (int i = 0; i < 2000 && Vcx_GetKeyFramePos(port, 0, 2, &key) != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(Vcx_GetFileTotalFrames(port), frames);
        EXPECT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
        for (int i = 0; i < 2000 && LastShown().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ok = Vcx_Pause(port, 1) == 1 && !LastShown().empty();
        EXPECT_TRUE(ok);
    }
    ~PausedFile() {
        EXPECT_EQ(Vcx_Stop(port), 1);
        EXPECT_EQ(Vcx_CloseFile(port), 1);
        EXPECT_EQ(Vcx_FreePort(port), 1);
    }
};

std::string FfmpegPicture(const std::string& yuv, int n) { return yuv.substr((size_t)n * kPicture, kPicture); }

// Which of FFmpeg's pictures the last one shown is, or -1.
int ShownIs(const std::string& yuv) {
    const std::string shown = LastShown();
    for (size_t n = 0; n * kPicture < yuv.size(); ++n)
        if (shown == FfmpegPicture(yuv, (int)n)) return (int)n;
    return -1;
}

struct SeekCase {
    const char* what;
    const char* fixture;
    int kind;  // 0 the maker's group stream, 1 FFmpeg's transport stream, 2 a program stream without
               // descriptors, 3 the maker's group stream of MPEG-4, 4 the maker's program stream
               // announcing two B pictures
};

const SeekCase kSeekCases[] = {
    {"the maker's group stream", "b2", 0},
    {"a transport stream, two B pictures", "b2", 1},
    {"a transport stream, x264's defaults", "defaults", 1},
    {"a transport stream, three B pictures in a pyramid", "b3", 1},
    {"a program stream, x264's defaults", "defaults", 2},
    {"the maker's program stream, two B pictures announced", "b2", 4},
    // Open groups: the two B pictures before each key frame after the first
    // are coded after it.
    {"MPEG-4 in a transport stream, two B pictures", "mpeg4", 1},
    {"MPEG-4 in the maker's group stream, two B pictures", "mpeg4cg", 3},
};

std::string SeekCaseFile(gs::TempDir& dir, const SeekCase& c) {
    switch (c.kind) {
    case 0: return WriteGroupStream(dir, c.fixture);
    case 1: return Fixture(std::string(c.fixture) + ".ts");
    case 3: return WriteMpeg4GroupStream(dir);
    case 4: return WritePs(dir, c.fixture, true, 2);
    default: return WritePs(dir, c.fixture, false, 0);
    }
}

}  // namespace

// Seeking to a frame by its number shows FFmpeg's picture of that frame, B
// pictures included (key frames at 0 and 25, the last group's B pictures at
// the end), and a step back the one before it.
TEST(BPictures, SeekAndStepBackLandOnEachPicture) {
    for (const SeekCase& c : kSeekCases) {
        SCOPED_TRACE(c.what);
        const std::string want = ReadAll(Fixture(std::string(c.fixture) + ".yuv"));
        ASSERT_EQ(want.size(), 50 * kPicture);
        gs::TempDir dir;
        PausedFile file(SeekCaseFile(dir, c));
        if (!file.ok) continue;
        for (int n : {1, 2, 3, 26, 29, 25, 7, 45, 47, 48, 49}) {
            SCOPED_TRACE(n);
            EXPECT_EQ(Vcx_SetCurrentFrameNum(file.port, (unsigned)n), 1) << Vcx_GetLastError(file.port);
            EXPECT_EQ(Vcx_GetCurrentFrameNum(file.port), n);
            EXPECT_EQ(ShownIs(want), n);
            EXPECT_EQ(Vcx_OneByOneBack(file.port), 1) << Vcx_GetLastError(file.port);
            EXPECT_EQ(Vcx_GetCurrentFrameNum(file.port), n - 1);
            EXPECT_EQ(ShownIs(want), n - 1);
        }
    }
}

namespace {

std::mutex g_orderMx;
const std::string* g_orderOf = nullptr;  // FFmpeg's pictures
std::vector<int> g_order;                  // which of them were shown, in turn
std::chrono::steady_clock::time_point g_orderAt;  // when the last one's callback ended

void OnDisplayInTurn(VCX_DISPLAY_INFO* d) {
    OnDisplay(d);
    const std::string shown = LastShown();
    std::lock_guard<std::mutex> lock(g_orderMx);
    if (!g_orderOf || shown.empty()) return;
    int n = -1;
    for (size_t i = 0; i * kPicture < g_orderOf->size(); ++i)
        if (shown == FfmpegPicture(*g_orderOf, (int)i)) n = (int)i;
    g_order.push_back(n);
    g_orderAt = std::chrono::steady_clock::now();
}

}  // namespace

// Backward play from the last picture shows every picture once, in reverse
// order, down to the first, and numbers each as FFmpeg does.
TEST(BPictures, ReversePlayShowsEveryPictureInReverseOrder) {
    for (const SeekCase& c : kSeekCases) {
        SCOPED_TRACE(c.what);
        const std::string want = ReadAll(Fixture(std::string(c.fixture) + ".yuv"));
        ASSERT_EQ(want.size(), 50 * kPicture);
        gs::TempDir dir;
        PausedFile file(SeekCaseFile(dir, c));
        if (!file.ok) continue;
        EXPECT_EQ(Vcx_SetCurrentFrameNum(file.port, 49), 1) << Vcx_GetLastError(file.port);
        EXPECT_EQ(ShownIs(want), 49);
        {
            std::lock_guard<std::mutex> lock(g_orderMx);
            g_order.clear();
            g_orderOf = &want;
        }
        EXPECT_EQ(Vcx_SetDisplayCallBackEx(file.port, OnDisplayInTurn, nullptr), 1);
        EXPECT_EQ(Vcx_ReversePlay(file.port), 1) << Vcx_GetLastError(file.port);
        // The frame number the port gives counts down with the pictures,
        // segment after segment: each one that stood while it was read is
        // the picture shown then.
        std::vector<std::pair<int, int>> numbered;  // (number, picture shown)
        for (int i = 0; i < 1500; ++i) {
            int before;
            bool settled;
            {
                std::lock_guard<std::mutex> lock(g_orderMx);
                if (!g_order.empty() && g_order.back() == 0) break;
                before = g_order.empty() ? -1 : g_order.back();
                settled = std::chrono::steady_clock::now() - g_orderAt > std::chrono::milliseconds(15);
            }
            // The callback runs before the picture is drawn and the port's
            // number moves on (this test's callback is slow: it compares the
            // picture with all fifty): a number is taken once the picture
            // has stood a while, when it is the same read twice, a little
            // apart, while the same picture stands.
            const int number = Vcx_GetCurrentFrameNum(file.port);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            const int again = Vcx_GetCurrentFrameNum(file.port);
            {
                std::lock_guard<std::mutex> lock(g_orderMx);
                if (settled && !g_order.empty() && g_order.back() == before && before >= 0 && number == again)
                    numbered.emplace_back(number, before);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GE(numbered.size(), 10u);
        for (const auto& [number, shown] : numbered) EXPECT_EQ(number, shown);
        EXPECT_EQ(Vcx_Pause(file.port, 1), 1);
        EXPECT_EQ(Vcx_SetDisplayCallBackEx(file.port, OnDisplay, nullptr), 1);
        std::vector<int> order;
        {
            std::lock_guard<std::mutex> lock(g_orderMx);
            g_orderOf = nullptr;
            order = g_order;
        }
        // A picture may be shown again while the next group decodes.
        order.erase(std::unique(order.begin(), order.end()), order.end());
        if (!order.empty() && order.front() == 49) order.erase(order.begin());
        std::vector<int> reversed;
        for (int n = 48; n >= 0; --n) reversed.push_back(n);
        EXPECT_EQ(order, reversed);
    }
}

// Steps forward from a picture show each next one, across a key frame and
// up to the last picture.
TEST(BPictures, ForwardStepsLandOnEachPicture) {
    for (const SeekCase& c : kSeekCases) {
        SCOPED_TRACE(c.what);
        const std::string want = ReadAll(Fixture(std::string(c.fixture) + ".yuv"));
        ASSERT_EQ(want.size(), 50 * kPicture);
        gs::TempDir dir;
        PausedFile file(SeekCaseFile(dir, c));
        if (!file.ok) continue;
        for (int from : {0, 20, 44}) {
            SCOPED_TRACE(from);
            EXPECT_EQ(Vcx_SetCurrentFrameNum(file.port, (unsigned)from), 1) << Vcx_GetLastError(file.port);
            EXPECT_EQ(ShownIs(want), from);
            for (int n = from + 1; n < from + 8 && n < 50; ++n) {
                EXPECT_EQ(Vcx_OneByOne(file.port), 1) << n << ": " << Vcx_GetLastError(file.port);
                EXPECT_EQ(Vcx_GetCurrentFrameNum(file.port), n);
                EXPECT_EQ(ShownIs(want), n);
            }
        }
        // Stepped to the end, a step back still lands on the picture before.
        EXPECT_EQ(Vcx_OneByOneBack(file.port), 1) << Vcx_GetLastError(file.port);
        EXPECT_EQ(ShownIs(want), 48);
    }
}

// MPEG-4 Part 2 with two B pictures in a transport stream from FFmpeg.
TEST(BPictures, Mpeg4TransportStreamGivesFfmpegsPictures) {
    std::vector<Shown> got = Play(Fixture("mpeg4.ts"));
    ExpectFfmpegsPictures(got, Fixture("mpeg4.yuv"), "mpeg4");
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].info.nFrameNum, (int)i);
}

// A transport stream cut in the middle of its first group (its tables kept):
// play starts at the next key frame and shows FFmpeg's pictures from there.
TEST(BPictures, TransportStreamCutInItsFirstGroupPlaysFromTheNextKeyFrame) {
    gs::TempDir dir;
    for (const char* name : {"b2", "defaults"}) {
        SCOPED_TRACE(name);
        gs::Bytes ts = gs::ReadFile(Fixture(std::string(name) + ".ts"));
        ASSERT_GT(ts.size(), 188u * 100);
        const size_t packets = ts.size() / 188;
        // The tables (the first two packets), then from a quarter in.
        gs::Bytes cut(ts.begin(), ts.begin() + 2 * 188);
        cut.insert(cut.end(), ts.begin() + (long)(packets / 4 * 188), ts.end());
        const std::string path = dir.File(std::string(name) + "-late.ts");
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(cut.data(), 1, cut.size(), f);
        std::fclose(f);
        std::vector<Shown> got = Play(path);
        const std::string want = ReadAll(Fixture(std::string(name) + ".yuv"));
        ASSERT_EQ(got.size(), 25u);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i].data == FfmpegPicture(want, 25 + (int)i)) << "picture " << i;
    }
}


// Transport streams pushed behind a media header naming them: H.264 with B
// pictures, and MPEG-2 with B pictures, which plays on this path only (a
// transport stream file of MPEG-2 is refused).
TEST(BPictures, TransportStreamsPushedBehindAMediaHeaderGiveFfmpegsPictures) {
    struct Case {
        const char* name;
        uint16_t codec;
    } cases[] = {{"b2", 0x100}, {"defaults", 0x100}, {"mpeg2", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Shown> got = PushStream(gs::MakeZqwbHeader(3, c.codec), gs::ReadFile(Fixture(std::string(c.name) + ".ts")));
        ExpectFfmpegsPictures(got, Fixture(std::string(c.name) + ".yuv"), c.name);
    }
}

// MPEG-4 Part 2 with two B pictures in the maker's group stream (a P picture
// and the B pictures shown before it share a group), opened as a file and
// pushed behind its media header.
TEST(BPictures, Mpeg4InTheMakersGroupStreamGivesFfmpegsPictures) {
    gs::TempDir dir;
    const std::string path = WriteMpeg4GroupStream(dir);
    std::vector<Shown> got = Play(path);
    ExpectFfmpegsPictures(got, Fixture("mpeg4cg.yuv"), "file");
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].info.nFrameNum, (int)i) << "file";

    const gs::Bytes all = gs::ReadFile(path);
    ASSERT_GT(all.size(), 40u);
    got = PushStream(gs::Bytes(all.begin(), all.begin() + 40), gs::Bytes(all.begin() + 40, all.end()));
    ExpectFfmpegsPictures(got, Fixture("mpeg4cg.yuv"), "pushed");
}

// MPEG-4 Part 2 with two B pictures (open groups) as FFmpeg sends it over RTP.
TEST(BPictures, Mpeg4RtpFromFfmpegPushedAsAStreamGivesFfmpegsPictures) {
    std::vector<Shown> got = PushRtp(Fixture("mpeg4.sdp"), Fixture("mpeg4.rtp"));
    ExpectFfmpegsPictures(got, Fixture("mpeg4.yuv"), "mpeg4 over RTP");
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_EQ(got[i].info.nFrameNum, got[i - 1].info.nFrameNum + 1) << "picture " << i;
}

// MPEG-4 Part 2 and MPEG-2 with two B pictures in closed groups in the
// maker's program stream (stream map, company mark, two B pictures announced).
TEST(BPictures, Mpeg4AndMpeg2InTheMakersProgramStreamGiveFfmpegsPictures) {
    gs::TempDir dir;
    for (const char* name : {"mpeg4cg", "mpeg2cg"}) {
        SCOPED_TRACE(name);
        const std::string path = WriteMakersPs(dir, name, name[4] == '4');
        ExpectFfmpegsPictures(Play(path), Fixture(std::string(name) + ".yuv"), path);
    }
}

// The index of the maker's program stream announcing its B pictures counts
// every picture: a group's B pictures, which carry no frame number of their
// own, are counted onto their P picture's.
TEST(BPictures, TheMakersProgramStreamIndexCountsEveryPicture) {
    struct Case {
        const char* name;
        uint32_t bFrames;
    } cases[] = {{"b1", 1}, {"b2", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gs::TempDir dir;
        const std::string path = WritePs(dir, c.name, true, c.bFrames);
        int port = -1;
        ASSERT_EQ(Vcx_GetPort(&port), 1);
        ASSERT_EQ(Vcx_SetFileRefCallBack(port, [](int, void*) {}, nullptr), 1);
        ASSERT_EQ(Vcx_OpenFile(port, path.c_str()), 1) << Vcx_GetLastError(port);
        VCX_FRAME_POS key{};
        for (int i = 0; i < 3000 && Vcx_GetKeyFramePos(port, 0, 2, &key) != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(Vcx_GetFileTotalFrames(port), 50);
        EXPECT_EQ(Vcx_CloseFile(port), 1);
        EXPECT_EQ(Vcx_FreePort(port), 1);
    }
}

// The maker's program stream whose descriptor announces no B pictures while
// its stream has them: nothing folds the B frames, and the decoder refuses a
// B frame of its own as a frame type it does not take. The I and P pictures
// play on, each FFmpeg's picture of its place, in order, and the index
// counts every frame by its pack header.
TEST(BPictures, TheMakersProgramStreamAnnouncingNoBPicturesShowsItsAnchors) {
    gs::TempDir dir;
    const std::string path = WritePs(dir, "b1", true, 0);
    const std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(Fixture("b1.264")));
    const std::vector<uint32_t> at = DisplayPlaces(Fixture("b1.pts"));
    ASSERT_EQ(at.size(), aus.size());
    const std::string want = ReadAll(Fixture("b1.yuv"));
    std::vector<uint32_t> anchors;
    for (size_t i = 0; i < aus.size(); ++i)
        if (aus[i].type != 'B') anchors.push_back(at[i]);
    const std::vector<Shown> got = Play(path);
    ASSERT_EQ(got.size(), anchors.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i].data == FfmpegPicture(want, (int)anchors[i])) << "picture " << i;
        if (i) EXPECT_GT(got[i].info.nStamp, got[i - 1].info.nStamp) << "picture " << i;
    }

    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    ASSERT_EQ(Vcx_SetFileRefCallBack(port, [](int, void*) {}, nullptr), 1);
    ASSERT_EQ(Vcx_OpenFile(port, path.c_str()), 1) << Vcx_GetLastError(port);
    VCX_FRAME_POS key{};
    for (int i = 0; i < 3000 && Vcx_GetKeyFramePos(port, 0, 2, &key) != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Vcx_GetFileTotalFrames(port), 50);
    EXPECT_EQ(Vcx_CloseFile(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);
}

namespace {

// What a port shows for a picture: which of FFmpeg's it is, its number,
// time, absolute time, the display callback's stamp, and how many display
// callbacks came for it.
struct Place {
    int picture = -1;
    int frame = -1;
    int time = -1;
    VCX_SYSTEM_TIME abs{};
    int stamp = -1;
    int callbacks = 0;
};

std::mutex g_countMx;
int g_callbacks = 0;
int g_stamp = -1;

void OnDisplayCounted(VCX_DISPLAY_INFO* d) {
    OnDisplay(d);
    if (!d || d->nType != 3) return;
    std::lock_guard<std::mutex> lock(g_countMx);
    ++g_callbacks;
    g_stamp = d->nStamp;
}

void ResetCount() {
    std::lock_guard<std::mutex> lock(g_countMx);
    g_callbacks = 0;
    g_stamp = -1;
}

Place PlaceNow(int port, const std::string& want) {
    Place p;
    p.picture = ShownIs(want);
    p.frame = Vcx_GetCurrentFrameNum(port);
    p.time = Vcx_GetPlayedTimeEx(port);
    Vcx_GetSystemTime(port, &p.abs);
    std::lock_guard<std::mutex> lock(g_countMx);
    p.stamp = g_stamp;
    p.callbacks = g_callbacks;
    return p;
}

// A back step decodes as a seek does; a step forward is played, and a
// played picture of the maker's group takes its own absolute time where a
// seek gives it the group's.
void ExpectSamePlace(const Place& got, const Place& want, int n, bool back) {
    EXPECT_EQ(got.picture, n) << "FFmpeg's picture";
    EXPECT_EQ(got.frame, n);
    EXPECT_EQ(got.time, want.time);
    if (back) {
        EXPECT_EQ(std::memcmp(&got.abs, &want.abs, sizeof(got.abs)), 0) << "absolute time";
    }
    EXPECT_EQ(got.stamp, want.stamp);
    EXPECT_EQ(got.callbacks, 1) << "display callbacks";
}

// What a seek to each picture shows: the places steps must match.
std::vector<Place> PlacesBySeeking(int port, const std::string& want, int frames = 50) {
    std::vector<Place> places(frames);
    for (int n = 0; n < frames; ++n) {
        ResetCount();
        EXPECT_EQ(Vcx_SetCurrentFrameNum(port, (unsigned)n), 1) << Vcx_GetLastError(port);
        places[n] = PlaceNow(port, want);
        EXPECT_EQ(places[n].picture, n);
    }
    return places;
}

// One step (back or forward) that is to land on picture n as a seek does.
void Step(int port, bool back, int n, const std::vector<Place>& places, const std::string& want) {
    SCOPED_TRACE(std::string(back ? "back to " : "forward to ") + std::to_string(n));
    ResetCount();
    ASSERT_EQ(back ? Vcx_OneByOneBack(port) : Vcx_OneByOne(port), 1) << Vcx_GetLastError(port);
    ExpectSamePlace(PlaceNow(port, want), places[n], n, back);
}

}  // namespace

// Steps back from the last picture to the first: each shows FFmpeg's
// picture with the number, times and one display callback a seek to it
// gives, across the key frame and down to the file's start, where the next
// step fails as before.
TEST(BPictures, BackStepsFromTheLastPictureToTheFirstLandOnEachPicture) {
    for (const SeekCase& c : kSeekCases) {
        SCOPED_TRACE(c.what);
        const std::string want = ReadAll(Fixture(std::string(c.fixture) + ".yuv"));
        ASSERT_EQ(want.size(), 50 * kPicture);
        gs::TempDir dir;
        PausedFile file(SeekCaseFile(dir, c));
        if (!file.ok) continue;
        EXPECT_EQ(Vcx_SetDisplayCallBackEx(file.port, OnDisplayCounted, nullptr), 1);
        const std::vector<Place> places = PlacesBySeeking(file.port, want);
        EXPECT_EQ(Vcx_SetCurrentFrameNum(file.port, 49), 1);
        for (int n = 48; n >= 0; --n) Step(file.port, true, n, places, want);
        ResetCount();
        EXPECT_EQ(Vcx_OneByOneBack(file.port), 0) << "a step back from the first picture";
        EXPECT_EQ(Vcx_GetCurrentFrameNum(file.port), 0);
        EXPECT_EQ(PlaceNow(file.port, want).callbacks, 0);
        // Forward again from the start, across the key frame.
        for (int n = 1; n <= 27; ++n) Step(file.port, false, n, places, want);
        EXPECT_EQ(Vcx_SetDisplayCallBackEx(file.port, OnDisplay, nullptr), 1);
    }
}

// Back steps mixed with turns forward, seeks, play and backward play: every
// step lands where a seek to its picture does.
TEST(BPictures, BackStepsWithTurnsSeeksAndPlayLandOnEachPicture) {
    // The maker's group stream, x264's defaults in a transport and a program
    // stream, and MPEG-4's open groups.
    for (int i : {0, 2, 4, 6}) {
        const SeekCase& c = kSeekCases[i];
        SCOPED_TRACE(c.what);
        const std::string want = ReadAll(Fixture(std::string(c.fixture) + ".yuv"));
        gs::TempDir dir;
        PausedFile file(SeekCaseFile(dir, c));
        if (!file.ok) continue;
        EXPECT_EQ(Vcx_SetDisplayCallBackEx(file.port, OnDisplayCounted, nullptr), 1);
        const std::vector<Place> places = PlacesBySeeking(file.port, want);
        const int port = file.port;
        EXPECT_EQ(Vcx_SetCurrentFrameNum(port, 40), 1);
        int at = 40;
        auto back = [&](int count) {
            for (int i = 0; i < count; ++i) Step(port, true, --at, places, want);
        };
        auto forward = [&](int count) {
            for (int i = 0; i < count; ++i) Step(port, false, ++at, places, want);
        };
        back(17);     // to 23, across the key frame at 25
        forward(4);   // to 27, back over it
        back(6);      // to 21
        // Held down while the interval before is being decoded.
        back(10);     // to 11
        EXPECT_EQ(Vcx_SetCurrentFrameNum(port, 30), 1);
        at = 30;
        back(7);      // to 23
        forward(1);
        back(3);      // to 21
        // Play on from there, then back from where play was paused.
        ASSERT_EQ(Vcx_Play(port, 0), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(Vcx_Pause(port, 1), 1);
        at = Vcx_GetCurrentFrameNum(port);
        EXPECT_GE(at, 21);
        EXPECT_EQ(ShownIs(want), at) << "play went on from the picture stepped to";
        if (at > 5) back(5);
        // Backward play from a step, paused, and a step back.
        ASSERT_EQ(Vcx_SetCurrentFrameNum(port, 35), 1);
        at = 35;
        back(2);
        ASSERT_EQ(Vcx_ReversePlay(port), 1) << Vcx_GetLastError(port);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        ASSERT_EQ(Vcx_Pause(port, 1), 1);
        ASSERT_EQ(Vcx_SetCurrentFrameNum(port, 26), 1);
        ASSERT_EQ(Vcx_Play(port, 0), 1);
        ASSERT_EQ(Vcx_Pause(port, 1), 1);
        at = Vcx_GetCurrentFrameNum(port);
        if (at > 3) back(3);
        EXPECT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplay, nullptr), 1);
    }
}

// A port closed and freed while its decode thread decodes the interval
// before the one stepped into, at several moments of that work.
TEST(BPictures, ClosingWhileTheIntervalBeforeIsDecodedEndsCleanly) {
    const SeekCase& c = kSeekCases[2];  // x264's defaults in a transport stream
    const std::string want = ReadAll(Fixture(std::string(c.fixture) + ".yuv"));
    gs::TempDir dir;
    const std::string path = SeekCaseFile(dir, c);
    for (int wait : {0, 1, 2, 4, 8}) {
        SCOPED_TRACE(wait);
        int port = -1;
        ASSERT_EQ(Vcx_GetPort(&port), 1);
        ASSERT_EQ(Vcx_SetFileRefCallBack(port, [](int, void*) {}, nullptr), 1);
        ASSERT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplay, nullptr), 1);
        ASSERT_EQ(Vcx_OpenFile(port, path.c_str()), 1);
        Vcx_SetPicQuality(port, 1);
        VCX_FRAME_POS key{};
        for (int i = 0; i < 2000 && Vcx_GetKeyFramePos(port, 0, 2, &key) != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        {
            std::lock_guard<std::mutex> lock(g_shownMx);
            g_shown.clear();
        }
        ASSERT_EQ(Vcx_Play(port, 0), 1);
        for (int i = 0; i < 2000 && LastShown().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Vcx_Pause(port, 1), 1);
        ASSERT_EQ(Vcx_SetCurrentFrameNum(port, 30), 1);
        EXPECT_EQ(ShownIs(want), 30);
        ASSERT_EQ(Vcx_OneByOneBack(port), 1) << Vcx_GetLastError(port);
        EXPECT_EQ(ShownIs(want), 29);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        if (wait % 2) {
            EXPECT_EQ(Vcx_Stop(port), 1);
        }
        EXPECT_EQ(Vcx_CloseFile(port), 1);
        EXPECT_EQ(Vcx_FreePort(port), 1);
    }
}

// Four seconds with a key frame every 20 pictures: steps back from the last
// picture to the first cross four key frames while the intervals before
// are decoded beside the chain, several at once. In a transport stream
// each step lands where a seek to its picture does, also after a turn
// forward over a key frame and after a seek made while intervals were
// still being decoded; in a program stream each shows FFmpeg's picture.
// Ports closed while intervals are decoded end cleanly.
TEST(BPictures, BackStepsAcrossManyIntervalsLandOnEachPicture) {
    constexpr int kFrames = 100;
    const std::string want = ReadAll(Fixture("long.yuv"));
    ASSERT_EQ(want.size(), kFrames * kPicture);
    gs::TempDir dir;
    const std::string ts = Fixture("long.ts");
    const std::string ps = WritePs(dir, "long", false, 0);
    {
        PausedFile file(ts, kFrames);
        ASSERT_TRUE(file.ok);
        const int port = file.port;
        EXPECT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplayCounted, nullptr), 1);
        const std::vector<Place> places = PlacesBySeeking(port, want, kFrames);
        int at = kFrames - 1;
        auto back = [&](int to) {
            while (at > to && !::testing::Test::HasFatalFailure()) Step(port, true, --at, places, want);
        };
        auto forward = [&](int to) {
            while (at < to && !::testing::Test::HasFatalFailure()) Step(port, false, ++at, places, want);
        };
        ASSERT_EQ(Vcx_SetCurrentFrameNum(port, (unsigned)at), 1);
        back(59);
        forward(62);
        back(45);
        ASSERT_EQ(Vcx_SetCurrentFrameNum(port, 85), 1);
        at = 85;
        back(0);
        ResetCount();
        EXPECT_EQ(Vcx_OneByOneBack(port), 0) << "a step back from the first picture";
        EXPECT_EQ(PlaceNow(port, want).callbacks, 0);
        EXPECT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplay, nullptr), 1);
    }
    {
        SCOPED_TRACE("a program stream");
        PausedFile file(ps, kFrames);
        ASSERT_TRUE(file.ok);
        ASSERT_EQ(Vcx_SetCurrentFrameNum(file.port, kFrames - 1), 1);
        for (int n = kFrames - 2; n >= 0; --n) {
            ASSERT_EQ(Vcx_OneByOneBack(file.port), 1) << n << ": " << Vcx_GetLastError(file.port);
            EXPECT_EQ(Vcx_GetCurrentFrameNum(file.port), n);
            EXPECT_EQ(ShownIs(want), n);
        }
    }
    for (const std::string& path : {ts, ps})
        for (int steps : {2, 21}) {
            SCOPED_TRACE(path + ", closed after " + std::to_string(steps) + " steps");
            PausedFile file(path, kFrames);
            ASSERT_TRUE(file.ok);
            ASSERT_EQ(Vcx_SetCurrentFrameNum(file.port, kFrames - 1), 1);
            for (int i = 0; i < steps; ++i) ASSERT_EQ(Vcx_OneByOneBack(file.port), 1) << Vcx_GetLastError(file.port);
            EXPECT_EQ(ShownIs(want), kFrames - 1 - steps);
        }
}

namespace {

// One port's last picture, kept by its own display callback.
struct PortPicture {
    std::mutex mx;
    std::string i420;
    static void OnDisplay(VCX_DISPLAY_INFO* d) {
        if (!d || !d->nUser || d->nType != 3 || d->nBufLen != (int)kPicture) return;
        const size_t y = kW * kH, c = y / 4;
        std::string i420(d->pBuf, kPicture);
        i420.replace(y, c, d->pBuf + y + c, c);
        i420.replace(y + c, c, d->pBuf + y, c);
        auto* self = static_cast<PortPicture*>(d->nUser);
        std::lock_guard<std::mutex> lock(self->mx);
        self->i420 = i420;
    }
    int Is(const std::string& yuv) {
        std::lock_guard<std::mutex> lock(mx);
        for (size_t n = 0; n * kPicture < yuv.size(); ++n)
            if (i420 == FfmpegPicture(yuv, (int)n)) return (int)n;
        return -1;
    }
};

}  // namespace

// Five ports step back through the 100-picture transport stream at once,
// each on its own thread, while the process keeps room for some 60 of their
// pictures beside what it held: the oldest are dropped, a step that finds
// its picture gone decodes again, and every step shows FFmpeg's picture
// with its number. Two ports are closed while their intervals are being
// decoded; the others step on.
TEST(BPictures, ManyPortsSteppingBackShareTheProcessBoundAndLandOnEachPicture) {
    constexpr int kFrames = 100, kPorts = 5;
    const std::string want = ReadAll(Fixture("long.yuv"));
    ASSERT_EQ(want.size(), kFrames * kPicture);
    const std::string path = Fixture("long.ts");
    CBackStepPool& pool = CBackStepPool::Process();
    const uint64_t limit = pool.Limit();
    struct Restore {
        CBackStepPool& pool;
        uint64_t limit;
        ~Restore() { pool.SetLimit(limit); }
    } restore{pool, limit};
    pool.SetLimit(pool.Used() + 60 * kPicture);
    std::vector<PortPicture> shown(kPorts);
    std::vector<int> ports(kPorts, -1);
    for (int i = 0; i < kPorts; ++i) {
        int& port = ports[i];
        ASSERT_EQ(Vcx_GetPort(&port), 1);
        ASSERT_EQ(Vcx_SetFileRefCallBack(port, [](int, void*) {}, nullptr), 1);
        ASSERT_EQ(Vcx_SetDisplayCallBackEx(port, &PortPicture::OnDisplay, &shown[i]), 1);
        ASSERT_EQ(Vcx_OpenFile(port, path.c_str()), 1) << Vcx_GetLastError(port);
        Vcx_SetPicQuality(port, 1);
        VCX_FRAME_POS key{};
        for (int t = 0; t < 2000 && Vcx_GetKeyFramePos(port, 0, 2, &key) != 1; ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Vcx_Play(port, 0), 1);
        for (int t = 0; t < 2000 && shown[i].Is(want) < 0; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Vcx_Pause(port, 1), 1);
        ASSERT_EQ(Vcx_SetCurrentFrameNum(port, kFrames - 1), 1);
    }
    std::vector<std::vector<int>> wrong(kPorts);
    std::vector<int> failed(kPorts, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kPorts; ++i)
        threads.emplace_back([&, i] {
            // Ports 3 and 4 close three steps into their second and fourth
            // intervals.
            const int last = i == 3 ? 77 : i == 4 ? 37 : 0;
            for (int n = kFrames - 2; n >= last; --n) {
                if (Vcx_OneByOneBack(ports[i]) != 1) {
                    ++failed[i];
                    continue;
                }
                if (Vcx_GetCurrentFrameNum(ports[i]) != n || shown[i].Is(want) != n) wrong[i].push_back(n);
            }
            if (last > 0) {
                Vcx_Stop(ports[i]);
                Vcx_CloseFile(ports[i]);
                Vcx_FreePort(ports[i]);
                ports[i] = -1;
            }
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kPorts; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(failed[i], 0);
        EXPECT_TRUE(wrong[i].empty()) << "first wrong step to " << (wrong[i].empty() ? -1 : wrong[i][0]);
        if (ports[i] < 0) continue;
        EXPECT_EQ(Vcx_OneByOneBack(ports[i]), 0) << "a step back from the first picture";
        EXPECT_EQ(Vcx_Stop(ports[i]), 1);
        EXPECT_EQ(Vcx_CloseFile(ports[i]), 1);
        EXPECT_EQ(Vcx_FreePort(ports[i]), 1);
    }
}
