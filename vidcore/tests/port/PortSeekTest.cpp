// Frame-accurate seeking at a port on a recording of the maker's format whose
// H.264 is x264's default (CABAC, loop filter): the picture shown after a
// seek to frame N is FFmpeg's decode of frame N, byte for byte, and a step
// back shows N - 1. The same clip pushed as a stream whose groups of pictures
// come the last first, as a recorder sends a reverse playback, and turned to
// reverse before its first picture: each group shows from its last picture to
// its first.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecordingFiles.h"
#include "VcxApi.h"

namespace {

constexpr int kW = 96, kH = 64, kFrames = 26;
constexpr size_t kPicture = kW * kH * 3 / 2;

std::mutex g_mx;
std::string g_shown;
std::vector<std::string> g_all;
int g_count = 0;

void OnDisplay(VCX_DISPLAY_INFO* d) {
    if (!d || d->nType != 3 || d->nBufLen != (int)kPicture) return;
    std::lock_guard<std::mutex> lock(g_mx);
    g_shown.assign(d->pBuf, kPicture);
    g_all.push_back(g_shown);
    ++g_count;
}

// FFmpeg's pictures of the clip, in the engine's YV12 (V plane before U).
std::vector<std::string> FfmpegPictures(const std::string& clip, gs::TempDir& dir) {
    const std::string yuv = dir.File("ref.yuv");
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -i '" + clip + "' -f rawvideo -pix_fmt yuv420p '" + yuv + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const gs::Bytes ref = gs::ReadFile(yuv);
    EXPECT_EQ(ref.size(), kPicture * kFrames);
    std::vector<std::string> out;
    const size_t y = kW * kH, c = y / 4;
    for (size_t at = 0; at + kPicture <= ref.size(); at += kPicture) {
        const char* f = reinterpret_cast<const char*>(ref.data()) + at;
        out.push_back(std::string(f, y) + std::string(f + y + c, c) + std::string(f + y, c));
    }
    return out;
}

std::string Shown() {
    std::lock_guard<std::mutex> lock(g_mx);
    return g_shown;
}

int Count() {
    std::lock_guard<std::mutex> lock(g_mx);
    return g_count;
}

}  // namespace

TEST(PortSeek, SeekShowsTheFrameFfmpegDecodesAndStepBackTheOneBefore) {
    const std::string clip = std::string(SUITE_FIXTURE_DIR) + "/seek/clip.264";
    gs::TempDir dir;
    const std::vector<std::string> ref = FfmpegPictures(clip, dir);
    ASSERT_EQ(ref.size(), (size_t)kFrames);
    auto frame = [&](int n) { return ref[n]; };

    gs::BuildOptions opt = gs::RecordingOptions();
    gs::BuiltStream built = gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(clip)), opt);
    ASSERT_EQ(built.frames.size(), (size_t)kFrames);
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
    rec.AddStream(built);
    const std::string path = dir.File("seek.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));

    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    ASSERT_EQ(Vcx_SetFileRefCallBack(port, [](int, void*) {}, nullptr), 1);
    ASSERT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplay, nullptr), 1);
    ASSERT_EQ(Vcx_OpenFile(port, path.c_str()), 1) << Vcx_GetLastError(port);
    // The index is built on its own thread; seeking needs it.
    VCX_FRAME_POS key{};
    for (int i = 0; i < 2000 && Vcx_GetKeyFramePos(port, 0, 2, &key) != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    for (int i = 0; i < 2000 && Count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(Count(), 0);
    ASSERT_EQ(Vcx_Pause(port, 1), 1);

    // Key frames are 0, 12 and 24: targets on them, just after, and the last.
    for (int n : {13, 0, 7, 25, 12, 1, 23, 24}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(Vcx_SetCurrentFrameNum(port, (unsigned)n), 1) << Vcx_GetLastError(port);
        EXPECT_EQ(Vcx_GetCurrentFrameNum(port), n);
        EXPECT_TRUE(Shown() == frame(n)) << "the picture of frame " << n;
        if (n == 0) continue;
        ASSERT_EQ(Vcx_OneByOneBack(port), 1) << Vcx_GetLastError(port);
        EXPECT_EQ(Vcx_GetCurrentFrameNum(port), n - 1);
        EXPECT_TRUE(Shown() == frame(n - 1)) << "the picture of frame " << n - 1;
    }
    EXPECT_EQ(Vcx_SetCurrentFrameNum(port, kFrames), 0) << "past the last frame";
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_CloseFile(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);
}

TEST(PortSeek, AStreamTurnedToReverseBeforeItsFirstPictureShowsEachGroupLastToFirst) {
    const std::string clip = std::string(SUITE_FIXTURE_DIR) + "/seek/clip.264";
    gs::TempDir dir;
    const std::vector<std::string> ref = FfmpegPictures(clip, dir);
    ASSERT_EQ(ref.size(), (size_t)kFrames);
    gs::BuiltStream built = gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(clip)), gs::RecordingOptions());
    ASSERT_EQ(built.groupOffsets.size(), (size_t)kFrames);
    // Key pictures at 0, 12 and 24.
    struct Case {
        const char* what;
        bool backAgain;            // turned forward again before the first picture
        std::vector<int> groups;   // GOPs by their first picture, in the order sent
    };
    const Case cases[] = {{"reverse: the groups sent 24-25, 12-23, 0-11", false, {24, 12, 0}},
                          {"turned forward again: the stream in its order", true, {0, 12, 24}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gs::Bytes body;
        std::vector<std::string> want;
        for (int first : c.groups) {
            const int end = first == 24 ? kFrames : first + 12;
            const size_t from = built.groupOffsets[first];
            const size_t to = end < kFrames ? built.groupOffsets[end] : built.stream.size();
            body.insert(body.end(), built.stream.begin() + from, built.stream.begin() + to);
            if (c.backAgain)
                for (int n = first; n < end; ++n) want.push_back(ref[n]);
            else
                for (int n = end; n-- > first;) want.push_back(ref[n]);
        }
        {
            std::lock_guard<std::mutex> lock(g_mx);
            g_all.clear();
        }
        int port = -1;
        ASSERT_EQ(Vcx_GetPort(&port), 1);
        ASSERT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplay, nullptr), 1);
        ASSERT_EQ(Vcx_SetStreamOpenMode(port, STREAME_FILE), 1);
        ASSERT_EQ(Vcx_OpenStream(port, reinterpret_cast<const char*>(built.stream.data()), 40, 256 * 1024), 1)
            << Vcx_GetLastError(port);
        ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
        ASSERT_EQ(Vcx_ReversePlay(port), 1) << Vcx_GetLastError(port);
        if (c.backAgain) ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
        for (size_t at = 0; at < body.size();) {
            const size_t n = std::min<size_t>(4096, body.size() - at);
            int tries = 0;
            while (!Vcx_InputData(port, reinterpret_cast<const char*>(body.data() + at), unsigned(n))) {
                ASSERT_EQ(Vcx_GetLastError(port), 11);
                ASSERT_LT(++tries, 5000);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            at += n;
        }
        // The end of the stream closes its last group.
        ASSERT_EQ(Vcx_InputData(port, nullptr, 0xFFFFFFFFu), 1);
        auto shown = [] {
            std::lock_guard<std::mutex> lock(g_mx);
            return g_all.size();
        };
        for (int i = 0; i < 3000 && shown() < want.size(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(Vcx_Stop(port), 1);
        EXPECT_EQ(Vcx_CloseStream(port), 1);
        EXPECT_EQ(Vcx_FreePort(port), 1);
        std::lock_guard<std::mutex> lock(g_mx);
        ASSERT_EQ(g_all.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(g_all[i] == want[i]) << "picture " << i << " shown";
    }
}
