// The probe against ffprobe: every container FFmpeg writes, with the codecs
// of the code tables, and the maker's recordings against their media header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dirent.h>

#include "RecastTestSupport.h"

namespace {

// The code tables, written from the records' description.
const std::map<std::string, int32_t> kContainerByExtension = {
    {"vob", 2}, {"ts", 3}, {"mp4", 5}, {"asf", 6}, {"avi", 7}, {"mov", 32}, {"3gp", 33},
    {"mkv", 34}, {"webm", 35}, {"flv", 36}, {"swf", 37}, {"rm", 38},
};
// The keys are ffprobe's codec_name strings. A name without a row is expected as kOtherVideo, so a
// newly supported codec needs its row here or the comparison fails.
const std::map<std::string, int32_t> kVideoByName = {
    {"mpeg2video", 2}, {"mpeg4", 3}, {"mjpeg", 4}, {"h264", 0x100}, {"h263", 0x802},
    {"msmpeg4v1", 0x811}, {"msmpeg4v2", 0x812}, {"msmpeg4v3", 0x813}, {"wmv1", 0x821}, {"wmv2", 0x822},
    {"flv1", 0x823}, {"flashsv", 0x824}, {"vp8", 0x825}, {"mxpeg", 0x826},
};
const std::map<std::string, int32_t> kAudioByName = {
    {"mp2", 0x2000}, {"aac", 0x2001}, {"pcm_mulaw", 0x7110}, {"pcm_alaw", 0x7111}, {"g723_1", 0x7231},
    {"g729", 0x7290}, {"pcm_s16le", 0x8001}, {"mp3", 0x8002}, {"amr_nb", 0x8003}, {"amr_wb", 0x8004},
    {"dts", 0x8005}, {"vorbis", 0x8007}, {"dvaudio", 0x8008}, {"wmav1", 0x8010}, {"wmav2", 0x8011},
    {"wmavoice", 0x8012}, {"wmapro", 0x8013}, {"wmalossless", 0x8014}, {"flac", 0x8015},
};
// Codecs outside the tables get the library's "other" codes.
constexpr int32_t kOtherVideo = 0x8FF, kOtherAudio = 0x80FF;

// G.726 is the one codec whose code depends on the bit rate: 16000 gives 0x7262 and any other
// rate, including an unknown one passed as 0, gives 0x7260. Other names come from the table, and
// those without a row, such as ac3, give kOtherAudio.
int32_t AudioCode(const std::string& name, long long bitRate)
{
    if (name == "adpcm_g726" || name == "adpcm_g726le")
        return bitRate == 16000 ? 0x7262 : 0x7260;
    auto it = kAudioByName.find(name);
    return it == kAudioByName.end() ? kOtherAudio : it->second;
}

// Lists the probe folder without dot entries and without the maker_ files, which have a test of
// their own with fixed figures. Sorting makes the order independent of readdir. A folder that
// cannot be opened gives an empty list, which the caller's minimum count turns into a failure.
std::vector<std::string> Corpus()
{
    std::vector<std::string> files;
    DIR* d = opendir(rt::Fixture("probe").c_str());
    if (!d)
        return files;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.' && strncmp(e->d_name, "maker_", 6) != 0)
            files.push_back(e->d_name);
    closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

TEST(RecastProbe, ForeignFilesGiveTheCodesAndFiguresOfFfprobe)
{
    const std::vector<std::string> files = Corpus();
    // Without a minimum count, a missing or emptied folder would let the loop below pass without
    // checking anything.
    ASSERT_GE(files.size(), 18u);
    RCL_HANDLE h = RCL_CreateHandle();
    ASSERT_NE(h, nullptr);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string path = rt::Fixture("probe/" + name);
        const auto m = rt::Ffprobe(path);
        RCL_MEDIA_INFO info;
        // The record starts full of 0xA5, so a field the probe forgets to write shows up as a
        // wrong value instead of passing as zero.
        memset(&info, 0xA5, sizeof info);
        ASSERT_EQ(RCL_GetFileInfo(h, path.c_str(), &info), 0);
        const std::string ext = name.substr(name.rfind('.') + 1);
        // at() throws for an extension without a row, so a fixture of a new container fails here
        // until the table knows it.
        EXPECT_EQ(info.nSystemFormat, kContainerByExtension.at(ext));

        const std::string v = rt::StreamOf(m, "video");
        ASSERT_FALSE(v.empty());
        auto vc = kVideoByName.find(rt::Get(m, v + "codec_name"));
        EXPECT_EQ(info.nVideoFormat, vc == kVideoByName.end() ? kOtherVideo : vc->second);
        EXPECT_EQ(info.wWidth, atoi(rt::Get(m, v + "width").c_str()));
        EXPECT_EQ(info.wHeight, atoi(rt::Get(m, v + "height").c_str()));
        // Where ffprobe has no usable average rate, its r_frame_rate is the figure to compare
        // with.
        double fps = rt::Rational(rt::Get(m, v + "avg_frame_rate"));
        if (fps <= 0)
            fps = rt::Rational(rt::Get(m, v + "r_frame_rate"));
        EXPECT_NEAR(info.fFrameRate, fps, 0.01);
        const std::string vrate = rt::Get(m, v + "bit_rate");
        // The record holds the video rate in thousands of bits per second, rounded down: 1234567
        // from ffprobe must read 1234. Where ffprobe gives no rate, the probe must still supply a
        // positive one. The audio rate below is compared in plain bits per second.
        if (vrate != "N/A" && !vrate.empty())
            EXPECT_EQ(info.nVideoBitrate, atoll(vrate.c_str()) / 1000);
        else
            EXPECT_GT(info.nVideoBitrate, 0);

        const std::string a = rt::StreamOf(m, "audio");
        ASSERT_FALSE(a.empty());
        const std::string arate = rt::Get(m, a + "bit_rate");
        const long long ar = arate == "N/A" ? 0 : atoll(arate.c_str());
        EXPECT_EQ(info.nAudioFormat, AudioCode(rt::Get(m, a + "codec_name"), ar));
        EXPECT_EQ(info.nSampleRate, atoi(rt::Get(m, a + "sample_rate").c_str()));
        EXPECT_EQ(info.wChannels, atoi(rt::Get(m, a + "channels").c_str()));
        if (ar > 0)
            EXPECT_EQ(info.nAudioBitrate, ar);
        else
            EXPECT_GT(info.nAudioBitrate, 0);

        // What the library does not name stays zero.
        const uint8_t* b = (const uint8_t*)&info;
        // These are byte offsets into the record, so the check depends on its exact layout. As the
        // record was filled with 0xA5, a zero here proves that the probe cleared the byte.
        for (size_t i : {12, 20, 36, 100, 175, 180, 196, 300, 415})
            EXPECT_EQ(b[i], 0) << "byte " << i;
    }
    RCL_DestroyHandle(h);
}

TEST(RecastProbe, MakersRecordingsGiveTheirMediaHeader)
{
    // The picture size defaults to 64 by 48, so only a row with another size gives it, as the last
    // one does with 160 by 120. The row with audio 0 expects channels, sample rate and audio bit
    // rate to be zero as well.
    struct Case { const char* name; int32_t system, video, audio; int channels, rate, audioBitRate; int width = 64, height = 48; };
    const Case cases[] = {
        {"probe/maker_h264_g711u.mp4", 1, 0x100, 0x7110, 1, 8000, 64000},
        {"probe/maker_h264_mp2.ps", 2, 0x100, 0x2000, 1, 32000, 64000},
        {"probe/maker_mpeg4_g711u.mp4", 1, 3, 0x7110, 1, 8000, 64000},
        {"probe/maker_mpeg4_mp2.ps", 2, 3, 0x2000, 1, 32000, 64000},
        {"maker_h264b_g711u.mp4", 1, 0x100, 0x7110, 1, 8000, 64000},
        {"maker_h264b_mp2.ps", 2, 0x100, 0x2000, 1, 32000, 64000},
        {"maker_h264_7221.mp4", 1, 0x100, 0x7221, 1, 16000, 16000},
        {"maker_h264_7221.ps", 2, 0x100, 0x7221, 1, 16000, 16000},
        {"maker_h264_7262.mp4", 1, 0x100, 0x7262, 1, 8000, 16000},
        {"maker_h264_7262.ps", 2, 0x100, 0x7262, 1, 8000, 16000},
        {"maker_h264_7110.ps", 2, 0x100, 0x7110, 1, 8000, 64000},
        {"maker_h264_7231.mp4", 1, 0x100, 0x7231, 1, 8000, 6300},
        {"maker_orv264.mp4", 1, 1, 0, 0, 0, 0},
        {"maker_h264_2001.mp4", 1, 0x100, 0x2001, 1, 16000, 32000},
        // ffmpeg's RTP output of the conversion source behind the header of an RTP recording:
        // the header names the codecs, the reassembled stream gives the picture figures.
        {"probe/maker_ffmpeg_h264_aac.rtp", 4, 0x100, 0x2001, 1, 16000, 32000, 160, 120},
    };
    RCL_HANDLE h = RCL_CreateHandle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCL_MEDIA_INFO info{};
        ASSERT_EQ(RCL_GetFileInfo(h, rt::Fixture(c.name).c_str(), &info), 0);
        EXPECT_EQ(info.nSystemFormat, c.system);
        EXPECT_EQ(info.nVideoFormat, c.video);
        EXPECT_EQ(info.nAudioFormat, c.audio);
        EXPECT_EQ(info.wChannels, c.channels);
        EXPECT_EQ(info.nSampleRate, c.rate);
        EXPECT_EQ(info.nAudioBitrate, c.audioBitRate);
        EXPECT_EQ(info.wWidth, c.width);
        EXPECT_EQ(info.wHeight, c.height);
        EXPECT_NEAR(info.fFrameRate, 25.0, 0.01);
        EXPECT_GT(info.nVideoBitrate, 0);
    }
    RCL_DestroyHandle(h);
}

// Each bad input must return non-zero and leave all bytes of the record at their 0x5A fill, so a
// probe that writes some fields before it fails is caught too.
TEST(RecastProbe, UnreadableFilesFailAndLeaveTheRecordUntouched)
{
    rt::TempDir dir;
    const std::string random = dir.File("random.bin"), text = dir.File("notes.txt"), png = dir.File("picture.png");
    const std::string cutMp4 = dir.File("cut.mp4"), cutTs = dir.File("cut.ts");
    rt::Capture("head -c 65536 /dev/urandom > " + rt::Quote(random));
    rt::Capture("printf 'just some text\\nand more\\n' > " + rt::Quote(text));
    rt::Capture("ffmpeg -nostdin -loglevel error -f lavfi -i color=red:size=32x32 -frames:v 1 -y " + rt::Quote(png));
    // An MP4 whose index comes last, cut before it; and sources cut at 100 bytes.
    rt::Capture("head -c 100 " + rt::Quote(rt::Fixture("src.ts")) + " > " + rt::Quote(cutTs));
    rt::Capture("head -c 30000 " + rt::Quote(rt::Fixture("probe/h264_aac.mp4")) + " > " + rt::Quote(cutMp4));
    const std::string cut100 = dir.File("cut100.mp4");
    rt::Capture("head -c 100 " + rt::Quote(rt::Fixture("probe/maker_h264_g711u.mp4")) + " > " + rt::Quote(cut100));
    RCL_HANDLE h = RCL_CreateHandle();
    const std::string encrypted = rt::Fixture("maker_encrypted.mp4");
    // A missing file is refused as well, so without this check the encrypted case could pass
    // without its fixture ever being read.
    ASSERT_TRUE(rt::Exists(encrypted));
    // The last two entries are a path that does not exist and the temporary directory itself.
    for (const std::string& p : {random, text, png, cutMp4, cutTs, cut100, encrypted, dir.File("missing.ts"), dir.Path()}) {
        SCOPED_TRACE(p);
        RCL_MEDIA_INFO info;
        memset(&info, 0x5A, sizeof info);
        EXPECT_NE(RCL_GetFileInfo(h, p.c_str(), &info), 0);
        const uint8_t* b = (const uint8_t*)&info;
        EXPECT_TRUE(std::all_of(b, b + sizeof info, [](uint8_t x) { return x == 0x5A; }));
    }
    RCL_MEDIA_INFO info{};
    EXPECT_NE(RCL_GetFileInfo(h, nullptr, &info), 0);
    EXPECT_NE(RCL_GetFileInfo(h, rt::Fixture("src.ts").c_str(), nullptr), 0);
    RCL_DestroyHandle(h);
    // h still holds its old non-null value here, so the library has to recognise a destroyed
    // handle and not just test for null.
    EXPECT_NE(RCL_GetFileInfo(h, rt::Fixture("src.ts").c_str(), &info), 0) << "a destroyed handle";
    EXPECT_NE(RCL_GetFileInfo(nullptr, rt::Fixture("src.ts").c_str(), &info), 0);
}

// Inputs the fuzz target once failed on: each is refused with the record
// untouched, or gives figures inside their fields' range.
TEST(RecastProbe, DamagedRecordingsGiveFiguresInRange)
{
    // The folder is the list of cases: a new damaged file dropped into it is tested without a
    // change here, and an empty folder fails the test.
    DIR* d = opendir(RECAST_PROBE_REGRESSIONS);
    ASSERT_TRUE(d);
    std::vector<std::string> files;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            files.push_back(std::string(RECAST_PROBE_REGRESSIONS) + "/" + e->d_name);
    closedir(d);
    ASSERT_FALSE(files.empty());
    RCL_HANDLE h = RCL_CreateHandle();
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        RCL_MEDIA_INFO info;
        memset(&info, 0x5A, sizeof info);
        if (RCL_GetFileInfo(h, f.c_str(), &info) != 0) {
            const uint8_t* b = (const uint8_t*)&info;
            EXPECT_TRUE(std::all_of(b, b + sizeof info, [](uint8_t x) { return x == 0x5A; }));
            continue;
        }
        EXPECT_GE(info.nVideoBitrate, 0);
        EXPECT_GE(info.nAudioBitrate, 0);
        // The isfinite test is needed besides the lower bound, since infinity would satisfy >= 0.
        EXPECT_TRUE(std::isfinite(info.fFrameRate) && info.fFrameRate >= 0) << info.fFrameRate;
    }
    RCL_DestroyHandle(h);
}

} // namespace
