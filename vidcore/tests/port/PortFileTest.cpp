// A recording of the maker's format, opened at a port: the index callback
// fires once, duration and frame count are the recording's, it plays to its
// end through the engine's own decoder with every picture reaching the decode
// callback, and its index exported from one port imports on a fresh one.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "PortEvents.h"
#include "RecordingFiles.h"
#include "VcxApi.h"

namespace {

using porttest::OnEnd;
using porttest::OnIndex;
using porttest::WaitFor;

struct Seen : porttest::PortEvents {
    std::vector<VCX_FRAME_INFO> pictures;
};

void OnDecode(int, char*, int length, VCX_FRAME_INFO* info, void* user, int) {
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->mx);
    if (info->nType == 3 && length == info->nWidth * info->nHeight * 3 / 2) s->pictures.push_back(*info);
}

// Ten rounds of the intra-only clip (5 pictures) at 25 frames a second.
std::string MakeRecording(gs::TempDir& dir, size_t* frames) {
    std::vector<gs::AccessUnit> one =
        gs::SplitAccessUnits(gs::ReadFile(std::string(SUITE_FIXTURE_DIR) + "/videodisplay/clip.264")), all;
    for (int i = 0; i < 10; ++i) all.insert(all.end(), one.begin(), one.end());
    gs::BuildOptions opt = gs::RecordingOptions();
    opt.width = 176;
    opt.height = 144;
    gs::BuiltStream built = gs::BuildH264GroupStream(all, opt);
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
    rec.AddStream(built);
    std::string path = dir.File("clip.rec");
    EXPECT_TRUE(gs::WriteRecordingFile(path, {&rec}));
    *frames = built.frames.size();
    return path;
}

}  // namespace

TEST(PortFile, RecordingIndexesPlaysToItsEndAndItsIndexMoves) {
    gs::TempDir dir;
    size_t frames = 0;
    const std::string path = MakeRecording(dir, &frames);
    ASSERT_EQ(frames, 50u);

    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    Seen seen;
    ASSERT_EQ(Vcx_SetFileRefCallBack(port, OnIndex, static_cast<porttest::PortEvents*>(&seen)), 1) << Vcx_GetLastError(port);
    ASSERT_EQ(Vcx_SetFileEndCallback(port, OnEnd, static_cast<porttest::PortEvents*>(&seen)), 1);
    ASSERT_EQ(Vcx_SetDecCBStream(port, 1), 1);
    ASSERT_EQ(Vcx_SetDecCallBackExMend(port, OnDecode, nullptr, 0, &seen), 1);
    ASSERT_EQ(Vcx_OpenFile(port, path.c_str()), 1) << Vcx_GetLastError(port);
    ASSERT_TRUE(WaitFor(seen, [&] { return seen.indexed > 0; }));
    EXPECT_EQ(Vcx_GetFileTotalFrames(port), 50);
    EXPECT_EQ(Vcx_GetFileTime(port), 49 * 40 / 1000);
    VCX_FRAME_POS key{};
    EXPECT_EQ(Vcx_GetKeyFramePos(port, 20 * 40, 2, &key), 1) << Vcx_GetLastError(port);

    ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    ASSERT_TRUE(WaitFor(seen, [&] { return seen.ended > 0; }));
    {
        std::lock_guard<std::mutex> lock(seen.mx);
        EXPECT_EQ(seen.indexed, 1);
        ASSERT_EQ(seen.pictures.size(), 50u);
        for (size_t i = 1; i < seen.pictures.size(); ++i) {
            EXPECT_EQ(seen.pictures[i].nWidth, 176);
            EXPECT_EQ(seen.pictures[i].nHeight, 144);
            EXPECT_EQ(seen.pictures[i].nStamp - seen.pictures[i - 1].nStamp, 40) << i;
        }
    }
    unsigned size = 0;
    EXPECT_EQ(Vcx_GetRefValue(port, nullptr, &size), 0);  // asks for the size
    ASSERT_GT(size, 0u);
    std::vector<char> index(size);
    ASSERT_EQ(Vcx_GetRefValue(port, index.data(), &size), 1) << Vcx_GetLastError(port);
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_CloseFile(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);

    // A fresh port opens without building an index and takes the exported one.
    int other = -1;
    ASSERT_EQ(Vcx_GetPort(&other), 1);
    ASSERT_EQ(Vcx_OpenFile(other, path.c_str()), 1);
    ASSERT_EQ(Vcx_SetRefValue(other, index.data(), size), 1) << Vcx_GetLastError(other);
    VCX_FRAME_POS again{};
    EXPECT_EQ(Vcx_GetKeyFramePos(other, 20 * 40, 2, &again), 1) << Vcx_GetLastError(other);
    EXPECT_EQ(again.nFilePos, key.nFilePos);
    EXPECT_EQ(again.nFrameNum, key.nFrameNum);
    EXPECT_EQ(Vcx_FreePort(other), 1);
}
