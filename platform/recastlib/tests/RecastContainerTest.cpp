// The recorders' containers we write, read by a second reader written apart
// from the library's C++ (read_recording.py): every group and block header of
// a group stream, the version, sequence numbers, time stamps and marker bits
// of an RTP recording, and the audio PES packets of program and transport
// streams. The elementary streams it takes out decode in FFmpeg: copied
// H.264 to the source's pictures, frame for frame, transcoded video to the
// source's number of pictures, and the sound (the source's 440 Hz tone) in
// FFmpeg's raw decoders, G.722.1 after the 16-bit word swap.
#include <gtest/gtest.h>

#include <map>

#include "RecastTestSupport.h"
#include "SirenDecode.h"

namespace {

std::vector<std::string> FrameHashes(const std::string& input)
{
    const std::string out = rt::Capture("ffmpeg -nostdin -v error " + input + " -map 0:v -f framemd5 -");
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

// FFmpeg's pictures of a source.
const std::vector<std::string>& SourceHashes(const std::string& input)
{
    static std::map<std::string, std::vector<std::string>> cache;
    auto it = cache.find(input);
    if (it == cache.end())
        it = cache.emplace(input, FrameHashes(input)).first;
    return it->second;
}

// The reader's output: its first line, "ok ..." or "bad: ...".
std::string Read(const std::vector<std::string>& args)
{
    std::string cmd = "python3 " + rt::Quote(RECAST_RECORDING_READER);
    for (const std::string& a : args)
        cmd += " " + rt::Quote(a);
    const std::string out = rt::Capture(cmd + " 2>&1");
    return out.substr(0, out.find('\n'));
}

struct Case {
    const char* label;
    const char* source;
    int32_t container;
    const char* ext;
    int32_t video, audio;
};

const Case kCases[] = {
    {"TsToOrvH264Alaw", "src.ts", 1, "mp4", 0x100, 0x7111},
    {"TsToOrvMpeg4Ulaw", "src.ts", 1, "mp4", 3, 0x7110},
    {"TsToOrvH264G726", "src.ts", 1, "mp4", 0x100, 0x7262},
    {"TsToOrvH264G7221", "src.ts", 1, "mp4", 0x100, 0x7221},
    {"GroupToOrvH264", "src_group.mp4", 1, "mp4", 0x100, 0},
    {"TsToRtpH264Ulaw", "src.ts", 4, "rtp", 0x100, 0x7110},
    {"TsToRtpMpeg4Alaw", "src.ts", 4, "rtp", 3, 0x7111},
    {"TsToRtpH264G726", "src.ts", 4, "rtp", 0x100, 0x7262},
    {"GroupToRtpH264", "src_group.mp4", 4, "rtp", 0x100, 0},
    {"TsToPsH264Alaw", "src.ts", 2, "mpg", 0x100, 0x7111},
    {"TsToPsH264G726", "src.ts", 2, "mpg", 0x100, 0x7262},
    {"TsToPsH264G7221", "src.ts", 2, "mpg", 0x100, 0x7221},
    {"TsToTsH264Ulaw", "src.ts", 3, "ts", 0x100, 0x7110},
    {"TsToTsH264G726", "src.ts", 3, "ts", 0x100, 0x7262},
    {"TsToTsH264G7221", "src.ts", 3, "ts", 0x100, 0x7221},
};

// FFmpeg's input options for the raw sound of each codec.
std::string RawInput(int32_t audio)
{
    switch (audio) {
    case 0x7111: return "-f alaw -ar 8000 -ac 1";
    case 0x7110: return "-f mulaw -ar 8000 -ac 1";
    case 0x7262: return "-f g726 -code_size 2 -ar 8000";
    default: return "-f s16le -ar 16000 -ac 1"; // G.722.1, decoded here
    }
}

class RecastContainerRead : public ::testing::TestWithParam<Case> {};

TEST_P(RecastContainerRead, SecondReaderTakesTheStreamsOut)
{
    const Case& c = GetParam();
    rt::TempDir dir;
    const std::string out = dir.File(std::string("out.") + c.ext);
    const rt::RunResult r = rt::Convert(rt::Fixture(c.source), rt::Target(c.container, c.video, c.audio), out);
    ASSERT_EQ(r.start, 0);
    ASSERT_EQ(r.progress, 0);
    ASSERT_EQ(r.last, 1.0f);

    const std::string video = dir.File("video.es"), sound = dir.File("sound.es");
    std::string said;
    if (c.container == 1)
        said = Read({"orv", out, video, sound});
    else if (c.container == 4)
        said = Read({"rtp", out, "96", c.video == 0x100 ? "h264" : "mp4v", video, sound});
    else
        said = Read({"pes", out, sound});
    ASSERT_EQ(said.substr(0, 3), "ok ") << said;
    if (c.container == 4) {
        // The pictures span the source's two seconds, less the last picture's 40 ms.
        const size_t at = said.find(" span ");
        ASSERT_NE(at, std::string::npos) << said;
        EXPECT_NEAR(atof(said.c_str() + at + 6) / 90000.0, 1.96, 0.041) << said;
    }

    const std::string sourceInput = std::string(c.source) == "src.ts"
                                        ? "-i " + rt::Quote(rt::Fixture("src.ts"))
                                        : "-f h264 -i " + rt::Quote(rt::Fixture("src_group.264"));
    const std::vector<std::string>& src = SourceHashes(sourceInput);
    ASSERT_GT(src.size(), 40u);
    if (c.container == 1 || c.container == 4) {
        const std::string input = std::string(c.video == 0x100 ? "-f h264" : "-f m4v") + " -i " + rt::Quote(video);
        if (c.video == 0x100)
            EXPECT_EQ(FrameHashes(input), src) << "the copied pictures";
        else
            EXPECT_EQ(FrameHashes(input).size(), src.size());
    }
    if (!c.audio)
        return;
    std::vector<uint8_t> coded = rt::ReadBytes(sound);
    ASSERT_FALSE(coded.empty());
    if (c.audio == 0x7221) {
        // 40-byte frames, two to a block or packet.
        EXPECT_EQ(coded.size() % 80, 0u);
        const std::vector<uint8_t> pcm = rt::SirenDecode(coded);
        FILE* f = fopen(sound.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(pcm.data(), 1, pcm.size(), f);
        fclose(f);
    }
    double seconds = 0;
    EXPECT_GT(rt::ToneShare(sound, RawInput(c.audio), &seconds), 0.5);
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 2.3);
}

INSTANTIATE_TEST_SUITE_P(Outputs, RecastContainerRead, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.label); });

// A damaged file is told apart: the reader refuses a group stream cut inside
// a block and an RTP recording with a packet dropped.
TEST(RecastContainerRead, ReaderRefusesDamage)
{
    rt::TempDir dir;
    const std::string orv = dir.File("out.mp4"), rtp = dir.File("out.rtp");
    ASSERT_EQ(rt::Convert(rt::Fixture("src.ts"), rt::Target(1, 0x100, 0x7111), orv).last, 1.0f);
    ASSERT_EQ(rt::Convert(rt::Fixture("src.ts"), rt::Target(4, 0x100, 0x7111), rtp).last, 1.0f);
    const std::string v = dir.File("v"), a = dir.File("a");
    ASSERT_EQ(Read({"orv", orv, v, a}).substr(0, 3), "ok ");
    ASSERT_EQ(Read({"rtp", rtp, "96", "h264", v, a}).substr(0, 3), "ok ");

    std::vector<uint8_t> b = rt::ReadBytes(orv);
    const std::string cut = dir.File("cut.mp4");
    FILE* f = fopen(cut.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(b.data(), 1, b.size() - 7, f);
    fclose(f);
    EXPECT_EQ(Read({"orv", cut, v, a}).substr(0, 4), "bad:");

    // Drop the third video packet of the RTP recording (sound that plays
    // before the first picture comes ahead of it).
    b = rt::ReadBytes(rtp);
    size_t at = 40, n = 0;
    for (int video = 0; at + 6 <= b.size(); at += n) {
        n = 4 + (b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (size_t)b[at + 3] << 24);
        if ((b[at + 5] & 0x7F) == 96 && ++video == 3)
            break;
    }
    ASSERT_LE(at + n, b.size());
    b.erase(b.begin() + (long)at, b.begin() + (long)(at + n));
    const std::string gap = dir.File("gap.rtp");
    f = fopen(gap.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    EXPECT_EQ(Read({"rtp", gap, "96", "h264", v, a}).substr(0, 4), "bad:");
}

} // namespace
