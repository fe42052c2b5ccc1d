// Frame-accurate seeking at a port on a recording of the maker's format whose
// H.264 is x264's default (CABAC, loop filter): the picture shown after a
// seek to frame N is FFmpeg's decode of frame N, byte for byte, and a step
// back shows N - 1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecordingFiles.h"
#include "port/VcxApi.h"

namespace {

constexpr int kW = 96, kH = 64, kFrames = 26;
constexpr size_t kPicture = kW * kH * 3 / 2;

std::mutex g_mx;
std::string g_shown;
int g_count = 0;

void OnDisplay(VCX_DISPLAY_INFO* d) {
    if (!d || d->nType != 3 || d->nBufLen != (int)kPicture) return;
    std::lock_guard<std::mutex> lock(g_mx);
    g_shown.assign(d->pBuf, kPicture);
    ++g_count;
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
    const std::string yuv = dir.File("ref.yuv");
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -i '" + clip + "' -f rawvideo -pix_fmt yuv420p '" + yuv + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const gs::Bytes ref = gs::ReadFile(yuv);
    ASSERT_EQ(ref.size(), kPicture * kFrames);
    // The engine shows YV12: the V plane before the U plane.
    auto frame = [&](int n) {
        const char* f = reinterpret_cast<const char*>(ref.data()) + n * kPicture;
        const size_t y = kW * kH, c = y / 4;
        return std::string(f, y) + std::string(f + y + c, c) + std::string(f + y, c);
    };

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
