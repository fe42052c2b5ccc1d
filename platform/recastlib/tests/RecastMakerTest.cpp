// The maker's own recordings converted: a group stream (H.264 and G.711
// u-law) and a program-stream recording (H.264 and MPEG audio), both of the
// fixture's x264 stream (64 x 48, 25 a second), and both again of an x264
// stream with B pictures, into the containers libavformat writes and into
// the transport stream. ffprobe reads the target
// codecs, the picture size, one channel and the source's frame count; copied
// video decodes to the pictures FFmpeg decodes from the x264 stream, frame for
// frame, and shows every 40 ms with decode times that rise and never come
// after the picture is shown; transcoded video keeps a luma PSNR of 30 dB against them. Progress
// never goes down and reads 1.0 only once the output stands under its name,
// with no temporary file left.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "RecastTestSupport.h"
#include "SirenDecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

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

// FFmpeg's decode of the elementary stream a recording was made of.
const std::vector<std::string>& SourceHashes(const std::string& es)
{
    static std::map<std::string, std::vector<std::string>> cache;
    auto it = cache.find(es);
    if (it == cache.end())
        it = cache.emplace(es, FrameHashes(rt::Fixture(es), "-f h264")).first;
    return it->second;
}

// Times in seconds, one line of ffprobe's csv each, for one entry of the video stream.
std::vector<std::pair<double, double>> VideoTimes(const std::string& path, const std::string& what)
{
    const std::string out = rt::Capture("ffprobe -v error -select_streams v:0 -show_entries " + what +
                                        " -of csv=p=0 " + rt::Quote(path));
    std::vector<std::pair<double, double>> t;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        const size_t comma = line.find(',');
        // N/A (Matroska keeps no decode times) reads as NaN.
        auto num = [](const char* p) { return strncmp(p, "N/A", 3) ? atof(p) : std::nan(""); };
        const double a = num(line.c_str());
        const double b = comma == std::string::npos ? a : num(line.c_str() + comma + 1);
        t.emplace_back(a, b);
    }
    return t;
}

// The copied pictures' times: shown in order one every 40 ms from the first
// (the group clock's 1/64 s ticks and the milliseconds within them), decode
// times rising and never after the picture is shown.
void CheckCopiedTimes(const std::string& path, size_t pictures)
{
    const auto shown = VideoTimes(path, "frame=best_effort_timestamp_time");
    ASSERT_EQ(shown.size(), pictures);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NEAR(shown[i].first - shown[0].first, 0.04 * (double)i, 0.0015) << "picture " << i;
        if (i) {
            EXPECT_GT(shown[i].first, shown[i - 1].first) << "picture " << i;
        }
    }
    const auto packets = VideoTimes(path, "packet=pts_time,dts_time");
    ASSERT_EQ(packets.size(), pictures);
    for (size_t i = 0; i < packets.size(); ++i) {
        if (std::isnan(packets[i].second))
            continue;
        EXPECT_LE(packets[i].second, packets[i].first + 1e-6) << "packet " << i;
        if (i && !std::isnan(packets[i - 1].second)) {
            EXPECT_GT(packets[i].second, packets[i - 1].second) << "packet " << i;
        }
    }
}

// Mean luma PSNR of an output against the x264 stream, picture by picture.
double LumaPsnr(const std::string& output, const rt::TempDir& dir, const std::string& es)
{
    const std::string log = dir.File("psnr.log");
    rt::Capture("ffmpeg -nostdin -v error -f h264 -i " + rt::Quote(rt::Fixture(es)) + " -i " +
                rt::Quote(output) + " -filter_complex " +
                rt::Quote("[0:v]setpts=N/(25*TB)[s];[1:v]setpts=N/(25*TB),scale=64:48,format=yuv420p[o];[o][s]psnr=stats_file=" + log) +
                " -f null - 2>&1");
    const std::string text = rt::Capture("cat " + rt::Quote(log));
    double mse = 0;
    int n = 0;
    for (size_t at = 0; (at = text.find("mse_y:", at)) != std::string::npos; at += 6) {
        mse += atof(text.c_str() + at + 6);
        ++n;
    }
    return n ? (mse > 0 ? 10 * std::log10(255.0 * 255.0 / (mse / n)) : 99.0) : 0.0;
}

struct Case {
    const char* source;
    int32_t container;
    const char* ext;
    int32_t video, audio;
    const char* videoName;
    const char* audioName;
    int sampleRate;
    bool videoCopied;
    // The x264 stream the recording holds.
    const char* es = "small.264";
};

const Case kCases[] = {
    // Both streams copied.
    {"probe/maker_h264_g711u.mp4", 34, "mkv", 0x100, 0x7110, "h264", "pcm_mulaw", 8000, true},
    {"probe/maker_h264_g711u.mp4", 7, "avi", 0x100, 0x7110, "h264", "pcm_mulaw", 8000, true},
    {"probe/maker_h264_g711u.mp4", 32, "mov", 0x100, 0x7110, "h264", "pcm_mulaw", 8000, true},
    {"probe/maker_h264_g711u.mp4", 3, "ts", 0x100, 0x7110, "h264", "pcm_mulaw", 8000, true},
    {"probe/maker_h264_mp2.ps", 34, "mkv", 0x100, 0x2000, "h264", "mp2", 32000, true},
    {"probe/maker_h264_mp2.ps", 3, "ts", 0x100, 0x2000, "h264", "mp2", 32000, true},
    // Video copied, sound transcoded.
    {"probe/maker_h264_g711u.mp4", 5, "mp4", 0x100, 0x2001, "h264", "aac", 8000, true},
    {"probe/maker_h264_g711u.mp4", 33, "3gp", 0x100, 0x2001, "h264", "aac", 8000, true},
    {"probe/maker_h264_mp2.ps", 5, "mp4", 0x100, 0x2001, "h264", "aac", 32000, true},
    // Both transcoded.
    {"probe/maker_h264_g711u.mp4", 34, "mkv", 2, 0x2000, "mpeg2video", "mp2", 16000, false},
    {"probe/maker_h264_g711u.mp4", 6, "asf", 0x813, 0x8011, "msmpeg4v3", "wmav2", 8000, false},
    {"probe/maker_h264_mp2.ps", 7, "avi", 4, 0x7111, "mjpeg", "pcm_alaw", 8000, false},
    // B pictures: stored in decoding order with their presentation times.
    {"maker_h264b_g711u.mp4", 34, "mkv", 0x100, 0x7110, "h264", "pcm_mulaw", 8000, true, "small_b.264"},
    {"maker_h264b_g711u.mp4", 5, "mp4", 0x100, 0x2001, "h264", "aac", 8000, true, "small_b.264"},
    {"maker_h264b_g711u.mp4", 32, "mov", 0x100, 0x7110, "h264", "pcm_mulaw", 8000, true, "small_b.264"},
    {"maker_h264b_g711u.mp4", 3, "ts", 0x100, 0x7110, "h264", "pcm_mulaw", 8000, true, "small_b.264"},
    {"maker_h264b_g711u.mp4", 7, "avi", 3, 0x7111, "mpeg4", "pcm_alaw", 8000, false, "small_b.264"},
    {"maker_h264b_mp2.ps", 34, "mkv", 0x100, 0x2000, "h264", "mp2", 32000, true, "small_b.264"},
    {"maker_h264b_mp2.ps", 5, "mp4", 0x100, 0x2001, "h264", "aac", 32000, true, "small_b.264"},
    {"maker_h264b_mp2.ps", 3, "ts", 0x100, 0x2000, "h264", "mp2", 32000, true, "small_b.264"},
    {"maker_h264b_mp2.ps", 34, "mkv", 2, 0x2000, "mpeg2video", "mp2", 32000, false, "small_b.264"},
};

class RecastMaker : public ::testing::TestWithParam<Case> {};

TEST_P(RecastMaker, ConvertsTheMakersRecording)
{
    const Case& c = GetParam();
    rt::TempDir dir;
    const std::string out = dir.File(std::string("out.") + c.ext);
    RCL_MEDIA_INFO t = rt::Target(c.container, c.video, c.audio);
    t.nSampleRate = c.sampleRate; // MPEG audio has no 8 kHz: the group stream's goes to 16 kHz
    const rt::RunResult r = rt::Convert(rt::Fixture(c.source), t, out);
    ASSERT_EQ(r.start, 0);
    ASSERT_EQ(r.progress, 0);
    EXPECT_EQ(r.last, 1.0f);
    EXPECT_TRUE(r.monotonic);
    EXPECT_TRUE(r.oneOnlyWithFile);
    EXPECT_EQ(dir.List(), std::vector<std::string>{std::string("out.") + c.ext}); // no .part left

    const auto m = rt::Ffprobe(out, "-count_packets");
    const std::string v = rt::StreamOf(m, "video");
    std::string a = rt::StreamOf(m, "audio");
    if (a.empty())
        a = rt::StreamOf(m, "unknown");
    ASSERT_FALSE(v.empty());
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(rt::Get(m, v + "codec_name"), c.videoName);
    EXPECT_EQ(rt::Get(m, v + "width"), "64");
    EXPECT_EQ(rt::Get(m, v + "height"), "48");
    EXPECT_NEAR(rt::Rational(rt::Get(m, v + "avg_frame_rate")), 25.0, 0.1);
    EXPECT_EQ(atoi(rt::Get(m, v + "nb_read_packets").c_str()), (int)SourceHashes(c.es).size());
    if (c.container == 3 && c.audio == 0x7110) {
        // G.711 stands under the maker's stream type, which FFmpeg does not name.
        EXPECT_EQ(rt::Get(m, a + "codec_tag"), "0x0091");
    } else {
        EXPECT_EQ(rt::Get(m, a + "codec_name"), c.audioName);
        EXPECT_EQ(rt::Get(m, a + "channels"), "1");
        EXPECT_EQ(atoi(rt::Get(m, a + "sample_rate").c_str()), c.sampleRate);
    }
    EXPECT_GT(atoi(rt::Get(m, a + "nb_read_packets").c_str()), 0);

    if (c.videoCopied) {
        EXPECT_EQ(FrameHashes(out), SourceHashes(c.es));
        if (c.container != 7) // AVI holds no presentation times
            CheckCopiedTimes(out, SourceHashes(c.es).size());
    } else {
        EXPECT_GE(LumaPsnr(out, dir, c.es), 30.0);
        EXPECT_EQ(FrameHashes(out).size(), SourceHashes(c.es).size());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, RecastMaker, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             std::string src = std::string(i.param.source).find(".ps") != std::string::npos ? "Ps" : "Group";
                             if (std::string(i.param.es) != "small.264")
                                 src += "WithB";
                             return src + "To" + i.param.ext + "_" + i.param.videoName + "_" + i.param.audioName;
                         });

} // namespace

namespace {

// The maker's speech codecs (a 440 Hz tone) converted: transcoded sound
// decodes to the tone; a copy into the transport or program stream carries
// the very bytes that were recorded, under the pre-record stream type.
struct SpeechCase {
    const char* source;
    int32_t container;
    const char* ext;
    int32_t audio;
    int sampleRate;
    // A copy: the recorded stream the output must hold, and its type.
    const char* recorded;
    int streamType;
    // ffmpeg's input options for the extracted stream (empty: the file).
    const char* rawInput;
};

const SpeechCase kSpeech[] = {
    {"maker_h264_7221.mp4", 34, "mkv", 0x2001, 16000, nullptr, 0, nullptr},
    {"maker_h264_7221.ps", 7, "avi", 0x7111, 8000, nullptr, 0, nullptr},
    {"maker_h264_7262.mp4", 34, "mkv", 0x2000, 16000, nullptr, 0, nullptr},
    {"maker_h264_7262.ps", 5, "mp4", 0x2001, 8000, nullptr, 0, nullptr},
    {"maker_h264_7231.mp4", 7, "avi", 0x7110, 8000, nullptr, 0, nullptr},
    {"maker_h264_7221.mp4", 3, "ts", 0x7221, 0, "small.g7221", 0x92, nullptr},
    {"maker_h264_7221.ps", 3, "ts", 0x7221, 0, "small.g7221", 0x92, nullptr},
    {"maker_h264_7262.mp4", 3, "ts", 0x7262, 0, "small.g726", 0x98, "-f g726 -code_size 2 -ar 8000"},
    {"maker_h264_7262.ps", 3, "ts", 0x7262, 0, "small.g726", 0x98, "-f g726 -code_size 2 -ar 8000"},
    // Copies and transcodes into the program stream, whose map names the codec.
    {"maker_h264_7221.mp4", 2, "mpg", 0x7221, 0, "small.g7221", 0x92, nullptr},
    {"maker_h264_7262.mp4", 2, "mpg", 0x7262, 0, "small.g726", 0x98, "-f g726 -code_size 2 -ar 8000"},
    {"maker_h264_7231.mp4", 2, "mpg", 0x7111, 0, nullptr, 0x90, "-f alaw -ar 8000 -ac 1"},
    // Transcoded into the speech codecs under their stream types.
    {"maker_h264_7231.mp4", 3, "ts", 0x7262, 0, nullptr, 0x98, "-f g726 -code_size 2 -ar 8000"},
    {"maker_h264_7262.mp4", 3, "ts", 0x7221, 0, nullptr, 0x92, nullptr},
};

class RecastMakerSpeech : public ::testing::TestWithParam<SpeechCase> {};

TEST_P(RecastMakerSpeech, ConvertsTheSound)
{
    const SpeechCase& c = GetParam();
    rt::TempDir dir;
    const std::string out = dir.File(std::string("out.") + c.ext);
    RCL_MEDIA_INFO t = rt::Target(c.container, 0x100, c.audio);
    t.nSampleRate = c.sampleRate;
    const rt::RunResult r = rt::Convert(rt::Fixture(c.source), t, out);
    ASSERT_EQ(r.start, 0);
    ASSERT_EQ(r.progress, 0);
    EXPECT_EQ(r.last, 1.0f);
    EXPECT_EQ(dir.List(), std::vector<std::string>{std::string("out.") + c.ext});
    // The pictures are copied whatever becomes of the sound.
    EXPECT_EQ(FrameHashes(out), SourceHashes("small.264"));

    std::string soundFile = out, input;
    if (c.streamType) {
        std::vector<uint8_t> es = c.container == 2 ? rt::PsAudioBytes(out) : rt::TsStreamBytes(out, c.streamType);
        ASSERT_FALSE(es.empty()) << "no stream of type " << c.streamType;
        if (c.recorded) {
            // The recording holds the stream from its start; the copy starts
            // with the first picture and may end a frame or two early.
            const std::vector<uint8_t> rec = rt::ReadBytes(rt::Fixture(c.recorded));
            ASSERT_LE(es.size(), rec.size());
            EXPECT_GE(es.size(), rec.size() * 3 / 4);
            EXPECT_TRUE(std::search(rec.begin(), rec.end(), es.begin(), es.end()) != rec.end())
                << "the copy's bytes are not the recorded stream's";
        }
        soundFile = dir.File("sound.raw");
        if (c.audio == 0x7221) {
            es = rt::SirenDecode(es);
            input = "-f s16le -ar 16000 -ac 1";
        } else {
            input = c.rawInput;
        }
        FILE* f = fopen(soundFile.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(es.data(), 1, es.size(), f);
        fclose(f);
    } else {
        const auto m = rt::Ffprobe(out);
        const std::string a = rt::StreamOf(m, "audio");
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(atoi(rt::Get(m, a + "sample_rate").c_str()), c.sampleRate);
        EXPECT_EQ(rt::Get(m, a + "channels"), "1");
    }
    double seconds = 0;
    EXPECT_GT(rt::ToneShare(soundFile, input, &seconds), 0.5);
    EXPECT_GT(seconds, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RecastMakerSpeech, ::testing::ValuesIn(kSpeech),
                         [](const ::testing::TestParamInfo<SpeechCase>& i) {
                             std::string n = i.param.source;
                             for (char& ch : n)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             char tail[32];
                             snprintf(tail, sizeof tail, "_to_%s_%x", i.param.ext, (unsigned)i.param.audio);
                             return n + tail;
                         });

} // namespace

namespace {

// ORV264, which only the engine decodes, transcoded from the maker's group
// stream: the pictures of FFmpeg's decode of the x264 stream it was made of,
// every one of them, at a luma PSNR of 30 dB at the default bit rate, and of
// 40 dB through JPEG at a high one (the decoder's pictures are the x264
// stream's).
TEST(RecastMakerOrv264, TranscodesThroughTheEnginesDecoder)
{
    const struct { int32_t container; const char* ext; int32_t video; const char* name; int kbps; double psnr; } targets[] = {
        {34, "mkv", 0x100, "h264", 0, 30.0}, {3, "ts", 3, "mpeg4", 0, 30.0}, {7, "avi", 4, "mjpeg", 20000, 40.0}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.name);
        rt::TempDir dir;
        const std::string out = dir.File(std::string("out.") + t.ext);
        const rt::RunResult r =
            rt::Convert(rt::Fixture("maker_orv264.mp4"), rt::Target(t.container, t.video, 0, 0, 0, 0, t.kbps), out);
        ASSERT_EQ(r.start, 0);
        ASSERT_EQ(r.progress, 0);
        EXPECT_EQ(r.last, 1.0f);
        const auto m = rt::Ffprobe(out, "-count_frames");
        const std::string v = rt::StreamOf(m, "video");
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(rt::Get(m, v + "codec_name"), t.name);
        EXPECT_EQ(rt::Get(m, v + "width"), "64");
        EXPECT_EQ(rt::Get(m, v + "height"), "48");
        EXPECT_EQ(atoi(rt::Get(m, v + "nb_read_frames").c_str()), (int)SourceHashes("small_orv.264").size());
        EXPECT_GE(LumaPsnr(out, dir, "small_orv.264"), t.psnr);
    }
}

} // namespace
