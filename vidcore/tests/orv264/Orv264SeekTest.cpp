// Frame-accurate seeking on an ORV264 recording whose P anchors each bring two
// B pictures (groups of type 0x1005), with one or both B levels skipped: the
// picture shown is FFmpeg's picture of the target when the decoder decodes
// it, and the group's anchor when the target's B picture is skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "Orv264Converter.h"
#include "Orv264Recording.h"
#include "Orv264TestUtil.h"
#include "VcxApi.h"

namespace {

constexpr int kW = 176, kH = 144;
constexpr size_t kPicture = size_t(kW) * kH * 3 / 2;

struct Shown {
    std::mutex mx;
    std::string picture;
    int count = 0;
};
Shown g_shown;

void OnDisplay(VCX_DISPLAY_INFO* d)
{
    if (!d || d->nType != 3 || d->nBufLen != int(kPicture))
        return;
    std::lock_guard<std::mutex> lock(g_shown.mx);
    g_shown.picture.assign(d->pBuf, kPicture);
    ++g_shown.count;
}

std::string ShownPicture()
{
    std::lock_guard<std::mutex> lock(g_shown.mx);
    return g_shown.picture;
}

int ShownCount()
{
    std::lock_guard<std::mutex> lock(g_shown.mx);
    return g_shown.count;
}

struct SeekCase {
    int skippedLevels;  // Vcx_ThrowBFrameNum: 0 decodes all, 1 gives decode type 7, 2 type 8
    std::vector<std::pair<int, int>> targets;  // target frame, FFmpeg's picture shown
};

void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.skippedLevels << " B levels skipped"; }

class Orv264Seek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(Orv264Seek, ShowsTheDecodedPictureOfTheTarget)
{
    const SeekCase c = GetParam();
    const auto conv = ConvertX264ToOrv264(Orv264ReadFile(Orv264FixturePath("bpairs.264")));
    ASSERT_TRUE(conv.ok) << conv.error;
    const auto oracle = Orv264ReadFile(Orv264FixturePath("bpairs.yuv"));
    ASSERT_EQ(oracle.size(), 13 * kPicture);
    // I 0, then groups of type 0x1005 from frames 1, 4, 7 and 10 (anchors 3, 6, 9, 12).
    ASSERT_EQ(conv.frames.size(), 5u);
    for (size_t i = 1; i < conv.frames.size(); ++i)
        ASSERT_EQ(conv.frames[i].frameType, 0x1005u);
    // The engine shows Y, V, U.
    auto yv12 = [&](int n) {
        const char* f = reinterpret_cast<const char*>(oracle.data()) + size_t(n) * kPicture;
        const size_t y = size_t(kW) * kH, q = y / 4;
        return std::string(f, y) + std::string(f + y + q, q) + std::string(f + y, q);
    };

    gs::TempDir dir;
    const std::string path = dir.File("seek.rec");
    ASSERT_TRUE(gs::WriteFileBytes(path, Orv264RecordingBytes(conv.frames, kW, kH, 700)));

    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    ASSERT_EQ(Vcx_SetFileRefCallBack(port, [](int, void*) {}, nullptr), 1);
    ASSERT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplay, nullptr), 1);
    ASSERT_EQ(Vcx_OpenFile(port, path.c_str()), 1) << Vcx_GetLastError(port);
    // FFmpeg filters B pictures too.
    ASSERT_EQ(Vcx_SetPicQuality(port, 1), 1);
    ASSERT_EQ(Vcx_ThrowBFrameNum(port, unsigned(c.skippedLevels)), 1);
    VCX_FRAME_POS key{};
    for (int i = 0; i < 2000 && Vcx_GetKeyFramePos(port, 0, 2, &key) != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    for (int i = 0; i < 2000 && ShownCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(ShownCount(), 0);
    ASSERT_EQ(Vcx_Pause(port, 1), 1);

    for (const auto& [target, picture] : c.targets) {
        SCOPED_TRACE("target " + std::to_string(target));
        ASSERT_EQ(Vcx_SetCurrentFrameNum(port, unsigned(target)), 1) << Vcx_GetLastError(port);
        EXPECT_TRUE(ShownPicture() == yv12(picture)) << "FFmpeg's picture " << picture;
    }
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_CloseFile(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Bpairs, Orv264Seek,
    ::testing::Values(
        // Nothing skipped: every target, B pictures of both levels included, shows its own picture.
        SeekCase{0, {{5, 5}, {4, 4}, {11, 11}, {1, 1}, {2, 2}, {6, 6}, {0, 0}, {8, 8}, {7, 7}, {12, 12}, {10, 10}}},
        // One level: the first B of each group is decoded, the second is not and
        // shows the anchor; a target on the anchor shows it.
        SeekCase{1, {{4, 4}, {5, 6}, {6, 6}, {10, 10}, {11, 12}, {12, 12}, {1, 1}, {2, 3}, {3, 3}, {0, 0}, {7, 7}}},
        // Both levels: only the anchors are decoded; a target on either B shows its group's anchor.
        SeekCase{2, {{4, 6}, {5, 6}, {6, 6}, {10, 12}, {11, 12}, {12, 12}, {1, 3}, {2, 3}, {0, 0}, {8, 9}}}),
    [](const ::testing::TestParamInfo<SeekCase>& i) {
        return "Skip" + std::to_string(i.param.skippedLevels);
    });

}  // namespace
