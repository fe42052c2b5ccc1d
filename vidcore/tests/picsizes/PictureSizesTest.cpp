// Program-stream recordings of many picture sizes, packed by the engine's own
// packer from x264 streams, with and without sound and the maker's
// descriptors, opened at a port in decode-only mode: every picture the decode
// callback gets has the stream's size and equals FFmpeg's decode of the same
// place. Sizes with odd macroblock counts, heights coded with cropping, a
// height of 128 that is all picture, key pictures longer than one PES packet.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "PsRecordingWriter.h"
#include "RecordingFiles.h"
#include "VcxApi.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/picsizes/" + name; }

struct Shown {
    std::string i420;
    VCX_FRAME_INFO info;
};

struct Seen {
    std::mutex mx;
    std::condition_variable cv;
    bool ended = false;
    std::vector<Shown> pictures;
};

// The callback's pictures are YV12 (V before U); FFmpeg's are I420.
void OnDecode(int, char* buf, int size, VCX_FRAME_INFO* info, void* user, int)
{
    Seen* s = static_cast<Seen*>(user);
    if (!info || info->nType != 3)
        return;
    std::string i420(buf, (size_t)size);
    const size_t y = (size_t)info->nWidth * info->nHeight, c = y / 4;
    if ((size_t)size == y + 2 * c) {
        i420.replace(y, c, buf + y + c, c);
        i420.replace(y + c, c, buf + y, c);
    }
    std::lock_guard<std::mutex> lock(s->mx);
    s->pictures.push_back({i420, *info});
}

void OnEnd(int, void* user)
{
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->mx);
    s->ended = true;
    s->cv.notify_all();
}

// Plays the file to its end, decoding only, and gives every picture.
std::vector<Shown> Play(const std::string& path)
{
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
    EXPECT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    for (int i = 0; i < 4; ++i)
        Vcx_Fast(port);
    {
        std::unique_lock<std::mutex> lock(seen.mx);
        EXPECT_TRUE(seen.cv.wait_for(lock, std::chrono::seconds(120), [&] { return seen.ended; })) << path;
    }
    Vcx_Stop(port);
    Vcx_CloseFile(port);
    Vcx_FreePort(port);
    std::lock_guard<std::mutex> lock(seen.mx);
    return seen.pictures;
}

struct Size {
    uint16_t w, h;
    bool shown;  // within the engine's picture limits (96 x 64 and up)
};
const Size kSizes[] = {{64, 48, false},   {96, 64, true},   {176, 144, true},
                       {208, 120, true},  {192, 128, true}, {320, 240, true},
                       {352, 288, true},  {704, 576, true}, {1920, 1080, true}};

struct Kind {
    bool mark;   // the maker's descriptors and frame numbers
    bool sound;  // MPEG audio frames between the pictures
    bool large;  // also the sizes above 352 x 288 (slow under the sanitizers)
    const char* name;
};

class PictureSizes : public ::testing::TestWithParam<Kind> {};

TEST_P(PictureSizes, EveryPictureIsFfmpegsAtTheStreamsSize)
{
    const Kind kind = GetParam();
    const gs::Bytes audio = gs::ReadFile(Fixture("sound.mp2"));
    ASSERT_GT(audio.size(), 288u * 10);
    gs::TempDir dir;
    for (const Size& s : kSizes) {
        if (!kind.large && s.w * s.h > 352 * 288)
            continue;
        const std::string name = std::to_string(s.w) + "x" + std::to_string(s.h);
        SCOPED_TRACE(name);
        const std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(Fixture(name + ".264")));
        ASSERT_GE(aus.size(), 4u);
        gs::PsRecordingOptions o;
        o.mark = kind.mark;
        o.width = s.w;
        o.height = s.h;
        const gs::Bytes ps = gs::BuildPsRecording(aus, kind.sound ? &audio : nullptr, o);
        ASSERT_FALSE(ps.empty());
        const std::string path = dir.File(name + ".mpg");
        ASSERT_TRUE(gs::WriteFileBytes(path, ps));

        const gs::Bytes want = gs::ReadFile(Fixture(name + ".yuv"));
        const size_t picture = (size_t)s.w * s.h * 3 / 2;
        ASSERT_EQ(want.size(), aus.size() * picture);
        const std::vector<Shown> got = Play(path);
        if (!s.shown) {
            // Below the limits the file still opens and plays to its end, without pictures.
            EXPECT_TRUE(got.empty());
            continue;
        }
        EXPECT_EQ(got.size(), aus.size());
        size_t wrong = 0;
        for (size_t i = 0; i < got.size() && i < aus.size(); ++i) {
            const Shown& g = got[i];
            const bool same = g.info.nWidth == s.w && g.info.nHeight == s.h && g.i420.size() == picture &&
                              g.i420.compare(0, picture, reinterpret_cast<const char*>(want.data()) + i * picture,
                                             picture) == 0;
            if (!same && wrong++ < 3)
                ADD_FAILURE() << "picture " << i << " (" << g.info.nWidth << "x" << g.info.nHeight << ", "
                              << g.i420.size() << " bytes) is not FFmpeg's";
        }
        EXPECT_EQ(wrong, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, PictureSizes,
                         ::testing::Values(Kind{true, true, true, "MakersWithSound"},
                                           Kind{true, false, false, "MakersVideoOnly"},
                                           Kind{false, true, false, "WithoutMarkWithSound"}),
                         [](const ::testing::TestParamInfo<Kind>& i) { return std::string(i.param.name); });

} // namespace
