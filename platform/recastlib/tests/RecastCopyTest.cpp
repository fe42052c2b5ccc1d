// Stream copies between containers that hold their pictures differently
// (length-prefixed units against start codes), read back by FFmpeg: the
// pictures decode as the source's, their shown times stay unique, no unit is
// left empty; a fixed picture size keeps the display aspect; and a failed
// conversion tells what failed. No source is changed by any of it.
#include <gtest/gtest.h>

#include <unistd.h>

#include "RecastTestSupport.h"

namespace {

constexpr int32_t kOrv = 1, kPs = 2, kTs = 3, kMp4 = 5, kAsf = 6, kAvi = 7, kMov = 32, kMkv = 34;
constexpr int32_t kMpeg2 = 2, kMpeg4 = 3, kH264 = 0x100;
constexpr int32_t kG711A = 0x7111, kG711U = 0x7110, kWmav2 = 0x8011, kNone = 0;

std::string Copy(const std::string& name) { return rt::Fixture("copy/" + name); }

std::string Md5(const std::string& path) { return rt::Capture("md5sum " + rt::Quote(path)).substr(0, 32); }

// The decoded pictures' hashes, one a line, in the order they are shown.
std::string Pictures(const std::string& path)
{
    return rt::Capture("ffmpeg -nostdin -v error -i " + rt::Quote(path) +
                       " -map 0:v:0 -f framemd5 - | grep -v '^#' | cut -d, -f6");
}

// FFmpeg's complaints while decoding every stream.
std::string DecodeErrors(const std::string& path)
{
    return rt::Capture("ffmpeg -nostdin -v error -i " + rt::Quote(path) + " -f null - 2>&1");
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// One field of the first video stream's packets, in file order.
std::vector<long long> VideoPackets(const std::string& path, const std::string& field)
{
    std::vector<long long> v;
    for (const std::string& l : Lines(rt::Capture("ffprobe -v error -select_streams v:0 -show_entries packet=" + field +
                                                  " -of csv=p=0 " + rt::Quote(path))))
        if (l.find_first_not_of("0123456789-") == std::string::npos)
            v.push_back(atoll(l.c_str()));
    return v;
}

struct CopyCase {
    const char* source;
    int32_t container, video, audio;
    const char* ext;
};

// Runs a copy and checks it as FFmpeg reads it: complete, pictures equal
// to the source's, no decoding complaint, the source untouched.
void CheckCopy(const CopyCase& c, const rt::TempDir& dir, std::string* outPath = nullptr)
{
    const std::string src = c.source[0] == '/' ? c.source : Copy(c.source);
    SCOPED_TRACE(src + " -> " + c.ext);
    const std::string before = Md5(src);
    static int serial = 0;
    const std::string dst = dir.File("out" + std::to_string(++serial) + "." + c.ext);
    const rt::RunResult r = rt::Convert(src, rt::Target(c.container, c.video, c.audio), dst);
    ASSERT_EQ(r.start, 0);
    ASSERT_EQ(r.progress, 0);
    ASSERT_EQ(r.last, 1.0f);
    const std::string pictures = Pictures(dst);
    EXPECT_GT(Lines(pictures).size(), 20u);
    EXPECT_EQ(pictures, Pictures(src));
    EXPECT_EQ(DecodeErrors(dst), "");
    EXPECT_EQ(Md5(src), before);
    if (outPath)
        *outPath = dst;
}

} // namespace

TEST(RecastCopy, LengthPrefixedAndStartCodeContainersDecodeAsTheSource)
{
    rt::TempDir dir;
    const std::string ts = rt::Fixture("src.ts");
    const CopyCase cases[] = {
        {"h264_aac.mp4", kAvi, kH264, kNone, "avi"},   {"h264_aac.mp4", kPs, kH264, kNone, "ps"},
        {"h264_aac.mp4", kTs, kH264, kNone, "ts"},     {"h264_aac.mov", kAvi, kH264, kNone, "avi"},
        {"h264_aac.mov", kPs, kH264, kNone, "ps"},     {"h264_aac.mov", kTs, kH264, kNone, "ts"},
        {"mpeg4_aac.mp4", kAvi, kMpeg4, kNone, "avi"}, {"mpeg4_aac.mp4", kPs, kMpeg4, kNone, "ps"},
        {"mpeg4_aac.mp4", kTs, kMpeg4, kNone, "ts"},   {"mpeg4_aac.mov", kAvi, kMpeg4, kNone, "avi"},
        {"mpeg4_aac.mov", kPs, kMpeg4, kNone, "ps"},   {"mpeg4_aac.mov", kTs, kMpeg4, kNone, "ts"},
        // And back: start codes into length-prefixed containers.
        {ts.c_str(), kMp4, kH264, kNone, "mp4"},       {ts.c_str(), kMov, kH264, kNone, "mov"},
        {ts.c_str(), kMkv, kH264, kNone, "mkv"},
    };
    std::vector<std::string> outputs;
    for (const CopyCase& c : cases) {
        std::string out;
        CheckCopy(c, dir, &out);
        outputs.push_back(out);
    }
    // Our own program and transport streams of the MP4 sources back into
    // MP4 and MOV: H.264 from the PS, MPEG-4 from both.
    for (size_t i : {1, 7, 8}) {
        ASSERT_LT(i, outputs.size());
        CheckCopy({outputs[i].c_str(), kMp4, cases[i].video, kNone, "mp4"}, dir);
        CheckCopy({outputs[i].c_str(), kMov, cases[i].video, kNone, "mov"}, dir);
    }
}

// The group stream's readers time the pictures behind a P picture one frame
// apart; a B pyramid shows them in another order, which must not come back
// as repeated times.
TEST(RecastCopy, MakersFormatOfBPyramidSourceKeepsShownTimesUniqueAndRising)
{
    rt::TempDir dir;
    std::string orv;
    CheckCopy({"h264_aac.mp4", kOrv, kH264, kNone, "mp4"}, dir, &orv);
    // Read back through the library's own reader of the format.
    const std::string back = dir.File("back.mkv");
    ASSERT_EQ(rt::Convert(orv, rt::Target(kMkv, kH264, kNone), back).last, 1.0f);
    EXPECT_EQ(Pictures(back), Pictures(Copy("h264_aac.mp4")));
    std::vector<long long> pts = VideoPackets(back, "pts");
    ASSERT_EQ(pts.size(), 75u);
    std::sort(pts.begin(), pts.end());
    EXPECT_EQ(std::adjacent_find(pts.begin(), pts.end()), pts.end()) << "repeated shown time";
    // Matroska counts milliseconds: 40 a picture at 25 per second.
    for (size_t i = 1; i < pts.size(); ++i)
        EXPECT_EQ(pts[i] - pts[i - 1], 40) << i;
}

// An MP4 copied from a transport stream keeps its access unit delimiters in
// band; as length-prefixed units in ASF they became 6-byte pictures of
// their own.
TEST(RecastCopy, AsfFromMp4HasNoEmptyUnits)
{
    rt::TempDir dir;
    std::string asf;
    CheckCopy({"h264_aud.mp4", kAsf, kH264, kWmav2, "asf"}, dir, &asf);
    for (long long size : VideoPackets(asf, "size"))
        EXPECT_GT(size, 6);
}

TEST(RecastCopy, G711IsCopiedIntoMatroska)
{
    rt::TempDir dir;
    struct Case { const char* source; int32_t audio; const char* codec; };
    for (const Case& c : {Case{"h264_g711a.avi", kG711A, "pcm_alaw"}, Case{"h264_g711u.mov", kG711U, "pcm_mulaw"}}) {
        std::string mkv;
        CheckCopy({c.source, kMkv, kH264, c.audio, "mkv"}, dir, &mkv);
        const auto probe = rt::Ffprobe(mkv);
        const std::string a = rt::StreamOf(probe, "audio");
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(rt::Get(probe, a + "codec_name"), c.codec);
        double seconds = 0;
        EXPECT_GT(rt::ToneShare(mkv, "", &seconds), 0.9);
        EXPECT_NEAR(seconds, 3.0, 0.1);
        std::vector<long long> pts = VideoPackets(mkv, "pts");
        std::sort(pts.begin(), pts.end());
        EXPECT_EQ(std::adjacent_find(pts.begin(), pts.end()), pts.end());
    }
}

TEST(RecastCopy, FixedSizeKeepsTheDisplayAspect)
{
    rt::TempDir dir;
    const std::string src = Copy("h264_aac.mp4"); // 320 x 180, square samples
    struct Case { int32_t container, video; int w, h; const char* ext; };
    const Case cases[] = {{kMkv, kH264, 352, 288, "mkv"}, {kMp4, kH264, 704, 576, "mp4"}, {kAvi, kMpeg4, 352, 288, "avi"},
                          {kPs, kMpeg2, 704, 576, "ps"},  {kTs, kH264, 640, 480, "ts"},   {kOrv, kH264, 352, 288, "mp4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.w));
        const std::string dst = dir.File("aspect_" + std::to_string(c.container) + "." + c.ext);
        ASSERT_EQ(rt::Convert(src, rt::Target(c.container, c.video, kNone, c.w, c.h), dst).last, 1.0f);
        const auto probe = rt::Ffprobe(dst);
        const std::string v = rt::StreamOf(probe, "video");
        EXPECT_EQ(rt::Get(probe, v + "width"), std::to_string(c.w));
        EXPECT_EQ(rt::Get(probe, v + "height"), std::to_string(c.h));
        auto ratio = [&](const std::string& key) {
            std::string text = rt::Get(probe, v + key);
            std::replace(text.begin(), text.end(), ':', '/');
            return rt::Rational(text);
        };
        EXPECT_NEAR(ratio("sample_aspect_ratio") * c.w / c.h, 16.0 / 9.0, 0.01);
        const double dar = ratio("display_aspect_ratio");
        EXPECT_NEAR(dar, 16.0 / 9.0, 0.01);
    }
}

// Each kind of failure comes back as its own result: the source that cannot
// be opened, the codec that cannot start, the container that cannot carry
// the codec, the output that cannot be written, the full disk.
TEST(RecastFailure, EachKindIsToldApart)
{
    rt::TempDir dir;
    const std::string src = Copy("h264_aac.mp4");
    const std::string before = Md5(src);
    // The output's temporary name leads to a device that is always full.
    const std::string full = dir.File("full.mkv");
    ASSERT_EQ(symlink("/dev/full", (full + ".part").c_str()), 0);
    struct Case {
        const char* what;
        std::string source, output;
        RCL_MEDIA_INFO target;
        int32_t setTarget, start, progress;
    };
    const Case cases[] = {
        {"source", dir.File("missing.mp4"), dir.File("a.mkv"), rt::Target(kMkv, kH264, kNone), 0,
         (int32_t)RCL_ERR_FORMAT, 0},
        // MPEG-4's encoder refuses a picture this large.
        {"codec", src, dir.File("b.avi"), rt::Target(kAvi, kMpeg4, kNone, 9000, 9000), 0, (int32_t)RCL_ERR_CODEC, 0},
        {"container", src, dir.File("c.mp4"), rt::Target(kMp4, kH264, kG711A), (int32_t)RCL_ERR_UNSUPPORTED,
         (int32_t)RCL_ERR_UNSUPPORTED, 0},
        {"writing", src, dir.File("no/such/folder/d.mkv"), rt::Target(kMkv, kH264, kNone), 0,
         (int32_t)RCL_ERR_OUTPUT, 0},
        {"disk full", src, full, rt::Target(kMkv, kH264, kNone), 0, 0, (int32_t)RCL_ERR_DISK_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t setTarget = -1;
        const rt::RunResult r = rt::Convert(c.source, c.target, c.output, &setTarget);
        EXPECT_EQ(setTarget, c.setTarget);
        EXPECT_EQ(r.start, c.start);
        EXPECT_EQ(r.progress, c.progress);
        EXPECT_FALSE(rt::Exists(c.output));
    }
    EXPECT_EQ(Md5(src), before);
}
