// Clip and merge of the maker's program-stream recordings (system format 2):
// the results number their frames on, hold the frames they should, play in
// the engine with FFmpeg's pictures, and FFmpeg decodes them to the same.
#include <gtest/gtest.h>

#include <cstdio>

#include "ClipSupport.h"
#include "PsRecordingWriter.h"

namespace {

std::string MakePsRecording(gs::TempDir& dir, const std::string& name, uint32_t firstNumber, uint32_t basePts,
                            uint32_t startMs)
{
    static const gs::Bytes audio = gs::ReadFile(clip::Fixture("clip.mp2"));
    gs::PsRecordingOptions opt;
    opt.firstNumber = firstNumber;
    opt.basePts = basePts;
    opt.startMs = startMs;
    opt.width = clip::kWidth;
    opt.height = clip::kHeight;
    gs::Bytes file = gs::BuildPsRecording(gs::SplitAccessUnits(gs::ReadFile(clip::Fixture("clip.264"))),
                                          audio.size() >= 288 * 10 ? &audio : nullptr, opt);
    EXPECT_FALSE(file.empty());
    const std::string path = dir.File(name);
    EXPECT_TRUE(gs::WriteFileBytes(path, file));
    return path;
}

// FFmpeg's decode of a file's video as planar YUV 4:2:0 pictures (pack
// stuffing made plain for FFmpeg's reader first).
std::vector<std::vector<uint8_t>> FfmpegPictures(const std::string& path)
{
    std::vector<std::vector<uint8_t>> v;
    const std::string plain = path + ".plain.mpg";
    if (!gs::WriteFileBytes(plain, gs::WithPlainPackStuffing(gs::ReadFile(path))))
        return v;
    const std::string cmd = "ffmpeg -nostdin -v error -threads 1 -i '" + plain +
                            "' -map 0:v -vsync passthrough -f rawvideo -pix_fmt yuv420p -";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        return v;
    std::vector<uint8_t> pic(clip::kWidth * clip::kHeight * 3 / 2);
    while (std::fread(pic.data(), 1, pic.size(), f) == pic.size())
        v.push_back(pic);
    pclose(f);
    return v;
}

std::string StreamsOf(const std::string& path)
{
    std::string s;
    const std::string cmd = "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "'";
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof(buf), f))
            s += buf;
        pclose(f);
    }
    return s;
}

struct MergeDone {
    std::mutex mx;
    std::condition_variable cv;
    std::vector<std::string> texts;
    static int Cb(void*, const char* text, void* user)
    {
        MergeDone* d = static_cast<MergeDone*>(user);
        std::lock_guard<std::mutex> lock(d->mx);
        d->texts.push_back(text);
        d->cv.notify_all();
        return 0;
    }
};

// The pictures a file shows, through the engine and through FFmpeg, are the
// clip's pictures first..last of each part in order.
void ExpectPictures(const std::string& path, const std::vector<std::pair<int, int>>& parts)
{
    std::vector<std::vector<uint8_t>> expected;
    for (const auto& p : parts)
        for (int i = p.first; i <= p.second; ++i)
            expected.push_back(clip::ReferencePicture(i));
    clip::Played played;
    ASSERT_TRUE(clip::PlayFile(path, &played));
    EXPECT_EQ(played.totalFrames, (int)expected.size());
    {
        std::lock_guard<std::mutex> lock(played.mx);
        ASSERT_EQ(played.pictures.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_TRUE(played.pictures[k] == expected[k]) << "engine picture " << k;
    }
    std::vector<std::vector<uint8_t>> ff = FfmpegPictures(path);
    ASSERT_EQ(ff.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_TRUE(ff[k] == expected[k]) << "FFmpeg picture " << k;
    const std::string streams = StreamsOf(path);
    EXPECT_NE(streams.find("h264"), std::string::npos) << streams;
    EXPECT_NE(streams.find("mp2"), std::string::npos) << streams;
}

TEST(PsClipMerge, ThreeProgramStreamRecordingsMergeIntoOneThatPlays)
{
    gs::TempDir dir;
    // Numbers, clocks and times of day differ from file to file.
    const std::string a = MakePsRecording(dir, "a.mpg", 1000, 45000, 36000000);
    const std::string b = MakePsRecording(dir, "b.mpg", 70000, 900000, 36060000);
    const std::string c = MakePsRecording(dir, "c.mpg", 300, 4500, 40000000);
    const std::string out = dir.File("merged.mpg");

    FM_HANDLE fm = nullptr;
    ASSERT_EQ(FM_Create(&fm), FM_OK);
    MergeDone done;
    ASSERT_EQ(FM_SetIndexCallback(fm, FM_CB_MERGE_DONE, &MergeDone::Cb, &done), FM_OK);
    for (const std::string& p : {a, b, c})
        ASSERT_EQ(FM_AddMergeFile(fm, p.c_str(), nullptr), FM_OK);
    ASSERT_EQ(FM_StartMerge(fm, out.c_str()), FM_OK);
    {
        std::unique_lock<std::mutex> lock(done.mx);
        ASSERT_TRUE(done.cv.wait_for(lock, std::chrono::seconds(60), [&] { return !done.texts.empty(); }));
    }
    FM_Destroy(fm);
    EXPECT_EQ(done.texts, std::vector<std::string>{"Merge Files Done!!"});

    STREAM_INFO info{};
    std::vector<clip::Frame> video = clip::VideoOf(clip::ReadFrames(out, &info));
    EXPECT_EQ(info.nSystemFormat, 2u);
    ASSERT_EQ(video.size(), 3u * clip::kClipFrames);
    for (size_t i = 1; i < video.size(); ++i) {
        EXPECT_EQ(video[i].number, video[0].number + i) << i;
        EXPECT_GT((int32_t)(video[i].time - video[i - 1].time), 0) << i;
        EXPECT_LE(video[i].time - video[i - 1].time, 47u) << i;
    }
    ExpectPictures(out, {{0, 19}, {0, 19}, {0, 19}});
}

TEST(PsClipMerge, TimeRangeOfAProgramStreamRecording)
{
    gs::TempDir dir;
    const std::string src = MakePsRecording(dir, "src.mpg", 1000, 45000, 36000000);
    const std::vector<clip::Frame> srcVideo = clip::VideoOf(clip::ReadFrames(src));
    ASSERT_EQ(srcVideo.size(), (size_t)clip::kClipFrames);
    const std::string out = dir.File("clip.mpg");
    FM_HANDLE fm = nullptr;
    ASSERT_EQ(FM_Create(&fm), FM_OK);
    // From the key frame at or before 300 ms (picture 5) to the last picture
    // not past 500 ms (picture 12).
    FM_RANGE range{300, 0, 500, 0};
    EXPECT_EQ(FM_Clip(fm, src.c_str(), &range, out.c_str()), FM_OK);
    FM_Destroy(fm);

    std::vector<clip::Frame> video = clip::VideoOf(clip::ReadFrames(out));
    ASSERT_EQ(video.size(), 8u);
    for (size_t i = 0; i < video.size(); ++i)
        EXPECT_EQ(video[i].number, srcVideo[5 + i].number) << i;
    ExpectPictures(out, {{5, 12}});
}

} // namespace
