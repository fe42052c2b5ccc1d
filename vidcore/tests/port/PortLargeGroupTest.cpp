// Recordings of the maker's format whose groups are larger than the file
// source's 1 MiB buffer: a high-rate clip (every picture over 1 MiB) plays at
// a port to its end as FFmpeg decodes it, and a group past the engine's bound
// is passed over as a broken group while the key groups after it play.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "PortEvents.h"
#include "RecordingFiles.h"
#include "VcxApi.h"

namespace {

const std::string kDir = std::string(SUITE_FIXTURE_DIR) + "/largegroup";
constexpr int kWidth = 960, kHeight = 540;

using porttest::OnEnd;
using porttest::OnIndex;
using porttest::WaitFor;

struct Seen : porttest::PortEvents {
    std::vector<gs::Bytes> pictures;
};

void OnDecode(int, char* buf, int length, VCX_FRAME_INFO* info, void* user, int) {
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->mx);
    if (info->nType == 3 && info->nWidth == kWidth && info->nHeight == kHeight &&
        length == kWidth * kHeight * 3 / 2)
        s->pictures.emplace_back(reinterpret_cast<uint8_t*>(buf), reinterpret_cast<uint8_t*>(buf) + length);
}

// Plays the file at a port to its end; the pictures the decode callback got.
std::vector<gs::Bytes> PlayToEnd(const std::string& path) {
    int port = -1;
    EXPECT_EQ(Vcx_GetPort(&port), 1);
    Seen seen;
    EXPECT_EQ(Vcx_SetFileRefCallBack(port, OnIndex, static_cast<porttest::PortEvents*>(&seen)), 1);
    EXPECT_EQ(Vcx_SetFileEndCallback(port, OnEnd, static_cast<porttest::PortEvents*>(&seen)), 1);
    EXPECT_EQ(Vcx_SetDecCBStream(port, 1), 1);
    EXPECT_EQ(Vcx_SetDecCallBackExMend(port, OnDecode, nullptr, 0, &seen), 1);
    EXPECT_EQ(Vcx_OpenFile(port, path.c_str()), 1) << Vcx_GetLastError(port);
    EXPECT_TRUE(WaitFor(seen, [&] { return seen.indexed > 0; }, 120));
    EXPECT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    EXPECT_TRUE(WaitFor(seen, [&] { return seen.ended > 0; }, 120)) << "play stalled";
    Vcx_Stop(port);
    Vcx_CloseFile(port);
    Vcx_FreePort(port);
    std::lock_guard<std::mutex> lock(seen.mx);
    return seen.pictures;
}

// FFmpeg's picture i of the clip (I420), as the decode callback hands it (YV12).
gs::Bytes FfmpegPicture(const gs::Bytes& yuv, size_t i) {
    const size_t y = (size_t)kWidth * kHeight, c = y / 4;
    const uint8_t* p = yuv.data() + i * (y + 2 * c);
    gs::Bytes out(p, p + y);
    out.insert(out.end(), p + y + c, p + y + 2 * c);
    out.insert(out.end(), p + y, p + y + c);
    return out;
}

size_t CountDiffering(const gs::Bytes& a, const gs::Bytes& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

gs::BuiltStream BuildClip(uint32_t startFrame, uint32_t startClock) {
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(kDir + "/clip.264"));
    gs::BuildOptions opt = gs::RecordingOptions(startFrame, startClock);
    opt.width = kWidth;
    opt.height = kHeight;
    return gs::BuildH264GroupStream(aus, opt);
}

}  // namespace

constexpr size_t kPictures = 7;

TEST(PortLargeGroup, GroupsLargerThanTheSourceBufferPlayAsFfmpegDecodesThem) {
    const gs::Bytes yuv = gs::ReadFile(kDir + "/clip.yuv");
    ASSERT_EQ(yuv.size(), kPictures * kWidth * kHeight * 3 / 2);
    gs::BuiltStream built = BuildClip(5000, gs::kRecorderClock);
    ASSERT_EQ(built.frames.size(), kPictures);
    // The P groups with their two B pictures pass 2 MiB.
    ASSERT_EQ(built.groups.size(), 3u);
    ASSERT_GT(built.stream.size() - built.groupOffsets[2], 2u * 1024 * 1024);
    ASSERT_GT(built.groupOffsets[2] - built.groupOffsets[1], 2u * 1024 * 1024);

    gs::TempDir dir(true);
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
    rec.AddStream(built);
    const std::string path = dir.File("large.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));

    std::vector<gs::Bytes> got = PlayToEnd(path);
    ASSERT_EQ(got.size(), kPictures);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(CountDiffering(got[i], FfmpegPicture(yuv, i)), 0u) << i;
}

// A block longer than the format allows (a key picture of about 1.5 MB in one
// block) makes its group broken: the group is passed over and the clip after
// it plays from its key group.
TEST(PortLargeGroup, AGroupPastTheFormatsBoundIsSkippedAndPlayGoesOn) {
    const gs::Bytes yuv = gs::ReadFile(kDir + "/clip.yuv");
    gs::BuiltStream first = BuildClip(5000, gs::kRecorderClock);
    gs::BuiltStream second = BuildClip(5100, gs::kRecorderClock + 4 * 64);
    ASSERT_EQ(first.frames.size(), kPictures);

    gs::Group huge;
    huge.frameNum = 5050;
    huge.clock = gs::kRecorderClock + 2 * 64;
    huge.sizeCode = kWidth | (kHeight << 16);
    huge.groupType = 0x1001;
    gs::Block b;
    b.type = 0x1003;
    b.data.assign(first.frames[0].data.begin() + 20, first.frames[0].data.end());
    b.data.resize(1500000, 0);
    huge.blocks.push_back(b);

    // The first clip's key group, the broken group, then the whole clip.
    gs::TempDir dir(true);
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
    rec.AddBytes(gs::Bytes(first.stream.begin() + first.groupOffsets[0], first.stream.begin() + first.groupOffsets[1]));
    rec.AddGroup(huge);
    rec.AddStream(second);
    const std::string path = dir.File("bound.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));

    std::vector<gs::Bytes> got = PlayToEnd(path);
    ASSERT_EQ(got.size(), 1 + kPictures);
    EXPECT_EQ(CountDiffering(got[0], FfmpegPicture(yuv, 0)), 0u);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(CountDiffering(got[i], FfmpegPicture(yuv, i - 1)), 0u) << i;
}
