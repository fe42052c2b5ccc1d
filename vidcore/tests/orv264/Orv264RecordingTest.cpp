// A recording of the maker's format whose media header says video codec 1:
// converted ORV264 frames in its groups play through the port API, every
// picture equal to FFmpeg's decode of the x264 original, in display order.
#include <gtest/gtest.h>

#include <algorithm>

#include "../clip/ClipSupport.h"
#include "Orv264Recording.h"
#include "Orv264TestUtil.h"

namespace {

// Plays a file at a port with B pictures filtered (FFmpeg filters them too).
bool PlayOrv264File(const std::string& path, clip::Played* p)
{
    int port = -1;
    if (Vcx_GetPort(&port) != 1)
        return false;
    // The callbacks are set before the file opens, so that none fired during or after the opening
    // is missed; the chain stops at the first call that fails. The wait for the index callback
    // comes last, because the frame total is read right after it.
    bool ok = Vcx_SetFileRefCallBack(port, &clip::Played::OnIndex, p) == 1 &&
              Vcx_SetFileEndCallback(port, &clip::Played::OnEnd, p) == 1 && Vcx_SetDecCBStream(port, 1) == 1 &&
              Vcx_SetDecCallBackExMend(port, &clip::Played::OnDecode, nullptr, 0, p) == 1 &&
              Vcx_OpenFile(port, path.c_str()) == 1 && Vcx_SetPicQuality(port, 1) == 1 &&
              p->WaitFor([&] { return p->indexed > 0; });
    if (ok) {
        p->totalFrames = Vcx_GetFileTotalFrames(port);
        // Stopping before the end callback would cut the list of pictures short, so the end is
        // awaited first.
        ok = Vcx_Play(port, 0) == 1 && p->WaitFor([&] { return p->ended > 0; });
        Vcx_Stop(port);
        Vcx_CloseFile(port);
    }
    // The port is given back whether or not playback worked.
    Vcx_FreePort(port);
    return ok;
}

struct RecordingCase {
    const char* name;
    int width, height;
    // A type may stand twice to fill the array: bpairs names just two kinds of group.
    uint32_t groupTypes[3];  // group types the stream must have
};

void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.name; }

class Orv264Recording : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(Orv264Recording, PlaysByCodecCode1AsFfmpegDecodes)
{
    const RecordingCase c = GetParam();
    const auto conv = ConvertX264ToOrv264(Orv264ReadFile(Orv264FixturePath(std::string(c.name) + ".264")));
    ASSERT_TRUE(conv.ok) << conv.error;
    const auto oracle = Orv264ReadFile(Orv264FixturePath(std::string(c.name) + ".yuv"));
    // 4:2:0 picture: 352x288 gives 101376 luma and 50688 chroma bytes, 152064 together.
    const size_t bytes = size_t(c.width) * size_t(c.height) * 3 / 2;
    const size_t count = oracle.size() / bytes;
    ASSERT_GT(count, 0u);
    // Makes sure the fixture really holds the group types of the case; without this the comparison
    // could pass on a stream that has no B pictures.
    for (uint32_t type : c.groupTypes)
        EXPECT_TRUE(std::any_of(conv.frames.begin(), conv.frames.end(),
                                [&](const Orv264TestFrame& f) { return f.frameType == type; }))
            << "no group of type " << std::hex << type;

    gs::TempDir dir;
    const std::string path = dir.File("orv264.rec");
    // The stream's own frame numbers start from 300, while the total and the pictures checked
    // below count from zero.
    ASSERT_TRUE(gs::WriteFileBytes(path, Orv264RecordingBytes(conv.frames, c.width, c.height, 300)));

    clip::Played played;
    ASSERT_TRUE(PlayOrv264File(path, &played));
    EXPECT_EQ(played.totalFrames, int(count));
    std::lock_guard<std::mutex> lock(played.mx);
    // A hard stop, since the loop below indexes played.pictures up to count.
    ASSERT_EQ(played.pictures.size(), count);
    for (size_t k = 0; k < count; ++k)
        EXPECT_TRUE(std::equal(played.pictures[k].begin(), played.pictures[k].end(), oracle.begin() + long(k * bytes)))
            << "picture " << k;
}

INSTANTIATE_TEST_SUITE_P(Converted, Orv264Recording,
                         ::testing::Values(RecordingCase{"cif", 352, 288, {0x1001, 0x1003, 0x1004}},
                                           RecordingCase{"bpairs", 176, 144, {0x1001, 0x1005, 0x1005}}),
                         [](const ::testing::TestParamInfo<RecordingCase>& i) { return std::string(i.param.name); });

}  // namespace
