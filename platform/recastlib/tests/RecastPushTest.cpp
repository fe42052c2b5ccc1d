// A pushed live stream: the maker's group stream handed in after its header
// in random chunk sizes from a second thread, while the first starts and
// stops the conversion. Every file written is checked by ffprobe and by
// FFmpeg's decode against the x264 stream it was made of; cut by size, the
// files each begin with a key frame and together hold every picture.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "RecastTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path)
{
    Bytes b;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return b;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        b.insert(b.end(), buf, buf + n);
    fclose(f);
    return b;
}

std::vector<std::string> FrameHashes(const std::string& path, const std::string& input = "")
{
    const std::string out =
        rt::Capture("ffmpeg -nostdin -v error " + input + " -i " + rt::Quote(path) + " -map 0:v -f framemd5 -");
    std::vector<std::string> h;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line[0] != '#')
            h.push_back(line.substr(line.rfind(',') + 1));
    }
    return h;
}

// A handle with the recording's header as the pushed stream's.
RCL_HANDLE PushedHandle(const Bytes& rec, const RCL_MEDIA_INFO& target)
{
    RCL_HANDLE h = RCL_CreateHandle();
    Bytes header(rec.begin(), rec.begin() + 40);
    RCL_SESSION_INFO s{1, header.data(), 40};
    EXPECT_EQ(RCL_SetSourceSessionInfo(h, 1, &s), 0);
    EXPECT_EQ(RCL_SetTargetMediaInfo(h, &target), 0);
    return h;
}

// The recording after its header, in chunks of 1 byte to 64 KiB.
void Push(RCL_HANDLE h, const Bytes& rec, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> size(1, 65536);
    for (size_t at = 40; at < rec.size();) {
        const size_t n = std::min(size(rng), rec.size() - at);
        ASSERT_EQ(RCL_InputSourceData(h, 1, rec.data() + at, (int32_t)n), 0);
        at += n;
    }
}

TEST(RecastPush, ChunksFromASecondThreadConvertToEveryPicture)
{
    const Bytes rec = ReadAll(rt::Fixture("probe/maker_h264_g711u.mp4"));
    ASSERT_GT(rec.size(), 40u);
    const std::vector<std::string> source = FrameHashes(rt::Fixture("small.264"), "-f h264");
    for (int32_t container : {34, 3}) {
        SCOPED_TRACE(container);
        rt::TempDir dir;
        const std::string out = dir.File(container == 3 ? "live.ts" : "live.mkv");
        RCL_HANDLE h = PushedHandle(rec, rt::Target(container, 0x100, 0x7110));
        ASSERT_EQ(RCL_Start(h, nullptr, out.c_str()), 0);
        std::thread feeder([&] { Push(h, rec, 7 + container); });
        feeder.join();
        float p = -1;
        EXPECT_EQ(RCL_GetProgress(h, &p), 0);
        EXPECT_LT(p, 1.0f);
        EXPECT_EQ(RCL_Stop(h), 0); // ends the file with what was handed in
        EXPECT_EQ(RCL_DestroyHandle(h), 0);
        EXPECT_EQ(dir.List(), std::vector<std::string>{out.substr(out.rfind('/') + 1)});
        const auto m = rt::Ffprobe(out);
        const std::string v = rt::StreamOf(m, "video");
        EXPECT_EQ(rt::Get(m, v + "codec_name"), "h264");
        EXPECT_EQ(rt::Get(m, v + "width"), "64");
        EXPECT_EQ(FrameHashes(out), source);
    }
}

// The program stream's reader holds each H.264 picture until the next one
// parses: the stop ends the input, and the last picture is converted too
// (here nothing comes after it).
TEST(RecastPush, AProgramStreamStoppedAfterItsLastPacketKeepsItsLastPicture)
{
    const Bytes rec = ReadAll(rt::Fixture("maker_h264.ps"));
    ASSERT_GT(rec.size(), 40u);
    rt::TempDir dir;
    const std::string out = dir.File("live.mkv");
    RCL_HANDLE h = PushedHandle(rec, rt::Target(34, 0x100, 0));
    ASSERT_EQ(RCL_Start(h, nullptr, out.c_str()), 0);
    Push(h, rec, 11);
    EXPECT_EQ(RCL_Stop(h), 0);
    EXPECT_EQ(RCL_DestroyHandle(h), 0);
    EXPECT_EQ(FrameHashes(out), FrameHashes(rt::Fixture("small.264"), "-f h264"));
}

TEST(RecastPush, ALateStartConvertsWhatWaitedInTheQueue)
{
    const Bytes rec = ReadAll(rt::Fixture("probe/maker_h264_g711u.mp4"));
    rt::TempDir dir;
    const std::string out = dir.File("late.mkv");
    RCL_HANDLE h = PushedHandle(rec, rt::Target(34, 0x100, 0x7110));
    Push(h, rec, 3);
    ASSERT_EQ(RCL_Start(h, nullptr, out.c_str()), 0);
    EXPECT_EQ(RCL_Stop(h), 0);
    EXPECT_EQ(RCL_DestroyHandle(h), 0);
    EXPECT_EQ(FrameHashes(out), FrameHashes(rt::Fixture("small.264"), "-f h264"));
}

TEST(RecastPush, FileSwitchCutsIntoWholeFilesAtKeyFrames)
{
    const Bytes rec = ReadAll(rt::Fixture("maker_push.mp4"));
    ASSERT_GT(rec.size(), 3u << 20);
    const std::vector<std::string> source = FrameHashes(rt::Fixture("push.264"), "-f h264");
    rt::TempDir dir;
    const std::string out = dir.File("cut.mkv");
    RCL_HANDLE h = PushedHandle(rec, rt::Target(34, 0x100, 0x7110));
    EXPECT_NE(RCL_SetFileSwitch(h, 1, 0), 0);
    ASSERT_EQ(RCL_SetFileSwitch(h, 1, 1), 0);
    ASSERT_EQ(RCL_Start(h, nullptr, out.c_str()), 0);
    std::thread feeder([&] { Push(h, rec, 11); });
    feeder.join();
    EXPECT_EQ(RCL_Stop(h), 0);
    EXPECT_EQ(RCL_DestroyHandle(h), 0);

    std::vector<std::string> names = {"cut.mkv"};
    for (int i = 1; rt::Exists(dir.File("cut_" + std::to_string(i) + ".mkv")); ++i)
        names.push_back("cut_" + std::to_string(i) + ".mkv");
    EXPECT_GE(names.size(), 3u);
    EXPECT_EQ(dir.List().size(), names.size()); // no temporary file
    std::vector<std::string> all;
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string path = dir.File(names[i]);
        if (i + 1 < names.size()) {
            // At least the size, and at most one group of pictures more.
            EXPECT_GE(rt::FileSize(path), 1 << 20);
            EXPECT_LE(rt::FileSize(path), (1 << 20) + (1 << 20));
        }
        const std::string first = rt::Capture("ffprobe -v error -select_streams v -show_entries packet=flags "
                                              "-read_intervals %+#1 -of csv=p=0 " + rt::Quote(path));
        EXPECT_EQ(first.substr(0, 1), "K");
        const std::vector<std::string> h = FrameHashes(path);
        EXPECT_FALSE(h.empty());
        all.insert(all.end(), h.begin(), h.end());
    }
    EXPECT_EQ(all, source);
}

TEST(RecastPush, StartAndStopWhilePacketsFlow)
{
    const Bytes rec = ReadAll(rt::Fixture("probe/maker_h264_g711u.mp4"));
    rt::TempDir dir;
    RCL_HANDLE h = PushedHandle(rec, rt::Target(34, 0x100, 0x7110));
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        for (unsigned round = 0; !done.load(); ++round)
            Push(h, rec, round);
    });
    for (int i = 0; i < 40; ++i) {
        const std::string out = dir.File("cycle" + std::to_string(i) + ".mkv");
        ASSERT_EQ(RCL_Start(h, nullptr, out.c_str()), 0);
        float p = 0;
        RCL_GetProgress(h, &p);
        EXPECT_EQ(RCL_Stop(h), 0);
    }
    done.store(true);
    feeder.join();
    EXPECT_EQ(RCL_DestroyHandle(h), 0);
    for (const std::string& name : dir.List())
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

TEST(RecastPush, InputWithoutHeaderOrFormatIsRefused)
{
    RCL_HANDLE h = RCL_CreateHandle();
    const uint8_t bytes[16] = {};
    EXPECT_NE(RCL_InputSourceData(h, 1, bytes, sizeof bytes), 0); // no header yet
    RCL_MEDIA_INFO t = rt::Target(34, 0x100, 0);
    ASSERT_EQ(RCL_SetTargetMediaInfo(h, &t), 0);
    EXPECT_NE(RCL_Start(h, nullptr, "/tmp/never.mkv"), 0);
    EXPECT_FALSE(rt::Exists("/tmp/never.mkv"));
    EXPECT_NE(RCL_InputSourceData(nullptr, 1, bytes, sizeof bytes), 0);
    EXPECT_EQ(RCL_DestroyHandle(h), 0);
}

} // namespace
