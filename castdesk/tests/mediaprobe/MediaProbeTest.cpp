// The probe against FFmpeg's reading (ffprobe's fields) of recordings made by ffmpeg, x264
// and GStreamer.
#include <filesystem>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "MediaProbe.h"
#include "ProbeFixtures.h"

using namespace probetest;

namespace {

// Checks the probe's numeric codes and stream properties against FFmpeg's reading of the same
// fixture. The parameterised test translates FFmpeg's container and codec names into the probe's
// codes, runs the file entries, and for marked cases the memory entries, and compares what each
// one reports. Separate tests pin down files the probe refuses and confirm that the in-process
// reading matches ffprobe's. The file calls here share the one static 2 MB buffer from Work(), so
// within a process they must run one after another.
std::vector<unsigned char>& Work() {
    static std::vector<unsigned char> work(0x200000);
    return work;
}

// ffprobe's codec names through the probe's table of each container.
uint32_t VideoCode(const std::string& container, const std::string& name) {
    // The caller also uses 0 when there is no video stream, so a codec without a code and a
    // missing stream lead to the same expectation.
    if (name == "h264") return 0x100;
    if (name == "mpeg4") return 3;
    if (name == "mjpeg") return 4;
    if (name == "mpeg2video" || name == "mpeg1video") return 2;
    // The container decides here: wmv1 in an ASF file expects 0x200, and the same codec elsewhere
    // expects 0.
    if (name == "wmv1" || name == "wmv3") return container == "asf" ? 0x200 : 0;
    return 0;
}

uint32_t AudioCode(const std::string& container, const std::string& name) {
    if (name == "aac") return 0x2001;
    // Both layers share one code, so a match on 0x2000 does not tell mp2 from mp3.
    if (name == "mp2" || name == "mp3") return 0x2000;
    if (name == "pcm_alaw") return 0x7111;
    if (name == "pcm_mulaw") return 0x7110;
    if (name == "amr_nb") return 0x3000;
    if (name == "pcm_s16le") return container == "avi" ? 0x1000 : 0;  // ASF's table has no tag 1
    return 0;
}

uint32_t SystemCode(const std::string& formatName) {
    // FFmpeg gives the whole MP4 family one comma-separated list of names, hence the substring
    // search. The others are compared whole, which keeps "mpeg" from matching "mpegts".
    if (formatName.find("mp4") != std::string::npos) return 5;
    if (formatName == "avi") return 7;
    if (formatName == "mpegts") return 3;
    if (formatName == "mpeg") return 2;
    if (formatName == "asf") return 11;
    if (formatName == "mp3") return 9;
    if (formatName == "jpeg_pipe" || formatName == "image2") return 8;
    return 0;  // h264, m4v: raw elementary video
}

// The container is written by hand for each case, not derived from FFmpeg's format name. Only
// "asf" and "avi" change a code in the two codec functions; the other strings select nothing
// special.
struct FileCase {
    const char* file;
    const char* container;  // the probe table its codecs go through
    bool memory;            // the memory entry applies too
};

class FileVersusFfprobe : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileVersusFfprobe, ResultAndInformationAgree) {
    const FileCase& c = GetParam();
    const FfprobeReading ff = ReadWithFfmpeg(Fixture(c.file));
    ASSERT_FALSE(ff.values.empty()) << "FFmpeg cannot read " << c.file;
    const std::string container = c.container;
    const uint32_t system = SystemCode(ff.Get("format_format_name"));
    // A negative index means the file has no such stream; the matching code then stays 0 and the
    // blocks that need the stream are skipped.
    const int vs = ff.StreamOf("video"), as = ff.StreamOf("audio");
    const uint32_t video = vs >= 0 ? VideoCode(container, ff.Stream(vs, "codec_name")) : 0;
    const uint32_t audio = as >= 0 ? AudioCode(container, ff.Stream(as, "codec_name")) : 0;
    const std::string path = Fixture(c.file);

    MEDIA_PROBE_RESULT r;
    MEDIA_PROBE_INFO info;
    // The fill makes untouched bytes visible: if the probe left the result alone, the comparison
    // with an all-zero record below would fail.
    memset(&r, 0xEE, sizeof r);
    ASSERT_EQ(MediaProbe_DetectFileEx(path.c_str(), &r, Work().data(), 0x200000, &info), 0);
    EXPECT_EQ(info.systemFormat, system);
    // Codes 2, 3, 5 and 7 are expected in both records. For 8, 9, 11 and raw video (0) only the
    // information record carries the findings.
    const bool resultFilled = system == 2 || system == 3 || system == 5 || system == 7;
    if (resultFilled) {
        EXPECT_EQ(r.systemFormat, system);
        EXPECT_EQ(r.videoCodec, video);
        EXPECT_EQ(r.audioCodec, audio);
    } else {
        MEDIA_PROBE_RESULT zero{};
        EXPECT_EQ(memcmp(&r, &zero, sizeof r), 0) << "information-only tests leave the result zeroed";
    }
    if (video && (system == 5 || system == 7 || system == 11)) {
        EXPECT_EQ(info.videoCount, 1u);
        EXPECT_EQ(info.video[0].codec, video);
        EXPECT_EQ(info.video[0].width, uint32_t(ff.Number("streams_stream_" + std::to_string(vs) + "_width")));
        EXPECT_EQ(info.video[0].height, uint32_t(ff.Number("streams_stream_" + std::to_string(vs) + "_height")));
    }
    if (system == 8) {
        EXPECT_EQ(info.video[0].width, uint32_t(ff.Number("streams_stream_0_width")));
        EXPECT_EQ(info.video[0].height, uint32_t(ff.Number("streams_stream_0_height")));
    }
    // The call succeeds although the system code is 0, so the codec is what identifies raw video:
    // raw.h264 expects 0x100.
    if (system == 0) {
        EXPECT_EQ(info.video[0].codec, VideoCode(container, ff.Stream(0, "codec_name")));
        EXPECT_EQ(info.videoCount, 1u);
    }
    const std::string vkey = "streams_stream_" + std::to_string(vs) + "_";
    const std::string akey = "streams_stream_" + std::to_string(as) + "_";
    if (system == 5 && vs >= 0) {
        EXPECT_EQ(info.video[0].frameCount, uint32_t(ff.Number(vkey + "nb_frames")));
        const double seconds = atof(ff.Stream(vs, "duration").c_str());
        // The duration is whole seconds expressed in thousandths, so the floor comes before the
        // multiplication: 2.96 seconds expects 2000, not 2960.
        EXPECT_EQ(info.video[0].duration, uint32_t(std::floor(seconds)) * 1000);
    }
    if (system == 7 && vs >= 0) {
        const std::string rate = ff.Stream(vs, "r_frame_rate");
        // atol stops at the slash, so "25/1" splits into 25 and 1. The integer division below
        // drops the fraction: 30000/1001 expects 29.
        const long num = atol(rate.c_str()), den = atol(rate.substr(rate.find('/') + 1).c_str());
        EXPECT_EQ(r.frameRate, uint32_t(num / den));
        EXPECT_EQ(info.video[0].frameRate, uint32_t(num / den));
    }
    if (audio && (system == 5 || system == 7)) {
        // An ISO file's "mp4a" and "samr" sample entries always say 2 channels (the true
        // count is in the decoder configuration, which ffprobe reads); the probe reports
        // the entry.
        const bool isoEntry = system == 5 && (audio == 0x2001 || audio == 0x3000) &&
                              ff.Get("format_tags_major_brand") != "qt  ";
        // The fixed 2 applies to those two codecs outside QuickTime, whose brand is "qt" padded
        // with spaces to four characters. Other audio, such as the 0x7110 and 0x7111 codes, is
        // held to FFmpeg's count under every brand.
        EXPECT_EQ(r.channels, isoEntry ? 2u : uint32_t(ff.Number(akey + "channels")));
        EXPECT_EQ(r.sampleRate, uint32_t(ff.Number(akey + "sample_rate")));
        EXPECT_EQ(info.audioCount, 1u);
        EXPECT_EQ(info.audio[0].codec, audio);
    }
    // FFmpeg gives 0 bits per sample for codecs such as MP3, which skips them here. The result's
    // bit rate is in bytes per second: 64000 bits expects 8000.
    if (system == 7 && audio && ff.Number(akey + "bits_per_sample") > 0) {
        EXPECT_EQ(r.bitsPerSample, uint32_t(ff.Number(akey + "bits_per_sample")));
        EXPECT_EQ(r.bitRate, uint32_t(ff.Number(akey + "bit_rate") / 8));
    }
    if (system == 11) {
        if (as >= 0) {
            EXPECT_EQ(info.audioCount, 1u);
            EXPECT_EQ(info.audio[0].codec, audio);
            EXPECT_EQ(info.audio[0].channels, uint32_t(ff.Number(akey + "channels")));
            EXPECT_EQ(info.audio[0].sampleRate, uint32_t(ff.Number(akey + "sample_rate")));
        }
        // The expected rate is a literal, not FFmpeg's reading, so an ASF fixture added to the
        // list must also give 25.
        EXPECT_EQ(info.video[0].frameRate, 25u);
    }
    if (system == 9) {
        EXPECT_EQ(info.audio[0].codec, 0x2000u);
        EXPECT_EQ(info.audio[0].channels, uint32_t(ff.Number(akey + "channels")));
        EXPECT_EQ(info.audio[0].sampleRate, uint32_t(ff.Number(akey + "sample_rate")));
        // Units differ from the AVI and MP4 checks above: here the bit rate is in thousands of
        // bits, so 128000 expects 128, and the duration is in plain whole seconds.
        EXPECT_EQ(info.audio[0].bitRate, uint32_t(ff.Number(akey + "bit_rate") / 1000));
        EXPECT_EQ(info.audio[0].duration, uint32_t(std::floor(atof(ff.Get("format_duration").c_str()))));
    }

    // The plain file entry agrees on the result of the container tests and gives 1 for the
    // tests that need an information record.
    MEDIA_PROBE_RESULT plain;
    EXPECT_EQ(MediaProbe_DetectFile(path.c_str(), &plain, Work().data(), 0x200000), resultFilled ? 0 : 1);
    if (resultFilled) {
        EXPECT_EQ(memcmp(&plain, &r, sizeof r), 0);
    }

    // The file information overwrites what the container tests leave in the result.
    MEDIA_PROBE_INFO fileInfo;
    ASSERT_EQ(MediaProbe_GetFileInfo(path.c_str(), &fileInfo, Work().data(), 0x200000), 0);
    EXPECT_EQ(fileInfo.systemFormat, system);
    if (system == 2 || system == 3) {
        EXPECT_EQ(fileInfo.videoCount, 1u);
        EXPECT_EQ(fileInfo.video[0].codec, video);
        EXPECT_EQ(fileInfo.audio[0].codec, audio);
    }

    if (c.memory) {
        const Bytes data = ReadAll(path);
        MEDIA_PROBE_RESULT m;
        ASSERT_EQ(MediaProbe_DetectStream(data.data(), int(data.size()), &m), 0);
        EXPECT_EQ(m.systemFormat, system);
        // For MP4 data in memory the codecs are not held to FFmpeg's. The two memory entries must
        // still agree with each other on whatever codec they report, as checked below.
        if (system != 5) {
            EXPECT_EQ(m.videoCodec, video);
            EXPECT_EQ(m.audioCodec, audio);
        }
        MEDIA_PROBE_INFO streamInfo;
        ASSERT_EQ(MediaProbe_GetStreamInfo(data.data(), int(data.size()), &streamInfo), 0);
        EXPECT_EQ(streamInfo.systemFormat, system);
        EXPECT_EQ(streamInfo.video[0].codec, m.videoCodec);
        EXPECT_EQ(streamInfo.audio[0].codec, m.audioCodec);
        EXPECT_EQ(streamInfo.videoCount, 1u);
        EXPECT_EQ(streamInfo.audioCount, 1u);
    }
}

const FileCase kFiles[] = {
    {"h264_aac.mp4", "mp4", true},       {"mpeg4_alaw.mov", "mp4", true},     {"mjpeg_ulaw.mov", "mp4", true},
    {"3gp_mpeg4_aac.3gp", "mp4", true},  {"3gp_h264_amr.3gp", "mp4", true},   {"h264_pcm.avi", "avi", true},
    {"mjpg_alaw.avi", "avi", true},      {"xvid_ulaw.avi", "avi", true},      {"xvid_mp3.avi", "avi", true},
    {"h264_mp2.ts", "ts", true},         {"mpeg2_aac.ts", "ts", true},        {"mpeg4_mp2.ts", "ts", true},
    {"wmv1_pcm.asf", "asf", false},      {"mp4s_mp3.asf", "asf", false},      {"h264_mp3.asf", "asf", false},
    {"tagged.mp3", "mp3", false},        {"baseline.jpg", "jpeg", false},     {"raw.h264", "raw", false},
    {"raw.m4v", "raw", false},           {"gst_h264_mp3.mpg", "ps", true},
};

// gtest accepts only letters, digits and underscores in a case name, so "h264_aac.mp4" becomes
// "h264_aac_mp4". Names must stay unique after this, so two fixtures may not differ in punctuation
// alone.
std::string CaseName(const ::testing::TestParamInfo<FileCase>& info) {
    std::string n = info.param.file;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FileVersusFfprobe, ::testing::ValuesIn(kFiles), CaseName);

// Files the Parts refuse: each falls through every test.
TEST(FileRefusals, NotRecognised) {
    struct Refused {
        const char* file;
        const char* why;
    } const cases[] = {
        {"untagged.mp3", "an MP3 file needs an ID3v2 tag"},
        {"short.mp3", "an MP3 file under one second"},
        {"progressive.jpg", "a progressive JPEG has no 0xC0 frame marker"},
    };
    // The accepted counterparts, tagged.mp3 and baseline.jpg, are in kFiles, so each rule is
    // tested from both sides.
    for (const Refused& c : cases) {
        MEDIA_PROBE_RESULT r;
        MEDIA_PROBE_INFO info;
        EXPECT_EQ(MediaProbe_DetectFileEx(Fixture(c.file).c_str(), &r, Work().data(), 0x200000, &info), 1) << c.why;
    }
}

// ffmpeg's VOB muxer writes no program stream map, so the program-stream test never
// matches; the file then goes on as raw MPEG video data.
TEST(FileRefusals, VobWithoutMapIsNoProgramStream) {
    const std::string path = Fixture("plain.vob");
    // FFmpeg must see a program stream first; otherwise the probe's refusal could come from a
    // damaged fixture.
    ASSERT_EQ(ReadWithFfmpeg(path).Get("format_format_name"), "mpeg");
    MEDIA_PROBE_RESULT r;
    EXPECT_EQ(MediaProbe_DetectFile(path.c_str(), &r, Work().data(), 0x200000), 1);
    EXPECT_EQ(r.systemFormat, 0);
    MEDIA_PROBE_INFO info;
    // The return value is left open, because with an information record the file may be accepted
    // as raw video. What counts is that neither record says 2.
    MediaProbe_DetectFileEx(path.c_str(), &r, Work().data(), 0x200000, &info);
    EXPECT_NE(r.systemFormat, 2);
    EXPECT_NE(info.systemFormat, 2);
    const Bytes data = ReadAll(path);
    EXPECT_EQ(MediaProbe_DetectStream(data.data(), int(data.size()), &r), 1);
}

// The in-process reading gives what ffprobe itself prints, for the fields the tests use.
TEST(FfmpegReading, AgreesWithFfprobe) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(FixtureDir())) {
        const std::string name = e.path().filename().string();
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".probe") == 0)
            files.push_back(name.substr(0, name.size() - 6));
    }
    // Without this, an empty fixture directory would pass with nothing compared.
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const FfprobeReading ffprobe = ReadFfprobe(f);
        const FfprobeReading ours = ReadWithFfmpeg(Fixture(f));
        ASSERT_FALSE(ffprobe.values.empty());
        // Only keys present in our reading are compared, so a nearly empty one would pass too
        // easily without a minimum size.
        ASSERT_GT(ours.values.size(), 4u);
        for (const auto& kv : ours.values) {
            SCOPED_TRACE(kv.first);
            const std::string theirs = ffprobe.Get(kv.first);
            char* end = nullptr;
            const double a = strtod(kv.second.c_str(), &end);
            // Text counts as a number only if strtod consumes all of it: "2.500000" does, while
            // "25/1" stops at the slash and is compared as text. A field ffprobe lacks also goes
            // to the text comparison, where it fails instead of being read as 0.
            const bool numeric = !kv.second.empty() && *end == 0;
            if (numeric && !theirs.empty()) {
                EXPECT_NEAR(a, strtod(theirs.c_str(), nullptr), 1e-6) << theirs;
            } else {
                EXPECT_EQ(kv.second, theirs);
            }
        }
    }
}

}  // namespace
