// Pictures made at test time by cjpeg and FFmpeg, decoded by us and compared
// with libjpeg-turbo's and FFmpeg's decodes brought to 4:2:0.
#include "MjpegTestSupport.h"

#include "codecs/mjpeg/MjpegIdct.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mjtest;

namespace {

// Each name is joined with "_odd" or "_even" and ".jpg" to find its fixture. A name that contains
// "mix" is compared with libjpeg-turbo alone, so the name of a new picture also decides which
// references judge it.
const char* const kPictures[] = {
    "gray", "s444", "s440", "s422", "s420", "mixa", "mixb", "dbl444", "dbl440",
    "rst420", "rst422", "rst444", "rstmixa", "seqscans420", "seqscans444",
    "prog420", "prog444", "prog422", "prog440", "proggray", "progmixb", "progspec", "progapprox",
    "ffm420", "ffm422", "ffm444",
};

struct Oracle {
    // Both references share one signature so that the tests can loop over them. The libjpeg one
    // uses only the bytes and the FFmpeg one only the base name, so the two arguments must
    // describe the same picture.
    const char* name;
    bool (*decode)(const std::string& base, const std::vector<uint8_t>& jpeg, Planes* out);
};

bool ByLibjpeg(const std::string&, const std::vector<uint8_t>& jpeg, Planes* out) { return LibjpegDecode(jpeg, out); }
bool ByFfmpeg(const std::string& base, const std::vector<uint8_t>&, Planes* out) { return FfmpegDecode(base, out); }

const Oracle kOracles[] = {{"libjpeg-turbo", ByLibjpeg}, {"ffmpeg", ByFfmpeg}};

void ExpectClose(const Picture& ours, const Picture& ref, const std::string& what)
{
    const Diff d = Compare(ours, ref);
    // The three limits catch different errors: a single bad sample, many small differences, and a
    // drift to one side. A decode that is 1 too bright everywhere passes the first limit and fails
    // the other two.
    EXPECT_LE(d.maxAbs, 2) << what;
    EXPECT_LT(d.meanAbs, 0.5) << what;
    EXPECT_LT(std::fabs(d.meanSigned), 0.25) << what;
}

}  // namespace

TEST(MjpegDecode, AllLayoutsRestartsAndProgressiveScriptsMatchTheReferences)
{
    // Both routine families: the SSE2 one that x86-64 picks and the portable one.
    for (int64_t cpu : {int64_t(mjpeg::kCpuSse2), int64_t(0)}) {
        // Set before the decoder is opened, so that the routines it picks belong to this pass.
        mjpeg::SetCpuFeaturesForTest(cpu);
        for (const char* size : {"odd", "even"}) {
            for (const char* pic : kPictures) {
                const std::string base = std::string(pic) + "_" + size;
                const std::string what = base + (cpu ? " (sse2)" : " (portable)");
                const std::vector<uint8_t> jpeg = ReadFile(FixturePath(base + ".jpg"));
                ASSERT_FALSE(jpeg.empty()) << base;
                Decoder dec;
                ASSERT_TRUE(dec.Open(jpeg)) << what;
                Picture ours;
                ASSERT_EQ(dec.Decode(jpeg, &ours), MJPGDEC_OK) << what;
                for (const Oracle& o : kOracles) {
                    // FFmpeg hands the two mixed layouts out upsampled to 4:4:4 by
                    // its own filter, so its planes are not the coded samples.
                    const bool mixed = base.find("mix") != std::string::npos;
                    // The substring test also covers rstmixa and progmixb, which are then judged
                    // by libjpeg-turbo only.
                    if (mixed && o.decode == ByFfmpeg)
                        continue;
                    Planes ref;
                    ASSERT_TRUE(o.decode(base, jpeg, &ref)) << base << " " << o.name;
                    ExpectClose(ours, To420(ref), what + " vs " + o.name);
                }
            }
        }
    }
    // -1 takes the override away, so later tests in this process get the routines the processor
    // supports.
    mjpeg::SetCpuFeaturesForTest(-1);
}

TEST(MjpegDecode, MotionJpegStreamDecodesFrameAfterFrameInOneInstance)
{
    // Opened once with the first frame, this instance then decodes all four, so state left behind
    // by one frame would show as a difference in the next.
    Decoder dec;
    const std::vector<uint8_t> first = ReadFile(FixturePath("stream_1.jpg"));
    ASSERT_TRUE(dec.Open(first));
    for (int i = 1; i <= 4; ++i) {
        const std::string base = "stream_" + std::to_string(i);
        const std::vector<uint8_t> jpeg = ReadFile(FixturePath(base + ".jpg"));
        Picture ours;
        ASSERT_EQ(dec.Decode(jpeg, &ours), MJPGDEC_OK) << base;
        Planes ref;
        ASSERT_TRUE(FfmpegDecode(base, &ref));
        ExpectClose(ours, To420(ref), base);
    }
}

TEST(MjpegDecode, PicturesAtTheSizeLimitDecode)
{
    // 6400 is the longest side the memory size query accepts; a side of 6401 is refused there.
    for (const char* base : {"wide_6400", "tall_6400"}) {
        const std::vector<uint8_t> jpeg = ReadFile(FixturePath(std::string(base) + ".jpg"));
        Decoder dec;
        ASSERT_TRUE(dec.Open(jpeg)) << base;
        Picture ours;
        ASSERT_EQ(dec.Decode(jpeg, &ours), MJPGDEC_OK) << base;
        for (const Oracle& o : kOracles) {
            Planes ref;
            ASSERT_TRUE(o.decode(base, jpeg, &ref)) << base << " " << o.name;
            ExpectClose(ours, To420(ref), std::string(base) + " vs " + o.name);
        }
    }
}
