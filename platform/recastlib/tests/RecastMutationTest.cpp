// Seeded mutations of every source kind through the probe and a conversion:
// nothing hangs, crashes or is left behind (run under ASan and UBSan).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "RecastTestSupport.h"

namespace {

// A file that cannot be opened gives an empty vector rather than an error. The test asserts on
// that before it draws positions, because size() - 1 on an empty vector would wrap round to a huge
// upper bound.
std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

TEST(RecastMutation, MutatedSourcesEndCleanly)
{
    const char* fixtures[] = {"src.ts", "probe/mpeg2_mp2.vob", "probe/h264_aac.mp4", "probe/mjpeg_g711u.mov",
                              "probe/mpeg4_aac.3gp", "probe/mpeg4_g711a.avi", "probe/wmv2_wmav2.asf",
                              "probe/mpeg4_mp2.mkv", "probe/vp8_vorbis.webm", "probe/flv1_mp3.flv",
                              "probe/flv1_mp3.swf", "probe/rv10_ac3.rm", "probe/maker_h264_g711u.mp4",
                              "probe/maker_h264_mp2.ps", "maker_h264b_g711u.mp4", "maker_h264b_mp2.ps",
                              "maker_h264_7221.mp4", "maker_h264_7262.ps", "maker_h264_7231.mp4", "maker_orv264.mp4"};
    constexpr int kPerSource = 6;
    rt::TempDir dir;
    std::vector<std::string> sources;
    for (const char* f : fixtures)
        sources.push_back(rt::Fixture(f));
    // The maker's group stream and RTP recording, as our own writers make them.
    const struct { int32_t container, audio; const char* name; } made[] = {
        {1, 0x2000, "made_group.mp4"}, {4, 0x2001, "made_rtp.rtp"}, {4, 0x7110, "made_rtp_pcmu.rtp"}};
    // Each made source must convert completely, with a last progress of 1.0, before it joins the
    // list. Otherwise the mutations would start from a file that was already incomplete.
    for (const auto& m : made) {
        const std::string path = dir.File(m.name);
        ASSERT_EQ(rt::Convert(rt::Fixture("src.ts"), rt::Target(m.container, 0x100, m.audio), path).last, 1.0f) << m.name;
        sources.push_back(path);
    }
    // The fixed seed repeats the same draws on each run, so a failing mutation can be reproduced.
    // One generator serves all sources in turn, so adding or reordering a source changes the bytes
    // drawn for those after it.
    std::mt19937 rng(20261216);
    RCL_HANDLE probe = RCL_CreateHandle();
    int converted = 0;
    for (const std::string& s : sources) {
        const std::vector<char> original = ReadAll(s);
        ASSERT_FALSE(original.empty()) << s;
        for (int i = 0; i < kPerSource; ++i) {
            SCOPED_TRACE(s + " mutation " + std::to_string(i));
            std::vector<char> bytes = original;
            // A few bytes anywhere, and a run in the first kilobyte where the headers are.
            std::uniform_int_distribution<size_t> anywhere(0, bytes.size() - 1);
            // The bound follows the shorter of the file and 1024 bytes: a 300-byte source draws
            // from 0 to 299, a larger one from 0 to 1023.
            std::uniform_int_distribution<size_t> head(0, std::min<size_t>(bytes.size(), 1024) - 1);
            for (int k = 0; k < 24; ++k)
                bytes[anywhere(rng)] = (char)rng();
            const size_t at = head(rng);
            // The run is at most 8 bytes and stops at the end of the file: from 1020 it covers
            // 1020 to 1027, but in a file of 1022 bytes only 1020 and 1021.
            for (size_t k = at; k < std::min(bytes.size(), at + 8); ++k)
                bytes[k] = (char)rng();
            const std::string name = s.substr(s.rfind('/') + 1);
            const std::string path = dir.File("m" + std::to_string(i) + "_" + name);
            WriteAll(path, bytes);
            RCL_MEDIA_INFO info{};
            // A refusal by the probe is a valid outcome for a damaged file, so the round ends here
            // without a conversion.
            if (RCL_GetFileInfo(probe, path.c_str(), &info) != 0)
                continue;
            const std::string out = dir.File("out.mkv");
            const rt::RunResult r = rt::Convert(path, rt::Target(34, 0x100, 0x2001), out, nullptr, 60);
            if (r.start == 0) {
                ++converted;
                EXPECT_TRUE(r.ended);
                // Damage may still make a started conversion fail, so a non-zero progress result
                // is accepted. With a zero result the last progress must be exactly 1.0.
                EXPECT_TRUE(r.progress != 0 || r.last == 1.0f);
            }
            EXPECT_FALSE(rt::Exists(out + ".part"));
            unlink(out.c_str());
        }
    }
    RCL_DestroyHandle(probe);
    // Refusing everything would satisfy the checks above, so some mutations must get as far as
    // converting: more than 10 of the 138 made from 23 sources with 6 rounds each.
    EXPECT_GT(converted, 10);
}

} // namespace
